// The company's eighteen tables as data: fields in file order, index tags in build
// order, which tables carry memo and index files, and how their files are named.
//
// Files written by earlier installations (and by other FoxPro-compatible engines) must
// keep opening and indexing, so every name, field order, width and key expression here
// is fixed. Changing a structure means raising kStructureRelease, which makes the
// company context rebuild the tables of every company it opens.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/version.h"
#include "engine/file.h"
#include "engine/record.h"

namespace korvex::data {

// Release of the structures below: the third component of the program's version.
// Written to CONFIG VERSIONDB and to the SQL data base's Config; a company with a lower
// release is rebuilt when opened.
constexpr int structureReleaseOf(std::string_view version) {
  int dots = 0, value = 0;
  for (char c : version) {
    if (c == '.') {
      if (++dots == 3) break;
    } else if (dots == 2 && c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
    }
  }
  return value;
}
inline constexpr int kStructureRelease = structureReleaseOf(kProgramVersion);
static_assert(structureReleaseOf("3.30.11.696") == 11);

// Every tag is built with the condition kTagCondition: deleted records have no key.
inline constexpr std::string_view kTagCondition = "!DELETED()";

struct TagDef {
  std::string name;     // tag name in the compound index
  std::string keyExpr;  // key expression, exactly as older files carry it
  std::string forExpr;  // always kTagCondition
};

struct TableDef {
  std::string name;                       // six letters, upper case ("CLIENT")
  std::vector<engine::FieldDesc> fields;  // in file order; offsets filled (first is 1)
  std::vector<TagDef> tags;               // in build order; empty only for CONFIG
  std::string defaultTag;                 // tag the company context opens it on ("" for CONFIG)
  bool hasMemo = false;                   // a memo field, hence a .FPT file
  bool hasIndex = false;                  // a .CDX file (every table but CONFIG)

