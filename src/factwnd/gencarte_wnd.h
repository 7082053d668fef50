// TGenCarte: the generation of receivables ("Generar cartera") for a range of invoices
// of one series. The window gathers the range and dates, hands them to GenerarCartera
// inside the progress window and tells what came out; the instalments, due dates and
// numbering are the rules' (operations/cartera_rules.h).
#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "kit/controls.h"
#include "operations/cartera_rules.h"

class QPushButton;

namespace korvex::data {
class TEmpresa;
}

namespace korvex::factwnd {

class TGenCarte : public QDialog {
  Q_OBJECT
 public:
  explicit TGenCarte(data::TEmpresa* empresa, QWidget* parent = nullptr);

  data::TEmpresa* oEmpresa = nullptr;

  kit::KButtonEdit* oSerie = nullptr;
  kit::KEdit *oDeFactura = nullptr, *oDePeriodo = nullptr, *oAFactura = nullptr, *oAPeriodo = nullptr;
  kit::KDateEdit *oDeFecha = nullptr, *oAFecha = nullptr, *oFVto = nullptr, *oFEmision = nullptr;
  kit::KCheck* oRepetir = nullptr;
  QPushButton *oOk = nullptr, *oCancel = nullptr;

  // What the run is given, read from the controls.
  operations::ParamsCartera Params() const;
  // The run over what the dialog holds; shows the outcome through ui().
  void Generar();
  const operations::ResultadoCartera& Resultado() const { return oResultado; }

  // Where the dialog is run (tests replace it to fill it in and answer it).
  static std::function<int(TGenCarte&)>& ExecHook();

 private:
  void CreateForm();
  void SerieOnBtnClick();
  operations::ResultadoCartera oResultado;
};

// What the user is told after a generation: the receivables made and every invoice
// left without them, with why.
std::string InformeCartera(const operations::ResultadoCartera& r);

// GENCARTE: the right, then the dialog over the company; on "Aceptar" the run.
void GENCARTE(data::TEmpresa* empresa, QWidget* parent = nullptr);

}  // namespace korvex::factwnd
