#include "extractos/extracto_base.h"

#include <QLabel>

#include "core/picture.h"
#include "core/ui.h"
#include "data/empresa.h"
#include "extractos/parcial.h"
#include "extractos/seleccion.h"
#include "forms/tdocform.h"
#include "opwindows/gastos_wnd.h"
#include "opwindows/opcommon.h"
#include "opwindows/partes_wnd.h"
#include "reports/frn_dialogos.h"
#include "reports/reportform.h"
#include "shell/dispatch.h"
#include "shell/parametros.h"

namespace korvex::extractos {

using opwindows::PadTo;
using opwindows::Trimmed;

namespace {

QString q(const std::string& utf8) { return QString::fromUtf8(utf8.c_str()); }

std::string dtosOrBlank(const Date& d) { return d.isEmpty() ? std::string() : d.dtos(); }

}  // namespace

EjecutorListado& EjecutorListadoHook() {
  static EjecutorListado hook = [](data::TEmpresa& empresa, engine::TDbf& table, const std::string& mask,
                                   engine::ExprScope& scope) {
    shell::SELECTPRINTER();
    struct Restore {
      ~Restore() { shell::RESTOREPRINTER(); }
    } restore;
    std::optional<bool> excel = false;
    const std::string file = reports::ELIGEFRN(mask, &excel);
    if (file.empty()) return;
    reports::OpcionesListado o;
    o.table = &table;
    o.cHeading = empresa.LstHeading().value_or(std::string());
    o.lDate = empresa.LstDate();
    o.scope = &scope;
    reports::REPORTFORM(file, excel.value_or(false), o);
  };
  return hook;
}

std::function<forms::TDocForm*(data::TEmpresa*)>& FabricaAlmacen() {
  static std::function<forms::TDocForm*(data::TEmpresa*)> f;
  return f;
}

std::function<void(data::TEmpresa*, const std::string&, const std::string&, const std::string&)>&
AbrirFacturaCompraHook() {
  static std::function<void(data::TEmpresa*, const std::string&, const std::string&, const std::string&)> f;
  return f;
}

// ---- the window ------------------------------------------------------------------------

TExtractoBase::~TExtractoBase() {
  if (!lFilesClosed) {
    lFilesClosed = true;
    TExtractoBase::CloseFiles();
  }
}

void TExtractoBase::SetTotal(const Decimal& total) {
  nTotal_ = total;
  if (oTotal != nullptr) oTotal->SetNumber(total);
}

std::string TExtractoBase::Codigo() const {
  const std::string v = Trimmed(oCodigo ? oCodigo->Value() : std::string());
  return PadTo(v.empty() ? v : kit::KEdit::zeroFill(v, nLen), static_cast<size_t>(nLen));
}

void TExtractoBase::SetCodigo(const std::string& code) {
  if (!lInitialized) return;
  oCodigo->SetValue(Trimmed(code).empty() ? std::string() : kit::KEdit::zeroFill(Trimmed(code), nLen));
  LineasRefresh();
}

void TExtractoBase::Montar() {
  oTable = oEmpresa->GetClone(cTabla, cTag);
  oTable->SetScope(".");  // nothing until a subject is chosen
  if (!cTablaSujeto.empty()) oSujetos_ = oEmpresa->GetClone(cTablaSujeto, cTagSujeto);

  Row(cSujeto);
  oCodigo = new kit::KButtonEdit(oBody, nLen, "@K " + std::string(static_cast<size_t>(nLen), '#'));
  oCodigo->SetZeroFill(true);
  oCodigo->setMaximumWidth(90);
  oCodigo->onButtonClick = [this] {
    if (bBuscar) bBuscar(oCodigo);
    LineasRefresh();
  };
  Place("", oCodigo);
  // The label of the subject's row, renamed by the vehicle statements' SetTipo.
  for (QLabel* l : oBody->findChildren<QLabel*>())
    if (l->text() == cSujeto) oEtiquetaSujeto = l;
  size_t i = 0;
  for (; i < aDatosSujeto.size() && aDatosSujeto[i].cEtiqueta.isEmpty(); ++i) {
    aDatos.push_back(opwindows::Display(oBody, aDatosSujeto[i].nAncho));
    Place("", aDatos.back());
  }
  EndRow();
  for (; i < aDatosSujeto.size(); ++i) {
    Row(aDatosSujeto[i].cEtiqueta);
    aDatos.push_back(opwindows::Display(oBody, aDatosSujeto[i].nAncho));
    Place("", aDatos.back());
    EndRow();
  }
  Row("Desde fecha");
  oDesde = new kit::KDateEdit(oBody);
  oDesde->setMaximumWidth(110);
  Place("", oDesde);
  oHasta = new kit::KDateEdit(oBody);
  oHasta->setMaximumWidth(110);
  Place("Hasta  fecha", oHasta);
  EndRow();
  oKeyField = oCodigo;
  Columns(aColumnas, 14);
  oTotal = opwindows::NumDisplay(oBody, cPictureTotal);
  oTotal->setMaximumWidth(160);
  Row("");
  Place("", new QWidget(oBody), true);
  Place("Total", oTotal);
  EndRow();
  TExtracto::Initialize();
  // A "from" date after the "to" date selects nothing: it is refused where it is typed.
  for (kit::KDateEdit* d : {oDesde, oHasta})
    d->onExit = [this](QWidget*) {
      const Date from = oDesde->GetDate(), to = oHasta->GetDate();
      if (!from.isEmpty() && !to.isEmpty() && to < from) {
        ui().alert(kDesdeTrasHasta);
        return false;
      }
      LineasRefresh();
      return true;
    };
  Init();
}

void TExtractoBase::Init() {
  oDesde->SetDate(Date());
  oHasta->SetDate(Date::today());
  SetTotal(Decimal());
  BuscaSujeto();
}

void TExtractoBase::Load() {
  SetTotal(Decimal());
  LineasRefresh();
  Reset();
}

bool TExtractoBase::BuscaSujeto() {
  const std::string code = Codigo();
  bool found = false;
  if (oSujetos_ && !Trimmed(code).empty()) found = oSujetos_->Seek(cPrefijoSujeto + code);
  for (size_t i = 0; i < aDatos.size(); ++i) {
    std::string text;
    if (found)
      for (const std::string& f : aDatosSujeto[i].aCampos) {
        const std::string v = Trimmed(oSujetos_->GetText(f));
        if (!text.empty() && !v.empty()) text += "  ";
        text += v;
      }
    aDatos[i]->SetValue(text);
  }
  return found;
}

void TExtractoBase::LineasRefresh() {
  if (!oTable) return;
  BuscaSujeto();
  const std::string code = Codigo();
  if (Trimmed(code).empty()) {
    oTable->SetScope(".");
  } else {
    oTable->SetScope(cClave + code + dtosOrBlank(oDesde->GetDate()), cClave + code + dtosOrBlank(oHasta->GetDate()));
  }
  GetTotales();
  TExtracto::LineasRefresh();
}

void TExtractoBase::GetTotales() {
  Decimal total;
  if (bImporte)
    for (oTable->GoTop(); !oTable->Eof(); oTable->Skip()) total += bImporte(*oTable);
  oTable->GoTop();
  SetTotal(total);
}

// Among the subjects that have records: 0 first, 1 previous, 2 next, 3 last. Without
// another subject that way the statement stays on its own; blank codes are no subject.
void TExtractoBase::Mover(int how) {
  engine::TDbf& t = *oTable;
  const std::string code = Codigo();
  t.ClearScope();
  switch (how) {
    case 0: t.Seek(cClave + "!", true); break;
    case 1:
      t.Seek(cClave + code, true);
      if (t.Eof()) t.GoBottom();
      else t.Skip(-1);
      break;
    case 2: t.Seek(cClave + code + "\xff", true); break;
    default:
      t.Seek(cClave + "\xff", true);
      if (t.Eof()) t.GoBottom();
      else t.Skip(-1);
  }
  if (!t.Eof()) {
    const std::string key = t.OrdKeyVal();
    if (key.compare(0, cClave.size(), cClave) == 0) {
      const std::string found = key.substr(cClave.size(), static_cast<size_t>(nLen));
      if (!Trimmed(found).empty()) oCodigo->SetValue(found);
    }
  }
  Load();
}

void TExtractoBase::Primero() { Mover(0); }
void TExtractoBase::Anterior() { Mover(1); }
void TExtractoBase::Siguiente() { Mover(2); }
void TExtractoBase::Ultimo() { Mover(3); }

std::unique_ptr<engine::TDbf>& TExtractoBase::Cursor(const std::string& tabla) {
  for (auto& [name, cursor] : cursores_)
    if (name == tabla) return cursor;
  static const std::vector<std::pair<std::string, std::string>> tags = {
      {"CLIENT", "CODIGO"}, {"CONDUC", "CODIGO"}, {"CAMION", "CODIGO"},
      {"CONCEP", "CODIGO"}, {"PROVEE", "CODIGO"}, {"TABLAS", "CODIGO"}};
  std::string tag = "CODIGO";
  for (const auto& [t, g] : tags)
    if (t == tabla) tag = g;
  cursores_.emplace_back(tabla, oEmpresa->GetClone(tabla, tag));
  return cursores_.back().second;
}

std::string TExtractoBase::Nombre(const std::string& tabla, const std::string& clave, const char* campo) {
  auto& c = Cursor(tabla);
  if (!c || Trimmed(clave).empty() || !c->Seek(clave)) return {};
  return Trimmed(c->GetText(campo));
}

engine::TDbf* TExtractoBase::FilaActual() {
  kit::BrowseSource* s = oLineas != nullptr ? oLineas->Source() : nullptr;
  engine::TDbf* t = CursorFilas();
  if (s == nullptr || t == nullptr) return nullptr;
  const int row = oLineas->currentIndex().row();
  if (row < 0 || row >= s->rowCount()) return nullptr;
  t->Goto(static_cast<uint32_t>(s->rowId(row)));
  return t->Eof() ? nullptr : t;
}

void TExtractoBase::AbrirGasto(const std::string& numero, const std::string& periodo) {
  if (oGastos.isNull()) {
    oGastos = new opwindows::TGastos(oEmpresa);
    if (!oGastos->Show()) {
      oGastos = nullptr;  // refused: it closed itself
      return;
    }
  } else if (!oGastos->Soltar()) {
    return;
  }
  oGastos->oPeriodo->SetValue(periodo);
  oGastos->oNumero->SetValue(numero);
  oGastos->Buscar();
  oGastos->raise();
  oGastos->activateWindow();
}

void TExtractoBase::AbrirParte(const std::string& numero, const std::string& periodo, const std::string& nalbaran,
                               const std::string& palbaran) {
  if (oPartes.isNull()) {
    oPartes = new opwindows::TPartes(oEmpresa);
    if (!oPartes->Show()) {
      oPartes = nullptr;
      return;
    }
  }
  oPartes->oPeriodo->SetValue(periodo);
  oPartes->oNumero->SetValue(numero);
  if (oPartes->Buscar() && !Trimmed(nalbaran).empty()) oPartes->SetPortes(nalbaran, palbaran);
  oPartes->raise();
  oPartes->activateWindow();
}

void TExtractoBase::AbrirAlmacen(const std::string& numero, const std::string& periodo) {
  if (oAlmacen.isNull()) {
    if (!FabricaAlmacen()) return;
    oAlmacen = FabricaAlmacen()(oEmpresa);
    if (oAlmacen.isNull() || !oAlmacen->Show()) {
      oAlmacen = nullptr;
      return;
    }
  }
  oAlmacen->oPeriodo->SetValue(periodo);
  oAlmacen->oNumero->SetValue(numero);
  oAlmacen->Buscar();
  oAlmacen->raise();
  oAlmacen->activateWindow();
}

void TExtractoBase::AbrirFacturaCompra(const std::string& codpro, const std::string& numero,
                                       const std::string& periodo) {
  if (!shell::isRegistered("FACTCOMP")) {
    ui().alert("La factura de compra " + Trimmed(numero) + "/" + periodo +
               " se abrirá desde aquí cuando las facturas de compra tengan su ventana.");
    return;
  }
  if (AbrirFacturaCompraHook()) AbrirFacturaCompraHook()(oEmpresa, codpro, numero, periodo);
  else shell::DISPATCH("FACTCOMP");
}

void TExtractoBase::AbrirLinea() {
  engine::TDbf* fila = FilaActual();
  if (fila == nullptr) return;
  engine::TDbf& t = *fila;
  const std::string tipo = t.GetText("TIPO"), numero = t.GetText("NUMERO"), periodo = t.GetText("PERIODO");
  const uint32_t recno = t.Recno();
  if (tipo == "GA") AbrirGasto(numero, periodo);
  else if (tipo == "AL") AbrirAlmacen(numero, periodo);
  else if (tipo == "FA") AbrirFacturaCompra(t.GetText("CODPRO"), numero, periodo);
  t.Goto(recno);
}

void TExtractoBase::CloseFiles() {
  for (QWidget* w : std::initializer_list<QWidget*>{oGastos.data(), oPartes.data(), oAlmacen.data()})
    if (w != nullptr) w->close();
  for (auto& [name, cursor] : cursores_)
    if (cursor) cursor->End();
  cursores_.clear();
  if (oSujetos_) {
    oSujetos_->End();
    oSujetos_.reset();
  }
  TExtracto::CloseFiles();
}

// ---- the listing ------------------------------------------------------------------------

void TDlgExtracto::accept() {
  for (size_t i = 0; i < oDesde.size(); ++i) {
    auto* from = dynamic_cast<kit::KDateEdit*>(oDesde[i]);
    auto* to = dynamic_cast<kit::KDateEdit*>(oHasta[i]);
    if (from == nullptr || to == nullptr) continue;
    if (!from->GetDate().isEmpty() && !to->GetDate().isEmpty() && to->GetDate() < from->GetDate()) {
      ui().alert(kDesdeTrasHasta);
      from->setFocus();
      return;
    }
  }
  TDlgListado::accept();
}

void TExtractoBase::Listado() {
  if (!Acceder('L', true)) return;
  const DefListadoExtracto& d = oDefListado;
  reports::DefListado def;
  def.cTitle = d.cTitulo;
  const std::string code = Trimmed(Codigo());
  const std::string nines(static_cast<size_t>(nLen), '9');
  reports::RangoListado sujeto;
  sujeto.cNombre = d.cSujeto;
  sujeto.cPicture = "@K " + std::string(static_cast<size_t>(nLen), '#');
  sujeto.nWidth = nLen;
  sujeto.cDesde = d.lSujetoEnBlanco ? std::string() : code;
  sujeto.cHasta = d.lSujetoEnBlanco || code.empty() ? nines : code;
  if (bBuscar)
    sujeto.bBuscar = [this](kit::KEdit* e) {
      bBuscar(e);
      return true;
    };
  def.aRangos.push_back(sujeto);
  if (d.oExtra) {
    reports::RangoListado extra;
    extra.cNombre = d.oExtra->cNombre;
    extra.cPicture = d.oExtra->cPicture;
    extra.nWidth = d.oExtra->nLen;
    extra.cHasta = std::string(static_cast<size_t>(d.oExtra->nLen), '9');
    extra.bBuscar = d.oExtra->bBuscar;
    def.aRangos.push_back(extra);
  }
  reports::RangoListado fechas;
  fechas.cNombre = "fecha";
  fechas.lFecha = true;
  fechas.dHasta = Date::today();
  def.aRangos.push_back(fechas);

  TDlgExtracto dlg(def, this);
  // The dates the statement shows are those the clerk is looking at: the listing
  // starts from them.
  static_cast<kit::KDateEdit*>(dlg.oDesde.back())->SetDate(oDesde->GetDate());
  static_cast<kit::KDateEdit*>(dlg.oHasta.back())->SetDate(oHasta->GetDate());
  if (reports::TDlgListado::ExecHook()(dlg) != QDialog::Accepted) return;

  RangosExtracto r;
  r.cClave = cClave;
  r.nLen = nLen;
  r.cSujetoDesde = dlg.oDesde[0]->Value();
  r.cSujetoHasta = dlg.oHasta[0]->Value();
  size_t i = 1;
  if (d.oExtra) {
    r.cCampoExtra = d.oExtra->cCampo;
    r.nLenExtra = d.oExtra->nLen;
    r.cExtraDesde = dlg.oDesde[i]->Value();
    r.cExtraHasta = dlg.oHasta[i]->Value();
    ++i;
  }
  r.cCampoFecha = d.cCampoFecha;
  r.dDesde = static_cast<kit::KDateEdit*>(dlg.oDesde[i])->GetDate();
  r.dHasta = static_cast<kit::KDateEdit*>(dlg.oHasta[i])->GetDate();

  engine::TDbf* shared = cTabla == "LINEAS"   ? oEmpresa->oLineas.get()
                         : cTabla == "PORTES" ? oEmpresa->oPortes.get()
                                              : oEmpresa->oPartes.get();
  if (shared == nullptr) return;
  ListarExtracto(*oEmpresa, *shared, cTag, SeleccionDe(r), d.aRelaciones, d.cMascara, d.lParcial);
}

}  // namespace korvex::extractos
