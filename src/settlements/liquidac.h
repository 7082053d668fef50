// The monthly vehicle settlement (table LIQUID): kilometres, income and the twenty
// expense groups (cash "A" / credit "B") of every truck ("C") and trailer ("R") per
// month, kept current by postings as documents change, and recomputed from the
// documents on request.
//
// One model, two uses. What a document contributes to the settlement is computed by
// the Aportacion* functions below as a list of postings, each rounded to cents. The
// posting functions add or subtract exactly that list; the recomputation sums the
// same lists over every document touching one vehicle and month. So a figure kept by
// postings always equals its recomputation, and removing a document's postings
// exactly cancels adding them.
//
// The contributions:
//   - trip sheet: kilometres km1 (first truck), km2 (second truck) and km1 + km2
//     (trailer); the drivers' kilometre pay (KMCOND x EURKM + KMCOND2 x EURKM2) to
//     credit group 11 of the trucks, split by km1 : km2 (all to the first truck when
//     the sheet has no kilometres; each driver's pay rounded to cents, the trucks'
//     shares adding up to it). Readings of a blank truck count nothing.
//   - freight note: BASE x PORREM / 100 to the trailer; BASE x PORCAM / 100 split by
//     km1 : km2 between the trucks, all to the first truck only when km1 + km2 = 0.
//   - expense line (LINEAS "GA"): its euro amount to group EXPLOT of its concept, cash
//     or credit by the line's CONTADO copy, at the month of its trip sheet (its own
//     date when it has none, or the sheet no longer exists); a concept that spreads
//     shares it over the months of DEFECHA..AFECHA by days when both are real dates
//     and DEFECHA <= AFECHA, the last month taking what rounding left.
//   - driver line (LINEAS "DC"): payroll NOMINA + SSOCIAL + PRIMAS + IRPF to credit
//     group 10, allowances DIAS x EURDIA to credit group 11, of the trucks the driver
//     drove that month, by kilometres (the last truck in code order taking what
//     rounding left); when his trips of the month have no kilometres, by trips on
//     their first truck; so a driver's month is always shared at exactly 100 %.
//     Nothing when he has no trip that month (the company summary counts it).
// A blank vehicle code never receives anything. Because a trip sheet's kilometres
// move the drivers' shares, saving or deleting a sheet re-posts the driver lines of
// the drivers and months it touches (see RepostarConductores).
//
// Concurrency. Every sequence "remove old contributions, write the document, add the
// new ones" runs under the settlement lock (LiqLock: one byte of the LIQUID file), so
// that contributions computed from shared state (a driver's kilometres of the month)
// never interleave between workstations. Each LIQUID record is locked for its update.
//
// Failures. A LIQUID record that cannot be locked or appended is retried as every lock
// is; when the user gives up, the month is noted for recomputation in the company's
// LIQUIDnn.PEN (PendientesRecalcular), marked RECALCULAR by the next posting of any
// workstation that can write it, and the user is told which vehicle and month. The note
// is a file, not memory, so that a month whose posting failed is never forgotten by
// closing the program before it could be marked, and every workstation sees it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/date.h"
#include "core/decimal.h"
#include "data/empresa.h"
#include "data/numbering.h"
#include "data/progress.h"
#include "engine/tdbf.h"

