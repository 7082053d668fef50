#include "factwnd/impr_fact.h"

#include <QPainter>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <filesystem>

#include "core/codepage.h"
#include "core/ui.h"
#include "data/config_empresa.h"
#include "data/empresa.h"
#include "engine/aliases.h"
#include "engine/tdbf.h"
#include "invoicing/verifactu_config.h"
#include "invoicing/verifactu_qr.h"
#include "operations/verifactu_facturas.h"
#include "reports/printer.h"

namespace korvex::factwnd {

namespace {
using engine::Value;
using engine::ValueType;

std::string trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The name of a destination (TABLAS "RU").
// The order and record of a shared work area, given back on leaving: the windows open
// on the company read these cursors too.
class Conservar {
 public:
  explicit Conservar(engine::TDbf& t, std::string_view tag) : t_(t), recno_(t.Eof() ? 0 : t.Recno()) {
    tag_ = t_.OrdSetFocus(tag);
  }
  ~Conservar() {
    t_.OrdSetFocus(tag_);
    if (recno_ != 0) t_.Goto(recno_);
  }

 private:
  engine::TDbf& t_;
  uint32_t recno_;
  std::string tag_;
};

std::string destino(data::TEmpresa& e, const std::string& codigo) {
  auto t = e.GetTablas();
  return t->Seek("RU" + codigo) ? trim(t->GetText("NOMBRE")) : std::string();
}
}  // namespace

TImprFact::TImprFact(data::TEmpresa& e, std::string carpeta) : e_(e), carpeta_(std::move(carpeta)) {}
TImprFact::~TImprFact() { ENDFACT(); }

std::function<bool(data::TEmpresa&, const CorreoFactura&)>& TImprFact::EnvioHook() {
  static std::function<bool(data::TEmpresa&, const CorreoFactura&)> hook = EnviarFacturaPorEmail;
  return hook;
}

namespace {
// A PDF of our own in the temporary folder, never one another run is writing.
std::string pdfTemporal() {
  static std::atomic<int> n{0};
  return (std::filesystem::temp_directory_path() /
          ("korvex-factura-" + std::to_string(::getpid()) + "-" + std::to_string(++n) + ".pdf"))
      .string();
}

std::string formatoEmpresa(data::TEmpresa& e) {
  auto cfg = e.GetConfig();
  if (!cfg) return {};
  cfg->GoTop();
  return cfg->Eof() ? std::string() : trim(data::LeerConfig(*cfg).cFtoFact);
}
}  // namespace

bool TImprFact::BEGINFACT(const std::string& cFichero, const std::string& cPdf) {
  fmt_ = std::make_unique<reports::TFormato>("FACTURA", carpeta_);
  std::string fichero = cFichero.empty() ? formatoEmpresa(e_) : cFichero;
  if (fichero.empty()) fichero = "FACT*.FTO";
  PublicarResumen();
  if (!fmt_->SelectFile(fichero)) {
    fmt_.reset();
    return false;
  }
  fmt_->bNewLine = [this](int n) { return FLINEAS(n); };
  fmt_->Registrar("_FACT_RUTA", ValueType::Character, {}, 0,
                  [this](const std::vector<Value>&) { return Value::text(cRuta_); });
  // The line the format puts the QR code on: drawn once the header is complete, as the
  // page may not have begun while its first line is being laid out.
  fmt_->Registrar("QR_TRIBUTARIO", ValueType::Character, {}, 0, [this](const std::vector<Value>&) {
    reports::TPrinter& p = reports::Printer();
    // Before the page has begun the printer's row is still the last page's.
    const int arriba = p.OffsetY() + p.nMargenSup() * p.nInterline();
    if (nFilaQr_ < 0) nFilaQr_ = p.lPage() ? std::max(p.RowPixel(), arriba) : arriba;
    return Value::text("");
  });
  if (e_.oDB && e_.oDB->Connected())
    if (auto a = invoicing::LeerAjustes(*e_.oDB)) lPruebasQr_ = a->lPruebas;
  e_.SetAliases();
  doc_ = std::make_unique<reports::TDocumentoFormato>(*fmt_);
  cPdf_ = cPdf;
  lTemporal_ = lEmail && cPdf.empty();
  if (lTemporal_) cPdf_ = pdfTemporal();
  correo_ = {};
  aClientes_.clear();
  if (!doc_->BeginDoc("", cPdf_)) {
    doc_.reset();
    fmt_.reset();
    cPdf_.clear();
    return false;
  }
  return true;
}

bool TImprFact::ENDFACT() {
  bool ok = true;
  const bool abierto = doc_ != nullptr;
  if (doc_) ok = doc_->EndDoc();
  doc_.reset();
  fmt_.reset();
  if (abierto && lEmail && ok && !aClientes_.empty()) {
    // One PDF goes to one client: a document with the invoices of several would show
    // each client the others' invoices.
    if (aClientes_.size() > 1) {
      ui().alert("El documento tiene facturas de varios clientes y no se ha enviado por correo electrónico.",
                 "Enviar factura");
    } else if (correo_.cEmail.find_first_not_of(' ') == std::string::npos) {
      ui().alert("El cliente no tiene dirección de correo electrónico: la factura " + correo_.cTitulo +
                     " no se ha enviado.",
                 "Enviar factura");
    } else {
      correo_.cPdf = cPdf_;
      EnvioHook()(e_, correo_);
    }
  }
  // The mail keeps its own copy of the attachment from the moment it is queued.
  if (abierto && lTemporal_) {
    std::error_code ec;
    std::filesystem::remove(cPdf_, ec);
  }
  cPdf_.clear();
  lTemporal_ = false;
  return ok;
}

bool TImprFact::Seccion(const char* nombre, bool hook) {
  if (lFallo_) return false;
  auto r = fmt_->Seccion(nombre, hook);
  if (!r.isOk()) lFallo_ = true;
  return !lFallo_;
}

// The page hook: before each line the format asks whether `n` more lines fit; a page
// that would overflow closes with "Suma y sigue" and a new one opens with "Cabecera".
// n = 99 fills the page down to the footer.
bool TImprFact::FLINEAS(int n) {
  const int pie = fmt_->CountLines("Pie del documento");
  if (n == 99) {
    const int resto = fmt_->nPaperLen - pie - fmt_->nMargenInf - nUsadas_;
    for (int i = 0; i < resto; ++i) fmt_->PrintLine();
    nUsadas_ += std::max(resto, 0);
    return true;
  }
  if (n + nUsadas_ + pie + fmt_->nMargenInf > fmt_->nPaperLen) {
    if (nPagina_ > 0) {
      fmt_->Publicar("XIMPORTE", Value::number(nSuma_));
      Seccion("Suma y sigue", false);
      doc_->EndPage();
      lPagina_ = false;
    }
    fmt_->Publicar("XPAGINA", Value::number(Decimal(++nPagina_)));
    nUsadas_ = 0;
    doc_->BeginPage();
    lPagina_ = true;
    auto r = fmt_->Seccion("Cabecera", false);
    if (!r.isOk()) {
      lFallo_ = true;
      return false;
    }
    nUsadas_ = *r;
    if (nPagina_ == 1 && !lQrHecho_) DibujarQr();
  }
  nUsadas_ += n;
  return true;
}

// The QR block from the row the format chose (else the top of the page) down, against
// the right edge: "QR tributario:", then the code, 30 mm a side, with "VERI*FACTU"
// beside it. The format keeps the space around it blank: the code's quiet zone.
void TImprFact::DibujarQr() {
  lQrHecho_ = true;
  reports::TPrinter& p = reports::Printer();
  QPainter* c = p.Canvas();
  if (!c || cUrlQr_.empty()) return;
  auto qr = invoicing::CodificarQr(cUrlQr_);
  if (!qr) return;
  constexpr double kUnidadesMm = reports::kDpi / 25.4;
  const double modulo = 30.0 * kUnidadesMm / qr->nLado;
  auto borde = [&](int i) { return static_cast<int>(std::lround(i * modulo)); };
  const int lado = borde(qr->nLado), hueco = static_cast<int>(2 * kUnidadesMm);
  c->save();
  c->setRenderHint(QPainter::Antialiasing, false);
  const QFont fuente = reports::TPrinter::MakeFont(QStringLiteral("Arial"), 9, true);
  c->setFont(fuente);
  const QFontMetrics fm(fuente, c->device());
  const QString marca = QStringLiteral("VERI*FACTU");
  // The picture measures text narrower than the printer and the PDF draw it: room to spare.
  const int x = p.OffsetX() + p.PrintableWidth() - fm.horizontalAdvance(marca) * 3 / 2 - hueco - lado;
  const int arriba = nFilaQr_ >= 0 ? nFilaQr_ : p.OffsetY() + p.nMargenSup() * p.nInterline();
  c->setPen(Qt::black);
  c->drawText(QPoint(x, arriba + fm.ascent()), QStringLiteral("QR tributario:"));
  const int y = arriba + fm.height() + hueco;
  for (int fila = 0; fila < qr->nLado; ++fila)
    for (int col = 0; col < qr->nLado; ++col)
      if (qr->oscuro(col, fila))
        c->fillRect(QRect(x + borde(col), y + borde(fila), borde(col + 1) - borde(col), borde(fila + 1) - borde(fila)),
                    Qt::black);
  c->drawText(QPoint(x + lado + hueco, y + lado / 2 + fm.ascent() / 2), marca);
  c->restore();
}

// The summary-line values of modes 3 and 4, as they stand before each invoice (and
// while the format is chosen, so that its expressions may name them).
void TImprFact::PublicarResumen() {
  for (const char* name : {"MRUTA", "MRUTAS", "MDESTINO", "MMATERIAL"}) fmt_->Publicar(name, Value::text(""));
  fmt_->Publicar("MNUND", Value::text("     "));
  fmt_->Publicar("MFECHA", Value::date(Date()));
  for (const char* name : {"MIMPORTE", "MCANTIDAD", "MMIMPORTE"}) fmt_->Publicar(name, Value::number(Decimal(0)));
}

void TImprFact::PublicarTotales(const operations::Factura& f, const Decimal& importe) {
  for (const auto& [name, value] : operations::VariablesFactura(f)) fmt_->Publicar(name, value);
  fmt_->Publicar("XIMPORTE", Value::number(importe));
}

bool TImprFact::IMPR_FACT(const operations::Factura& f, int nCopias) {
  if (!fmt_ || !doc_ || f.aNotas.empty()) return fmt_ && doc_;
  engine::TDbf& portes = *e_.oPortes;
  engine::TDbf& clientes = *e_.oClientes;
  engine::TDbf& lineas = *e_.oLineas;
  Conservar cPortes(portes, portes.OrdSetFocus());
  Conservar cClientes(clientes, "CODIGO");
  Conservar cLineas(lineas, "NUMERO");
  clientes.Seek(f.cCliente);
  cUrlQr_ = operations::UrlQrFactura(e_, f, lPruebasQr_);
  if (clientes.Found()) {
    std::string nombre = trim(clientes.GetText("RAZON"));
    if (nombre.empty()) nombre = trim(clientes.GetText("NOMBRE"));
    const std::string numero = f.cNumero + "/" + f.cPeriodo;
    correo_.cEmail = trim(clientes.GetText("EMAIL"));
    correo_.hCampos = {{"nombre", nombre}, {cp1252::fromUtf8("nºfactura"), numero}, {"fecha", f.dFecha.toText()}};
    correo_.cTitulo = "Factura " + numero;
  } else {
    correo_ = {};
    correo_.cTitulo = "Factura " + f.cNumero + "/" + f.cPeriodo;
  }
  aClientes_.insert(f.cCliente);
  for (int copia = 1; copia <= nCopias && !lFallo_; ++copia) {
    nFilaQr_ = -1;
    lQrHecho_ = false;
    PublicarTotales(f, Decimal(0));
    fmt_->Publicar("NCOPIA", Value::number(Decimal(copia)));
    PublicarResumen();
    nPagina_ = 0;
    nUsadas_ = 99;
    nSuma_ = Decimal(0);
    // Other charges of a note: its "OC" lines; a description beginning with "*" is kept
    // out of the invoice.
    auto otros = [&](const operations::NotaFactura& n) {
      lineas.SetScope("OC" + n.cPAlbaran + n.cNAlbaran);
      for (lineas.GoTop(); !lineas.Eof() && !lFallo_; lineas.Skip()) {
        if (lineas.GetText("DESCRI").starts_with("*")) continue;
        engine::SelectAlias("LINEAS");
        fmt_->Publicar("XIMPORTE", Value::number(nSuma_));
        Seccion("Otros conceptos");
        nSuma_ = nSuma_ + lineas.GetNumber("IMPORTE");
      }
      lineas.ClearScope();
      engine::SelectAlias("PORTES");
    };
    // Mode 3: the whole invoice on one line, its route text listing every note's origin.
    std::string rutas;
    Decimal cantidad, importe, bruto;
    for (size_t i = 0; i < f.aNotas.size() && !lFallo_; ++i) {
      const operations::NotaFactura& n = f.aNotas[i];
      const bool ultima = i + 1 == f.aNotas.size();
      portes.Goto(n.nRecno);
      engine::SelectAlias("PORTES");
      const std::string origen = trim(portes.GetText("NORIGEN"));
      const std::string nombreOrigen = origen.empty() ? destino(e_, n.cOrigen) : origen;
      if (f.nModo == 3) {
        std::string parte = destino(e_, n.cOrigen);
        if (n.nUnds != Decimal(1)) parte = n.nUnds.round(0).toString(0) + ":" + parte;
        rutas += (rutas.empty() ? "" : " \xAD ") + parte;
        cantidad += n.nUnds;
        importe += n.nBase;
        if (!ultima) continue;
        cRuta_ = rutas;
        fmt_->Publicar("MFECHA", Value::date(n.dFAlbaran));
        fmt_->Publicar("MRUTAS", Value::text(rutas));
        fmt_->Publicar("MCANTIDAD", Value::number(cantidad));
        fmt_->Publicar("MIMPORTE", Value::number(importe));
        fmt_->Publicar("XIMPORTE", Value::number(nSuma_));
        if (!Seccion("Lineas de detalle")) break;
        nSuma_ = nSuma_ + importe;
        otros(n);
        continue;
      }
      if (f.nModo == 4) {
        // One line per run of notes with the same origin, destination and material;
        // their other charges are in the line's gross amount, not printed apart.
        cantidad += n.nUnds;
        importe += n.nBase;
        bruto += n.nUnds * n.nPrecio + n.nOtros;
        const bool finGrupo = ultima || f.aNotas[i + 1].cOrigen != n.cOrigen ||
                              f.aNotas[i + 1].cDestino != n.cDestino || f.aNotas[i + 1].cMaterial != n.cMaterial;
        if (!finGrupo) continue;
        cRuta_ = nombreOrigen;
        fmt_->Publicar("MRUTA", Value::text(n.cOrigen));
        fmt_->Publicar("MDESTINO", Value::text(n.cDestino));
        fmt_->Publicar("MMATERIAL", Value::text(n.cMaterial));
        fmt_->Publicar("MNUND", Value::text(portes.GetText("NUND")));
        fmt_->Publicar("MCANTIDAD", Value::number(cantidad));
        fmt_->Publicar("MIMPORTE", Value::number(importe.round(2)));
        fmt_->Publicar("MMIMPORTE", Value::number(bruto.round(2)));
        fmt_->Publicar("XIMPORTE", Value::number(nSuma_));
        if (!Seccion("Lineas de detalle")) break;
        nSuma_ = nSuma_ + bruto.round(2);
        cantidad = importe = bruto = Decimal(0);
        continue;
      }
      const std::string dest = trim(portes.GetText("NDESTINO"));
      cRuta_ = nombreOrigen + " - " + (dest.empty() ? destino(e_, n.cDestino) : dest);
      fmt_->Publicar("XIMPORTE", Value::number(nSuma_));
      if (!Seccion("Lineas de detalle")) break;
      nSuma_ = nSuma_ + (n.nUnds * n.nPrecio).round(2);
      otros(n);
    }
    if (lFallo_) break;
    portes.Goto(f.aNotas.back().nRecno);
    PublicarTotales(f, f.totales.nImporte);
    FLINEAS(99);
    Seccion("Pie del documento", false);
    if (lPagina_) doc_->EndPage();
    lPagina_ = false;
  }
  return !lFallo_;
}

bool TerminarFacturas(TImprFact& impresora, const char* titulo) {
  if (impresora.ENDFACT()) return true;
  ui().stop("No se ha podido terminar la impresión de las facturas.", titulo);
  return false;
}

}  // namespace korvex::factwnd
