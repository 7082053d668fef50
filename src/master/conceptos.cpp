#include "master/conceptos.h"
#include "reports/listado_dlg.h"

#include <QProgressDialog>
#include <QPushButton>

#include "core/codepage.h"
#include "core/picture.h"
#include "core/ui.h"
#include "data/empresa.h"
#include "forms/numbering.h"
#include "master/buscar.h"
#include "master/common.h"

namespace korvex::master {

TConceptos::~TConceptos() {
  if (!lFilesClosed) {
    lFilesClosed = true;
    TConceptos::CloseFiles();
  }
}

void TConceptos::Initialize() {
  nHelp = 505;
  setWindowTitle("Conceptos de gastos");
  setObjectName("TConceptos");
  oTable = oEmpresa->GetConceptos();
  oProveedores = oEmpresa->GetProveed();

  Page("General");
  Key("Codigo", "CODIGO", 6, [this](kit::KButtonEdit* e) { BuscarCodigo(oEmpresa, BusquedaConceptos(), e); });
  Edit("Nombre", "NOMBRE", 40, "@K");
  Row("Proveedor");
  oProveed = Lookup("", "PROVEED", 6, [this](kit::KButtonEdit* e) { BuscarCodigo(oEmpresa, BusquedaProveedores(), e); },
                    "@K ######");
  oNombreProveedor = NombreAlLado(this);
  EndRow();
  oProveed->SetZeroFill(true);
  oProveed->onExit = [this](QWidget*) { return ValidProveed(); };
  std::vector<std::string> groups;
  if (auto cfg = oEmpresa->GetConfig()) groups = GETEXPLOTACION(*cfg);
  oExplotacion = Combo("Explotac.", "", groups);
  oExplotacion->setMinimumContentsLength(22);
  Row("");
  Check("Contado", "CONTADO");
  Check("Ctrl.Stock", "CTRLSTOCK");
  oRepartir = Check("Repartir", "REPARTIR");
  EndRow();
  Edit("Cta.Contab.", "CONTA", 10, "@K");
  oObserva = Memo("Observac.", "OBSERVA");

  Page("Acumulados");
  auto ro = [this](const QString& label, int chars) {
    auto* e = Edit(label, "", chars);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    e->setAlignment(Qt::AlignRight);
    return e;
  };
  oStock = ro("Stock", 14);
  Place("", new QLabel("<b>Entradas</b>", this));
  oCanCom = ro("Cantidad", 14);
  oImpCom = ro("Importe", 14);
  oFUlCom = ro("Ult.Compra", 10);
  oPreUlCom = ro("Ult.Precio", 14);
  Place("", new QLabel("<b>Salidas</b>", this));
  oCanVen = ro("Cantidad", 14);
  oImpVen = ro("Importe", 14);
  oFUlVen = ro("Ult.Venta", 10);
  oPreUlVen = ro("Ult.Precio", 14);
  auto* recalc = new QPushButton("Recalcular", this);
  recalc->setEnabled(false);
  recalc->setToolTip("Sin acción por ahora: las cifras se mantienen al grabar las líneas de compra.");
  Place("", recalc);

  aExtractos = {{"Extracto de Gastos (F6)", AbrirExtracto(this, extractos::Clase::GastosConcepto), Qt::Key_F6}};
  TFolderForm::Initialize();
  PrepararListado(*this);
}

bool TConceptos::ValidProveed() {
  const std::string code = oProveed->Value();
  MostrarNombre(oNombreProveedor, NombrePorCodigo(*oProveedores, code));
  return code.empty() || ExisteClave(*oProveedores, code);
}

void TConceptos::Init() {
  TFolderForm::Init();
  oExplotacion->setCurrentIndex(-1);
  for (kit::KEdit* e : {oStock, oCanCom, oImpCom, oFUlCom, oPreUlCom, oCanVen, oImpVen, oFUlVen, oPreUlVen})
    e->SetValue("");
  MostrarNombre(oNombreProveedor, "");
}

void TConceptos::Load() {
  TFolderForm::Load();
  engine::TDbf& t = Table();
  if (!t.lOpened || t.Eof()) return;
  const long long g = forms::CodeValue(t.GetText("EXPLOT"));
  oExplotacion->lQuiet = true;
  oExplotacion->setCurrentIndex(g >= 1 && g <= oExplotacion->count() ? static_cast<int>(g - 1) : -1);
  oExplotacion->lQuiet = false;
  auto date = [&](const char* f) {
    const Date d = t.GetDate(f);
    return d.isEmpty() ? std::string() : d.toText();
  };
  oStock->SetValue(transform(t.GetNumber("STOCK"), "@EZ 9,999,999.99"));
  oCanCom->SetValue(transform(t.GetNumber("CANCOM"), "@E 9,999,999.99"));
  oImpCom->SetValue(transform(t.GetNumber("IMPCOM"), "@E 9,999,999.99"));
  oFUlCom->SetValue(date("FULCOM"));
  oPreUlCom->SetValue(transform(t.GetNumber("PREULCOM"), "@E 999,999.9999"));
  oCanVen->SetValue(transform(t.GetNumber("CANVEN"), "@E 9,999,999.99"));
  oImpVen->SetValue(transform(t.GetNumber("IMPVEN"), "@E 9,999,999.99"));
  oFUlVen->SetValue(date("FULVEN"));
  oPreUlVen->SetValue(transform(t.GetNumber("PREULVEN"), "@E 999,999.9999"));
  ValidProveed();
}

namespace {

// The progress of re-posting a concept's lines: a dialog made only once there is
// progress to show (none when the concept has no lines to move), shown when it lasts.
class RepostProgress : public data::ProgressSink {
 public:
  explicit RepostProgress(QWidget* parent) : parent_(parent) {}
  // UTF-8, as every sink gets it.
  void log(std::string text) override { text_ = QString::fromStdString(text).trimmed(); }
  void progress(int done, int total) override {
    if (!dlg_) {
      dlg_ = std::make_unique<QProgressDialog>(text_, QString(), 0, total, parent_);
      dlg_->setWindowTitle("Conceptos de gastos");
      dlg_->setMinimumDuration(500);
      dlg_->setWindowModality(Qt::WindowModal);
    }
    dlg_->setValue(done);
  }

 private:
  QWidget* parent_;
  QString text_;
  std::unique_ptr<QProgressDialog> dlg_;
};

}  // namespace

bool TConceptos::Save() {
  RecortarMemo(oObserva);
  const int i = oExplotacion->currentIndex();
  Table().PutText("EXPLOT", i < 0 ? std::string("00") : forms::ZeroFilled(i + 1, 2));
  // A stored concept whose group or spreading changes carries its expense lines'
  // postings over to the new group (or notes their months pending recomputation).
  settlements::ConceptoLiq nuevo;
  nuevo.grupo = i < 0 ? 0 : i + 1;
  nuevo.repartir = oRepartir->Value();
  RepostProgress progress(this);
  return settlements::GuardarConcepto(*oEmpresa, Table().GetText("CODIGO"), nuevo,
                                      [this] { return TFolderForm::Save(); }, progress);
}

void TConceptos::Borrar() {
  engine::TDbf& t = Table();
  if (t.lOpened && !t.Eof() && settlements::ConceptoEnUso(*oEmpresa, t.GetText("CODIGO"))) {
    ui().alert("El concepto tiene líneas de gastos o de compras y no se puede eliminar.");
    return;
  }
  TFolderForm::Borrar();
}

void TConceptos::CloseFiles() {
  if (oProveedores) {
    oProveedores->End();
    oProveedores.reset();
  }
  TFolderForm::CloseFiles();
}

}  // namespace korvex::master
