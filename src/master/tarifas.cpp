#include "master/tarifas.h"

#include <QAction>
#include <QToolBar>

#include "core/codepage.h"
#include "core/picture.h"
#include "core/ui.h"
#include "data/empresa.h"
#include "forms/numbering.h"
#include "master/buscar.h"
#include "master/common.h"
#include "master/cuentas.h"

namespace korvex::master {

namespace {

const std::string kBlank6(6, ' ');

void listadoPendiente(forms::TForm* f) {
  for (QAction* a : f->oToolbar->actions())
    if (a->text().startsWith("Listado")) {
      a->setEnabled(false);
      a->setToolTip(a->text() + "\n" + QString::fromUtf8(kListadosMasTarde));
    }
}

std::string code6(const std::string& v) {
  std::string c = kit::KEdit::zeroFill(Trim(v), 6);
  c.resize(6, ' ');
  return c;
}

// A number typed in a grid cell under `picture`; refused (with a message) when it is
// no number or does not fit the picture.
std::optional<Decimal> cellNumber(const std::string& text, const std::string& picture, const char* what) {
  auto n = parseNumber(text, picture);
  if (!n) {
    ui().alert(std::string("El valor de \"") + what + "\" no es un número válido.");
    return std::nullopt;
  }
  if (!fitsPicture(*n, picture)) {
    ui().alert(std::string("El valor de \"") + what + "\" es demasiado grande: admite como mucho " +
               std::to_string(numberPlaces(picture).whole) + " cifras enteras.");
    return std::nullopt;
  }
  return *n;
}

// Origin and destination of a price row must be places that exist.
bool placesExist(engine::TDbf& places, const std::string& origen, const std::string& destino) {
  for (const auto& [code, what] : {std::pair{origen, "origen"}, std::pair{destino, "destino"}}) {
    if (Trim(code).empty() || !ExisteTablas(places, "RU", code)) {
      ui().alert(std::string("El código de ") + what + " \"" + Trim(code) + "\" no existe.");
      return false;
    }
  }
  return true;
}

forms::DbfColumn col(const char* header, std::string field, std::string picture, bool editable, int width,
                     std::function<std::string(engine::TDbf&)> value = {}) {
  forms::DbfColumn c(QString::fromUtf8(header), std::move(field), std::move(picture), editable, width);
  c.value = std::move(value);
  return c;
}

std::vector<forms::DbfColumn> routeColumns(engine::TDbf* places, bool kms) {
  std::vector<forms::DbfColumn> c;
  c.push_back(col("Cod", "CODIGO", "@K ######", true, 6));
  c.push_back(col("Origen", "", "", false, 30, [places](engine::TDbf& t) { return _RUTA(t.GetText("CODIGO"), *places); }));
  c.push_back(col("Cod", "DESTINO", "@K ######", true, 6));
  c.push_back(col("Destino", "", "", false, 30, [places](engine::TDbf& t) { return _RUTA(t.GetText("DESTINO"), *places); }));
  c.push_back(col("Precio", "PRECIO", "@KE 99,999.999", true, 10));
  if (kms) c.push_back(col("Kmts.", "KMS", "@KEZ 999,999", true, 8));
  return c;
}

// Writes a route price row (columns as routeColumns) into the cursor's record.
bool saveRoute(kit::KBrowse& grid, int kind, engine::TDbf& t, engine::TDbf& places, const std::string& cliente,
               bool kms) {
  const std::string origen = code6(grid.ValueCp(0)), destino = code6(grid.ValueCp(2));
  if (!placesExist(places, origen, destino)) return false;
  auto precio = cellNumber(grid.ValueCp(4), "@KE 99,999.999", "Precio");
  if (!precio) return false;
  std::optional<Decimal> km = Decimal();
  if (kms && !(km = cellNumber(grid.ValueCp(5), "@KEZ 999,999", "Kmts."))) return false;
  if (kind != 0) {
    if (!t.Append(true)) return false;
  } else if (!t.RegLock(true)) {
    return false;
  }
  std::string cli = cliente;
  cli.resize(6, ' ');
  t.PutText("TIPO", "PR");
  t.PutText("CODCLI", cli);
  t.PutText("CODIGO", origen);
  t.PutText("DESTINO", destino);
  t.PutNumber("PRECIO", precio->round(3));
  if (kms) t.PutNumber("KMS", km->round(0));
  t.Commit();
  t.RegUnlock(true);
  return true;
}

}  // namespace

// ---- general rates -----------------------------------------------------------------------

void TTarifas::Initialize() {
  nHelp = 511;
  setWindowTitle("Tarifa general");
  setObjectName("TTarifas");
  lNavigate = false;
  oTable = oEmpresa->GetClone("TABLAS", "CODCLI");
  oTable2 = oEmpresa->GetTablas();
  oTable->SetScope("PR" + kBlank6);
  Columns(routeColumns(oTable2.get(), true), 14);
  TExtractoEdit::Initialize();
  listadoPendiente(this);
}

void TTarifas::LineasRefresh() {
  if (oTable) oTable->SetScope("PR" + kBlank6);
  TExtractoEdit::LineasRefresh();
}

bool TTarifas::Save(kit::KBrowse& grid, int nNewRecord) {
  return saveRoute(grid, nNewRecord, *oTable, *oTable2, kBlank6, true);
}

void TTarifas::CloseFiles() {
  if (oTable2) {
    oTable2->End();
    oTable2.reset();
  }
  TExtractoEdit::CloseFiles();
}

// ---- client prices -----------------------------------------------------------------------

void TPreciosCli::Initialize() {
  nHelp = 5012;
  setWindowTitle("Precios especiales a clientes");
  setObjectName("TPreciosCli");
  oTable = oEmpresa->GetClone("TABLAS", "CODCLI");
  oTable2 = oEmpresa->GetTablas();
  oClientes = oEmpresa->GetClientes();
  oTable->SetScope("PRZZZZZZ");
  Row("Cliente");
  oCliente = Lookup("", "", 6, [this](kit::KButtonEdit* e) { BuscarCodigo(oEmpresa, BusquedaClientes(), e); }, "@K ######");
  oCliente->SetZeroFill(true);
  oNombreCliente = NombreAlLado(this);
  EndRow();
  oKeyField = oCliente;
  Columns(routeColumns(oTable2.get(), false), 14);
  TExtractoEdit::Initialize();
  oCliente->onExit = [this](QWidget*) {
    LineasRefresh();
    return BuscaCliente();
  };
  listadoPendiente(this);
}

void TPreciosCli::SetCliente(const std::string& code) {
  oCliente->SetValue(code);
  LineasRefresh();
}

bool TPreciosCli::BuscaCliente() {
  const std::string name = NombrePorCodigo(*oClientes, code6(oCliente->Value()));
  MostrarNombre(oNombreCliente, name);
  return ExisteClave(*oClientes, code6(oCliente->Value()));
}

void TPreciosCli::LineasRefresh() {
  const std::string c = Trim(oCliente->Value());
  oTable->SetScope(c.empty() ? std::string("PRZZZZZZ") : "PR" + code6(c));
  oTable->GoTop();
  TExtractoEdit::LineasRefresh();
  BuscaCliente();
}

bool TPreciosCli::Save(kit::KBrowse& grid, int nNewRecord) {
  if (!BuscaCliente()) {
    ui().alert("Elija primero un cliente que exista.");
    return false;
  }
  return saveRoute(grid, nNewRecord, *oTable, *oTable2, code6(oCliente->Value()), false);
}

bool TPreciosCli::IsClientPrice() {
  return !oTable->Eof() && oTable->GetText("TIPO") == "PR" && !Trim(oTable->GetText("CODCLI")).empty();
}

void TPreciosCli::GoFirstClientPrice() { oTable->Seek("PR!", true); }

void TPreciosCli::LoadFromCursor() {
  oCliente->SetValue(IsClientPrice() ? oTable->GetText("CODCLI") : std::string());
  LineasRefresh();
}

void TPreciosCli::Primero() {
  oTable->ClearScope();
  GoFirstClientPrice();
  LoadFromCursor();
}

void TPreciosCli::Anterior() {
  oTable->ClearScope();
  oTable->Seek("PR" + code6(oCliente->Value()), true);
  oTable->Skip(-1);
  if (!IsClientPrice()) GoFirstClientPrice();
  LoadFromCursor();
}

void TPreciosCli::Siguiente() {
  oTable->ClearScope();
  const std::string next = forms::ZeroFilled(forms::CodeValue(oCliente->Value()) + 1, 6);
  oTable->Seek("PR" + (next.empty() ? std::string("ZZZZZZ") : next), true);
  if (oTable->Eof() || oTable->GetText("TIPO") != "PR") oTable->Skip(-1);
  if (!IsClientPrice()) GoFirstClientPrice();
  LoadFromCursor();
}

void TPreciosCli::Ultimo() {
  oTable->ClearScope();
  oTable->Seek("PRZ", true);
  oTable->Skip(-1);
  if (!IsClientPrice()) GoFirstClientPrice();
  LoadFromCursor();
}

void TPreciosCli::CloseFiles() {
  for (auto* t : {&oTable2, &oClientes})
    if (*t) {
      (*t)->End();
      t->reset();
    }
  TExtractoEdit::CloseFiles();
}

// ---- per-kilometre tariff ----------------------------------------------------------------

void TPrecioskm::Initialize() {
  nHelp = 5111;
  setWindowTitle("Tarifa por Km");
  setObjectName("TPrecioskm");
  lNavigate = false;
  oTable = oEmpresa->GetPreckm();
  oTable->GoTop();
  Columns({col("Hasta Kms", "HASTAKM", "@KE 99,999,999", true, 12,
               [](engine::TDbf& t) {
                 return transform(Decimal(forms::CodeValue(t.GetText("HASTAKM"))), "@KE 99,999,999");
               }),
           col("Tarifa 1", "PRECIO1", "@KE 999.9999", true, 10), col("Tarifa 2", "PRECIO2", "@KE 999.9999", true, 10),
           col("Tarifa 3", "PRECIO3", "@KE 999.9999", true, 10)},
          14);
  TExtractoEdit::Initialize();
  listadoPendiente(this);
}

bool TPrecioskm::Save(kit::KBrowse& grid, int nNewRecord) {
  auto hasta = cellNumber(grid.ValueCp(0), "@KE 99,999,999", "Hasta Kms");
  if (!hasta) return false;
  const std::string key = HastaKm(*hasta);
  if (key.empty()) {
    ui().alert("Los kilómetros de un tramo no pueden ser negativos.");
    return false;
  }
  Decimal p[3];
  for (int i = 0; i < 3; ++i) {
    const std::string what = "Tarifa " + std::to_string(i + 1);
    auto n = cellNumber(grid.ValueCp(i + 1), "@KE 999.9999", what.c_str());
    if (!n) return false;
    p[i] = *n;
  }
  engine::TDbf& t = *oTable;
  if (nNewRecord != 0) {
    if (!t.Append(true)) return false;
  } else if (!t.RegLock(true)) {
    return false;
  }
  t.PutText("HASTAKM", key);
  for (int i = 0; i < 3; ++i) t.PutNumber("PRECIO" + std::to_string(i + 1), p[i].round(4));
  t.Commit();
  t.RegUnlock(true);
  return true;
}

}  // namespace korvex::master
