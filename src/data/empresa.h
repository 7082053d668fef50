// TEmpresa: one open company. It owns one shared cursor per table and the connection to
// the company's SQL data base, and carries the operations on the company's files as a
// whole: open (upgrading old structures and rebuilding missing indexes), close, create,
// change code, reindex, compact.
//
// All files lie in the current folder (the program makes the data folder current at
// start-up). Nothing here draws a window: questions go through korvex::ui(), long work
// reports to a ProgressSink, and what only the program's main window can do (choose a
// company in a dialog, close a company's windows, log in, refresh menus) is reached
// through CompanyHooks, which the program installs and the admin tool leaves as they are.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/date.h"
#include "core/decimal.h"
#include "data/progress.h"
#include "engine/tdbf.h"

namespace korvex::data {

class TSQLiteDataSource;
class TEmpresa;

struct CompanyHooks {
  // SELEMPRESA's dialog: a code, or "  " when cancelled.
  std::function<std::string(const std::string& title, bool borrar)> chooseCompany;
  // CloseWnd: asks every window of the company to close; false when one refuses.
  std::function<bool(TEmpresa&)> closeWindows;
  // IDENTIFICACION: the login when the company has users; false refuses the company.
  std::function<bool(TEmpresa&)> login;
  // SETEMPRESA's refresh of the toolbar, the company submenu and the status bar.
  std::function<void()> refresh;
  // Where CREARFICHEROS, indexing and compacting report; null means nowhere.
  std::function<ProgressSink*(const std::string& title)> progress;
};
// The hooks in force (all empty by default: no dialog, windows always close, no login).
CompanyHooks& companyHooks();

class TEmpresa {
 public:
  std::string cCodigo = "  ";
  std::string cNombre;  // Windows-1252, trimmed
  bool lOpened = false;
  bool lReCrear = false;
  // The user logged in to this company and his rights texts (one per function row of
  // the access table), set by the login hook. A login belongs to one company only;
  // empty rights mean the company has no user system and everything is allowed.
  std::string cUsuario;
  std::vector<std::string> aDerechos;

  std::unique_ptr<engine::TDbf> oConfig, oClientes, oBancos, oConductor, oCamiones, oPartes,
      oPortes, oGastos, oCompras, oLineas, oLiquid, oTablas, oConceptos, oProveed, oCartera,
      oRemesas, oAgenda, oPreckm;
  std::vector<engine::TDbf*> aTables;  // the eighteen above, in that order
  std::unique_ptr<TSQLiteDataSource> oDB;

  TEmpresa();
  ~TEmpresa();
  TEmpresa(const TEmpresa&) = delete;
  TEmpresa& operator=(const TEmpresa&) = delete;

  void UpdateName();
  bool Open();
  bool Close();
  bool CloseWnd();

  void SetAliases();
  void ClearAliases();

  // A private cursor on one of the company's tables, or null.
  std::unique_ptr<engine::TDbf> GetClone(std::string_view cTable, std::string_view cTag);
  std::unique_ptr<engine::TDbf> GetConfig() { return GetClone("CONFIG", ""); }
  std::unique_ptr<engine::TDbf> GetClientes() { return GetClone("CLIENT", "CODIGO"); }
  std::unique_ptr<engine::TDbf> GetBancos() { return GetClone("BANCOS", "CODIGO"); }
  std::unique_ptr<engine::TDbf> GetConductor() { return GetClone("CONDUC", "CODIGO"); }
  std::unique_ptr<engine::TDbf> GetCamiones() { return GetClone("CAMION", "CODIGO"); }
  std::unique_ptr<engine::TDbf> GetPartes() { return GetClone("PARTES", "NUMERO"); }
  std::unique_ptr<engine::TDbf> GetPortes() { return GetClone("PORTES", "NUMERO"); }
  std::unique_ptr<engine::TDbf> GetGastos() { return GetClone("GASTOS", "NUMERO"); }
  std::unique_ptr<engine::TDbf> GetCompras() { return GetClone("COMPRA", "NUMERO"); }
  std::unique_ptr<engine::TDbf> GetLineas() { return GetClone("LINEAS", "NUMERO"); }
  std::unique_ptr<engine::TDbf> GetLiquid() { return GetClone("LIQUID", "MES"); }
  std::unique_ptr<engine::TDbf> GetTablas() { return GetClone("TABLAS", "CODIGO"); }
  std::unique_ptr<engine::TDbf> GetConceptos() { return GetClone("CONCEP", "CODIGO"); }
  std::unique_ptr<engine::TDbf> GetProveed() { return GetClone("PROVEE", "CODIGO"); }
  std::unique_ptr<engine::TDbf> GetCartera() { return GetClone("CARTER", "NUMERO"); }
  std::unique_ptr<engine::TDbf> GetRemesas() { return GetClone("REMESA", "NUMERO"); }
  std::unique_ptr<engine::TDbf> GetAgenda() { return GetClone("AGENDA", "FECHA"); }
  std::unique_ptr<engine::TDbf> GetPreckm() { return GetClone("PRECKM", "HASTAKM"); }

