// Due dates: the payable date of a client (his payment days, excepted weekdays and
// excepted periods of the year) and the due dates of an invoice under a payment form.
// The one place where a client's payment rules are read; the printed invoice and its
// receivables both come from here, so they always agree.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/date.h"
#include "core/decimal.h"
#include "data/empresa.h"
#include "engine/tdbf.h"

namespace korvex::operations {

// A client's payment rules as stored (Windows-1252, upper case).
struct ReglasPago {
  std::string aDias[5];      // DIAPAGO1..5: days of the month, or weekday letters per week
  std::string cExcepto;      // DIAEXCEP: weekday letters on which nothing falls due
  std::string aPeriodos[6];  // EXCEP11, EXCEP12, EXCEP21, EXCEP22, EXCEP31, EXCEP32 ("dd/mm")
};
ReglasPago LeerReglasPago(engine::TDbf& clientes);

// The payable date on or after d. An empty date stays empty. nullopt when the rules
// allow no date within a year of d (a period covering the whole year, week fields
// naming no weekday): the search is bounded, never endless.
//
// Rules kept sound where a literal reading would not be: a day field reading 0 is never
// a payment day (the day after the last one is the first positive day of the next
// month); the weekday search compares year and month, so December behaves like every
// other month; a period whose end falls before its start spans the year end.
std::optional<Date> DIAPAGO(const ReglasPago& r, const Date& d);

// A payment form (TABLAS "FP").
struct FormaPago {
  bool lExiste = false;
  std::string cCodigo, cNombre, cTipoEfec;
  int nEnvios = 0, nD1Ven = 0, nDEntre = 0;
};
FormaPago BuscarFormaPago(data::TEmpresa& e, const std::string& codigo);
// The form an invoice is paid by: the note's own form when it exists, else the client's.
FormaPago FormaPagoFactura(data::TEmpresa& e, const std::string& fpagoPorte, const std::string& fpagoCliente);

struct Vencimientos {
  std::vector<Date> aFechas;  // one per instalment; empty dates for a negative D1VEN
  // Set when no list could be made: the reason, for the caller to report.
  std::string cError;
  bool ok() const { return cError.empty(); }
};
// The due dates of an invoice issued on `emision` under form `fp` for a client with
// rules `r`; `primerVto`, when not empty, overrides the first due date (still made
// payable). A form with no instalments, or rules that allow no date, give an error.
Vencimientos CalcularVencimientos(const ReglasPago& r, const FormaPago& fp, const Date& emision,
                                  const Date& primerVto = Date());
// The same for a client code and a form code (no fall-back to the client's form); an
// unknown client has no payment rules.
Vencimientos GET_VTOS(data::TEmpresa& e, const std::string& cliente, const std::string& fpago, const Date& emision);

// "5 20", "1ºL 3ºL": display text of the five payment-day fields.
std::string _DIASDEPAGO(const std::string& d1, const std::string& d2, const std::string& d3, const std::string& d4,
                        const std::string& d5);
// "01/08 al 31/08; 24/12 al 31/12": display text of the excepted periods.
std::string _EXCEPTOFECHASDEPAGO(const std::string& a1, const std::string& a2, const std::string& b1,
                                 const std::string& b2, const std::string& c1, const std::string& c2);

}  // namespace korvex::operations
