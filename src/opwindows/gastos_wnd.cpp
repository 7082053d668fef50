/*
 * An expense document window: a header (number/period, country and rate, driver, linked trip
 * sheet) above an editable grid of its lines, with totals below. The grid reads the lines table
 * scoped to the shown header's key, so storing or re-reading the header always ends in Mostrar and
 * RefreshLines. The first change to a stored header takes the oEdit lock, which Aceptar, Cancelar,
 * Init, navigation and closing release. Every line is saved by SaveLin as its row is left, and
 * only after the header is stored and unmodified, because each line is posted with the stored
 * header.
 */
#include "opwindows/gastos_wnd.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>

#include "core/picture.h"
#include "core/ui.h"
#include "forms/busca.h"
#include "listados/dialogos.h"
#include "opwindows/opcommon.h"
#include "operations/partes_rules.h"

namespace korvex::opwindows {

using operations::GastoCab;
using operations::LineaGasto;

namespace {
bool IsMarker(const std::string& s) { return !Trimmed(s).empty() && s.find_first_not_of("? ") == std::string::npos; }
// Grid column indices, in the same order as the cols vector built in Initialize. ValidLinea and
// SaveLin read cells by these numbers, so a column added or moved there must be added or moved
// here too. kMatricula is the computed plate column and is never read back.
enum Columna { kFecha, kCR, kCamion, kMatricula, kConcepto, kDescri, kRecibo, kCantidad, kPrecio, kImporte };
}  // namespace

// The line dialog is reached through bPedirProveedor so that it can be replaced; by default it is
// PedirProveedor.
TGastos::TGastos(data::TEmpresa* empresa, QWidget* parent) : TForm(empresa, parent) {
  bPedirProveedor = [this](LineaGasto& l, bool repartir) { return PedirProveedor(l, repartir); };
}
TGastos::~TGastos() { delete oLineas; }  // before the rows it shows

// Builds the toolbar, the three header rows, the line grid and the totals row, then opens the
// header lock and the lines table and shows a blank document through Init.
void TGastos::Initialize() {
  nHelp = 23;
  setWindowTitle("Gastos");
  AddButton("BNEW", "Nuevo gasto", [this] { Nuevo(); });
  AddButton("BBORRAR", "Eliminar el gasto", [this] { Borrar(); });
  AddSeparator();
  AddButton("BFIRST", "Primero", [this] { Primero(); });
  AddButton("BPRIOR", "Anterior  (Re.Pag)", [this] { Anterior(); });
  AddButton("BNEXT", "Siguiente  (Av.Pag)", [this] { Siguiente(); });
  AddButton("BLAST", "Último", [this] { Ultimo(); });
  AddSeparator();
  AddButton("OK", "Guardar la cabecera  (F10)", [this] { Aceptar(); });
  AddButton("CANCEL", "Deshacer los cambios de la cabecera", [this] { Cancelar(); });
  AddSeparator();
  AddButton("Listado", "Listado de gastos  (F9)", [this] { listados::LSTGASTOS(oEmpresa, this); });

  Row("Nº Doc.");
  oNumero = new kit::KButtonEdit(oBody, 6, "@K");
  CodeField(oNumero, 6);
  oNumero->setMaximumWidth(110);
  oNumero->onButtonClick = [this] {
    // When the window is tied to a trip sheet, the search gets the sheet key PParte + NParte, so
    // it offers only that sheet's expenses.
    forms::BUSCAGASTO(oNumero, oPeriodo, nullptr, NParte.empty() ? std::string() : PParte + NParte);
  };
  Place("", oNumero);
  oPeriodo = new kit::KEdit(oBody, 2, "@K 99");
  oPeriodo->setMaximumWidth(40);
  Place("/", oPeriodo);
  oNParte = Display(oBody, 8);
  oNParte->setMaximumWidth(90);
  Place("      Nº Parte", oNParte);
  oPParte = Display(oBody, 3);
  oPParte->setMaximumWidth(40);
  Place("/", oPParte);
  EndRow();

  Row("País");
  oPais = new kit::KButtonEdit(oBody, 3, "@K");
  CodeField(oPais, 3);
  oPais->setMaximumWidth(80);
  oPais->onButtonClick = [this] { forms::BUSCAPAIS(oPais); };
  Place("", oPais);
  oNombrePais = Display(oBody, 24);
  Place("", oNombrePais);
  oCambio = new kit::KNumEdit(oBody, "@E 9999.999999");
  oCambio->setMaximumWidth(110);
  oCambio->setToolTip("Euros por unidad de la moneda del país");
  Place("Cambio", oCambio);
  EndRow();

  Row("Conductor");
  oConductor = new kit::KButtonEdit(oBody, 6, "@K");
  CodeField(oConductor, 6);
  oConductor->setMaximumWidth(110);
  oConductor->onButtonClick = [this] { forms::BUSCACONDUCTOR(oConductor); };
  Place("", oConductor);
  oNombreConductor = Display(oBody, 30);
  Place("", oNombreConductor);
  EndRow();

  // Only country, rate and driver mark the header as modified. The number and the period instead
  // pick a document through Buscar when they are left.
  for (kit::KEdit* e : {static_cast<kit::KEdit*>(oPais), static_cast<kit::KEdit*>(oCambio),
                        static_cast<kit::KEdit*>(oConductor)})
    e->onChange = [this] { Modificado(); };
  oNumero->onExit = [this](QWidget*) { return Buscar(); };
  oPeriodo->onExit = [this](QWidget*) { return Buscar(); };
  oPais->onExit = [this](QWidget*) { return ValidPais(); };
  oConductor->onExit = [this](QWidget*) { return ValidConductor(); };

  oEdit.Open(oEmpresa->GetGastos());
  lineas_ = oEmpresa->GetLineas();
  lineas_->SetScope("GA.");  // nothing until a document is shown
  // The vehicles table is held through a shared pointer captured by the plate column's lambda, so
  // it stays open for as long as any copy of that column exists. The seek key is the line's C/R
  // letter followed by its vehicle code, e.g. "C" + "0012".
  auto camiones = std::make_shared<std::unique_ptr<engine::TDbf>>(oEmpresa->GetCamiones());
  forms::DbfColumn matricula = Col("Matrícula", "", "", false, 11);
  matricula.value = [camiones](engine::TDbf& t) {
    auto& c = **camiones;
    return c.Seek(t.GetText("C_R") + t.GetText("CAMION")) ? c.GetText("MATRICULA") : std::string();
  };
  std::vector<forms::DbfColumn> cols = {
      Col("Fecha", "FECHA", "", true, 10),
      Col("", "C_R", "@K !", true, 2),
      Col("C/R", "CAMION", "@K ####", true, 5),
      matricula,
      Col("Concepto", "CONCEPTO", "@K ######", true, 7),
      Col("Descripción", "DESCRI", "@K", true, 24),
      Col("Nº Recibo", "RECIBO", "@K", true, 9),
      Col("Cantidad", "CANTIDAD", "@EZ 9,999,999.99", true),
      Col("Precio", "PRECIO", "@EZ 999,999.9999", true),
      Col("Importe", "IMPORTE", "@EZ 9,999,999.99", true),
  };
  source_ = std::make_unique<forms::DbfSource>(lineas_.get(), cols);
  oLineas = new kit::KBrowse(oBody);
  oLineas->setMinimumSize(940, 240);  // every column in sight when the window opens
  oLineas->lEditable = true;
  oLineas->SetSource(source_.get());
  oLineas->setToolTip("Una línea por gasto; se guarda al salir de la fila. Fecha, C (camión) o R (remolque), "
                      "vehículo, concepto y cantidad y precio o importe.");
  oLineas->onSave = [this](kit::KBrowse& g, int kind) { return SaveLin(g, kind); };
  oLineas->onDelete = [this](kit::KBrowse& g) { return BorraLin(g); };
  oLineas->onCellChange = [this](kit::KBrowse& g, int col) { ValidLinea(g, col); };
  // Each grid permission comes from the user's rights: 'A' allows appending and inserting, 'M'
  // allows modifying and 'B' allows deleting.
  oLineas->lAllowAppend = oLineas->lAllowInsert = Acceder('A', false);
  oLineas->lAllowModify = Acceder('M', false);
  oLineas->lAllowDelete = Acceder('B', false);
  // Esc is handled here only while a row is being edited. An untouched new row is dropped and Esc
  // then goes on to the window's own Escape. A typed row is dropped only after the user confirms,
  // and the window stays open.
  oLineas->onKey = [this](int key, Qt::KeyboardModifiers) {
    if (key != Qt::Key_Escape || !oLineas->IsEditingRow()) return false;
    if (!oLineas->IsRowChanged()) {  // a new row with nothing typed yet
      oLineas->CancelRow();
      Escape();
    } else if (ui().noYes("¿Desea descartar los cambios de la línea?")) {
      oLineas->CancelRow();
    }
    return true;
  };
  // The lines are saved with the header as stored: a new or changed header is saved
  // before the first line is typed.
  oLineas->onEnter = [this](QWidget*) {
    if (!oStored || lModificado) Aceptar();
  };
  Place("", oLineas, true);

  Row("");
  oTotalLabel = new QLabel("Total", oBody);
  Place("", oTotalLabel);
  oTotal = NumDisplay(oBody, "@EZ 9,999,999.99");
  Place("", oTotal);
  oTotalEurosLabel = new QLabel("Total €", oBody);
  Place("", oTotalEurosLabel);
  oTotalEuros = NumDisplay(oBody, "@EZ 9,999,999.99");
  Place("", oTotalEuros);
  EndRow();

  wireKeys();
  Init();
}

// Runs on every change to a header field. It does nothing while Mostrar fills the fields
// (loading_) or once the header is already marked. The first change checks the right to add or
// modify, and for a stored header it takes the lock; if either fails, the change is undone or left
// unmarked.
void TGastos::Modificado() {
  if (loading_ || lModificado) return;
  // A change the user may not make is undone at once (he is told why).
  if (!Acceder(oStored ? 'M' : 'A')) {
    Cancelar();
    return;
  }
  if (oStored && !EditarGasto()) return;
  lModificado = true;
}

bool TGastos::EditarGasto() {
  // Succeeds at once when nothing is stored or the lock is already held. The lock key is period +
  // number padded to 6. Under the lock the header is read again and compared with the one shown:
  // if another workstation deleted it, Init starts a new document; if it changed, the fresh copy
  // replaces oStored and is shown.
  if (!oStored || oEdit.held()) return true;
  const GastoCab shown = *oStored;
  std::optional<GastoCab> now;
  return oEdit.Edit(shown.cPeriodo + PadTo(shown.cNumero, 6),
                    [&](engine::TDbf&) {
                      now = operations::BuscarGasto(*oEmpresa, shown.cPeriodo, PadTo(shown.cNumero, 6));
                      return now && *now == shown;
                    },
                    {.gone = "el documento de gastos " + Trimmed(shown.cNumero) + "/" + shown.cPeriodo,
                     .changed = "este documento",
                     .onRefused = [this] { Cancelar(); },
                     .onGone = [this] { Init(); },
                     .onChanged = [&] {
                       if (!now) return;
                       oStored = *now;
                       Mostrar(*now);
                     }});
}

void TGastos::UnlockGasto() { oEdit.Release(); }

// Releases the lock and shows the header again as it is stored now. If it no longer exists, or
// nothing was stored, the window falls back to a blank new document.
void TGastos::Cancelar() {
  UnlockGasto();
  lModificado = false;
  if (oStored)
    if (auto h = operations::BuscarGasto(*oEmpresa, oStored->cPeriodo, PadTo(oStored->cNumero, 6))) {
      oStored = *h;
      Mostrar(*h);
      return;
    }
  Init();
}

// A new, never-saved header is not offered here and returns true. Only a stored header with
// changes gets the question, and answering no undoes the changes.
bool TGastos::CheckSave() {
  if (!lModificado || !oStored) return true;
  if (ui().yesNo("¿Desea guardar los cambios?")) return Aceptar();
  Cancelar();
  return true;
}

// The row commit comes first: saving a pending line can itself save the header, after which
// CheckSave has nothing left to ask.
bool TGastos::Soltar() { return oLineas->CommitRow() && CheckSave(); }

// A blank number clears the link and the period with it. Otherwise both are padded, e.g. number
// "12" becomes "12" followed by four spaces and the period is padded to 2, matching the keys used
// by the search, Init and Mover.
void TGastos::SetParte(const std::string& numero, const std::string& periodo) {
  NParte = Trimmed(numero).empty() ? "" : PadTo(numero, 6);
  PParte = NParte.empty() ? "" : PadTo(periodo, 2);
  oNParte->SetValue(NParte);
  oPParte->SetValue(PParte);
  setWindowTitle(NParte.empty() ? QString("Gastos")
                                : QString("Gastos del parte %1/%2").arg(Q(Trimmed(NParte)), Q(PParte)));
}

GastoCab TGastos::Leer() const {
  GastoCab h;
  h.cNumero = oNumero->Value().empty() ? "??????" : oNumero->Value();
  h.cPeriodo = oPeriodo->Value();
  h.cPais = oPais->Value();
  h.nCambio = oCambio->Number();
  h.cConductor = oConductor->Value();
  h.cPParte = oStored ? oStored->cPParte : PParte;
  h.cNParte = oStored ? oStored->cNParte : NParte;
  return h;
}

// loading_ keeps the SetValue calls from counting as user changes. lModificado is cleared only
// after ValidPais and ValidConductor, since those also touch fields.
void TGastos::Mostrar(const GastoCab& h) {
  loading_ = true;
  oNumero->SetValue(h.cNumero);
  oPeriodo->SetValue(h.cPeriodo);
  oPais->SetValue(h.cPais);
  oConductor->SetValue(h.cConductor);
  oNParte->SetValue(h.cNParte);
  oPParte->SetValue(h.cPParte);
  // The rate shown is the country's current one, not the rate stored with the header.
  ValidPais();  // the rate shown is the country's current one
  ValidConductor();
  loading_ = false;
  lModificado = false;
  RefreshLines();
}

// The scope key is "GA" + period + number padded to 6. "GA." is used when nothing is stored, so a
// new document shows no lines.
void TGastos::RefreshLines() {
  if (oStored) lineas_->SetScope("GA" + oStored->cPeriodo + PadTo(oStored->cNumero, 6));
  else lineas_->SetScope("GA.");
  lineas_->GoTop();
  oLineas->Refresh();
  GetTotales();
}

// A new document on the current period, tied to the window's trip sheet. When there is a sheet,
// its driver becomes the default driver. oStored is cleared before Mostrar so that the lines scope
// falls back to "GA.".
void TGastos::Init() {
  UnlockGasto();
  GastoCab h;
  h.cPeriodo = PeriodoActual();
  h.cPParte = PParte;
  h.cNParte = NParte;
  if (!NParte.empty())
    if (auto p = Campo(*oEmpresa, "PARTES", "NUMERO", PParte + NParte, "CONDUCTOR"); !p.empty()) h.cConductor = p;
  oStored.reset();
  Mostrar(h);
}

void TGastos::Nuevo() {
  oLineas->CommitRow();
  if (!CheckSave()) return;
  Init();
  if (isVisible()) oPais->setFocus();
}

// Runs when the number or the period is left. An empty period becomes the current one. An empty or
// marker number means a new document and resets the window if a stored one was shown. Returning to
// the document already shown reloads nothing. A number from another trip sheet is refused while
// the window is tied to one. An unknown number keeps what was typed as a new document with that
// number.
bool TGastos::Buscar() {
  const std::string numero = oNumero->Value();
  std::string periodo = oPeriodo->Value();
  if (periodo.empty()) {
    periodo = PeriodoActual();
    oPeriodo->SetValue(periodo);
  }
  if (numero.empty() || IsMarker(numero)) {
    if (oStored) {
      if (!CheckSave()) return false;
      Init();
    }
    oNumero->SetValue("??????");
    return true;
  }
  if (oStored && PadTo(numero, 6) == oStored->cNumero && PadTo(periodo, 2) == oStored->cPeriodo) return true;
  if (!CheckSave()) return false;
  UnlockGasto();
  if (auto h = operations::BuscarGasto(*oEmpresa, PadTo(periodo, 2), PadTo(numero, 6))) {
    if (!NParte.empty() && (h->cNParte != NParte || h->cPParte != PParte)) {
      oStatusBar->setText("Ese gasto es de otro parte");
      return false;
    }
    oStored = *h;
    Mostrar(*h);
    return true;
  }
  oStored.reset();
  oStatusBar->setText("Gasto nuevo con ese número");
  return true;
}

// Saves the header: it checks the right to add or modify, then the country and the driver. A
// stored header is locked here if no change took the lock earlier, e.g. on F10 straight away. The
// header is then read back and shown, so the window reflects exactly what was stored. It returns
// false when that read finds nothing.
bool TGastos::Aceptar() {
  if (!Acceder(oStored ? 'M' : 'A')) return false;
  GastoCab h = Leer();
  if (Trimmed(h.cPeriodo).empty()) h.cPeriodo = PeriodoActual();
  // "000", the default, stands for the company's own country even when not entered.
  if (!h.cPais.empty() && h.cPais != "000" && !Existe(*oEmpresa, "TABLAS", "CODIGO", "PA" + PadTo(h.cPais, 6))) {
    ui().alert("El país no existe.");
    return false;
  }
  if (!h.cConductor.empty() && !Existe(*oEmpresa, "CONDUC", "CODIGO", PadTo(h.cConductor, 6))) {
    ui().alert("El conductor no existe.");
    return false;
  }
  if (oStored && !oEdit.held() && !EditarGasto()) return false;
  // The save uses the gap-search choice and the lock's cursor, so the record being rewritten is
  // the one held.
  if (!operations::GuardarGasto(*oEmpresa, h, data::AskGapSearch(), oEdit.cursor())) return false;
  UnlockGasto();
  lModificado = false;
  oStored = operations::BuscarGasto(*oEmpresa, PadTo(h.cPeriodo, 2), PadTo(h.cNumero, 6));
  if (oStored) Mostrar(*oStored);
  oStatusBar->setText(QString("Gasto %1/%2 guardado").arg(Q(Trimmed(h.cNumero)), Q(h.cPeriodo)));
  return oStored.has_value();
}

// After the deletion the window shows a blank new document. If the rules refuse the deletion, or
// the user declines it, the document stays shown without its lock.
void TGastos::Borrar(bool lPreguntar) {
  if (!oStored || !Acceder('B')) return;
  UnlockGasto();  // the deletion locks the header itself
  if (!operations::BorrarGasto(*oEmpresa, oStored->cPeriodo, oStored->cNumero, lPreguntar)) return;
  Init();
}

// Any pending line is saved, and a modified header offered, before moving. Tied to a trip sheet,
// the move uses the NPARTE order scoped to PParte + NParte, so it never leaves that sheet. The
// current key is that prefix + period + number, and how 0 to 3 means first, previous, next and
// last.
void TGastos::Mover(int how) {
  oLineas->CommitRow();
  if (!CheckSave()) return;
  UnlockGasto();
  auto t = oEmpresa->GetClone("GASTOS", NParte.empty() ? "NUMERO" : "NPARTE");
  const std::string pre = NParte.empty() ? "" : PParte + NParte;
  if (!pre.empty()) t->SetScope(pre);
  if (!MoverCursor(*t, how, oStored ? pre + oStored->cPeriodo + oStored->cNumero : "")) return;
  oStored = operations::BuscarGasto(*oEmpresa, t->GetText("PERIODO"), t->GetText("NUMERO"));
  if (oStored) Mostrar(*oStored);
}

void TGastos::Primero() { Mover(0); }
void TGastos::Anterior() { Mover(1); }
void TGastos::Siguiente() { Mover(2); }
void TGastos::Ultimo() { Mover(3); }

// The name, rate and totals are refreshed whatever was typed. The result is false only for a
// non-blank code other than "000" that is missing from the tables, and in that case a status
// message explains why.
bool TGastos::ValidPais() {
  const std::string code = oPais->Value();
  const bool found = !code.empty() && Existe(*oEmpresa, "TABLAS", "CODIGO", "PA" + PadTo(code, 6));
  oNombrePais->SetValue(found ? Campo(*oEmpresa, "TABLAS", "CODIGO", "PA" + PadTo(code, 6), "NOMBRE") : "");
  oCambio->SetNumber(operations::CambioPais(*oEmpresa, code));
  GetTotales();
  // "000" is the company's own country even where the countries table lacks it.
  if (code.empty() || code == "000" || found) return true;
  oStatusBar->setText(QString("El país %1 no existe").arg(Q(code)));
  return false;
}

// The name shows blank when the driver is not found. An empty code is accepted.
bool TGastos::ValidConductor() {
  const std::string code = oConductor->Value();
  oNombreConductor->SetValue(Campo(*oEmpresa, "CONDUC", "CODIGO", PadTo(code, 6), "NOMBRE"));
  return code.empty() || Existe(*oEmpresa, "CONDUC", "CODIGO", PadTo(code, 6));
}

// Starts from the stored header when there is one, but uses the country and rate as shown, so the
// totals follow a rate edit before it is saved.
void TGastos::GetTotales() {
  GastoCab h = oStored ? *oStored : Leer();
  h.cPais = oPais->Value();
  h.nCambio = oCambio->Number();
  const auto t = operations::GetTotales(*oEmpresa, h);
  oTotalLabel->setText(Q(t.cCaption));
  oTotal->SetNumber(t.nTotal);
  oTotalEuros->SetNumber(t.nTotalEuros);
  oTotalEurosLabel->setVisible(t.lEuros);
  oTotalEuros->setVisible(t.lEuros);
}

// Applies the line rule only when quantity, price or amount was left. The last argument tells the
// rule that the amount itself was typed. Only cells the rule changed are rewritten, so a value the
// clerk typed keeps its own form.
void TGastos::ValidLinea(kit::KBrowse& g, int col) {
  if (col != kCantidad && col != kPrecio && col != kImporte) return;
  LineaGasto l;
  l.nCantidad = CellNumber(g.ValueCp(kCantidad));
  l.nPrecio = CellNumber(g.ValueCp(kPrecio));
  l.nImporte = CellNumber(g.ValueCp(kImporte));
  const LineaGasto typed = l;
  operations::ValidLinea(l, col == kImporte);
  if (l.nImporte != typed.nImporte) g.SetValue(kImporte, Q(Trimmed(transform(l.nImporte, "@E 9,999,999.99"))));
  if (l.nPrecio != typed.nPrecio) g.SetValue(kPrecio, Q(Trimmed(transform(l.nPrecio, "@E 999,999.9999"))));
}

// kind 0 saves an edited row and any other value saves a new one. The header is stored first when
// it is new or modified. The cells are then read, padded and zero-filled (vehicle to 4, concept to
// 6), defaults are filled in, the line is checked and the supplier dialog is shown before posting.
bool TGastos::SaveLin(kit::KBrowse& g, int kind) {
  // Lines belong to the header as stored: a new or changed one is saved first.
  if ((!oStored || lModificado) && !Aceptar()) return false;
  if (!Acceder(kind == 0 ? 'M' : 'A')) return false;
  LineaGasto l;
  LineaGasto previa;
  bool hayPrevia = false;
  const int row = g.currentIndex().row();
  // For an edited row, the stored version is found by record number among the document's lines. It
  // supplies the supplier, kilometres, VAT and spreading dates that the grid does not show.
  if (kind == 0 && row >= 0 && row < source_->rowCount()) {
    l.nRecno = source_->Recno(row);
    for (const auto& x : operations::LineasGasto(*oEmpresa, oStored->cPeriodo, oStored->cNumero))
      if (x.nRecno == l.nRecno) {
        previa = x;
        hayPrevia = true;
      }
  }
  l.dFecha = CellDate(g.ValueCp(kFecha));
  l.cCR = Trimmed(g.ValueCp(kCR));
  l.cCamion = kit::KEdit::zeroFill(Trimmed(g.ValueCp(kCamion)), 4);
  l.cConcepto = kit::KEdit::zeroFill(Trimmed(g.ValueCp(kConcepto)), 6);
  l.cDescri = Trimmed(g.ValueCp(kDescri));
  l.cRecibo = Trimmed(g.ValueCp(kRecibo));
  l.nCantidad = CellNumber(g.ValueCp(kCantidad));
  l.nPrecio = CellNumber(g.ValueCp(kPrecio));
  l.nImporte = CellNumber(g.ValueCp(kImporte));

  // Defaults a clerk would otherwise type on every line: the sheet's date and truck,
  // or the line above's.
  std::string parteCamion, parteRemolque;
  Date parteFecha;
  if (!oStored->cNParte.empty() && !Trimmed(oStored->cNParte).empty()) {
    if (auto p = operations::BuscarParte(*oEmpresa, oStored->cPParte, oStored->cNParte)) {
      parteFecha = p->dFecha;
      parteCamion = p->cCamion;
      parteRemolque = p->cRemolque;
    }
  }
  // An empty C/R means truck, and a lowercase c or r is accepted.
  if (l.cCR.empty()) l.cCR = "C";
  l.cCR = l.cCR == "r" ? "R" : l.cCR == "c" ? "C" : l.cCR;
  if (l.dFecha.isEmpty()) l.dFecha = !parteFecha.isEmpty() ? parteFecha : Date::today();
  // With no trip sheet the vehicle default stays empty, and the existence check below then refuses
  // the line.
  if (Trimmed(l.cCamion).empty()) l.cCamion = l.cCR == "R" ? parteRemolque : parteCamion;

  auto refuse = [&](const std::string& msg) {
    ui().alert(msg);
    return false;
  };
  if (l.cCR != "C" && l.cCR != "R") return refuse("Escriba C (camión) o R (remolque).");
  if (!Existe(*oEmpresa, "CAMION", "CODIGO", l.cCR + PadTo(l.cCamion, 4)))
    return refuse(std::string(l.cCR == "R" ? "El remolque " : "El camión ") + Trimmed(l.cCamion) + " no existe.");
  auto concep = oEmpresa->GetConceptos();
  if (Trimmed(l.cConcepto).empty() || !concep->Seek(PadTo(l.cConcepto, 6)))
    return refuse("El concepto " + Trimmed(l.cConcepto) + " no existe.");
  // The description is taken from the concept when it is blank, or when an edited line changed its
  // concept, so it never keeps the old concept's name.
  if (l.cDescri.empty() || (hayPrevia && PadTo(l.cConcepto, 6) != PadTo(previa.cConcepto, 6)))
    l.cDescri = Trimmed(concep->GetText("NOMBRE"));
  // Quantity, price and amount are as the clerk left them: the line rule ran as he
  // left each cell (ValidLinea), and a typed amount stands even when it is not
  // quantity x price (a receipt rounded its own way).

  l.cCodPro = hayPrevia ? previa.cCodPro : Trimmed(concep->GetText("PROVEED"));
  l.nKmts = hayPrevia ? previa.nKmts : Decimal();
  l.nTipoIva = hayPrevia ? previa.nTipoIva : Decimal();
  l.dDeFecha = hayPrevia ? previa.dDeFecha : Date();
  l.dAFecha = hayPrevia ? previa.dAFecha : Date();
  // A concept whose REPARTIR field is "S" also asks for the spreading dates. Cancelling the dialog
  // leaves the row unsaved.
  if (!bPedirProveedor(l, concep->GetText("REPARTIR") == "S")) return false;
  // At the rate the window shows (the country's current one), as the totals do.
  GastoCab h = *oStored;
  h.nCambio = oCambio->Number();
  const bool ok = operations::GuardarLineaGasto(*oEmpresa, h, l, oEdit.cursor());
  GetTotales();
  return ok;
}

// A row outside the loaded range deletes nothing. After the deletion the grid and the totals are
// read again.
bool TGastos::BorraLin(kit::KBrowse& g) {
  const int row = g.currentIndex().row();
  if (row < 0 || row >= source_->rowCount()) return false;
  if (!Acceder('B') || !ui().noYes("¿ Desea eliminar esta línea ?")) return false;
  const bool ok = operations::BorrarLineaGasto(*oEmpresa, source_->Recno(row));
  RefreshLines();
  return ok;
}

// A modal dialog whose widgets are all owned by dlg. The line is changed only when the dialog is
// accepted. For a concept that spreads, the dates default to the line's date through the day
// before the same date twelve months later.
bool TGastos::PedirProveedor(LineaGasto& l, bool repartir) {
  QDialog dlg(this);
  dlg.setWindowTitle(repartir ? "Reparto de gasto" : "Gastos");
  auto* form = new QFormLayout(&dlg);
  auto* pro = new kit::KButtonEdit(&dlg, 6, "@K");
  CodeField(pro, 6);
  pro->SetValue(l.cCodPro);
  auto* nombre = Display(&dlg, 30);
  auto showName = [&] { nombre->SetValue(Campo(*oEmpresa, "PROVEE", "CODIGO", PadTo(pro->Value(), 6), "NOMBRE")); };
  showName();
  pro->onButtonClick = [pro] { forms::BUSCAPROVEEDOR(pro); };
  // Leaving the supplier field refreshes the name and fails for an empty or unknown code.
  pro->onExit = [&](QWidget*) {
    showName();
    return !pro->Value().empty() && Existe(*oEmpresa, "PROVEE", "CODIGO", PadTo(pro->Value(), 6));
  };
  form->addRow("Proveedor", pro);
  form->addRow("", nombre);
  auto* kms = new kit::KNumEdit(&dlg, "@EZ 99,999,999");
  kms->SetNumber(l.nKmts);
  form->addRow(repartir ? "Kms/Horas" : "Kmtrs.", kms);
  auto* iva = new kit::KNumEdit(&dlg, "@EZ 999.99");
  iva->SetNumber(l.nTipoIva);
  iva->setToolTip("Negativo cuando el importe ya lleva el IVA incluido");
  form->addRow("% IVA", iva);
  kit::KDateEdit *de = nullptr, *a = nullptr;
  if (repartir) {
    de = new kit::KDateEdit(&dlg);
    a = new kit::KDateEdit(&dlg);
    de->SetDate(l.dDeFecha.isEmpty() ? l.dFecha : l.dDeFecha);
    a->SetDate(l.dAFecha.isEmpty() ? l.dFecha.addMonths(12).addDays(-1) : l.dAFecha);
    form->addRow("Repartir de fecha", de);
    form->addRow("a fecha", a);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
  buttons->button(QDialogButtonBox::Ok)->setText("&Aceptar");
  buttons->button(QDialogButtonBox::Cancel)->setText("Cancelar");
  form->addRow(buttons);
  // Ok closes the dialog only with an existing supplier; otherwise focus returns to the supplier
  // field.
  connect(buttons, &QDialogButtonBox::accepted, &dlg, [&] {
    if (pro->Value().empty() || !Existe(*oEmpresa, "PROVEE", "CODIGO", PadTo(pro->Value(), 6))) {
      ui().alert("El proveedor no existe.");
      pro->setFocus();
      return;
    }
    dlg.accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  // Enter on the last field accepts, as on the last field of a form: the clerk types
  // the line and its supplier without reaching for the mouse.
  kit::KEdit* last = repartir ? static_cast<kit::KEdit*>(a) : static_cast<kit::KEdit*>(iva);
  last->onExit = [buttons](QWidget* next) {
    // Only leaving the last field toward the buttons (Tab) accepts; leaving it backwards does not.
    if (next != nullptr && buttons->isAncestorOf(next)) emit buttons->accepted();
    return true;
  };
  if (dlg.exec() != QDialog::Accepted) return false;
  l.cCodPro = pro->Value();
  l.nKmts = kms->Number();
  l.nTipoIva = iva->Number();
  if (repartir) {
    l.dDeFecha = de->GetDate();
    l.dAFecha = a->GetDate();
  }
  return true;
}

// While focus is in the grid, every key but Esc belongs to the grid. Elsewhere, Ctrl with Page Up
// or Page Down jumps to the first or last document.
bool TGastos::WMKeyDown(int key, Qt::KeyboardModifiers mods) {
  QWidget* f = QApplication::focusWidget();
  if (f != nullptr && (f == oLineas || oLineas->isAncestorOf(f))) {
    if (key != Qt::Key_Escape) return false;  // the grid's own keys; Esc it leaves comes here
    Escape();
    return true;
  }
  switch (key) {
    case Qt::Key_Escape: Escape(); return true;
    case Qt::Key_F10: Aceptar(); return true;
    case Qt::Key_F9: listados::LSTGASTOS(oEmpresa, this); return true;
    case Qt::Key_PageUp: (mods & Qt::ControlModifier) ? Primero() : Anterior(); return true;
    case Qt::Key_PageDown: (mods & Qt::ControlModifier) ? Ultimo() : Siguiente(); return true;
    default: return false;
  }
}

void TGastos::Escape() {
  if (lModificado) {
    if (ui().noYes("¿Desea descartar los cambios del gasto?")) Cancelar();
    return;
  }
  close();
}

// Closing saves the pending line and offers to save a modified header; refusing keeps the window
// open. The lock is released last.
bool TGastos::CanClose() {
  oLineas->CommitRow();
  if (!CheckSave()) return false;
  UnlockGasto();
  return true;
}

}  // namespace korvex::opwindows
