/*
 * Prints the portfolio documents through a TFormato and a TDocumentoFormato. TImprRemesa walks the
 * remittance's effects in CARTERA under their NREMESA scope. TImprCuerpo prints one effect per
 * call between Comenzar and Terminar. Both give the format a bNewLine callback (RLINEAS or Lineas)
 * that it calls before lines, and that is where pages begin and end. Each print moves the
 * company's shared work areas to the effect, its subject and its bank, and Conservar puts their
 * order, scope and record back on every return path.
 */
#include "portfolio/remesas_impr.h"

#include "core/letra.h"
#include "data/config_empresa.h"
#include "engine/aliases.h"
#include "engine/tdbf.h"
#include "operations/rules_util.h"

namespace korvex::portfolio {

namespace {
using engine::Value;

// The order and record of a shared work area, given back on leaving: the windows open
// on the company read these cursors too.
class Conservar {
 public:
  // A cursor at end of file keeps 0, which the destructor takes as no record to go back to.
  // OrdSetFocus hands back the tag it replaces, and the destructor restores that tag.
  Conservar(engine::TDbf& t, std::string_view tag) : t_(t), recno_(t.Eof() ? 0 : t.Recno()) {
    tag_ = t_.OrdSetFocus(tag);
    t_.ClearScope();
  }
  // Several Conservar in one function are undone in reverse order of declaration, on error returns
  // as well as normal ones.
  ~Conservar() {
    t_.ClearScope();
    t_.OrdSetFocus(tag_);
    if (recno_ != 0) t_.Goto(recno_);
  }

