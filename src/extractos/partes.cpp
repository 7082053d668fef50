/*
 * Builds the trip-sheet statements over PARTES, by vehicle and by driver, with totals in
 * kilometres. In truck mode a truck's rows also include the sheets where it went as second truck.
 * FuentePartesCamion merges the statement's cursor (CAMION tag) with a clone on CAMION2 into date
 * order. It reads each row through a third clone on NUMERO that it positions by record number.
 * GetTotales repeats the same merge with a set of record numbers, so grid and total count each
 * sheet once. Trailer mode and the driver statement use the base's own source and total.
 */
#include "extractos/partes.h"

#include <QLabel>

#include <algorithm>
#include <set>

#include "core/picture.h"
#include "data/empresa.h"
#include "extractos/gastos.h"
#include "forms/busca.h"
#include "opwindows/opcommon.h"
#include "settlements/liquidac.h"

namespace korvex::extractos {

using opwindows::Trimmed;

namespace {
const char* const kKms = "@EZ 99,999,999";
const char* const kTotalKms = "@E 999,999,999";

forms::DbfColumn columnaParte() {
  // Gives the sheet number as NUMERO/PERIODO.
  return Columna("NºParte", "", "", 9, [](engine::TDbf& t) { return t.GetText("NUMERO") + "/" + t.GetText("PERIODO"); });
}

// The cursor returns to the same record after the callback, so the grid's current row stays where
// it was whatever the callback does with the cursor.
void abrirFila(TExtractoBase& w, engine::TDbf& t, const std::function<void(const std::string&, const std::string&)>& abrir) {
  const uint32_t recno = t.Recno();
  abrir(t.GetText("NUMERO"), t.GetText("PERIODO"));
  t.Goto(recno);
}
}  // namespace

// Trailer 'R' gives both legs, km1 + km2. Truck 'C' gives km2 only when the code is the second
// truck and not the first. Anything else, including a driver 'D' or a truck that is both, gives
// km1.
Decimal KmsParte(engine::TDbf& partes, char sujeto, const std::string& codigo) {
  const settlements::ParteLiq p = settlements::LeerParte(partes);
  if (sujeto == 'R') return p.km1() + p.km2();
  if (sujeto == 'C' && p.camion != codigo && p.camion2 == codigo) return p.km2();
  return p.km1();
}

// The rows of a truck's statement: its sheets as first truck (the statement's cursor)
// and as second truck, in date order, read through a third cursor.
class FuentePartesCamion : public kit::BrowseSource {
 public:
  FuentePartesCamion(engine::TDbf& primero, engine::TDbf& segundo, engine::TDbf& filas,
                     std::vector<forms::DbfColumn> columnas)
      : primero_(primero), segundo_(segundo), filas_(filas), celdas_(&filas, std::move(columnas)) {}

