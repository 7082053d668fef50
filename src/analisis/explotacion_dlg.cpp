/*
 * Builds and prints the profitability analyses of trucks, trailers, both, drivers, or a company
 * summary. TExplotacion shows only the range, period and format controls that its analysis type
 * uses. Peticion turns the controls that exist into a request. Listar checks the period, opens the
 * listing, and builds the report while a ProgresoListado shows progress and allows cancelling.
 * ImprimirInforme then writes the report's columns and lines into the listing. ListadoLiquidacion
 * and the registered window factories open the dialog only after the access check for that
 * analysis passes.
 */
#include "analisis/explotacion_dlg.h"

#include "analisis/liqcond_dlg.h"
#include "analisis/liqviajes_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/codepage.h"
#include "core/ui.h"
#include "data/empresa.h"
#include "forms/busca.h"
#include "kit/controls.h"
#include "reports/listado.h"
#include "shell/accesos.h"
#include "shell/dispatch.h"
#include "shell/parametros.h"

namespace korvex::analisis {

namespace {

QString q(const char* utf8) { return QString::fromUtf8(utf8); }
// A function-local static shared by every ProgresoListado; CancelAfter sets it and progress reads
// it, so a test can set it before a run starts.
std::optional<int>& cancelAfter() {
  static std::optional<int> n;
  return n;
}

// Any value outside the five cases gives 0.
int accessCode(settlements::Analisis a) {
  switch (a) {
    case settlements::Analisis::Camiones: return 741;
    case settlements::Analisis::Remolques: return 742;
    case settlements::Analisis::CamionesRemolques: return 743;
    case settlements::Analisis::Conductores: return 744;
    case settlements::Analisis::Resumen: return 745;
  }
  return 0;
}

const char* caption(settlements::Analisis a) {
  switch (a) {
    case settlements::Analisis::Camiones: return "Explotación de camiones";
    case settlements::Analisis::Remolques: return "Explotación de remolques";
    case settlements::Analisis::CamionesRemolques: return "Explotación de camiones y remolques";
    case settlements::Analisis::Conductores: return "Explotación de conductores";
    case settlements::Analisis::Resumen: return "Resumen de explotación";
  }
  return "";
}

}  // namespace

// ---- listing ---------------------------------------------------------------------------

bool ImprimirInforme(const settlements::Informe& inf, reports::TListado& l, data::ProgressSink& progress) {
  // A column whose width is zero or less passes no width, so the listing picks one.
  for (const auto& c : inf.columnas)
    l.AddColumn(c.cabecera, c.tipo, c.ancho > 0 ? std::optional<int>(c.ancho) : std::nullopt, std::nullopt, c.picture);
  const int total = static_cast<int>(inf.lineas.size());
  int done = 0;
  for (const auto& line : inf.lineas) {
    if ((done & 31) == 0) {
      progress.progress(done, total);
      if (progress.cancelled()) return false;
    }
    ++done;
    switch (line.clase) {
      case settlements::LineaInforme::Clase::Grupo: l.AddGroup(line.textos); break;
      case settlements::LineaInforme::Clase::Fila: l.AddRow(line.celdas); break;
      case settlements::LineaInforme::Clase::Total: l.AddTotal(line.textos, line.celdas); break;
    }
  }
  // Reached only when no cancellation was seen, so the bar ends full.
  progress.progress(total, total);
  return true;
}

// ---- progress ------------------------------------------------------------------------

ProgresoListado::ProgresoListado(const QString& title, QWidget* parent) {
  // The 0..100 range is a placeholder; each progress call replaces the maximum with the real
  // total.
  dlg_ = new QProgressDialog(title, q("Cancelar"), 0, 100, parent);
  dlg_->setWindowTitle(title);
  dlg_->setObjectName("ProgresoListado");
  dlg_->setWindowModality(Qt::WindowModal);
  dlg_->setMinimumDuration(0);
  // With auto close and auto reset off, reaching the maximum neither hides the window nor resets
  // it. wasCanceled can then still be read after the last step.
  dlg_->setAutoClose(false);
  dlg_->setAutoReset(false);
  dlg_->show();
}

// The dialog is owned here and deleted with the sink, even though it also has a Qt parent.
ProgresoListado::~ProgresoListado() { delete dlg_; }

void ProgresoListado::log(std::string text) {
  dlg_->setLabelText(QString::fromStdString(text));
  QApplication::processEvents();
}

void ProgresoListado::progress(int done, int total) {
  // A total of 0 becomes a maximum of 1 so the bar is never empty-ranged. For example, progress(0,
  // 0) sets max 1 and value 0. A done value past the total is clamped.
  dlg_->setMaximum(std::max(total, 1));
  dlg_->setValue(std::min(done, std::max(total, 1)));
  ++calls_;
  // Test hook: with CancelAfter(2), the third call cancels, exactly as if the button had been
  // pressed.
  if (cancelAfter() && calls_ > *cancelAfter()) dlg_->cancel();
  // Lets the window repaint and deliver a click on Cancelar while the run keeps the thread.
  QApplication::processEvents();
}

bool ProgresoListado::cancelled() {
  // Pumps events first, so a click still queued counts before the flag is read.
  QApplication::processEvents();
  return dlg_->wasCanceled();
}

void ProgresoListado::CancelAfter(std::optional<int> after) { cancelAfter() = after; }

// ---- the dialog ----------------------------------------------------------------------

TExplotacion::TExplotacion(data::TEmpresa* empresa, settlements::Analisis tipo, QWidget* parent)
    : QDialog(parent), oEmpresa(empresa), nTipo(tipo), nHelp(accessCode(tipo)) {
  using settlements::Analisis;
  setWindowTitle(q(caption(tipo)));
  setObjectName("TExplotacion");
  auto* lay = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  lay->addLayout(form);
  const bool drivers = tipo == Analisis::Conductores;
  const bool trailers = tipo == Analisis::Remolques;
  // Makes a code field with a search button. Drivers get a 6-wide field and the driver search.
  // Vehicles get a 4-wide field and the vehicle search, filtered by the type letter cr, which is
  // copied into the callback.
  auto code = [&](const char* label, const char* deflt, bool driver, const char* cr) {
    auto* e = new kit::KButtonEdit(this, driver ? 6 : 4, driver ? "@K ######" : "@K ####");
    e->SetValue(deflt);
    const std::string t = cr;
    e->onButtonClick = driver ? std::function<void()>([e] { forms::BUSCACONDUCTOR(e); })
                              : std::function<void()>([e, t] { forms::BUSCACAMION(e, nullptr, t); });
    form->addRow(q(label), e);
    return e;
  };
  // The summary has no code ranges, so all four range pointers stay null and Peticion skips them.
  if (tipo != Analisis::Resumen) {
    if (drivers) {
      oDesde = code("Desde conductor", "", true, "");
      // The "Hasta" defaults of all 9s fill the field, so the range covers every code by default.
      oHasta = code("Hasta  conductor", "999999", true, "");
    } else {
      oDesde = code(trailers ? "Desde remolque" : "Desde camión", "", false, trailers ? "R" : "C");
      oHasta = code(trailers ? "Hasta  remolque" : "Hasta  camión", "9999", false, trailers ? "R" : "C");
    }
    if (tipo == Analisis::CamionesRemolques) {
      oDesdeRem = code("Desde remolque", "", false, "R");
      oHastaRem = code("Hasta  remolque", "9999", false, "R");
    }
  }
  oDesdeFecha = new kit::KDateEdit(this);
  oHastaFecha = new kit::KDateEdit(this);
  // Only the end date gets a default (today); the start keeps the date control's own default.
  oHastaFecha->SetDate(Date::today());
  form->addRow(q("Desde fecha"), oDesdeFecha);
  form->addRow(q("Hasta  fecha"), oHastaFecha);
  if (drivers) {
    oLiquidacion = new kit::KCheck(q("Liquidación"), this);
    oLiquidacion->SetValue(true);
    oLiquidacion->setToolTip(q("Marcado: nóminas y dietas por mes. Sin marcar: cada parte de ruta con sus\n"
                               "kilómetros, gastos e ingresos, y el beneficio de cada conductor."));
    form->addRow(QString(), oLiquidacion);
  }
  if (tipo == Analisis::Camiones || tipo == Analisis::Remolques || drivers) {
    oFormato = new kit::KCombo(this);
    oFormato->SetItems({"Detallado", "Resumido"}, {"D", "R"});
    // Resumido is the default format.
    oFormato->SetValue("R");
    form->addRow(q("Formato:"), oFormato);
    if (!drivers) {
      oReducir = new kit::KCheck(q("Reducir el tamaño de las columnas"), this);
      oReducir->SetValue(true);
      form->addRow(QString(), oReducir);
    } else {
      // The format tells the sheets' form apart; the payroll form has one of its own.
      auto sync = [this] { oFormato->setEnabled(!oLiquidacion->Value()); };
      connect(oLiquidacion, &QCheckBox::toggled, this, sync);
      // Called once so the initial state matches the checkbox: Liquidación starts checked, so
      // Formato starts disabled.
      sync();
    }
  }
  if (tipo == Analisis::CamionesRemolques) {
    oPor = new kit::KCombo(this);
    // Only the text with an accent goes through the cp1252 conversion; the other item is plain
    // ASCII.
    oPor->SetItems({cp1252::fromUtf8("Por Camión"), "Por Remolque"}, {"C", "R"});
    oPor->SetValue("C");
    form->addRow(QString(), oPor);
  }
  if (tipo == Analisis::Resumen) {
    oFacturas = new kit::KCheck(q("Incluir facturas que no son de camiones"), this);
    oFacturas->SetValue(true);
    form->addRow(QString(), oFacturas);
  }
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  oAceptar = new QPushButton(q("Aceptar"), this);
  oCancelar = new QPushButton(q("Cancelar"), this);
  oAceptar->setDefault(true);
  buttons->addWidget(oAceptar);
  buttons->addWidget(oCancelar);
  lay->addLayout(buttons);
  connect(oAceptar, &QPushButton::clicked, this, [this] { Aceptar(); });
  connect(oCancelar, &QPushButton::clicked, this, &QDialog::reject);
}

// Copies only the controls this analysis type created. Fields with no control keep
// PeticionExplotacion's defaults.
settlements::PeticionExplotacion TExplotacion::Peticion() const {
  settlements::PeticionExplotacion p;
  p.tipo = nTipo;
  if (oDesde) p.desde = oDesde->Value();
  if (oHasta) p.hasta = oHasta->Value();
  if (oDesdeRem) p.desdeRem = oDesdeRem->Value();
  if (oHastaRem) p.hastaRem = oHastaRem->Value();
  p.dDesde = oDesdeFecha->GetDate();
  p.dHasta = oHastaFecha->GetDate();
  if (oFormato) p.detallado = oFormato->Value() == "D";
  if (oReducir) p.reducir = oReducir->Value();
  if (oPor) p.porRemolque = oPor->Value() == "R";
  if (oFacturas) p.incluirFacturas = oFacturas->Value();
  if (oLiquidacion) p.liquidacion = oLiquidacion->Value();
  return p;
}

bool TExplotacion::Listar() {
  // Cleared at the start, so Cancelado reports only this run, including runs that return early.
  lCancelado_ = false;
  const settlements::PeticionExplotacion p = Peticion();
  // A refused period stops before any listing or print dialog opens, and puts focus back on the
  // start date.
  if (auto m = settlements::MesesPeticion(p); !m) {
    ui().stop(m.message(), cp1252::fromUtf8(caption(nTipo)));
    oDesdeFecha->setFocus();
    return false;
  }
  std::optional<bool> excel = lExcel;
  // With lAsk set, the listing is built with the configured printer, and lExcel passes through as
  // it stands. Otherwise it goes straight to the output lExcel names, and an unset lExcel counts
  // as false.
  std::unique_ptr<reports::TListado> l =
      lAsk ? std::make_unique<reports::TListado>(settlements::TituloExplotacion(p), excel,
                                                 shell::oParametros().Impresora)
           : std::make_unique<reports::TListado>(settlements::TituloExplotacion(p), excel.value_or(false));
  // Not ok means the listing could not start; the header says this includes a cancelled print
  // dialog.
  if (!l->lOk) return false;
  if (auto h = oEmpresa->LstHeading()) l->cHeading = *h;
  l->lFecha = oEmpresa->LstDate();
  // Lives on the stack until Listar returns, so its window is deleted on every exit path.
  ProgresoListado progress(q(caption(nTipo)), this);
  auto informe = settlements::InformeExplotacion(*oEmpresa, p, progress);
  if (!informe) {
    ui().stop(informe.message(), cp1252::fromUtf8(caption(nTipo)));
    return false;
  }
  // A stopped run lists what it had built, as the listing engine does with a stopped
  // listing: the user sees where it stopped.
  const bool whole = ImprimirInforme(*informe, *l, progress);
  // A stop can come from the analysis build (informe->cancelado) or from the listing pass (whole
  // false). Either one marks the run as cancelled.
  lCancelado_ = informe->cancelado || !whole;
  return l->End();
}

void TExplotacion::Aceptar() {
  // On failure the dialog stays open so the user can correct the input and try again.
  if (Listar()) accept();
}

// ---- the settlement's F9 and registration ---------------------------------------------

void ListadoLiquidacion(data::TEmpresa* e, char tipo, const std::string& codigo, const std::string& mes,
                        QWidget* parent) {
  if (e == nullptr) return;
  // 'R' selects trailers; any other character selects trucks.
  const settlements::Analisis a = tipo == 'R' ? settlements::Analisis::Remolques : settlements::Analisis::Camiones;
  // Checked with that analysis's own access code, the same one the registered window uses.
  if (!shell::ACCEDER(accessCode(a), 'C', true, e)) return;
  TExplotacion dlg(e, a, parent);
  // The same code in both bounds limits the analysis to that one vehicle.
  dlg.oDesde->SetValue(codigo);
  dlg.oHasta->SetValue(codigo);
  // The month plus "01" is parsed as the first day. For example, "202503" gives "20250301", so the
  // period is 1 March to its last day. If parsing fails, the dialog keeps its default dates.
  if (auto d = Date::fromDtos(mes + "01")) {
    dlg.oDesdeFecha->SetDate(*d);
    dlg.oHastaFecha->SetDate(d->lastDayOfMonth());
  }
  dlg.exec();
}

void registerAnalisisWindows() {
  using settlements::Analisis;
  for (auto [name, a] : {std::pair{"EXPCAMI", Analisis::Camiones}, std::pair{"EXPREMO", Analisis::Remolques},
                         std::pair{"EXPCAMIREM", Analisis::CamionesRemolques},
                         std::pair{"EXPCOND", Analisis::Conductores}, std::pair{"EXPRESUMEN", Analisis::Resumen}}) {
    const Analisis tipo = a;
    // tipo is captured by value, so each factory keeps its own analysis type. With no company, or
    // with access denied, the factory returns no window.
    shell::registerWindow(name, [tipo](data::TEmpresa* e) -> QWidget* {
      if (e == nullptr || !shell::ACCEDER(accessCode(tipo), 'C', true, e)) return nullptr;
      return new TExplotacion(e, tipo);
    });
  }
  // The driver and trip settlement windows are registered from here, so one call covers every
  // analysis window.
  registerLiqCond();
  registerLiqViajes();
}

}  // namespace korvex::analisis
