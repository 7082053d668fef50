#include "opwindows/extractos_wnd.h"

#include <QApplication>
#include <QLabel>

#include "core/ui.h"
#include "forms/busca.h"
#include "operations/conductor_rules.h"
#include "opwindows/opcommon.h"

namespace korvex::opwindows {

namespace {
// A range of dates as key parts: an empty "from" starts at the first line.
std::string Desde(const Date& d) { return d.isEmpty() ? std::string() : d.dtos(); }
std::string Hasta(const Date& d) { return d.isEmpty() ? std::string("99999999") : d.dtos(); }

// Moves a scoped-out cursor among the subjects that have lines of kind `prefix`:
// 0 first, 1 previous, 2 next, 3 last; "" when there is none.
std::string Vecino(engine::TDbf& t, const std::string& prefix, const std::string& current, size_t codeLen, int how) {
  t.ClearScope();
  switch (how) {
    case 0: t.Seek(prefix, true); break;
    case 3:
      t.Seek(prefix + "\xff", true);
      t.Eof() ? t.GoBottom() : t.Skip(-1);
      break;
    case 1:
      t.Seek(prefix + current, true);
      t.Eof() ? t.GoBottom() : t.Skip(-1);
      break;
    default: t.Seek(prefix + current + "\xff", true);
  }
  if (t.Eof() || t.Bof()) return "";
  const std::string key = t.OrdKeyVal();
  if (key.compare(0, prefix.size(), prefix) != 0) return "";
  return key.substr(prefix.size(), codeLen);
}
}  // namespace

// ---- driver economic data ------------------------------------------------------------

TDatosEcoCond::TDatosEcoCond(data::TEmpresa* empresa, QWidget* parent) : TForm(empresa, parent) {}
TDatosEcoCond::~TDatosEcoCond() { delete oLineas; }  // before the rows it shows

void TDatosEcoCond::Initialize() {
  nHelp = 5041;
  setWindowTitle("Datos Económicos del Conductor");
  AddButton("BFIRST", "Primer conductor", [this] { Mover(0); });
  AddButton("BPRIOR", "Conductor anterior  (Re.Pag)", [this] { Mover(1); });
  AddButton("BNEXT", "Conductor siguiente  (Av.Pag)", [this] { Mover(2); });
  AddButton("BLAST", "Último conductor", [this] { Mover(3); });

  Row("Conductor");
  oConductor = new kit::KButtonEdit(oBody, 6, "@K");
  CodeField(oConductor, 6);
  oConductor->setMaximumWidth(110);
  oConductor->onButtonClick = [this] { forms::BUSCACONDUCTOR(oConductor); };
  oConductor->onExit = [this](QWidget*) {
    LineasRefresh();
    return oConductor->Value().empty() || Existe(*oEmpresa, "CONDUC", "CODIGO", PadTo(oConductor->Value(), 6));
  };
  Place("", oConductor);
  oNombreConductor = Display(oBody, 34);
  Place("", oNombreConductor);
  EndRow();
  Row("Desde fecha");
  oDeFecha = new kit::KDateEdit(oBody);
  oDeFecha->setMaximumWidth(110);
  Place("", oDeFecha);
  oAFecha = new kit::KDateEdit(oBody);
  oAFecha->setMaximumWidth(110);
  Place("Hasta  fecha", oAFecha);
  EndRow();
  for (kit::KDateEdit* d : {oDeFecha, oAFecha})
    d->onExit = [this](QWidget*) {
      LineasRefresh();
      return true;
    };

  lineas_ = oEmpresa->GetClone("LINEAS", "CONDUCTOR");
  lineas_->SetScope("DC.");
  const char* imp = "@KE 999,999.99";
  source_ = std::make_unique<forms::DbfSource>(
      lineas_.get(), std::vector<forms::DbfColumn>{Col("Fecha", "FECHA", "", true, 10),
                                                   Col("Anticipos", "ANTICIPO", imp, true),
                                                   Col("Nómina", "NOMINA", imp, true),
                                                   Col("S.Social", "SSOCIAL", imp, true),
                                                   Col("Primas", "PRIMAS", imp, true),
                                                   Col("Días", "DIAS", "@KE 999.99", true),
                                                   Col("Eur/Día", "EURDIA", imp, true),
                                                   Col("I.R.P.F.", "IRPF", imp, true)});
  oLineas = new kit::KBrowse(oBody);
  oLineas->lEditable = true;
  oLineas->SetSource(source_.get());
  oLineas->onSave = [this](kit::KBrowse& g, int kind) { return Save(g, kind); };
  oLineas->onDelete = [this](kit::KBrowse& g) { return Delete(g); };
  Place("", oLineas, true);
  wireKeys();
  oAFecha->SetDate(Date::today());
}

void TDatosEcoCond::SetConductor(const std::string& codigo) {
  oConductor->SetValue(PadTo(kit::KEdit::zeroFill(Trimmed(codigo), 6), 6));
  LineasRefresh();
}

void TDatosEcoCond::LineasRefresh() {
  const std::string c = PadTo(oConductor->Value(), 6);
  oNombreConductor->SetValue(Campo(*oEmpresa, "CONDUC", "CODIGO", c, "NOMBRE"));
  lineas_->SetScope("DC" + c + Desde(oDeFecha->GetDate()), "DC" + c + Hasta(oAFecha->GetDate()));
  lineas_->GoTop();
  oLineas->Refresh();
}

bool TDatosEcoCond::Save(kit::KBrowse& g, int kind) {
  operations::DatoConductor d;
  const int row = g.currentIndex().row();
  if (kind == 0 && row >= 0 && row < source_->rowCount()) d.nRecno = source_->Recno(row);
  d.cConductor = PadTo(oConductor->Value(), 6);
  if (Trimmed(d.cConductor).empty()) {
    ui().alert("Escriba antes el conductor.");
    return false;
  }
  d.dFecha = CellDate(g.ValueCp(0));
  if (d.dFecha.isEmpty()) {
    ui().alert("Escriba la fecha de la línea.");
    return false;
  }
  d.nAnticipo = CellNumber(g.ValueCp(1));
  d.nNomina = CellNumber(g.ValueCp(2));
  d.nSSocial = CellNumber(g.ValueCp(3));
  d.nPrimas = CellNumber(g.ValueCp(4));
  d.nDias = CellNumber(g.ValueCp(5));
  d.nEurDia = CellNumber(g.ValueCp(6));
  d.nIrpf = CellNumber(g.ValueCp(7));
  const bool ok = operations::GuardarDatoConductor(*oEmpresa, d);
  LineasRefresh();
  return ok;
}

bool TDatosEcoCond::Delete(kit::KBrowse& g) {
  const int row = g.currentIndex().row();
  if (row < 0 || row >= source_->rowCount()) return false;
  if (!Acceder('B') || !ui().noYes("¿ Desea eliminar esta línea ?")) return false;
  const bool ok = operations::BorrarDatoConductor(*oEmpresa, source_->Recno(row));
  LineasRefresh();
  return ok;
}

void TDatosEcoCond::Mover(int how) {
  oLineas->CommitRow();
  const std::string c = Vecino(*lineas_, "DC", PadTo(oConductor->Value(), 6), 6, how);
  if (!c.empty()) SetConductor(c);
  else LineasRefresh();
}

bool TDatosEcoCond::WMKeyDown(int key, Qt::KeyboardModifiers mods) {
  QWidget* f = QApplication::focusWidget();
  if (f == oLineas) return false;
  if (key == Qt::Key_PageUp) Mover((mods & Qt::ControlModifier) ? 0 : 1);
  else if (key == Qt::Key_PageDown) Mover((mods & Qt::ControlModifier) ? 3 : 2);
  else return false;
  return true;
}

// ---- vehicle incidents ------------------------------------------------------------------

TIncideCam::TIncideCam(data::TEmpresa* empresa, QWidget* parent) : TForm(empresa, parent) {}
TIncideCam::~TIncideCam() { delete oLineas; }

void TIncideCam::Initialize() {
  AddButton("BFIRST", "Primero", [this] { Mover(0); });
  AddButton("BPRIOR", "Anterior  (Re.Pag)", [this] { Mover(1); });
  AddButton("BNEXT", "Siguiente  (Av.Pag)", [this] { Mover(2); });
  AddButton("BLAST", "Último", [this] { Mover(3); });

  Row("");
  labelCamion_ = new QLabel("Camión", oBody);
  Place("", labelCamion_);
  oCamion = new kit::KButtonEdit(oBody, 4, "@K");
  CodeField(oCamion, 4);
  oCamion->setMaximumWidth(90);
  oCamion->onButtonClick = [this] { forms::BUSCACAMION(oCamion, nullptr, cTipo); };
  oCamion->onExit = [this](QWidget*) { return LineasRefresh(); };
  Place("", oCamion);
  oMatricula = Display(oBody, 12);
  Place("", oMatricula);
  oDescri = Display(oBody, 30);
  Place("Descripción", oDescri);
  EndRow();
  Row("Desde fecha");
  oDeFecha = new kit::KDateEdit(oBody);
  oDeFecha->setMaximumWidth(110);
  Place("", oDeFecha);
  oAFecha = new kit::KDateEdit(oBody);
  oAFecha->setMaximumWidth(110);
  Place("Hasta  fecha", oAFecha);
  EndRow();
  for (kit::KDateEdit* d : {oDeFecha, oAFecha})
    d->onExit = [this](QWidget*) {
      LineasRefresh();
      return true;
    };

  lineas_ = oEmpresa->GetClone("LINEAS", "CAMION");
  lineas_->SetScope("IN.");
  source_ = std::make_unique<forms::DbfSource>(
      lineas_.get(), std::vector<forms::DbfColumn>{Col("Fecha", "FECHA", "", true, 10),
                                                   Col("Descripción", "DESCRI", "@K", true, 35),
                                                   Col("Kmts.", "KMTS", "@EZ 999,999,999", true),
                                                   Col("Cantidad", "CANTIDAD", "@EZ 9,999,999.99", true),
                                                   Col("Importe", "IMPORTE", "@EZ 9,999,999.99", true)});
  oLineas = new kit::KBrowse(oBody);
  oLineas->lEditable = true;
  oLineas->SetSource(source_.get());
  oLineas->onSave = [this](kit::KBrowse& g, int kind) { return Save(g, kind); };
  oLineas->onDelete = [this](kit::KBrowse& g) { return Delete(g); };
  Place("", oLineas, true);
  oTotal = NumDisplay(oBody, "@E 9,999,999.99");
  Row("");
  Place("Total", oTotal);
  EndRow();
  wireKeys();
  oAFecha->SetDate(Date::today());
  SetTipo(cTipo[0]);
}

void TIncideCam::SetTipo(char tipo) {
  cTipo = std::string(1, tipo == 'R' ? 'R' : 'C');
  const bool rem = cTipo == "R";
  setWindowTitle(rem ? "Incidencias por remolque" : "Incidencias por camión");
  labelCamion_->setText(rem ? "Remolque" : "Camión");
  nHelp = rem ? 5031 : 5021;
}

void TIncideCam::SetCamion(const std::string& codigo) {
  oCamion->SetValue(PadTo(kit::KEdit::zeroFill(Trimmed(codigo), 4), 4));
  LineasRefresh();
}

bool TIncideCam::LineasRefresh() {
  const std::string c = PadTo(oCamion->Value(), 4);
  const std::string pre = "IN" + cTipo + c;
  lineas_->SetScope(pre + Desde(oDeFecha->GetDate()), pre + Hasta(oAFecha->GetDate()));
  Decimal total;
  for (lineas_->GoTop(); !lineas_->Eof(); lineas_->Skip()) total += lineas_->GetNumber("IMPORTE");
  lineas_->GoTop();
  oTotal->SetNumber(total);
  oLineas->Refresh();
  auto t = oEmpresa->GetCamiones();
  const bool found = t->Seek(cTipo + c);
  oMatricula->SetValue(found ? Trimmed(t->GetText("MATRICULA")) : "");
  oDescri->SetValue(found ? Trimmed(t->GetText("DESCRI")) : "");
  return found;
}

bool TIncideCam::Save(kit::KBrowse& g, int kind) {
  operations::Incidencia i;
  const int row = g.currentIndex().row();
  if (kind == 0 && row >= 0 && row < source_->rowCount()) i.nRecno = source_->Recno(row);
  i.cCR = cTipo;
  i.cCamion = PadTo(oCamion->Value(), 4);
  if (!Existe(*oEmpresa, "CAMION", "CODIGO", cTipo + i.cCamion)) {
    ui().alert(cTipo == "R" ? "Escriba antes el remolque." : "Escriba antes el camión.");
    return false;
  }
  i.dFecha = CellDate(g.ValueCp(0));
  if (i.dFecha.isEmpty()) i.dFecha = Date::today();
  i.cDescri = Trimmed(g.ValueCp(1));
  i.nKmts = CellNumber(g.ValueCp(2));
  i.nCantidad = CellNumber(g.ValueCp(3));
  i.nImporte = CellNumber(g.ValueCp(4));
  const bool ok = operations::GuardarIncidencia(*oEmpresa, i);
  LineasRefresh();
  return ok;
}

bool TIncideCam::Delete(kit::KBrowse& g) {
  const int row = g.currentIndex().row();
  if (row < 0 || row >= source_->rowCount()) return false;
  if (!Acceder('B') || !ui().noYes("¿ Desea eliminar esta incidencia ?")) return false;
  const bool ok = operations::BorrarIncidencia(*oEmpresa, source_->Recno(row));
  LineasRefresh();
  return ok;
}

void TIncideCam::Mover(int how) {
  oLineas->CommitRow();
  const std::string c = Vecino(*lineas_, "IN" + cTipo, PadTo(oCamion->Value(), 4), 4, how);
  if (!c.empty()) SetCamion(c);
  else LineasRefresh();
}

bool TIncideCam::WMKeyDown(int key, Qt::KeyboardModifiers mods) {
  QWidget* f = QApplication::focusWidget();
  if (f == oLineas) return false;
  if (key == Qt::Key_PageUp) Mover((mods & Qt::ControlModifier) ? 0 : 1);
  else if (key == Qt::Key_PageDown) Mover((mods & Qt::ControlModifier) ? 3 : 2);
  else return false;
  return true;
}

TDatosEcoCond* abrirDatosEcoCond(data::TEmpresa* empresa, const std::string& conductor) {
  auto* w = new TDatosEcoCond(empresa);
  if (!w->Show()) return nullptr;
  w->SetConductor(conductor);
  return w;
}

TIncideCam* abrirIncidencias(data::TEmpresa* empresa, char tipo, const std::string& codigo) {
  auto* w = new TIncideCam(empresa);
  w->cTipo = std::string(1, tipo == 'R' ? 'R' : 'C');
  if (!w->Show()) return nullptr;
  w->SetTipo(tipo);
  w->SetCamion(codigo);
  return w;
}

}  // namespace korvex::opwindows