  void reload() override {
    // Sorting pairs orders rows by the date text, then by record number within a date.
    std::vector<std::pair<std::string, uint32_t>> orden;
    for (engine::TDbf* t : {&primero_, &segundo_})
      for (t->GoTop(); !t->Eof(); t->Skip()) orden.emplace_back(t->GetDate("FECHA").dtos(), t->Recno());
    // Only the statement's cursor is put back to the top; the grid and GetTotales read from it.
    primero_.GoTop();
    std::stable_sort(orden.begin(), orden.end());
    recnos_.clear();
    texts_.clear();
    for (const auto& [fecha, recno] : orden) {
      // A sheet whose truck is both first and second appears in both cursors. Sorting by date and
      // record number puts the two copies next to each other, so the second copy is dropped here.
      if (!recnos_.empty() && recnos_.back() == recno) continue;
      // The clones share the table, so the record number names the same sheet in filas_, whose
      // cells celdas_ reads.
      filas_.Goto(recno);
      recnos_.push_back(recno);
      std::vector<QString> row;
      // Texts are cached here; text() shows them as of the last reload, not the live record.
      for (const forms::DbfColumn& c : celdas_.Columns()) row.push_back(celdas_.CellText(c));
      texts_.push_back(std::move(row));
    }
  }
  int rowCount() const override { return static_cast<int>(recnos_.size()); }
  int columnCount() const override { return celdas_.columnCount(); }
  QString header(int col) const override { return celdas_.header(col); }
  QString text(int row, int col) const override {
    return texts_[static_cast<size_t>(row)][static_cast<size_t>(col)];
  }
  int columnWidth(int col) const override { return celdas_.columnWidth(col); }
  bool rightAligned(int col) const override { return celdas_.rightAligned(col); }
  void goRow(int row) override {
    if (row >= 0 && row < rowCount()) filas_.Goto(recnos_[static_cast<size_t>(row)]);
  }
  // When filas_'s record is not among the rows, the grid goes to the first row; with no rows it
  // gets -1.
  int rowAtCursor() override {
    for (size_t i = 0; i < recnos_.size(); ++i)
      if (recnos_[i] == filas_.Recno()) return static_cast<int>(i);
    return recnos_.empty() ? -1 : 0;
  }
  long long rowId(int row) const override { return recnos_[static_cast<size_t>(row)]; }

