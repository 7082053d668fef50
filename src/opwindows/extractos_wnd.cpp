/*
 * Two statement windows over the LINEAS table: a driver's economic lines (keys "DC" + driver +
 * date) and a truck's or trailer's incidents (keys "IN" + C/R + vehicle + date). Each window has a
 * code field and a from/to dates row that scope an editable grid. Rows are saved or deleted
 * through the operations functions, and the grid is refreshed after every change. The shared parts
 * are anonymous-namespace templates that call the window's own LineasRefresh, Save, Delete, Mover,
 * Listado and Acceder. Vecino clears the cursor's scope to find the neighbouring subject, so each
 * move ends in LineasRefresh. The abrir functions create and show a window, then position it on a
 * subject.
 */
#include "opwindows/extractos_wnd.h"

#include <QAction>
#include <QApplication>
#include <QLabel>

#include "core/ui.h"
#include "forms/busca.h"
#include "reports/listado_dlg.h"
#include "reports/listar.h"
#include "operations/conductor_rules.h"
#include "opwindows/opcommon.h"

namespace korvex::opwindows {

namespace {
// A range of dates as key parts: an empty "from" starts at the first line.
std::string Desde(const Date& d) { return d.isEmpty() ? std::string() : d.dtos(); }
// "99999999" sorts after any 8-digit dtos date, so an empty "to" reaches the subject's last line.
// For example, driver 000012 with both dates empty scopes "DC000012" to "DC00001299999999".
std::string Hasta(const Date& d) { return d.isEmpty() ? std::string("99999999") : d.dtos(); }

// Moves a scoped-out cursor among the subjects that have lines of kind `prefix`:
// 0 first, 1 previous, 2 next, 3 last; "" when there is none.
std::string Vecino(engine::TDbf& t, const std::string& prefix, const std::string& current, size_t codeLen, int how) {
  // The scope is cleared so the seek can reach other subjects' lines; every Mover path re-scopes
  // through LineasRefresh afterwards.
  t.ClearScope();
  switch (how) {
    case 0: t.Seek(prefix, true); break;
    case 3:
      // Seeking past every key with the prefix and stepping back lands on its last line. When the
      // seek runs off the table, the table's bottom is taken instead.
      t.Seek(prefix + "\xff", true);
      t.Eof() ? t.GoBottom() : t.Skip(-1);
      break;
    case 1:
      // The key just before the current subject's first line belongs to the subject before it.
      t.Seek(prefix + current, true);
      t.Eof() ? t.GoBottom() : t.Skip(-1);
      break;
    // "\xff" after the code lands on the first line past every line of the current subject.
    default: t.Seek(prefix + current + "\xff", true);
  }
  if (t.Eof() || t.Bof()) return "";
  const std::string key = t.OrdKeyVal();
  // Landing on a line of another kind means there is no neighbour that way. For example, prefix
  // "DC" and key "DC000007..." with codeLen 6 give "000007".
  if (key.compare(0, prefix.size(), prefix) != 0) return "";
  return key.substr(prefix.size(), codeLen);
}

// What both statements share, written once for either window W (TDatosEcoCond,
// TIncideCam): the dates row, the grid of lines and its deletion, and the keys that
// move to another driver or vehicle.

// The "from / to" dates row filtering the lines; leaving either date shows them again.
template <class W>
void FilaFechas(W& w) {
  w.Row("Desde fecha");
  w.oDeFecha = new kit::KDateEdit(w.oBody);
  w.oDeFecha->setMaximumWidth(110);
  w.Place("", w.oDeFecha);
  w.oAFecha = new kit::KDateEdit(w.oBody);
  w.oAFecha->setMaximumWidth(110);
  w.Place("Hasta  fecha", w.oAFecha);
  w.EndRow();
  for (kit::KDateEdit* d : {w.oDeFecha, w.oAFecha})
    d->onExit = [&w](QWidget*) {
      w.LineasRefresh();
      return true;
    };
}

// The lines, edited in place and saved or deleted row by row; the grid takes the rest
// of the window.
template <class W>
kit::KBrowse* GridLineas(W& w, forms::DbfSource* source) {
  auto* g = new kit::KBrowse(w.oBody);
  g->lEditable = true;
  g->SetSource(source);
  // `kind` is forwarded as is: the windows' Save treats 0 as a change to the current row and any
  // other value as a new row.
  g->onSave = [&w](kit::KBrowse& grid, int kind) { return w.Save(grid, kind); };
  g->onDelete = [&w](kit::KBrowse& grid) { return w.Delete(grid); };
  w.Place("", g, true);
  return g;
}

// What the user may do with the rows, by the add, modify and delete rights of the
// window's option: what he may not do is simply not offered; a save still asks (and
// tells), since a row can reach it by other ways than the grid's keys.
template <class W>
void DerechosLineas(W& w) {
  // Append and insert share the add right. TIncideCam calls this from SetTipo, so the rights are
  // read again when the type changes.
  w.oLineas->lAllowAppend = w.oLineas->lAllowInsert = w.Acceder('A', false);
  w.oLineas->lAllowModify = w.Acceder('M', false);
  w.oLineas->lAllowDelete = w.Acceder('B', false);
}

// Deletes the grid's current line through `borrar` once the user holds the right and
// answers yes to `pregunta`.
template <class W>
bool BorrarLinea(W& w, kit::KBrowse& g, const forms::DbfSource& source, const char* pregunta,
                 bool (*borrar)(data::TEmpresa&, uint32_t)) {
  const int row = g.currentIndex().row();
  // No current row (-1) or a stale index deletes nothing.
  if (row < 0 || row >= source.rowCount()) return false;
  if (!w.Acceder('B') || !ui().noYes(pregunta)) return false;
  // The row is deleted by its record number, since grid rows are positions within the current
  // scope.
  const bool ok = borrar(*w.oEmpresa, source.Recno(row));
  // The grid is refreshed even when the deletion fails, so it shows the table as it now is.
  w.LineasRefresh();
  return ok;
}

// PgUp / PgDn: the previous / next driver or vehicle, with Ctrl the first / last.
// In the grid they page its lines instead.
template <class W>
bool TeclaMover(W& w, int key, Qt::KeyboardModifiers mods) {
  if (key == Qt::Key_F9) {
    w.Listado();
    return true;
  }
  // Inside the grid, PgUp and PgDn fall through to it; F9 above works from anywhere.
  if (QApplication::focusWidget() == w.oLineas) return false;
  if (key == Qt::Key_PageUp) w.Mover((mods & Qt::ControlModifier) ? 0 : 1);
  else if (key == Qt::Key_PageDown) w.Mover((mods & Qt::ControlModifier) ? 3 : 2);
  else return false;
  return true;
}
// "Listado  (F9)": waits disabled until listing formats can run.
template <typename W>
void BotonListado(W& w) {
  QAction* a = w.AddButton("BLIST", "Listado  (F9)", [&w] { w.Listado(); });
  if (!reports::HayListarFrn()) {
    a->setEnabled(false);
    a->setToolTip(a->text() + "\n" + QString::fromUtf8(reports::kListadosPendientes));
  }
}

reports::RangoListado rangoFechas(const Date& until) {
  // A date range over FECHA that ends at `until`: today for drivers, a year ahead for incidents.
  reports::RangoListado r{"fecha", "", 0, "", {"FECHA"}, "", nullptr};
  r.lFecha = true;
  r.dHasta = until;
  return r;
}
}  // namespace

// ---- driver economic data ------------------------------------------------------------

TDatosEcoCond::TDatosEcoCond(data::TEmpresa* empresa, QWidget* parent) : TForm(empresa, parent) {}
// source_ and lineas_ are members destroyed after this body, so the grid goes first.
TDatosEcoCond::~TDatosEcoCond() { delete oLineas; }  // before the rows it shows

void TDatosEcoCond::Initialize() {
  nHelp = 5041;
  setWindowTitle("Datos Económicos del Conductor");
  AddButton("BFIRST", "Primer conductor", [this] { Mover(0); });
  AddButton("BPRIOR", "Conductor anterior  (Re.Pag)", [this] { Mover(1); });
  AddButton("BNEXT", "Conductor siguiente  (Av.Pag)", [this] { Mover(2); });
  AddButton("BLAST", "Último conductor", [this] { Mover(3); });
  BotonListado(*this);

  Row("Conductor");
  oConductor = new kit::KButtonEdit(oBody, 6, "@K");
  CodeField(oConductor, 6);
  oConductor->setMaximumWidth(110);
  oConductor->onButtonClick = [this] { forms::BUSCACONDUCTOR(oConductor); };
  // Lines are refreshed first. Exit is then refused only for a non-blank code with no CONDUC
  // record.
  oConductor->onExit = [this](QWidget*) {
    LineasRefresh();
    return oConductor->Value().empty() || Existe(*oEmpresa, "CONDUC", "CODIGO", PadTo(oConductor->Value(), 6));
  };
  Place("", oConductor);
  oNombreConductor = Display(oBody, 34);
  Place("", oNombreConductor);
  EndRow();
  FilaFechas(*this);

  // This is the window's own cursor on LINEAS in CONDUCTOR order; LineasRefresh scopes it and
  // Vecino moves it.
  lineas_ = oEmpresa->GetClone("LINEAS", "CONDUCTOR");
  // This is a provisional scope until LineasRefresh sets the driver's range.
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
  oLineas = GridLineas(*this, source_.get());
  DerechosLineas(*this);
  wireKeys();
  // The window opens with "to" set to today and "from" empty: every line up to today.
  oAFecha->SetDate(Date::today());
}

void TDatosEcoCond::SetConductor(const std::string& codigo) {
  // The code is zero-filled and padded to 6: "12" becomes "000012".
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
  // A change needs the modify right and a new row the add right.
  if (!Acceder(kind == 0 ? 'M' : 'A')) return false;
  operations::DatoConductor d;
  const int row = g.currentIndex().row();
  // nRecno is set only when changing an existing row; otherwise the line is saved as new.
  if (kind == 0 && row >= 0 && row < source_->rowCount()) d.nRecno = source_->Recno(row);
  d.cConductor = PadTo(oConductor->Value(), 6);
  if (Trimmed(d.cConductor).empty()) {
    ui().alert("Escriba antes el conductor.");
    return false;
  }
  // ValueCp indexes follow the order of the source's columns.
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
  return BorrarLinea(*this, g, *source_, "¿ Desea eliminar esta línea ?", operations::BorrarDatoConductor);
}

void TDatosEcoCond::Mover(int how) {
  // Pending grid edits are committed before the scope changes under them.
  oLineas->CommitRow();
  const std::string c = Vecino(*lineas_, "DC", PadTo(oConductor->Value(), 6), 6, how);
  // With no neighbour the window stays put. The refresh restores the scope Vecino cleared.
  if (!c.empty()) SetConductor(c);
  else LineasRefresh();
}

bool TDatosEcoCond::WMKeyDown(int key, Qt::KeyboardModifiers mods) {
  return TeclaMover(*this, key, mods);
}

void TDatosEcoCond::Listado() {
  // The first range is over drivers on index keys TIPO + CONDUCTOR, restricted to "DC" lines, with
  // a driver search for its edit.
  reports::RangoListado drivers{"conductor", "@K ######", 6, "999999", {"TIPO", "CONDUCTOR"}, "DC",
                                [](kit::KEdit* e) { return forms::BUSCACONDUCTOR(e); }};
  reports::ListarTabla(this, *oEmpresa, nHelp, *oEmpresa->oLineas,
                       reports::DefListado{.cTitle = "Listar datos econ\xc3\xb3micos conductor",
                                           .aRangos = {drivers, rangoFechas(Date::today())},
                                           .cMask = "DATOSC*.FRN",
                                           .cOrdenFinal = "NUMERO",
                                           .cOrden = "CONDUCTOR",
                                           .aRelaciones = {{oEmpresa->oConductor.get(), "CONDUCTOR"}}});
}

// ---- vehicle incidents ------------------------------------------------------------------

TIncideCam::TIncideCam(data::TEmpresa* empresa, QWidget* parent) : TForm(empresa, parent) {}
TIncideCam::~TIncideCam() { delete oLineas; }

void TIncideCam::Initialize() {
  AddButton("BFIRST", "Primero", [this] { Mover(0); });
  AddButton("BPRIOR", "Anterior  (Re.Pag)", [this] { Mover(1); });
  AddButton("BNEXT", "Siguiente  (Av.Pag)", [this] { Mover(2); });
  AddButton("BLAST", "Último", [this] { Mover(3); });
  BotonListado(*this);

  Row("");
  labelCamion_ = new QLabel("Camión", oBody);
  Place("", labelCamion_);
  oCamion = new kit::KButtonEdit(oBody, 4, "@K");
  CodeField(oCamion, 4);
  oCamion->setMaximumWidth(90);
  oCamion->onButtonClick = [this] { forms::BUSCACAMION(oCamion, nullptr, cTipo); };
  // Exit is accepted only when CAMIONES holds cTipo + the code.
  oCamion->onExit = [this](QWidget*) { return LineasRefresh(); };
  Place("", oCamion);
  oMatricula = Display(oBody, 12);
  Place("", oMatricula);
  oDescri = Display(oBody, 30);
  Place("Descripción", oDescri);
  EndRow();
  FilaFechas(*this);

  lineas_ = oEmpresa->GetClone("LINEAS", "CAMION");
  // This is a provisional scope until LineasRefresh sets the vehicle's range.
  lineas_->SetScope("IN.");
  source_ = std::make_unique<forms::DbfSource>(
      lineas_.get(), std::vector<forms::DbfColumn>{Col("Fecha", "FECHA", "", true, 10),
                                                   Col("Descripción", "DESCRI", "@K", true, 35),
                                                   Col("Kmts.", "KMTS", "@EZ 999,999,999", true),
                                                   Col("Cantidad", "CANTIDAD", "@EZ 9,999,999.99", true),
                                                   Col("Importe", "IMPORTE", "@EZ 9,999,999.99", true)});
  oLineas = GridLineas(*this, source_.get());
  oTotal = NumDisplay(oBody, "@E 9,999,999.99");
  Row("");
  Place("Total", oTotal);
  EndRow();
  wireKeys();
  oAFecha->SetDate(Date::today());
  // SetTipo normalises cTipo and applies title, label, help and rights. cTipo must be non-empty
  // here, and abrirIncidencias sets it before Show.
  SetTipo(cTipo[0]);
}

void TIncideCam::SetTipo(char tipo) {
  // Any type other than 'R' becomes 'C'.
  cTipo = std::string(1, tipo == 'R' ? 'R' : 'C');
  const bool rem = cTipo == "R";
  setWindowTitle(rem ? "Incidencias por remolque" : "Incidencias por camión");
  labelCamion_->setText(rem ? "Remolque" : "Camión");
  nHelp = rem ? 5031 : 5021;
  DerechosLineas(*this);
}

void TIncideCam::SetCamion(const std::string& codigo) {
  oCamion->SetValue(PadTo(kit::KEdit::zeroFill(Trimmed(codigo), 4), 4));
  LineasRefresh();
}

bool TIncideCam::LineasRefresh() {
  const std::string c = PadTo(oCamion->Value(), 4);
  // The type is part of the key, so trucks and trailers with the same code keep separate lines.
  const std::string pre = "IN" + cTipo + c;
  lineas_->SetScope(pre + Desde(oDeFecha->GetDate()), pre + Hasta(oAFecha->GetDate()));
  Decimal total;
  // All scoped lines are summed before rewinding for the grid, so the total follows the dates row.
  for (lineas_->GoTop(); !lineas_->Eof(); lineas_->Skip()) total += lineas_->GetNumber("IMPORTE");
  lineas_->GoTop();
  oTotal->SetNumber(total);
  oLineas->Refresh();
  auto t = oEmpresa->GetCamiones();
  // CAMIONES keys are type + code, for example "C0007".
  const bool found = t->Seek(cTipo + c);
  oMatricula->SetValue(found ? Trimmed(t->GetText("MATRICULA")) : "");
  oDescri->SetValue(found ? Trimmed(t->GetText("DESCRI")) : "");
  return found;
}

bool TIncideCam::Save(kit::KBrowse& g, int kind) {
  if (!Acceder(kind == 0 ? 'M' : 'A')) return false;
  operations::Incidencia i;
  const int row = g.currentIndex().row();
  if (kind == 0 && row >= 0 && row < source_->rowCount()) i.nRecno = source_->Recno(row);
  i.cCR = cTipo;
  i.cCamion = PadTo(oCamion->Value(), 4);
  // Unlike the driver window, the vehicle must exist, not merely be written.
  if (!Existe(*oEmpresa, "CAMION", "CODIGO", cTipo + i.cCamion)) {
    ui().alert(cTipo == "R" ? "Escriba antes el remolque." : "Escriba antes el camión.");
    return false;
  }
  i.dFecha = CellDate(g.ValueCp(0));
  // An empty date becomes today, whereas the driver window refuses it.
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
  return BorrarLinea(*this, g, *source_, "¿ Desea eliminar esta incidencia ?", operations::BorrarIncidencia);
}

void TIncideCam::Mover(int how) {
  oLineas->CommitRow();
  // The prefix includes the type, so moving never crosses from trucks to trailers.
  const std::string c = Vecino(*lineas_, "IN" + cTipo, PadTo(oCamion->Value(), 4), 4, how);
  if (!c.empty()) SetCamion(c);
  else LineasRefresh();
}

bool TIncideCam::WMKeyDown(int key, Qt::KeyboardModifiers mods) {
  return TeclaMover(*this, key, mods);
}

void TIncideCam::Listado() {
  const bool trucks = cTipo != "R";
  const std::string tipo = trucks ? "C" : "R";
  // The range covers vehicles of this window's type only, keyed TIPO + C_R + CAMION over "IN" +
  // type lines, with a search limited to that type.
  reports::RangoListado vehicles{trucks ? "cami\xc3\xb3n" : "remolque", "@K ####", 4, "9999",
                                 {"TIPO", "C_R", "CAMION"}, "IN" + tipo,
                                 [tipo](kit::KEdit* e) { return forms::BUSCACAMION(e, nullptr, tipo); }};
  reports::ListarTabla(this, *oEmpresa, nHelp, *oEmpresa->oLineas,
                       reports::DefListado{.cTitle = "Listado de incidencias",
                                           .aRangos = {vehicles, rangoFechas(Date::today().addDays(365))},
                                           .cMask = trucks ? "INCICA*.FRN" : "INCIRE*.FRN",
                                           .cOrdenFinal = "NUMERO",
                                           .cOrden = "CAMION",
                                           .aRelaciones = {{oEmpresa->oCamiones.get(), "C_R+CAMION"}}});
}

TDatosEcoCond* abrirDatosEcoCond(data::TEmpresa* empresa, const std::string& conductor) {
  auto* w = new TDatosEcoCond(empresa);
  // The window is positioned only after Show succeeds.
  if (!w->Show()) return nullptr;
  w->SetConductor(conductor);
  return w;
}

TIncideCam* abrirIncidencias(data::TEmpresa* empresa, char tipo, const std::string& codigo) {
  auto* w = new TIncideCam(empresa);
  // cTipo is set before Show, since Initialize reads cTipo[0].
  w->cTipo = std::string(1, tipo == 'R' ? 'R' : 'C');
  if (!w->Show()) return nullptr;
  // SetTipo is called again to apply the title, help and rights of the requested type.
  w->SetTipo(tipo);
  w->SetCamion(codigo);
  return w;
}

}  // namespace korvex::opwindows