  // Bytes per record: the deletion flag plus every field.
  uint32_t recordLength() const;
  // Case-insensitive; nullptr when absent.
  const engine::FieldDesc* findField(std::string_view field) const;
  const TagDef* findTag(std::string_view tag) const;
};

// The eighteen tables in creation order (AGENDA, BANCOS, CAMION, CARTER, CLIENT, COMPRA,
// CONCEP, CONDUC, CONFIG, GASTOS, LINEAS, LIQUID, PARTES, PORTES, PROVEE, REMESA,
// TABLAS, PRECKM). Walking their tags in this order gives the 66 tags in the order
// they are (re)built.
const std::vector<TableDef>& catalogue();

// Case-insensitive ("client" finds CLIENT); nullptr when there is no such table.
const TableDef* findTable(std::string_view name);

// Total tags of all tables (66).
int tagCount();

// Table names for whole-company file operations (create, rename, delete, copy, back up).
// Data files, in the order the company context holds its tables (CONFIG first).
const std::vector<std::string>& dataFileTables();
// Memo files touched when renaming, deleting or copying a company: the twelve tables
// with memo fields plus GASTOS, listed between PORTES and COMPRA. GASTOS has no memo
// field, so its .FPT never exists and an operation on it does nothing.
const std::vector<std::string>& memoFileTables();
// Index files: every data file except CONFIG, in dataFileTables() order.
const std::vector<std::string>& indexFileTables();

// ---- File names. `code` is the two-character company code ("01"). Canonical spelling
// is upper case; existing files are found whatever the case of their names.

std::string tableFileName(std::string_view table, std::string_view code);  // CLIENT01.DBF
std::string indexFileName(std::string_view table, std::string_view code);  // CLIENT01.CDX
std::string memoFileName(std::string_view table, std::string_view code);   // CLIENT01.FPT
std::string sqlFileName(std::string_view code);                            // Korvex01.db
// The months of the settlement waiting for recomputation (settlements/liquidac.h): a
// small text file that exists only while some month waits.
std::string pendingMarksFileName(std::string_view code);                   // LIQUID01.PEN
// The folder of the company's mails not yet sent; it goes with the company when its
// code changes or it is deleted.
std::string pendingMailFolder(std::string_view code);                     // CORREO01

// Every file of a company: the 18 data files, the 13 memo files of memoFileTables(),
// the SQL data base and, with `withIndexes`, the 17 index files; canonical names.
std::vector<std::string> companyFileNames(std::string_view code, bool withIndexes);

// `dir` joined with `name`, spelt as the file that exists in `dir` whatever its case
// ("CLIENT01.DBF" finds "client01.dbf"); as given when none exists, so that it can be
// created in the canonical spelling. An empty dir means the current folder.
std::string companyFilePath(engine::FileSystem& fs, const std::string& dir, std::string_view name);

// A company exists when its CONFIG table exists.
bool companyExists(engine::FileSystem& fs, const std::string& dir, std::string_view code);

// ---- Codes stored in the shared multi-purpose tables.

// LINEAS TIPO: the kind of line (owner document is TIPO+PERIODO+NUMERO).
namespace lineas {
inline constexpr std::string_view kExpense = "GA";               // GASTOS document line
inline constexpr std::string_view kPurchaseNote = "AL";          // COMPRA "AL" line
inline constexpr std::string_view kPurchaseInvoice = "FA";       // COMPRA "FA" line
inline constexpr std::string_view kDriverAdvance = "GC";         // advance paid to a driver
inline constexpr std::string_view kDriverEconomicData = "DC";    // payroll data of a driver
inline constexpr std::string_view kVehicleIncident = "IN";       // C_R tells truck or trailer
inline constexpr std::string_view kFreightOtherCharge = "OC";    // other charge of a freight note
// ENTREGAS tags key on LEFT(TIPO,1)+CONTADO: expense-type lines paid in cash by the
// driver, which the driver-advance windows show beside the advances.
inline constexpr std::string_view kCashExpensePrefix = "GS";
}  // namespace lineas

// COMPRA TIPO.
namespace compra {
inline constexpr std::string_view kDeliveryNote = "AL";
inline constexpr std::string_view kInvoice = "FA";
}  // namespace compra

// TABLAS TIPO.
namespace tablas {
inline constexpr std::string_view kPaymentForm = "FP";
inline constexpr std::string_view kCountry = "PA";
inline constexpr std::string_view kPlace = "RU";          // origin or destination
inline constexpr std::string_view kInvoiceSeries = "SF";
inline constexpr std::string_view kRoutePrice = "PR";     // CODCLI blank: general price
}  // namespace tablas

// BANCOS TIPO.
namespace bancos {
inline constexpr std::string_view kCompanyBank = "B";
inline constexpr std::string_view kClientAccount = "C";  // CODCLI holds the client
}  // namespace bancos

// CAMION TIPO, and C_R of LINEAS and LIQUID.
namespace camion {
inline constexpr std::string_view kTruck = "C";
inline constexpr std::string_view kTrailer = "R";
}  // namespace camion

// CARTER (portfolio) codes; TABLAS "FP" TIPOEFEC uses the same effect letters.
namespace cartera {
inline constexpr std::string_view kReceivable = "C";  // CP: a cobrar
inline constexpr std::string_view kPayable = "P";     // CP: a pagar
// Effect kinds, in the order of the payment-form window's list.
inline constexpr std::string_view kEffectTypes = "CRGTPILO";
inline constexpr char kCash = 'C';
inline constexpr char kReceipt = 'R';
inline constexpr char kBankGiro = 'G';
inline constexpr char kCheque = 'T';
inline constexpr char kPromissoryNote = 'P';
inline constexpr char kPaymentIn = 'I';
inline constexpr char kBillOfExchange = 'L';
inline constexpr char kOther = 'O';
// TIPOSUJETO.
inline constexpr std::string_view kSubjectClient = "CL";
inline constexpr std::string_view kSubjectSupplier = "PR";
inline constexpr std::string_view kSubjectDriver = "CO";
}  // namespace cartera

// CONTA of CARTER, COMPRA, LINEAS and PORTES once posted to accounting; also the "yes"
// of the one-letter S/N flags.
inline constexpr std::string_view kPosted = "S";

}  // namespace korvex::data
