// Which effects a cheque run and a receipt run print, and the hand-off of printed
// cheques to the accounting export.
//
// Ranges compare texts character by character, a bound shorter than the field only on
// as many leading characters as it has (an empty bound is no bound); dates compare as
// YYYYMMDD, an empty lower date bound taking everything and an empty upper one
// everything too (the dialogs always fill it).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/date.h"
#include "core/decimal.h"
#include "data/empresa.h"

namespace korvex::operations {

// The type letters of the cheque and receipt dialogs, in their order.
inline constexpr const char* kTiposImpresos = "CRGTPILO";

struct RangoImpresos {
  std::string cDePeriodo, cDeEfecto;            // PERIODO + NUMERO from
  std::string cAPeriodo, cAEfecto = "999999";   // ... to
  std::string cDeCliente, cACliente = "999999"; // SUJETO
  Date dDeEmision, dAEmision;                   // FECHA
  std::string cTipos = kTiposImpresos;          // all eight: any TIPO, even a blank one
  // Receipts only.
  std::string cDePFactura, cDeFactura;          // PFACTURA + NFACTURA from
  std::string cAPFactura, cAFactura = "999999"; // ... to
  Date dDeVto, dAVto;                           // VTO
};

// Payables (CP "P", TIPOSUJETO "CO" to "PR") in the order NUMERO.
std::vector<uint32_t> SeleccionCheques(data::TEmpresa& e, const RangoImpresos& r);
// Receivables (CP "C", TIPOSUJETO from "CL") in the order NUMERO.
std::vector<uint32_t> SeleccionRecibos(data::TEmpresa& e, const RangoImpresos& r);

// The accounting exporter as the cheque run sees it. ContaCheque posts the payable the
// cursor stands on; false when it cannot (the run then stops posting, the cheques still
// print, and no closing line is written). ContaCheques posts the run's balancing line.
class TConta {
 public:
  virtual ~TConta() = default;
  virtual bool ContaCheque(engine::TDbf& cartera, const Date& fecha) = 0;
  virtual bool ContaCheques(const Date& fecha, const Decimal& total) = 0;
};

// No accounting package: every operation says "Sin Implementar." and posts nothing.
class TNoConta : public TConta {
 public:
  bool ContaCheque(engine::TDbf& cartera, const Date& fecha) override;
  bool ContaCheques(const Date& fecha, const Decimal& total) override;
};

// The company's exporter (only TNoConta for now); tests replace the factory.
std::unique_ptr<TConta> TCONTA(data::TEmpresa& e);
std::function<std::unique_ptr<TConta>(data::TEmpresa&)>& TContaFactory();

}  // namespace korvex::operations