 private:
  engine::TDbf &primero_, &segundo_, &filas_;
  forms::DbfSource celdas_;
  std::vector<uint32_t> recnos_;
  std::vector<std::vector<QString>> texts_;
};

TExtPartesCam::TExtPartesCam(data::TEmpresa* empresa, QWidget* parent) : TExtractoBase(empresa, parent) {}

// Setting lFilesClosed first keeps the close from running twice. The qualified call runs this
// class's CloseFiles, because a virtual call inside a destructor would not.
TExtPartesCam::~TExtPartesCam() {
  if (!lFilesClosed) {
    lFilesClosed = true;
    TExtPartesCam::CloseFiles();
  }
}

void TExtPartesCam::CloseFiles() {
  // The grid is detached before fuente_ is destroyed, so it never keeps a pointer to a freed
  // source.
  if (oLineas != nullptr) oLineas->SetSource(nullptr);
  fuente_.reset();
  for (auto* t : {&oSegundo_, &oFilas_})
    if (*t) {
      (*t)->End();
      t->reset();
    }
  TExtractoBase::CloseFiles();
}

// In truck mode with the merged source, rows are records of oFilas_; FilaActual and the row
// openers read it through this.
engine::TDbf* TExtPartesCam::CursorFilas() { return cTipo == 'C' && oFilas_ ? oFilas_.get() : oTable.get(); }

void TExtPartesCam::GetTotales() {
  // Trailer mode, or any call before the merged source exists, falls back to the base total over
  // the statement's own cursor.
  if (cTipo != 'C' || !fuente_) return TExtractoBase::GetTotales();
  // The second truck's sheets under the same bounds: CAMION2 + date as CAMION + date.
  const auto top = oTable->ScopeBound(0), bottom = oTable->ScopeBound(1);
  // Without bounds the second cursor stays unscoped; with only a top bound it gets a one-sided
  // scope.
  oSegundo_->ClearScope();
  if (top && bottom) oSegundo_->SetScope(*top, *bottom);
  else if (top) oSegundo_->SetScope(*top);
  // Read straight from both cursors: the grid reads its rows once, when it refreshes.
  Decimal total;
  // A sheet in both cursors is counted once; KmsParte then gives its first-truck kilometres.
  std::set<uint32_t> vistos;
  const std::string codigo = Codigo();
  for (engine::TDbf* t : {oTable.get(), oSegundo_.get()})
    for (t->GoTop(); !t->Eof(); t->Skip())
      if (vistos.insert(t->Recno()).second) total += KmsParte(*t, 'C', codigo);
  // oTable is put back to the top; oSegundo_ is left at its end.
  oTable->GoTop();
  SetTotal(total);
}

void TExtPartesCam::EditLin() {
  // FilaActual is null when the grid has no current row, so there is nothing to open.
  if (engine::TDbf* t = FilaActual())
    abrirFila(*this, *t, [this](const std::string& n, const std::string& p) { AbrirParte(n, p); });
}

void TExtPartesCond::EditLin() {
  if (engine::TDbf* t = FilaActual())
    abrirFila(*this, *t, [this](const std::string& n, const std::string& p) { AbrirParte(n, p); });
}

void TExtPartesCam::SetTipo(char tipo) {
  // Mirrors TExtGastosCam::SetTipo: the kind is only recorded before Initialize and applied with a
  // refresh after it.
  cTipo = tipo == 'R' ? 'R' : 'C';
  lTipo_ = true;
  if (!lInitialized) return;
  AplicarTipo();
  LineasRefresh();
}

void TExtPartesCam::AplicarTipo() {
  const bool r = cTipo == 'R';
  if (lTipo_) setWindowTitle(QString::fromUtf8(r ? "Extracto de Partes por remolque" : "Extracto de Partes por camión"));
  cSujeto = QString::fromUtf8(r ? "Remolque" : "Camión");
  if (oEtiquetaSujeto != nullptr) oEtiquetaSujeto->setText(cSujeto);
  nHelp = r ? 632 : 631;
  // A trailer's sheets are found on the REMOLQUE tag, so the open cursor is refocused and rescoped
  // before the grid refreshes.
  cTag = r ? "REMOLQUE" : "CAMION";
  if (oTable) {
    oTable->OrdSetFocus(cTag);
    oTable->SetScope(".");
  }
  // A trailer has no second-trailer column, so it uses the base source; the merged one serves
  // trucks once it exists.
  if (oLineas != nullptr) oLineas->SetSource(r || !fuente_ ? static_cast<kit::BrowseSource*>(oSource.get()) : fuente_.get());
  cPrefijoSujeto = std::string(1, cTipo);
  bBuscar = [this](kit::KEdit* e) { forms::BUSCACAMION(e, nullptr, std::string(1, cTipo)); };
  const char tipo = cTipo;
  // tipo is captured by value; because each SetTipo reruns AplicarTipo, the amount follows the
  // current kind.
  bImporte = [tipo](engine::TDbf& t) { return KmsParte(t, tipo); };  // a trailer's
  oDefListado.cTitulo = r ? "Partes por remolque" : "Partes por camión";
  oDefListado.cSujeto = r ? "remolque" : "camión";
  oDefListado.cMascara = r ? "PARREM*.FRN" : "PARCAM*.FRN";
}

// Holds only in truck mode, when the subject appears as CAMION2 but not as CAMION; the kilometre
// columns then read the second truck's readings.
bool TExtPartesCam::Segundo(engine::TDbf& t) const {
  return cTipo == 'C' && t.GetText("CAMION") != Codigo() && t.GetText("CAMION2") == Codigo();
}

void TExtPartesCam::Initialize() {
  setWindowTitle(QString::fromUtf8("Extracto de partes de ruta por camión"));
  setObjectName("TExtPartesCam");
  cTabla = "PARTES";
  cTag = "CAMION";
  cClave = "";
  nLen = 4;
  cTablaSujeto = "CAMION";
  cTagSujeto = "CODIGO";
  cPictureTotal = kTotalKms;
  aDatosSujeto = {{"", {"MATRICULA"}, 12}, {QString::fromUtf8("Descripción"), {"DESCRI"}, 30}};
  aColumnas = {Columna("Fecha", "FECHA"),
               columnaParte(),
               Columna("Conductor", "", "", 34,
                       [this](engine::TDbf& t) {
                         return t.GetText("CONDUCTOR") + " " + Nombre("CONDUC", t.GetText("CONDUCTOR"));
                       }),
               // A truck's own readings: those of the second truck where it was that.
               Columna("Km.Sal.", "", kKms, 11,
                       [this](engine::TDbf& t) { return transform(t.GetNumber(Segundo(t) ? "KM_SAL2" : "KM_SAL"), kKms); }),
               Columna("Km.Lleg.", "", kKms, 11,
                       [this](engine::TDbf& t) { return transform(t.GetNumber(Segundo(t) ? "KM_LLEG2" : "KM_LLEG"), kKms); }),
               Columna("Total Km.", "", kKms, 11,
                       [this](engine::TDbf& t) { return transform(KmsParte(t, cTipo, Codigo()), kKms); })};
  // The listing's subject range starts blank.
  oDefListado.lSujetoEnBlanco = true;
  AplicarTipo();
  // The merged source gets its own copy of the columns, taken before Montar.
  const std::vector<forms::DbfColumn> columnas = aColumnas;
  Montar();
  // Built after Montar, because the merged source binds to oTable alongside these clones.
  oSegundo_ = oEmpresa->GetClone("PARTES", "CAMION2");
  oSegundo_->SetScope(".");
  oFilas_ = oEmpresa->GetClone("PARTES", "NUMERO");
  fuente_ = std::make_unique<FuentePartesCamion>(*oTable, *oSegundo_, *oFilas_, columnas);
  // AplicarTipo ran before fuente_ existed and set the base source, so truck mode switches to the
  // merged source here. A SetTipo('R') made before showing keeps the base source.
  if (cTipo == 'C') {
    oLineas->SetSource(fuente_.get());
    LineasRefresh();
  }
}

void TExtPartesCond::Initialize() {
  nHelp = 633;
  setWindowTitle("Extracto de partes por conductor");
  setObjectName("TExtPartesCond");
  cTabla = "PARTES";
  cTag = "CONDUCTOR";
  cClave = "";
  nLen = 6;
  cSujeto = "Conductor";
  bBuscar = [](kit::KEdit* e) { forms::BUSCACONDUCTOR(e); };
  cTablaSujeto = "CONDUC";
  cTagSujeto = "CODIGO";
  cPictureTotal = kTotalKms;
  aDatosSujeto = {{"", {"NOMBRE"}, 40},
                  {QString::fromUtf8("Teléfonos"), {"TELEFONO1", "TELEFONO2"}, 30},
                  {"Fax", {"FAX"}, 14}};
  aColumnas = {Columna("Fecha", "FECHA"),
               columnaParte(),
               Columna("Camión", "", "", 18,
                       [this](engine::TDbf& t) {
                         // Trucks are keyed "C" and trailers "R" in CAMION, matching the vehicle
                         // statements' subject prefixes.
                         return t.GetText("CAMION") + "  " + Nombre("CAMION", "C" + t.GetText("CAMION"), "MATRICULA");
                       }),
               Columna("Remolque", "", "", 18,
                       [this](engine::TDbf& t) {
                         return t.GetText("REMOLQUE") + "  " +
                                Nombre("CAMION", "R" + t.GetText("REMOLQUE"), "MATRICULA");
                       }),
               Columna("Km.Sal.", "KM_SAL", kKms),
               Columna("Km.Lleg.", "KM_LLEG", kKms),
               Columna("Total Km.", "", kKms, 11, [](engine::TDbf& t) { return transform(KmsParte(t, 'D'), kKms); })};
  // 'D' makes KmsParte give km1, the driver's leg, for both the column and the total.
  bImporte = [](engine::TDbf& t) { return KmsParte(t, 'D'); };
  oDefListado.cTitulo = "Partes por conductor";
  oDefListado.cSujeto = "conductor";
  // The driver listing's extra range bounds CAMION with a four-character truck code.
  oDefListado.oExtra = RangoExtra{"camión", "@K ####", 4, "CAMION", [](kit::KEdit* e) { return forms::BUSCACAMION(e); }};
  oDefListado.cMascara = "PARCON*.FRN";
  Montar();
}

}  // namespace korvex::extractos
