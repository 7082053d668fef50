// The client window: two pages over CLIENT, the client's bank accounts (F6, modal),
// special prices (F7) and, when statements exist, the freight-note statement (F8).
#pragma once

#include <QLabel>
#include <QPointer>

#include <memory>
#include <string>

#include "forms/tfolderform.h"
#include "kit/controls.h"
#include "master/direccion.h"

namespace korvex::master {

class TPreciosCli;

// The invoicing modes of FACTURAS, in list order ("0" to "6").
extern const char* const kModosFacturar[7];

class TClientes : public forms::TFolderForm, public Direccion {
 public:
  using TFolderForm::TFolderForm;
  ~TClientes() override;

  kit::KEdit *oNombre = nullptr, *oRazon = nullptr, *oFPago = nullptr, *oDiaExcep = nullptr;
  kit::KEdit* oDiaPago[5] = {};
  kit::KEdit* oExcep[6] = {};
  QLabel* oNombreFPago = nullptr;
  kit::KMemo* oObserva = nullptr;
  kit::KCheck *oAvisar = nullptr, *oFacturaMail = nullptr;
  kit::KCombo* oFacturar = nullptr;
  QPointer<TPreciosCli> oPreciosCli;

  bool ValidFPago();
  void BancosCliente();
  void PreciosClientes();
  void Carta();
  void Init() override;
  void Load() override;
  bool Save() override;
  // "Listado de clientes" (F9).
  void Listado() override;

 protected:
  void Initialize() override;
  void CloseFiles() override;

 private:
  // The code field shows the stored record (F6, F7 need a saved client).
  bool EnRegistro();
  std::unique_ptr<engine::TDbf> oTablas;
};

}  // namespace korvex::master
