// The company configuration: the fields of the one CONFIG record that the
// configuration window edits, and the rules behind its pages (sales-account mode,
// accounting exporter, print-format lists, the installation's update and error-report
// preferences).
//
// The window works on a copy (ConfigEmpresa) and, on OK, writes back only the fields
// the user changed, under a fresh record lock. CONFIG also carries what other windows
// save while this one is open (the users memo, the mail settings a send refreshes, a
// format chosen on another workstation whose file this one lacks): writing the whole
// copy back would silently undo those.
//
// Text is Windows-1252, without the field's trailing blanks; messages are UTF-8.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/decimal.h"
#include "core/ini.h"
#include "core/status.h"
#include "engine/file.h"

namespace korvex::engine {
class TDbf;
}

namespace korvex::data {

struct ConfigEmpresa {
  // Company identity.
  std::string cEmpresa, cRazon, cNif, cDomicilio, cPoblacion, cProvincia, cCPostal, cTelefono;
  std::string cDatosReg, cEmail;
  // Accounting: the exporter (1..4; anything else selects none) and the accounts.
  int nConta = 0;
  std::string cClientes, cVentas, cEfectos, cEfectosP, cIvaRep, cIvaSop, cProveed, cCompras;
  std::string cBancos, cCaja, cCajaDiv, cConductor;
  std::string cFichero, cCuentas;  // export file paths
  std::array<std::string, 20> aGastos;    // GASTOS01..GASTOS20: expense group names
  std::array<std::string, 10> aTipoVehic;  // TIPOVEHIC0..9
  std::string cCtbVentas;                  // stored value: "0".."3" (or blank)
  std::array<std::string, 10> aVentas;     // VENTAS0..9: sales account per vehicle type
  // Print formats: bare file names ("FACT01.FTO"), blank for "ask each time".
  std::string cFtoFact, cFtoReme, cFtoReci, cFtoCheq;
  std::string cMembrete;  // the letterhead (rich text memo)
  bool lImpTitulo = true;
  std::string cTitulo;
  bool lImpFecha = true;
  std::string cSendMail;  // the mail settings memo, as stored
  int nLimiteImg = 0;
  bool lReducirImg = false;
  int nLimiteDoc = 0;
  Decimal nTipoIva, nTipoIrpf;
  bool lMarcarAlb = false, lRevisarKm = false;