namespace korvex::settlements {

using data::TEmpresa;
using engine::TDbf;

// ---- shared helpers --------------------------------------------------------------

// Kilometres between two odometer readings: 0 when the arrival is 0; a negative
// difference (the odometer went round) gains 10 ^ (digits of the departure).
Decimal CALCULARKMS(const Decimal& salida, const Decimal& llegada);
// Last day of the date's month; for a month number 1..12 its days (February 28).
Date LASTDAY(const Date& d);
int LASTDAY(int month);
// n as digits, left-filled with "0" to the length.
std::string CEROS(long long n, int length);
// Euro amount of an expense line, 4 decimals: IMPORTE x CAMBIO, or, when the VAT rate
// is negative (the amount includes it), IMPORTE / (1 - rate / 100) x CAMBIO.
Decimal ImporteEuros(const Decimal& importe, const Decimal& cambio, const Decimal& tipoIva);
// Euro amount of a cash line (an advance, a cash expense) as it is paid and summed:
// IMPORTE x CAMBIO rounded to cents line by line, a CAMBIO of 0 read as 1. Totals of
// cash lines are sums of these, so a total always equals the lines printed above it.
Decimal ImporteCaja(const Decimal& importe, const Decimal& cambio);
// Litres per 100 km, 2 decimals; none without kilometres (shown blank, never as 0).
std::optional<Decimal> LitrosCien(const Decimal& litros, const Decimal& kms);
// "YYYYMM" of a date; "" for the empty date.
std::string MesDe(const Date& d);
// "GASTOS" + group as two digits + "A"/"B"; "" for a group outside 1..20.
std::string CampoGasto(int grupo, bool contado);

// ---- the contribution model ------------------------------------------------------

struct Apunte {  // one posting
  std::string cr;      // "C" or "R"
  std::string codigo;  // vehicle, 4 characters
  std::string mes;     // "YYYYMM"
  Decimal kms;
  Decimal ingresos;
  std::string campo;  // "GASTOSnnA"/"GASTOSnnB" or ""
  Decimal importe;
  Decimal litros;  // fuel (group 01) litres that go with the amount; not stored in LIQUID
};
using Apuntes = std::vector<Apunte>;

struct ParteLiq {  // the fields of a trip sheet the settlement reads
  std::string periodo, numero;
  Date fecha;
  std::string remolque, camion, camion2, conductor, conducto2;
  Decimal kmSal, kmLleg, kmSal2, kmLleg2;
  Decimal porRem, porCam;
  Decimal kmCond, eurKm, kmCond2, eurKm2;
  Decimal km1() const;  // CALCULARKMS of the first truck (0 when it is blank)
  Decimal km2() const;
};
// Where the fields a settlement reads sit in a cursor's record, found once: a run over
// many records then reads each field by position instead of searching it by name.
struct CamposParte {
  explicit CamposParte(const TDbf& partes);
  int periodo, numero, fecha, remolque, camion, camion2, conductor, conducto2, kmSal, kmLleg, kmSal2, kmLleg2,
      porRem, porCam, kmCond, eurKm, kmCond2, eurKm2;
};
ParteLiq LeerParte(TDbf& partes);  // the current record
ParteLiq LeerParte(TDbf& partes, const CamposParte& c);
// A driver's kilometre pay of a sheet to cents: KMCOND x EURKM, or KMCOND2 x EURKM2
// for the second driver; 0 when the sheet has no such driver.
Decimal PagoKm(const ParteLiq& p, bool segundo);

struct LineaGastoLiq {  // an expense line ("GA")
  std::string pparte, nparte, cr, camion, concepto, contado;
  Date fecha, deFecha, aFecha;
  Decimal importe, cambio, tipoIva, cantidad;
};
struct CamposLineaGasto {
  explicit CamposLineaGasto(const TDbf& lineas);
  int pparte, nparte, cr, camion, concepto, contado, fecha, deFecha, aFecha, importe, cambio, tipoIva, cantidad;
};
LineaGastoLiq LeerLineaGasto(TDbf& lineas);
LineaGastoLiq LeerLineaGasto(TDbf& lineas, const CamposLineaGasto& c);

struct ConceptoLiq {
  int grupo = 0;  // EXPLOT as a number; 0 keeps the concept out of the settlement
  bool repartir = false;
};

struct DatoCondLiq {  // a driver line ("DC")
  std::string conductor;
  Date fecha;
  Decimal nomina, allowance;  // payroll cost, allowance cost
};
DatoCondLiq LeerDatoConductor(TDbf& lineas);

// What a driver's month costs are shared by, per truck in truck-code order: his
// kilometres on each truck, or, when all his trips of the month have none, his trips
// on each first truck.
using KmPorCamion = std::map<std::string, Decimal>;

Apuntes AportacionParte(const ParteLiq& p);
Apuntes AportacionPorte(const ParteLiq& p, const Decimal& base);
// `mesParte`: month of the line's trip sheet, "" when it has none or it is gone.
Apuntes AportacionGasto(const LineaGastoLiq& l, const ConceptoLiq& c, const std::string& mesParte);
Apuntes AportacionConductor(const DatoCondLiq& d, const KmPorCamion& km);

// ---- the settlement lock ---------------------------------------------------------

class LiqLock {
 public:
  explicit LiqLock(TEmpresa& e);
  bool held() const { return lock_.held(); }

 private:
  data::TableByteLock lock_;
};

// ---- lookups and postings over a company -----------------------------------------

// Private cursors on the tables the settlement reads, for one operation.
class Liquidador {
 public:
  explicit Liquidador(TEmpresa& e);
  TEmpresa& empresa() { return e_; }

  ConceptoLiq Concepto(const std::string& codigo);
  // Month of trip sheet period + number, "" when it does not exist.
  std::string MesParte(const std::string& pparte, const std::string& nparte);
  KmPorCamion KmConductor(const std::string& conductor, const std::string& mes);

  Apuntes DeParte(TDbf& partes) { return AportacionParte(LeerParte(partes)); }
  Apuntes DeLineaGasto(const LineaGastoLiq& l);
  Apuntes DeDatoConductor(const DatoCondLiq& d);
  // Every driver line of the driver in the month, with the kilometres as stored now.
  Apuntes DeConductorMes(const std::string& conductor, const std::string& mes);

