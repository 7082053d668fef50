// Driver economic data (LINEAS "DC") and vehicle incidents (LINEAS "IN").
//
// A driver line's payroll cost (NOMINA + SSOCIAL + PRIMAS + IRPF) and allowance cost
// (DIAS x EURDIA) are shared among the trucks the driver drove in the line's month, by
// kilometres, into credit groups 10 and 11 of the settlement. Incidents post nothing.
#pragma once

#include <string>

#include "core/date.h"
#include "core/decimal.h"
#include "data/empresa.h"

namespace korvex::operations {

struct DatoConductor {
  uint32_t nRecno = 0;  // 0: a new line
  std::string cConductor;
  Date dFecha;  // required
  Decimal nAnticipo, nNomina, nSSocial, nPrimas, nDias, nEurDia, nIrpf;
};
bool GuardarDatoConductor(data::TEmpresa& e, DatoConductor& d);
bool BorrarDatoConductor(data::TEmpresa& e, uint32_t recno);

struct Incidencia {
  uint32_t nRecno = 0;
  std::string cCR = "C", cCamion;
  Date dFecha;
  std::string cDescri;
  Decimal nKmts, nCantidad, nImporte;
};
bool GuardarIncidencia(data::TEmpresa& e, Incidencia& i);
bool BorrarIncidencia(data::TEmpresa& e, uint32_t recno);

}  // namespace korvex::operations
