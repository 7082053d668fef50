// The cheque and receipt runs: "Imprimir Cheques" prints one cheque per payable of the
// ranges chosen (and may post each to the accounting export); "Imprimir recibos" one
// receipt per receivable. Which effects is operations/remesas_impresos.h; the page
// control and the amount in words are TImprCuerpo's (remesas_impr.h).
#pragma once

#include <QDialog>
#include <functional>

#include "kit/controls.h"
#include "operations/remesas_impresos.h"

class QPushButton;

namespace korvex::data {
class TEmpresa;
}

namespace korvex::portfolio {

// The eight type boxes shared by both dialogs, in their order "CRGTPILO".
struct CajasTipos {
  kit::KCheck *oContado, *oRecibo, *oGiro, *oTalon, *oPagare, *oIngreso, *oLetra, *oOtro;
  std::string Letras() const;
};

class TImpCheques : public QDialog {
  Q_OBJECT
 public:
  explicit TImpCheques(data::TEmpresa* empresa, QWidget* parent = nullptr);
  data::TEmpresa* oEmpresa;
  kit::KButtonEdit *oDeEfecto, *oAEfecto, *oDeCliente, *oACliente;
  kit::KEdit *oDePeriodo, *oAPeriodo;
  kit::KDateEdit *oDeEmision, *oAEmision, *oFecha;
  CajasTipos oTipos;
  kit::KCheck* oConta;
  QPushButton *oOk = nullptr, *oCancel = nullptr;
  operations::RangoImpresos Rango() const;
  // The run over what the dialog holds. The cheques printed.
  int Cheque();
  static std::function<int(TImpCheques&)>& ExecHook();

 private:
  void DeClienteOnBtnClick(kit::KEdit* e);
};

class TImpReci : public QDialog {
  Q_OBJECT
 public:
  explicit TImpReci(data::TEmpresa* empresa, QWidget* parent = nullptr);
  data::TEmpresa* oEmpresa;
  kit::KButtonEdit *oDeEfecto, *oAEfecto, *oDeCliente, *oACliente;
  kit::KEdit *oDePeriodo, *oAPeriodo, *oDeFactura, *oDePFactura, *oAFactura, *oAPFactura;
  kit::KDateEdit *oDeEmision, *oAEmision, *oDeVto, *oAVto;
  CajasTipos oTipos;
  QPushButton *oOk = nullptr, *oCancel = nullptr;
  operations::RangoImpresos Rango() const;
  // The run over what the dialog holds. The receipts printed.
  int Recibo();
  static std::function<int(TImpReci&)>& ExecHook();

 private:
  void DeClienteOnBtnClick(kit::KEdit* e);
};

void IMPCHEQUES(data::TEmpresa* empresa, QWidget* parent = nullptr);
void IMPRECI(data::TEmpresa* empresa, QWidget* parent = nullptr);

}  // namespace korvex::portfolio