  bool operator==(const ConfigEmpresa&) const = default;
};

// Reads the record the cursor stands on (the first one when it stands on none).
// "S"/"N" fields read as ticked only when they hold "S".
ConfigEmpresa LeerConfig(engine::TDbf& config);

// The member of the copy that holds a CONFIG field, by the field's name ("EMPRESA",
// "GASTOS02", "IMPTITULO"); null when the field is not one the copy holds or is of
// another kind. Windows bind their controls through these, so a field is named once.
std::string* CampoTexto(ConfigEmpresa& c, std::string_view field);
bool* CampoLogico(ConfigEmpresa& c, std::string_view field);
Decimal* CampoDecimal(ConfigEmpresa& c, std::string_view field);
int* CampoEntero(ConfigEmpresa& c, std::string_view field);

// The CONFIG fields whose values differ between the two copies, in record order.
std::vector<std::string> CamposCambiados(const ConfigEmpresa& antes, const ConfigEmpresa& ahora);

// Checks the changed fields before anything is written: a text longer than its field,
// a number its field cannot hold, a format name that is not a bare name of its kind
// (ValidarNombreFormato). The reason names the field as the window shows it.
Status ValidarConfig(const ConfigEmpresa& antes, const ConfigEmpresa& ahora);

// The message of a save refused because the record is locked elsewhere.
inline constexpr std::string_view kConfigBloqueada =
    "No se han guardado los datos de la empresa: otro puesto los está modificando.";

// Writes into CONFIG the fields changed between `antes` (what the window loaded) and
// `ahora` (what it holds now), under the record lock taken afresh (with the engine's
// retry prompts); every other field keeps what the record holds at that moment. Nothing
// is written when a change is invalid (ValidarConfig) or the lock is refused
// (kConfigBloqueada). `escritos`, when given, receives the names written.
Status GuardarConfig(engine::TDbf& config, const ConfigEmpresa& antes, const ConfigEmpresa& ahora,
                     std::vector<std::string>* escritos = nullptr);

// Writes one memo of the CONFIG record (USUARIOS, SENDMAIL) under its record lock, with
// the engine's retry prompts; `que` names it in the message of a failed write ("la
// configuración de usuarios"). Every other field keeps what the record holds.
Status GuardarMemoConfig(engine::TDbf& config, const std::string& campo, const std::string& memo,
                         const std::string& que);

// ---- Sales-account mode (CTBVENTAS): four choices of the window.
// Choice 1 is the plain VENTAS account and covers a blank field; 2 and 3 the two
// series-based accounts; 4 the account per vehicle type, the only one that uses
// VENTAS0..9.
int EleccionCtbVentas(std::string_view stored);  // 1..4, 0 for a value no choice stores
std::string ValorCtbVentas(int eleccion);        // "0".."3"; "" for a choice out of range
inline constexpr int kCtbVentasPorTipo = 4;

// ---- Accounting exporter (CONTA): the item of the window's list, 1..4; 0 shows none.
int EleccionConta(int stored);
// The four exporters in CONTA order.
const std::vector<std::string>& ExportadoresConta();

// ---- Print formats. A kind is the four-letter prefix of its files ("FACT", "REME",
// "RECI", "CHEQ"), and its CONFIG field is "FTO_" + kind.
inline constexpr std::array<std::string_view, 4> kTiposFormato = {"FACT", "REME", "RECI", "CHEQ"};

struct FormatoItem {
  std::string cTexto;   // what the list shows
  std::string cNombre;  // the file name to store; "" for the no-format entry
};
// List texts, Windows-1252 like the descriptions read from the files.
inline constexpr std::string_view kSinFormato = "< Preguntar al imprimir >";
inline constexpr std::string_view kFormatoIlegible = "(no es un formato de impresi\xf3n)";

// The description of a format file from its first bytes: its signature ("Diseño de
// impreso.  Ver. x.yy" with the byte 241, or 164 in older files, for "ñ") and the
// counted text after the 30-byte signature, converted from the DOS code page for files
// below version 1.20. Never reads past the bytes given; an error when the signature is
// not there or the text is cut short.
Result<std::string> DescripcionFormato(std::string_view cabecera);

// The list of a kind: the no-format entry first, then one entry per file of the folder
// matching kind + "*.FTO" in any case (name padded to 12, " -> ", description; or the
// fixed text for a file without the signature), sorted.
std::vector<FormatoItem> ListaFormatos(engine::FileSystem& fs, const std::string& dir,
                                       std::string_view kind);
// Position in the list of the entry for a stored name (any case); 0, the no-format
// entry, for a blank one; -1 when the file is not in the list.
int PosicionFormato(const std::vector<FormatoItem>& lista, std::string_view stored);

// A format name the record may hold: blank, or a bare file name of at most 12
// characters matching kind + "*.FTO" (any case), without "/", "\\", ":" or "..".
Status ValidarNombreFormato(std::string_view kind, std::string_view name);

// ---- The installation's preferences kept in the program settings file (Korvex.ini):
// [ERRORES] EnviarInforme "S" (send), "N" (never) or "P" (ask; also when missing), and
// [ACTUALIZAR] Automatico "S"/"N" (on when missing) and Periodo 1..3 (1 when missing or
// out of range).
struct PreferenciasInstalacion {
  char cEnviarInforme = 'P';
  bool lActualizar = true;
  int nPeriodo = 1;
  bool operator==(const PreferenciasInstalacion&) const = default;
};
PreferenciasInstalacion LeerPreferencias(const IniFile& ini);
// Sets in `ini` the entries that differ between the two copies (none when they agree).
void PonerPreferencias(IniFile& ini, const PreferenciasInstalacion& antes,
                       const PreferenciasInstalacion& ahora);

}  // namespace korvex::data