 private:
  engine::TDbf& t_;
  uint32_t recno_;
  std::string tag_;
};

std::string membrete(data::TEmpresa& e) {
  auto c = e.GetConfig();
  // A company without configuration gets an empty letterhead.
  return c ? data::LeerConfig(*c).cMembrete : std::string();
}

}  // namespace

std::string& DestinoPdf() {
  // One value for the whole program, read by both printers at each BeginDoc.
  static std::string pdf;
  return pdf;
}

std::string FicheroFormato(data::TEmpresa& e, const std::string& kind) {
  auto c = e.GetConfig();
  if (c) {
    const data::ConfigEmpresa cfg = data::LeerConfig(*c);
    // Any kind other than REMESA, RECIBO or CHEQUE takes the invoice format setting.
    const std::string fijo = operations::Trim(kind == "REMESA"   ? cfg.cFtoReme
                                              : kind == "RECIBO" ? cfg.cFtoReci
                                              : kind == "CHEQUE" ? cfg.cFtoCheq
                                                                 : cfg.cFtoFact);
    if (!fijo.empty()) return fijo;
  }
  // The mask is the kind's first four letters plus "*.FTO": REMESA gives REME*.FTO and RECIBO
  // gives RECI*.FTO, which SelectFile then offers for a choice.
  return kind.substr(0, 4) + "*.FTO";
}

// ---- the remittance ------------------------------------------------------------------

bool TImprRemesa::Seccion(const char* nombre, bool hook) {
  // Once a section has failed no later one prints, so the rest of the run only unwinds.
  if (lFallo_) return false;
  if (!fmt_->Seccion(nombre, hook).isOk()) lFallo_ = true;
  return !lFallo_;
}

bool TImprRemesa::RLINEAS(int n) {
  const int pie = fmt_->CountLines("Pie del documento");
  // Reset for a new document: 99 lines used makes the first real call below start page 1 with its
  // heading.
  if (n == 0) {
    nPagina_ = 0;
    nUsadas_ = 99;
    fmt_->Publicar("XPAGINA", Value::number(Decimal(0)));
    return true;
  }
  if (n == 99) {
    // Down to the footer: "Lineas en blanco" as often as it fits, or empty lines.
    const int resto = fmt_->nPaperLen - pie - fmt_->nMargenInf - nUsadas_;
    int hechas = 0;
    if (resto > 0 && fmt_->CountLines("Lineas en blanco") > 0) {
      while (hechas < resto && !lFallo_) {
        auto r = fmt_->Seccion("Lineas en blanco", false);
        if (!r.isOk()) {
          lFallo_ = true;
          break;
        }
        // A blank-lines section whose conditions all fail prints nothing; stopping here keeps the
        // loop from running forever.
        if (*r <= 0) break;
        hechas += *r;
      }
    }
    // Empty lines make up the rest; if the last repetition overshot, none are added.
    for (; hechas < resto; ++hechas) fmt_->PrintLine();
    nUsadas_ += std::max(resto, 0);
    return !lFallo_;
  }
  // A new page is needed when the n lines would run into the footer: 3 lines with 58 used, footer
  // 4 and margin 2 need 67 of 66.
  if (n + nUsadas_ + pie + fmt_->nMargenInf > fmt_->nPaperLen) {
    if (nPagina_ > 0) {
      // XTOTAL does not yet include the line about to print, so "Suma y sigue" shows the sum of
      // the lines on earlier pages.
      fmt_->Publicar("XTOTAL", Value::number(nTotal_));
      Seccion("Suma y sigue", false);
      doc_->EndPage();
      lPagina_ = false;
    }
    fmt_->Publicar("XPAGINA", Value::number(Decimal(++nPagina_)));
    nUsadas_ = 0;
    doc_->BeginPage();
    lPagina_ = true;
    // The heading prints without the hook so it does not call RLINEAS again; its line count starts
    // the page.
    auto r = fmt_->Seccion("Cabecera", false);
    if (!r.isOk()) {
      lFallo_ = true;
      return false;
    }
    nUsadas_ = *r;
  }
  nUsadas_ += n;
  return true;
}

Status TImprRemesa::Imprimir(const operations::Remesa& r, const std::string& cFichero) {
  engine::TDbf& cartera = *e_.oCartera;
  engine::TDbf& clientes = *e_.oClientes;
  engine::TDbf& bancos = *e_.oBancos;
  Conservar cCartera(cartera, "NREMESA");
  Conservar cClientes(clientes, "CODIGO");
  Conservar cBancos(bancos, "CODIGO");
  const std::string clave = operations::ClaveRemesa(r.cPeriodo, r.cNumero);
  // Only the effects under this remittance's key are visited; the first GoTop just tells whether
  // there are any.
  cartera.SetScope(clave);
  cartera.GoTop();
  if (cartera.Eof()) return Status::error("La remesa no tiene efectos: no hay nada que imprimir.");
  fmt_ = std::make_unique<reports::TFormato>("REMESA", carpeta_);
  if (!fmt_->SelectFile(cFichero.empty() ? FicheroFormato(e_, "REMESA") : cFichero))
    return Status::error("No se ha elegido ningún formato de remesa.");
  // Each detail line printed with the hook passes through RLINEAS(1) first, which opens pages and
  // prints headings.
  fmt_->bNewLine = [this](int n) { return RLINEAS(n); };
  fmt_->cMembrete = membrete(e_);
  e_.SetAliases();
  // Bank records are keyed by "B", six blanks and the bank code padded to six.
  bancos.Seek("B" + std::string(6, ' ') + operations::Pad(r.cBanco, 6));
  doc_ = std::make_unique<reports::TDocumentoFormato>(*fmt_);
  if (!doc_->BeginDoc("", DestinoPdf())) {
    doc_.reset();
    fmt_.reset();
    return Status::error("No se ha impreso la remesa.");
  }
  nTotal_ = Decimal(0);
  lFallo_ = false;
  fmt_->Publicar("XTOTAL", Value::number(nTotal_));
  RLINEAS(0);
  for (cartera.GoTop(); !cartera.Eof() && !lFallo_; cartera.Skip()) {
    // The client is positioned for each effect and CARTERA made the selected area again, so
    // unqualified fields in the format read the effect.
    clientes.Seek(cartera.GetText("SUJETO"));
    engine::SelectAlias("CARTERA");
    fmt_->Publicar("XTOTAL", Value::number(nTotal_));
    if (!Seccion("Lineas de detalle", true)) break;
    // The amount is added after its line prints, keeping XTOTAL at the sum of the lines before it.
    nTotal_ += cartera.GetNumber("IMPORTE");
  }
  if (!lFallo_) {
    // The footer's fields read the last effect of the scope.
    cartera.GoBottom();
    fmt_->Publicar("XTOTAL", Value::number(nTotal_));
    RLINEAS(99);
    Seccion("Pie del documento", false);
  }
  // lPagina_ tells whether a page is still open, whether printing failed or not.
  if (lPagina_) doc_->EndPage();
  lPagina_ = false;
  const bool ok = doc_->EndDoc();
  doc_.reset();
  fmt_.reset();
  if (lFallo_) return Status::error("La impresión de la remesa se ha interrumpido.");
  if (!ok) return Status::error("No se ha podido terminar la impresión de la remesa.");
  return Status::ok();
}

// ---- receipts and cheques ------------------------------------------------------------

TImprCuerpo::TImprCuerpo(data::TEmpresa& e, std::string kind, std::string carpeta)
    : e_(e), kind_(std::move(kind)), carpeta_(std::move(carpeta)) {}

TImprCuerpo::~TImprCuerpo() { Terminar(); }

bool TImprCuerpo::Comenzar(const std::string& cFichero) {
  fmt_ = std::make_unique<reports::TFormato>(kind_, carpeta_);
  if (!fmt_->SelectFile(cFichero.empty() ? FicheroFormato(e_, kind_) : cFichero)) {
    fmt_.reset();
    return false;
  }
  // Unlike RLINEAS, this page control never refuses a line.
  fmt_->bNewLine = [this](int n) {
    Lineas(n);
    return true;
  };
  fmt_->cMembrete = membrete(e_);
  // Both words values exist before the first effect sets them.
  fmt_->Publicar("XLETRA1", Value::text(""));
  fmt_->Publicar("XLETRA2", Value::text(""));
  e_.SetAliases();
  doc_ = std::make_unique<reports::TDocumentoFormato>(*fmt_);
  if (!doc_->BeginDoc("", DestinoPdf())) {
    doc_.reset();
    fmt_.reset();
    return false;
  }
  Lineas(0);
  return true;
}

int TImprCuerpo::Lineas(int n) {
  if (n == 0) {
    nUsadas_ = 0;
  } else if (n == 99) {
    // Called after each Cuerpo: with 66 lines, margins 1 and 1 and a 20-line Cuerpo, 20 and 40
    // used leave room, but 60 does not (60+2+20=82), so three go to a page.
    if (nUsadas_ > 0 && nUsadas_ + fmt_->nMargenSup + fmt_->nMargenInf + fmt_->CountLines("Cuerpo") > fmt_->nPaperLen) {
      nUsadas_ = 0;
      doc_->EndPage();
    }
  } else {
    // The first line after a reset or a page end opens a page.
    if (nUsadas_ == 0) doc_->BeginPage();
    nUsadas_ += n;
  }
  return nUsadas_;
}

bool TImprCuerpo::Imprimir(uint32_t recno) {
  if (!fmt_ || !doc_ || lFallo_) return false;
  engine::TDbf& cartera = *e_.oCartera;
  Conservar cCartera(cartera, "NUMERO");
  Conservar cClientes(*e_.oClientes, "CODIGO");
  Conservar cBancos(*e_.oBancos, "CODIGO");
  Conservar cConductor(*e_.oConductor, "CODIGO");
  Conservar cProveed(*e_.oProveed, "CODIGO");
  cartera.Goto(recno);
  if (cartera.Eof()) return false;
  // XLETRAS fails when the amount cannot be written in words; the effect is then named by
  // NUMERO/PERIODO for Avisos and the run goes on.
  Result<LetraPartida> letra = XLETRAS(cartera.GetNumber("IMPORTE"));
  if (!letra) {
    aDemasiado_.push_back(cartera.GetText("NUMERO") + "/" + cartera.GetText("PERIODO"));
    return false;
  }
  const std::string sujeto = cartera.GetText("SUJETO");
  if (kind_ == "CHEQUE") {
    e_.oBancos->Seek("B" + std::string(6, ' ') + cartera.GetText("BANCO"));
    // A cheque's subject is a CO driver or else a supplier; the other area is moved past its last
    // record so its fields print blank.
    if (cartera.GetText("TIPOSUJETO") == "CO") {
      e_.oConductor->Seek(sujeto);
      e_.oProveed->GoBottom();
      e_.oProveed->Skip();  // no supplier: its fields print blank
    } else {
      e_.oProveed->Seek(sujeto);
      e_.oConductor->GoBottom();
      e_.oConductor->Skip();
    }
  } else {
    // A receipt reads the client's own bank account, keyed by "C", the subject and its BANCOCLI.
    e_.oBancos->Seek("C" + sujeto + cartera.GetText("BANCOCLI"));
    e_.oClientes->Seek(sujeto);
  }
  engine::SelectAlias("CARTERA");
  fmt_->Publicar("XLETRA1", Value::text(letra->cLetra1));
  fmt_->Publicar("XLETRA2", Value::text(letra->cLetra2));
  if (!fmt_->Seccion("Cuerpo").isOk()) {
    lFallo_ = true;
    return false;
  }
  // Ends the page now when another Cuerpo would not fit.
  Lineas(99);
  ++nImpresos_;
  return true;
}

bool TImprCuerpo::Terminar() {
  // Nothing begun, or already ended: the destructor's call after an explicit Terminar does nothing
  // and returns true.
  if (!doc_) {
    fmt_.reset();
    return true;
  }
  if (nUsadas_ > 0) doc_->EndPage();
  nUsadas_ = 0;
  const bool ok = doc_->EndDoc();
  doc_.reset();
  fmt_.reset();
  return ok;
}

std::string TImprCuerpo::Avisos() const {
  if (aDemasiado_.empty()) return {};
  std::string s;
  // The effects are joined by ", " after the shared message about amounts too large.
  for (const std::string& x : aDemasiado_) s += (s.empty() ? "" : ", ") + x;
  return std::string(kLetraDemasiadoGrande) + "\r\n\r\nNo se han impreso los efectos: " + s + ".";
}

}  // namespace korvex::portfolio