  // "< Todos >" first when lTodos; then "n:  name" for each named vehicle type.
  std::vector<std::string> TiposVehiculo(bool lTodos = false);

  // Upgrades the tables when their structure release is older than the program's; false
  // (after telling the user which table failed and why) when the upgrade could not finish.
  bool ChkCrear();
  bool ChkIndex();
  // Close, erase the index files and rebuild all 66 tags; false when the company's
  // windows refused to close. A table held elsewhere, or whose tags could not be built,
  // is left as it was and its name (table and code) goes to sinIndexar.
  bool Indexar(std::vector<std::string>* sinIndexar = nullptr);
  void _Indexar(ProgressSink& sink, std::vector<std::string>* sinIndexar = nullptr);
  // Close, pack every table, VACUUM, reindex and reopen.
  bool Compactar();
  void _Compactar(ProgressSink& sink);

  // What the create dialog's "Crear" button does once its checks passed: builds the
  // files, opens the company (no login) and fills CONFIG with the defaults of a new
  // company, keeping the accounts of an existing CONFIG.
  bool Crear(const std::string& code, const std::string& name);
  // The checks of the create dialog's code field; `recrear` stands for the Shift key
  // held while leaving the field (then the existing company may be rebuilt).
  bool ChkEmpresa(const std::string& code, bool recrear, std::string* existingName = nullptr);
  void UpdateTables();
  // What the change-code dialog's "Cambiar" button does.
  bool Cambiar(const std::string& newCode);

  std::optional<std::string> LstHeading();
  bool LstDate();
  // Moves a concept's purchase ("EN") or consumption ("GA") figures and its stock by one
  // movement, under the concept's record lock (a lock the caller already holds on
  // oConceptos is kept). False only when that lock was refused: then nothing changed,
  // and a document save must be abandoned rather than go on without its movement.
  bool ActuStock(std::string_view cTipo, bool lAlta, std::string_view cConcepto, const Date& dFecha,
                 const Decimal& nCantidad, Decimal nImporte, std::optional<Decimal> nCambio = {});

 private:
  std::string fileOf(std::string_view table) const;
  // Opens the company again after a change of code (done or undone); out of the list when
  // it cannot.
  bool reopenAfterCambiar();
  bool openTables();
  void closeTables();
};

// The open-company list; the first is the current company.
std::vector<std::unique_ptr<TEmpresa>>& openCompanies();
TEmpresa* OEMPRE();
bool HAYEMPRESAS();
// Makes the company whose code + " - " + name is cItemText current (when given) and
// refreshes the main window.
void SETEMPRESA(const std::string& cItemText = "");
// code + " - " + the first 30 characters of the company name, read straight from each
// CONFIG file of the current folder; sorted.
std::vector<std::string> GETALLEMPRESAS(bool lIncludeCurrent = true);
std::vector<std::string> GETALLFILES(std::string_view cCode, bool lIndexes = false);
// Creates or rebuilds every table of company cCode, then its SQL data base. A table that
// cannot be rebuilt stops the run, leaving it and the tables after it as they were; *why
// then names its file and says why (the log says it too).
bool CREARFICHEROS(const std::string& cCode, ProgressSink& sink, std::string* why = nullptr);
std::string _NOMBREFORMAPAGO(std::string_view cCode);

// Every workstation that has a company open holds its CONFIG table shared, so holding it
// exclusively proves nobody else has the company open while its files are renamed,
// erased or replaced (which Linux, unlike Windows, would otherwise allow under their
// feet). Null when someone has it open (after the retry prompt when `ask`).
std::unique_ptr<engine::TDbf> holdCompany(const std::string& code, bool ask = true);

// Menu actions on the current company (their dialogs come from the hooks).
bool EMPABRIR();
bool EMPCERRAR();
// Erases every file of a company after asking; refused while it is open here.
bool BorrarEmpresa(const std::string& code, bool ask = true);

}  // namespace korvex::data
