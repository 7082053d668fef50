// The profitability analyses' dialogs (TExpCami, TExpRemo, TExpCamiRem, TExpCond,
// TExpResumen): the ranges, the period and the format; "Aceptar" builds the analysis
// (settlements/informe_explotacion.h) in a progress window that "Cancelar" stops, and
// lists it through the listing engine on paper, the preview or a spreadsheet.
#pragma once

#include <QDialog>

#include <optional>
#include <string>

#include "data/progress.h"
#include "settlements/informe_explotacion.h"

class QPushButton;
class QProgressDialog;

namespace korvex::kit {
class KButtonEdit;
class KCheck;
class KCombo;
class KDateEdit;
}  // namespace korvex::kit

namespace korvex::reports {
class TListado;
}

namespace korvex::analisis {

// Feeds a built analysis to a listing: its columns, then group headings, rows and
// totals in order. Stops (false) when `progress` is cancelled between lines.
bool ImprimirInforme(const settlements::Informe& informe, reports::TListado& l, data::ProgressSink& progress);

// The progress window of a run: a bar and "Cancelar"; keeps the interface responsive.
class ProgresoListado : public data::ProgressSink {
 public:
  ProgresoListado(const QString& title, QWidget* parent);
  ~ProgresoListado() override;
  void log(std::string text) override;
  void progress(int done, int total) override;
  bool cancelled() override;
  QProgressDialog* window() const { return dlg_; }
  // Tests: cancel as if the button had been pressed once `after` progress calls ran.
  static void CancelAfter(std::optional<int> after);

 private:
  QProgressDialog* dlg_ = nullptr;
  int calls_ = 0;
};

class TExplotacion : public QDialog {
  Q_OBJECT
 public:
  TExplotacion(data::TEmpresa* empresa, settlements::Analisis tipo, QWidget* parent = nullptr);

  data::TEmpresa* oEmpresa = nullptr;
  settlements::Analisis nTipo;
  int nHelp = 0;  // access code 741..745

  kit::KButtonEdit *oDesde = nullptr, *oHasta = nullptr;        // vehicles or drivers
  kit::KButtonEdit *oDesdeRem = nullptr, *oHastaRem = nullptr;  // trailers (combined)
  kit::KDateEdit *oDesdeFecha = nullptr, *oHastaFecha = nullptr;
  kit::KCombo* oFormato = nullptr;   // "Detallado" / "Resumido"
  kit::KCheck* oReducir = nullptr;   // "Reducir el tamaño de las columnas"
  kit::KCombo* oPor = nullptr;       // "Por Camión" / "Por Remolque"
  kit::KCheck* oFacturas = nullptr;  // "Incluir facturas que no son de camiones"
  kit::KCheck* oLiquidacion = nullptr;  // drivers: "Liquidación" (else by trip sheet)
  QPushButton *oAceptar = nullptr, *oCancelar = nullptr;

  // Nothing: the print dialog offers the spreadsheet; true/false: that output without
  // asking where (tests, the settlement's F9 to the preview).
  std::optional<bool> lExcel;
  bool lAsk = true;

  settlements::PeticionExplotacion Peticion() const;
  // Builds and lists; false when the period was refused, the print dialog cancelled or
  // the output failed (the user was told). A run stopped from the progress window lists
  // what was built.
  bool Listar();
  // The last run was stopped from the progress window.
  bool Cancelado() const { return lCancelado_; }

 private:
  void Aceptar();
  bool lCancelado_ = false;
};

class TExpCami : public TExplotacion {
 public:
  explicit TExpCami(data::TEmpresa* e, QWidget* parent = nullptr)
      : TExplotacion(e, settlements::Analisis::Camiones, parent) {}
};
class TExpRemo : public TExplotacion {
 public:
  explicit TExpRemo(data::TEmpresa* e, QWidget* parent = nullptr)
      : TExplotacion(e, settlements::Analisis::Remolques, parent) {}
};
class TExpCamiRem : public TExplotacion {
 public:
  explicit TExpCamiRem(data::TEmpresa* e, QWidget* parent = nullptr)
      : TExplotacion(e, settlements::Analisis::CamionesRemolques, parent) {}
};
class TExpCond : public TExplotacion {
 public:
  explicit TExpCond(data::TEmpresa* e, QWidget* parent = nullptr)
      : TExplotacion(e, settlements::Analisis::Conductores, parent) {}
};
class TExpResumen : public TExplotacion {
 public:
  explicit TExpResumen(data::TEmpresa* e, QWidget* parent = nullptr)
      : TExplotacion(e, settlements::Analisis::Resumen, parent) {}
};

// The settlement window's listing (F9): the truck or trailer analysis of that vehicle,
// its month, offered in the dialog.
void ListadoLiquidacion(data::TEmpresa* e, char tipo, const std::string& codigo, const std::string& mes,
                        QWidget* parent);

// Registers EXPCAMI, EXPREMO, EXPCAMIREM, EXPCOND, EXPRESUMEN and the driver and trip
// settlements (LIQCOND, LIQVIAJES) with the dispatch.
void registerAnalisisWindows();

}  // namespace korvex::analisis
