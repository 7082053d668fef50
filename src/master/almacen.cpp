/*
 * Edits purchase delivery notes: a header with date and supplier, a grid of lines and three
 * totals, on top of TDocForm. Each changed cell goes through DejarCelda, which asks
 * operations::ValidCeldaEntrada to fill the rest of the row, and each saved row goes through
 * SaveLin into operations::GuardarLineaEntrada. After a line is saved or deleted, GetTotales sums
 * the document's lines again, and ActuCab writes those sums to the header record. Saving an
 * existing document first locks every one of its lines, and UpdateLines copies the header's date
 * and supplier into them. Deleting a whole document goes through operations::BorrarEntrada.
 */
#include <QHBoxLayout>

#include <map>
#include <optional>
#include <set>

#include "core/codepage.h"
#include "core/picture.h"
#include "core/ui.h"
#include "data/empresa.h"
#include "forms/numbering.h"
#include "listados/dialogos.h"
#include "master/buscar.h"
#include "master/common.h"
#include "master/conceptos.h"
#include "master/cuentas.h"
#include "operations/almacen_rules.h"

namespace korvex::master {

namespace {

// Line columns: their order is used by SaveLin.
enum Col { kConcepto, kDescri, kCantidad, kPrecio, kDto, kImporte, kTipoIva };
// Indexed by Col; each picture formats the cell, parses what was typed and, in SaveLin, sets the
// largest value accepted.
const char* const kPics[] = {"@K ######", "@K", "@EZ 9,999,999.99", "@EZ 999,999.9999", "@EZ 999.99",
                             "@EZ 9,999,999.99", "@EZ 999.99"};
const char* const kNames[] = {"Código", "Descripción", "Cantidad", "Precio", "%Dto", "Importe", "%IVA"};

}  // namespace

// lFilesClosed makes the files close once even if CloseFiles already ran; the qualified call runs
// this class's version.
TAlmacen::~TAlmacen() {
  if (!lFilesClosed) {
    lFilesClosed = true;
    TAlmacen::CloseFiles();
  }
}

void TAlmacen::Initialize() {
  nHelp = 21;
  setWindowTitle("Albaranes de compra");
  setObjectName("TAlmacen");
  // The header table, the line table and the two lookup tables all come from the same company.
  oTable = oEmpresa->GetCompras();
  oTable2 = oEmpresa->GetLineas();
  oProveedores = oEmpresa->GetProveed();
  oConceptos = oEmpresa->GetConceptos();
  cPrefix = "AL";
  cLinePrefix = "AL";
  // Header records of this form carry TIPO "AL", the same prefix used with cPrefix to seek the
  // header in ActuCab.
  Fixed("TIPO", "AL");
  DocKey("Nº Documento", [this](kit::KButtonEdit* e) { BuscarCodigo(oEmpresa, BusquedaEntradas(Periodo()), e); });
  oFecha = DateField("Fecha", "FECHA");
  Row("Proveedor");
  oCodPro = Lookup("", "CODPRO", 6, [this](kit::KButtonEdit* e) { BuscarCodigo(oEmpresa, BusquedaProveedores(), e); },
                   "@K ######");
  oNombreProveedor = NombreAlLado(this);
  EndRow();
  oCodPro->SetZeroFill(true);
  // Leaving the supplier field shows its name and alerts when the code is empty or unknown.
  oCodPro->onExit = [this](QWidget*) { return ValidProveedor(); };
  std::vector<forms::DbfColumn> cols;
  const char* fields[] = {"CONCEPTO", "DESCRI", "CANTIDAD", "PRECIO", "DTO", "IMPORTE", "TIPOIVA"};
  for (int i = 0; i < 7; ++i) {
    forms::DbfColumn c;
    c.header = QString::fromUtf8(kNames[i]);
    c.field = fields[i];
    c.picture = kPics[i];
    c.editable = true;
    // Only the description gets an explicit width; every other column passes 0.
    c.width = i == kDescri ? 30 : 0;
    cols.push_back(std::move(c));
  }
  Lines(cols, 10);
  // The line rule runs as the clerk leaves a cell he changed, and never writes over a
  // cell he changed in this row.
  oLineas->onCellChange = [this](kit::KBrowse&, int col) { DejarCelda(col); };
  Row("Base Imp.");
  // Each total is a boxed, right-aligned label wide enough for "9.999.999,99" plus 12 pixels.
  auto total = [this](const QString& label) {
    auto* l = new QLabel(this);
    l->setFrameShape(QFrame::StyledPanel);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setMinimumWidth(l->fontMetrics().horizontalAdvance("9.999.999,99") + 12);
    Place(label, l);
    return l;
  };
  oBase = total("");
  oIva = total("I.V.A.");
  oTotal = total("Total  €");
  EndRow();
  oTotal->setStyleSheet("color: blue; font-weight: bold;");
  setMinimumWidth(820);
  TDocForm::Initialize();
}

void TAlmacen::Listado() {
  if (Acceder('L', true)) listados::LSTALMACEN(oEmpresa, this);
}

// Totals can be requested before Initialize has created the labels; the first of them being null
// means none exist yet.
void TAlmacen::ShowTotals() {
  if (oBase == nullptr) return;
  oBase->setText(QString::fromStdString(cp1252::toUtf8(Trim(transform(nBase, "@EZ 9,999,999.99")))));
  oIva->setText(QString::fromStdString(cp1252::toUtf8(Trim(transform(nIVA, "@EZ 9,999,999.99")))));
  oTotal->setText(QString::fromStdString(cp1252::toUtf8(Trim(transform(nTotal, "@EZ 9,999,999.99")))));
}

bool TAlmacen::ValidProveedor() {
  // The name is shown before the check, so an unknown code also refreshes the name beside it.
  MostrarNombre(oNombreProveedor, NombrePorCodigo(*oProveedores, oCodPro->Value()));
  if (ExisteClave(*oProveedores, oCodPro->Value())) return true;
  ui().alert(oCodPro->Value().empty() ? "Falta el proveedor del albarán." : "El proveedor no existe.");
  return false;
}

void TAlmacen::Init() {
  TDocForm::Init();
  oFecha->SetDate(Date::today());
  oCodPro->SetValue("");
  nBase = nIVA = nTotal = Decimal();
  ShowTotals();
  MostrarNombre(oNombreProveedor, "");
}

void TAlmacen::Load() {
  // The totals are cleared before the base load, so nothing from the previous document shows while
  // GetTotales recomputes them.
  nBase = nIVA = nTotal = Decimal();
  TDocForm::Load();
  MostrarNombre(oNombreProveedor, NombrePorCodigo(*oProveedores, oCodPro->Value()));
  GetTotales();
}

void TAlmacen::SaveCab() { TDocForm::SaveCab(); }

bool TAlmacen::Save() {
  // Every line takes the header's date and supplier (UpdateLines): they are all locked
  // before the header is written, so that a header is never saved over lines that keep
  // the old ones.
  engine::TDbf& l = *oTable2;
  // The line table's position is saved so that release can put it back; at end of file it is left
  // where the loop stops.
  const bool eof = l.Eof();
  const uint32_t rec = l.Recno();
  std::vector<uint32_t> held;
  auto release = [&] {
    for (uint32_t r : held) {
      l.Goto(r);
      l.RegUnlock(true);
    }
    if (!eof) l.Goto(rec);
  };
  // A new document has no stored lines to lock; for an existing one, a second scoped handle walks
  // the lines and each record is locked through oTable2.
  if (!forms::IsNewMarker(KeyValue())) {
    auto all = oEmpresa->GetLineas();
    all->SetScope(LinesKey());
    for (all->GoTop(); !all->Eof(); all->Skip()) {
      l.Goto(all->Recno());
      if (!l.RegLock(true)) {
        // One line that cannot be locked releases those already held, reloads the document and
        // refuses the save.
        release();
        Load();
        return false;
      }
      held.push_back(all->Recno());
    }
  }
  const bool ok = TDocForm::Save();
  release();
  return ok;
}

void TAlmacen::UpdateLines() {
  engine::TDbf& l = *oTable2;
  const std::string key = LinesKey();
  const bool eof = l.Eof();
  const uint32_t rec = l.Recno();
  const Date fecha = Table().GetDate("FECHA");
  const std::string codpro = Table().GetText("CODPRO");
  l.SetScope(key);
  for (l.GoTop(); !l.Eof(); l.Skip()) {
    // A line that cannot be locked is skipped and keeps its old date and supplier.
    if (!l.RegLock(true)) continue;
    l.PutDate("FECHA", fecha);
    l.PutText("CODPRO", codpro);
    l.Commit();
    l.RegUnlock(true);
  }
  if (!eof) l.Goto(rec);
}

void TAlmacen::GetTotales() {
  nBase = nTotal = Decimal();
  if (oTable2 && oTable2->lOpened) {
    engine::TDbf& l = *oTable2;
    const bool eof = l.Eof();
    const uint32_t rec = l.Recno();
    l.SetScope(LinesKey());
    for (l.GoTop(); !l.Eof(); l.Skip()) {
      // Base and total are summed line by line from IMPORTE and TIPOIVA; the VAT is their
      // difference, e.g. base 100.00 and total 121.00 give 21.00.
      nBase += BaseLinea(l.GetNumber("IMPORTE"), l.GetNumber("TIPOIVA"));
      nTotal += TotalLinea(l.GetNumber("IMPORTE"), l.GetNumber("TIPOIVA"));
    }
    if (!eof) l.Goto(rec);
  }
  nIVA = nTotal - nBase;
  ShowTotals();
}

// The screen is updated first; the header record gets the totals only when it can be found and
// locked, otherwise they are left as they were.
void TAlmacen::ActuCab() {
  ShowTotals();
  engine::TDbf& t = Table();
  if (!t.Seek(cPrefix + CurrentKey())) return;
  if (!t.RegLock(true)) return;
  t.PutNumber("BASE", nBase);
  t.PutNumber("IVA", nIVA);
  t.PutNumber("TOTAL", nTotal);
  t.Commit();
  t.RegUnlock(true);
}

operations::EntradaCab TAlmacen::Cabecera() const {
  return {Periodo(), Numero(), oFecha->GetDate(), oCodPro->Value()};
}

void TAlmacen::DejarCelda(int col) {
  // Maps grid columns to the rule's cells; %IVA is absent, so leaving that column does nothing.
  static const std::map<int, operations::CeldaEntrada> kCeldas = {
      {kConcepto, operations::CeldaEntrada::kConcepto}, {kDescri, operations::CeldaEntrada::kDescri},
      {kCantidad, operations::CeldaEntrada::kCantidad}, {kPrecio, operations::CeldaEntrada::kPrecio},
      {kDto, operations::CeldaEntrada::kDto},           {kImporte, operations::CeldaEntrada::kImporte}};
  const auto celda = kCeldas.find(col);
  if (celda == kCeldas.end()) return;
  kit::KBrowse& g = *oLineas;
  operations::LineaEntrada l;
  l.cConcepto = kit::KEdit::zeroFill(Trim(g.ValueCp(kConcepto)), 6);
  l.cDescri = g.ValueCp(kDescri);
  // Indexed by Col like kPics: the two text columns have no slot, and the loop fills quantity to
  // amount.
  Decimal* numbers[] = {nullptr, nullptr, &l.nCantidad, &l.nPrecio, &l.nDto, &l.nImporte};
  for (int c = kCantidad; c <= kImporte; ++c) {
    auto v = parseNumber(g.ValueCp(c), kPics[c]);
    // Any number that does not parse leaves the row untouched, with no message here.
    if (!v) return;  // the save tells what is wrong with it
    *numbers[c] = *v;
  }
  // The cells the clerk typed in this row, other than the one just left, are passed so that the
  // rule leaves them alone.
  std::set<operations::CeldaEntrada> tecleadas;
  for (const auto& [c, celdaTecleada] : kCeldas)
    if (c != col && g.IsCellTyped(c)) tecleadas.insert(celdaTecleada);
  std::optional<operations::LineaEntrada> guardada;
  // When editing an existing row (EditKind 0), the stored line is given to the rule as well.
  if (g.EditKind() == 0 && !oTable2->Eof()) guardada = operations::LeerLineaEntrada(*oEmpresa, oTable2->Recno());
  std::string nombre;
  Decimal preUlCom;
  if (celda->second == operations::CeldaEntrada::kConcepto) {
    // An empty or unknown concept code leaves the row as typed.
    if (l.cConcepto.empty() || !oConceptos->Seek(l.cConcepto)) return;
    nombre = Trim(oConceptos->GetText("NOMBRE"));
    preUlCom = oConceptos->GetNumber("PREULCOM");
  }
  const operations::LineaEntrada antes = l;
  operations::ValidCeldaEntrada(l, celda->second, tecleadas, guardada ? &*guardada : nullptr, nombre, preUlCom);
  if (l.cDescri != antes.cDescri) g.SetValue(kDescri, QString::fromStdString(cp1252::toUtf8(Trim(l.cDescri))));
  // Only the values the rule changed are written back, formatted with the column's picture, so
  // cells it did not touch keep what was typed.
  const Decimal before[] = {{}, {}, antes.nCantidad, antes.nPrecio, antes.nDto, antes.nImporte};
  for (int c = kCantidad; c <= kImporte; ++c)
    if (*numbers[c] != before[c])
      g.SetValue(c, QString::fromStdString(cp1252::toUtf8(Trim(transform(*numbers[c], kPics[c])))));
}

bool TAlmacen::SaveLin(kit::KBrowse& grid, int nNewRecord) {
  // The row's values, checked before anything is written.
  operations::LineaEntrada l;
  l.cConcepto = kit::KEdit::zeroFill(Trim(grid.ValueCp(kConcepto)), 6);
  l.cDescri = grid.ValueCp(kDescri);
  Decimal n[7];
  // Unlike DejarCelda, %IVA is read too; each value must parse and fit its picture, so a quantity
  // of 10,000,000 is refused against "9,999,999.99".
  for (int c = kCantidad; c <= kTipoIva; ++c) {
    auto v = parseNumber(grid.ValueCp(c), kPics[c]);
    if (!v || !fitsPicture(*v, kPics[c])) {
      ui().alert(std::string("El valor de \"") + kNames[c] + "\" no es válido o es demasiado grande.");
      return false;
    }
    n[c] = *v;
  }
  l.nCantidad = n[kCantidad];
  l.nPrecio = n[kPrecio];
  l.nDto = n[kDto];
  l.nImporte = n[kImporte];
  l.nTipoIva = n[kTipoIva];
  engine::TDbf& lineas = *oTable2;
  std::function<bool(engine::TDbf&)> numerar;
  if (nNewRecord == 0) {
    // An edited row is saved over its current record; a new row has no record yet and is numbered
    // by the closure below.
    l.nRecno = lineas.Recno();
  } else {
    // A new row goes after the row it was appended to, or before the one it was
    // inserted at.
    const std::string anchor = grid.AnchorRow() >= 0 && !lineas.Eof() ? lineas.GetText("NLINEA") : "000000";
    numerar = [this, anchor, nNewRecord](engine::TDbf&) { return Renumerar(anchor, nNewRecord); };
  }
  const bool ok = operations::GuardarLineaEntrada(*oEmpresa, Cabecera(), l, &Table(), oTable2.get(), numerar);
  // Totals are recomputed whether or not the line was saved.
  GetTotales();
  return ok;
}

void TAlmacen::BorraLin() {
  // A line whose concept cannot be locked stays, with its movement (the user was asked).
  if (oTable2->Eof()) return;
  // Nothing is done at end of file; the removal of the line and its stock goes through
  // BorrarLineaEntrada, then totals are recomputed.
  operations::BorrarLineaEntrada(*oEmpresa, Cabecera(), oTable2->Recno(), &Table(), oTable2.get());
  GetTotales();
}

void TAlmacen::Borrar(bool lSilent) {
  engine::TDbf& t = Table();
  if (!t.lOpened || t.Eof() || !InGroup()) return;
  // Deletes only while the current record's period and key still start with cOldValue, the
  // document being shown.
  if ((t.GetText("PERIODO") + t.GetText(cKeyField)).compare(0, cOldValue.size(), cOldValue) != 0) return;
  if (!Acceder('B', true)) return;
  // Unless silent, two confirmations are asked; declining either keeps the document.
  if (!lSilent && !(ui().noYes("¿ Desea eliminar este documento ?") && ui().noYes("¿ Está seguro ?"))) return;
  // The whole entry with every line and the stock they moved, or nothing.
  const bool done = operations::BorrarEntrada(*oEmpresa, t.GetText("PERIODO"), t.GetText(cKeyField), &t, oTable2.get());
  // The document is unlocked whether or not the deletion succeeded; on success the form moves on
  // to the next one, otherwise it resets.
  Unlock();
  if (done) {
    Siguiente();
    return;
  }
  Reset();
}

void TAlmacen::CloseFiles() {
  // Each lookup table is ended and its pointer reset, so a second call skips it before the base
  // class closes the rest.
  for (auto* t : {&oProveedores, &oConceptos})
    if (*t) {
      (*t)->End();
      t->reset();
    }
  TDocForm::CloseFiles();
}

}  // namespace korvex::master