  // Adds or subtracts postings (ADDLIQ for each). False when one could not be written
  // (its month is then pending recomputation and the user was told).
  bool Aplicar(bool lAdd, const Apuntes& a);

  TDbf& liquid() { return *liquid_; }
  TDbf& partes() { return *partes_; }
  TDbf& portes() { return *portes_; }
  TDbf& lineas() { return *lineas_; }

 private:
  TEmpresa& e_;
  std::unique_ptr<TDbf> liquid_, partes_, portes_, lineas_, concep_;
  std::optional<CamposParte> cp_;  // of partes_, found at first use
};

// The common update of one LIQUID record. Nothing for an empty month or a blank
// vehicle. A missing record is appended on addition only. `lRecalcular` marks it.
// False when the record could not be locked or appended (then remembered as pending
// and reported to the user).
bool ADDLIQ(bool lAdd, TDbf& liquid, std::string_view cTipo, std::string_view cCodigo,
            std::string_view cMes, const Decimal& nKms, const Decimal& nIngresos,
            std::string_view cCampo, const Decimal& nImporte, bool lRecalcular = false);

// The posting functions of the documents, on their current records.
bool LIQKMS(bool lAdd, TEmpresa& e, TDbf& partes);
bool LIQINGRESOS(bool lAdd, TEmpresa& e, TDbf& partes, TDbf& portes);
bool LIQGASTOS(bool lAdd, TEmpresa& e, TDbf& lineas);

// ---- recomputation ---------------------------------------------------------------

struct LiqCifras {
  Decimal kms, ingresos;
  Decimal contado[21], credito[21];  // index 1..20
  bool operator==(const LiqCifras& o) const;
};

// The figures of one vehicle and month computed from the documents.
LiqCifras CalcularMes(TEmpresa& e, std::string_view cTipo, std::string_view cCodigo,
                      std::string_view cMes);
// The figures stored in LIQUID (zeros when there is no record).
LiqCifras LeerMes(TEmpresa& e, std::string_view cTipo, std::string_view cCodigo,
                  std::string_view cMes, bool* marcado = nullptr);
// Recomputes one vehicle and month and writes it (appending the record when missing),
// clearing RECALCULAR; under the settlement lock. False when it could not be written.
bool Recalcular(TEmpresa& e, std::string_view cTipo, std::string_view cCodigo, std::string_view cMes);

// The profitability groups "01: name" ... "20: name" of the configuration record
// (GASTOS01..GASTOS20), unnamed ones at the end removed (positions stay group
// numbers); with lTodos "< Todos >" first.
std::vector<std::string> GETEXPLOTACION(engine::TDbf& config, bool lTodos = false);
// The same from the company's configuration.
std::vector<std::string> GETEXPLOTACION(TEmpresa& e);

// Months (type, vehicle of 4 characters, month) whose posting was given up, on any
// workstation, and that are neither marked RECALCULAR nor recomputed yet. Recalcular
// removes its month from the list.
using MesVehiculo = std::tuple<std::string, std::string, std::string>;
std::set<MesVehiculo> PendientesRecalcular(const TEmpresa& e);
// Tries (without asking anybody) to mark the pending months RECALCULAR in LIQUID;
// exactly those marked leave the list.
void MarcarPendientes(TEmpresa& e);
// Adds months to the list (asking to retry while another workstation changes it).
// False when they could not be noted.
bool AnotarPendientes(TEmpresa& e, const std::set<MesVehiculo>& meses);

// ---- a concept's group or spreading changed ----------------------------------------

// A concept's group (EXPLOT) and spreading (REPARTIR) decide where each of its expense
// lines counts, so changing them while lines use the concept must move what those lines
// contributed: otherwise a later change of a line would subtract from the new group
// what was added to the old one. `guardar` writes the concept (the window's save); when
// `nuevo` differs from the concept as stored and lines use it, the save runs under the
// settlement lock, and then every line's contribution under the old group and flag
// leaves and its contribution under the concept as saved arrives, reported to
// `progress`. When the settlement lock cannot be had, the concept is saved all the same,
// the months the lines reach (before and after) are noted pending recomputation and the
// user is told. False only when `guardar` failed (nothing was re-posted then).
bool GuardarConcepto(TEmpresa& e, const std::string& codigo, const ConceptoLiq& nuevo,
                     const std::function<bool()>& guardar, data::ProgressSink& progress);
// Whether any line (expense, store entry, purchase invoice) names the concept: such a
// concept is not deleted, since its lines would lose the group they were posted under
// and the figures they moved.
bool ConceptoEnUso(TEmpresa& e, const std::string& codigo);

}  // namespace korvex::settlements
