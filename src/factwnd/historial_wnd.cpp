/*
 * Shows the company's invoicing history as a read-only list and lets the user undo, redo or
 * inspect a process from a row's context menu. HistorialSource keeps the processes beside the text
 * rows, so colours and menu options are decided from the same index. THistorialFact fills it in
 * LoadData and makes the newest row current. The menu leads through Ejecutar to Detalles, Deshacer
 * or Rehacer. The last two ask twice, call the rule, reload the list and only then report. The
 * hooks let the main dialog and the details dialog be run elsewhere.
 */
#include "factwnd/historial_wnd.h"

#include <QMenu>
#include <QVBoxLayout>

#include "core/ui.h"
#include "data/empresa.h"
#include "forms/form_host.h"
#include "operations/facturacion.h"

namespace korvex::factwnd {

namespace {
const char* const kTitulo = "Historial de facturación";
const char* const kRehacer = "Rehacer desde el principio hasta este punto";
const char* const kDeshacer = "Deshacer desde este punto hasta el final";
const char* const kDetalles = "Detalles";

QString q(const std::string& s) { return QString::fromUtf8(s.c_str()); }

// "1.234" for the "@E 99,999,999" columns.
QString numero(int64_t n) {
  // Groups digits in threes from the right: 1234567 has seven digits, so dots go before the digits
  // at i = 1 and i = 4, giving "1.234.567".
  std::string t = std::to_string(n), out;
  for (size_t i = 0; i < t.size(); ++i) {
    if (i > 0 && (t.size() - i) % 3 == 0) out += '.';
    out += t[i];
  }
  return q(out);
}

// What a rule answered: the error (the lock refusal the rule has told already) and the
// notes it left alone because they were no longer as recorded.
void informar(const operations::ResultadoHistorial& r, const char* accion) {
  std::string omitidos;
  for (const auto& a : r.aOmitidos) omitidos += "  " + a + "\r\n";
  // The error is shown when the rule did something, or when it is any message other than the lock
  // refusal on the notes file; only that refusal with nothing done stays silent.
  if (!r.cError.empty()) {
    if (r.lHecho || r.cError.rfind("No se puede bloquear el fichero de portes", 0) != 0) ui().stop(r.cError, kTitulo);
    return;
  }
  // For example, one invoice undone reads "Facturas deshechas: 1 factura."
  std::string t = std::string(accion) + ": " + std::to_string(r.nFacturas) +
                  (r.nFacturas == 1 ? " factura." : " facturas.");
  // With no skipped notes the result is plain info; otherwise it is an alert listing each skipped
  // note on its own line.
  if (omitidos.empty()) {
    ui().info(t, kTitulo);
  } else {
    ui().alert(t + "\r\n\r\nNo se han cambiado estos albaranes porque ya no están como los dejó el historial:\r\n" +
                   omitidos,
               kTitulo);
  }
}

bool confirmar(const std::string& pregunta) {
  // The second question is asked only after a yes to the first, and a no to either cancels the
  // action.
  return ui().noYes(pregunta, kTitulo) && ui().noYes("¿ Está completamente seguro ?", kTitulo);
}
}  // namespace

// ---- Source ----

HistorialSource::HistorialSource()
    : ArraySource({QStringLiteral("Num."), QString::fromUtf8("Operación"), QStringLiteral("Facturas"),
                   QStringLiteral("Fecha / Hora")}) {}

// aProcesos is kept one-to-one with aRows, so row i of the list is process i for the colours,
// Actual and Opciones.
void HistorialSource::Cargar(const std::vector<data::ProcesoHistorial>& procesos) {
  aProcesos = procesos;
  aRows.clear();
  for (const auto& p : aProcesos)
    aRows.push_back({numero(p.nId), q(p.cDescripcion), numero(p.nFacturas), q(data::FechaHoraHistorial(p.cFecha))});
}

QColor HistorialSource::rowForeground(int row) const {
  const auto& p = aProcesos[static_cast<size_t>(row)];
  // A marker row is checked first, so it keeps its own colours even if it is also marked undone;
  // an invalid QColor leaves the browse's default.
  if (p.lDeshacer) return QColor(164, 132, 0);
  if (p.lDeshecho) return QColor(192, 0, 0);
  return {};
}

QColor HistorialSource::rowBackground(int row) const {
  const auto& p = aProcesos[static_cast<size_t>(row)];
  if (p.lDeshacer) return QColor(255, 255, 128);
  if (p.lDeshecho) return QColor(255, 224, 224);
  return {};
}

// ---- History window ----

std::function<int(THistorialFact&)>& THistorialFact::ExecHook() {
  static std::function<int(THistorialFact&)> hook = [](THistorialFact& d) { return d.exec(); };
  return hook;
}

std::function<void(const std::vector<std::array<std::string, 4>>&)>& THistorialFact::DetallesHook() {
  // The default shows the notes in a modal THistorialDetalles.
  static std::function<void(const std::vector<std::array<std::string, 4>>&)> hook = [](const auto& filas) {
    THistorialDetalles d(filas);
    d.exec();
  };
  return hook;
}

THistorialFact::THistorialFact(data::TEmpresa* empresa, QWidget* parent) : QDialog(parent), oEmpresa(empresa) {
  CreateForm();
  // LoadData needs source_ and oLineas, so it runs after CreateForm.
  LoadData();
}

THistorialFact::~THistorialFact() = default;

void THistorialFact::CreateForm() {
  setWindowTitle(QString::fromUtf8(kTitulo));
  auto* main = new QVBoxLayout(this);
  source_ = std::make_unique<HistorialSource>();
  oLineas = new kit::KBrowse(this);
  oLineas->lEditable = false;
  oLineas->lAllowAppend = oLineas->lAllowInsert = oLineas->lAllowDelete = oLineas->lAllowModify = false;
  oLineas->SetSource(source_.get());
  oLineas->setColumnWidth(0, 60);
  oLineas->setColumnWidth(1, 420);
  oLineas->setColumnWidth(2, 60);
  // Wide enough for the whole "dd/mm/aaaa hh:mm:ss" in the default font.
  oLineas->setColumnWidth(3, oLineas->fontMetrics().horizontalAdvance(QStringLiteral("00/00/0000  00:00:00")) + 16);
  oLineas->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(oLineas, &QWidget::customContextMenuRequested, this, &THistorialFact::LineasContextMenu);
  // Double click (or Enter) on a process shows its notes; a marker row has none.
  oLineas->onEditRequest = [this](kit::KBrowse&) {
    if (const auto* p = Actual(); p && !p->lDeshacer) Detalles();
  };
  main->addWidget(oLineas, 1);
  resize(800, 400);
}

void THistorialFact::LoadData() {
  // If the history cannot be read, the message is shown and the list is left empty rather than
  // keeping stale rows.
  auto procesos = data::HistorialFacturas(*oEmpresa->oDB).Procesos();
  if (!procesos) {
    ui().stop(procesos.status().message(), kTitulo);
    source_->Cargar({});
  } else {
    source_->Cargar(*procesos);
  }
  // On an empty list this makes the row -1, which Actual treats as no current process.
  source_->nRow = source_->rowCount() - 1;  // the newest
  oLineas->Refresh();
}

const data::ProcesoHistorial* THistorialFact::Actual() const {
  const int r = source_->nRow;
  if (r < 0 || r >= source_->rowCount()) return nullptr;
  return &source_->aProcesos[static_cast<size_t>(r)];
}

std::vector<std::string> THistorialFact::Opciones(int row) const {
  if (row < 0 || row >= source_->rowCount()) return {};
  const auto& p = source_->aProcesos[static_cast<size_t>(row)];
  // A marker row offers nothing. An undone process offers redo and any other offers undo, each
  // followed by a separator and "Detalles".
  if (p.lDeshacer) return {};
  return {p.lDeshecho ? kRehacer : kDeshacer, "-", kDetalles};
}

void THistorialFact::LineasContextMenu(const QPoint& pos) {
  const QModelIndex idx = oLineas->indexAt(pos);
  // A click outside the rows opens no menu and leaves the current row as it was.
  if (!idx.isValid()) return;
  // The right button makes the row under the pointer current.
  oLineas->setCurrentIndex(idx);
  // nRow is set as well, because Ejecutar finds the process through Actual, which reads nRow and
  // not the view's index.
  source_->nRow = idx.row();
  const auto opciones = Opciones(idx.row());
  if (opciones.empty()) return;
  QMenu menu(this);
  for (const std::string& o : opciones) {
    if (o == "-") {
      menu.addSeparator();
    } else {
      // Each action carries its label, and Ejecutar matches it against the same constants Opciones
      // returned.
      menu.addAction(q(o), [this, o] { Ejecutar(o); });
    }
  }
  menu.exec(oLineas->viewport()->mapToGlobal(pos));
}

void THistorialFact::Ejecutar(const std::string& opcion) {
  const auto* p = Actual();
  if (p == nullptr || p->lDeshacer) return;
  // The id is taken first because Deshacer and Rehacer reload the list, which replaces the vector
  // p points into. Each test compares the option before reading p, so after a reload p is not read
  // again.
  const int64_t id = p->nId;
  if (opcion == kDetalles) Detalles();
  // Undo applies only to a process not yet undone and redo only to an undone one, as Opciones
  // offered them.
  if (opcion == kDeshacer && !p->lDeshecho) Deshacer(id);
  if (opcion == kRehacer && p->lDeshecho) Rehacer(id);
}

void THistorialFact::Detalles() {
  const auto* p = Actual();
  if (p == nullptr) return;
  auto lineas = data::HistorialFacturas(*oEmpresa->oDB).Lineas(p->nId);
  if (!lineas) {
    ui().stop(lineas.status().message(), kTitulo);
    return;
  }
  // DetallesHistorial shapes the read notes into the four-cell rows the details dialog shows.
  DetallesHook()(operations::DetallesHistorial(*lineas));
}

void THistorialFact::Deshacer(int64_t id) {
  if (!confirmar("Esta opción deshace todos los procesos de facturación desde el punto marcado hasta el "
                 "final.\r\n\r\n¿ Está seguro de querer deshacerlos ?"))
    return;
  const auto r = operations::DeshacerDesde(*oEmpresa, id);
  // The list is reloaded before reporting, so it shows the new state even when the rule failed,
  // with the newest row current again.
  LoadData();
  informar(r, "Facturas deshechas");
}

void THistorialFact::Rehacer(int64_t id) {
  if (!confirmar("Esta opción rehace todos los procesos de facturación que se hubieran deshecho desde el "
                 "principio hasta el punto marcado.\r\nTambién se desharán todos los procesos posteriores a este "
                 "punto.\r\n\r\n¿ Está seguro de querer rehacerlos ?"))
    return;
  const auto r = operations::RehacerHasta(*oEmpresa, id);
  // The list is reloaded here too, for the same reason as after an undo.
  LoadData();
  informar(r, "Facturas rehechas");
}

// ---- Details ----

THistorialDetalles::THistorialDetalles(const std::vector<std::array<std::string, 4>>& filas, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(QStringLiteral("Detalles del historial de facturación"));
  auto* main = new QVBoxLayout(this);
  std::vector<std::vector<QString>> rows;
  for (const auto& f : filas) rows.push_back({q(f[0]), q(f[1]), q(f[2]), q(f[3])});
  source_ = std::make_unique<kit::ArraySource>(
      std::vector<QString>{QStringLiteral("Serie"), QString::fromUtf8("NºFactura"), QStringLiteral("Fecha"),
                           QString::fromUtf8("NºPorte")},
      std::move(rows));
  oLineas = new kit::KBrowse(this);
  oLineas->lEditable = false;
  oLineas->lAllowAppend = oLineas->lAllowInsert = oLineas->lAllowDelete = oLineas->lAllowModify = false;
  oLineas->SetSource(source_.get());
  oLineas->setColumnWidth(0, 35);
  oLineas->setColumnWidth(1, 90);
  oLineas->setColumnWidth(2, 85);
  oLineas->setColumnWidth(3, 90);
  main->addWidget(oLineas, 1);
  resize(360, 400);
}

THistorialDetalles::~THistorialDetalles() = default;

void HISTORIALFACT(data::TEmpresa* empresa, QWidget* parent) {
  // The database is required too, since LoadData reads the history through it.
  if (empresa == nullptr || empresa->oDB == nullptr ||
      !forms::formHost().Acceder(empresa, THistorialFact::nHelp, 'C', true))
    return;
  THistorialFact dlg(empresa, parent);
  // The result is ignored: the history has no action to accept.
  THistorialFact::ExecHook()(dlg);
}

}  // namespace korvex::factwnd
