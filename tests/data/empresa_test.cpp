// The company context on real companies in a temporary folder.
#include "data/empresa.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/version.h"
#include "data/catalogue.h"
#include "data/empresa_fixture.h"
#include "data/sql_create.h"
#include "data/sql_datasource.h"
#include "engine/tdbf.h"

namespace korvex::data {
namespace {

namespace fs = std::filesystem;
using engine::TDbf;
using testutil::EmpresaTest;
using testutil::trimmed;

TEST_F(EmpresaTest, CreateWritesEveryFileTheDefaultsAndAll66Tags) {
  TEmpresa& e = create("01", "TRANSPORTES PRUEBA SL");
  ASSERT_TRUE(e.lOpened);
  EXPECT_EQ(e.cNombre, "TRANSPORTES PRUEBA SL");
  for (const auto& name : GETALLFILES("01", true)) {
    if (name.rfind("GASTOS01.FPT", 0) == 0) continue;  // listed, never exists
    EXPECT_TRUE(fs::exists(name)) << name;
  }
  int tags = 0;
  for (TDbf* t : e.aTables) tags += countTags(*t);
  EXPECT_EQ(tags, 66);

  TDbf& c = *e.oConfig;
  c.GoTop();
  ASSERT_FALSE(c.Eof());
  EXPECT_EQ(trimmed(c.GetText("GASTOS01")), "GASOIL");
  EXPECT_EQ(trimmed(c.GetText("GASTOS13")), "OTROS");
  EXPECT_EQ(trimmed(c.GetText("CLIENTES")), "4300000000");
  EXPECT_EQ(trimmed(c.GetText("FICHERO")), "\\Ledgra\\Diario.txt");
  EXPECT_EQ(c.GetNumber("TIPOIVA"), Decimal(16));
  EXPECT_EQ(c.GetNumber("VERSIONDB"), Decimal(kStructureRelease));
  EXPECT_EQ(trimmed(c.GetText("VERSION")), std::string(kProgramVersionText));
  EXPECT_EQ(GETALLEMPRESAS(), std::vector<std::string>{"01 - TRANSPORTES PRUEBA SL"});
}

TEST_F(EmpresaTest, ExistingCodeIsRefusedUnlessRebuiltKeepingDataAndAccounts) {
  {
    TEmpresa& e = create("02", "PRIMERA");
    TDbf& c = *e.oConfig;
    c.GoTop();
    ASSERT_TRUE(c.RegLock());
    c.PutText("CLIENTES", "4309999999");
    c.RegUnlock();
    ASSERT_TRUE(e.oClientes->Append());
    e.oClientes->PutText("CODIGO", "000001");
    e.oClientes->PutText("NOMBRE", "CLIENTE UNO");
    e.oClientes->RegUnlock();
    ASSERT_TRUE(EMPCERRAR());
  }
  TEmpresa again;
  ui_.expectAlert("La empresa 02 ya existe !");
  EXPECT_FALSE(again.ChkEmpresa("02", false));

  ui_.expectAlert("La empresa 02 ya existe !").expectNoYes("COPIA DE SEGURIDAD", true);
  std::string name;
  ASSERT_TRUE(again.ChkEmpresa("02", true, &name));
  EXPECT_EQ(name, "PRIMERA");
  ASSERT_TRUE(again.Crear("02", "PRIMERA RENOMBRADA"));
  TDbf& c = *again.oConfig;
  c.GoTop();
  EXPECT_EQ(trimmed(c.GetText("CLIENTES")), "4309999999");  // accounts only set on a new record
  EXPECT_EQ(trimmed(c.GetText("EMPRESA")), "PRIMERA RENOMBRADA");
  EXPECT_TRUE(again.oClientes->Seek("000001"));
  EXPECT_EQ(trimmed(again.oClientes->GetText("NOMBRE")), "CLIENTE UNO");
  again.Close();
}

TEST_F(EmpresaTest, OlderStructureIsRebuiltRefilledAndReindexed) {
  {
    TEmpresa& e = create("03", "ANTIGUA");
    TDbf& l = *e.oLineas;
    const char* tipos[] = {"GA", "GA", "OC", "GA"};
    const int cambios[] = {0, 3, 0, 0};
    for (int i = 0; i < 4; ++i) {
      ASSERT_TRUE(l.Append());
      l.PutText("TIPO", tipos[i]);
      l.PutText("NUMERO", "00000" + std::to_string(i + 1));
      l.PutNumber("CAMBIO", Decimal(cambios[i]));
    }
    l.Goto(4);
    ASSERT_TRUE(l.RegLock());
    l.Delete();
    l.RegUnlock();
    TDbf& c = *e.oConfig;
    c.GoTop();
    ASSERT_TRUE(c.RegLock());
    c.PutNumber("VERSIONDB", Decimal(5));
    c.PutText("VERSION", "0.10");
    c.RegUnlock();
    ASSERT_TRUE(EMPCERRAR());
  }
  StringProgress log;
  std::vector<std::string> runs;
  companyHooks().progress = [&](const std::string& title) -> ProgressSink* {
    runs.push_back(title);
    return &log;
  };
  TEmpresa e;
  e.cCodigo = "03";
  ASSERT_TRUE(e.Open());
  EXPECT_EQ(runs, (std::vector<std::string>{"Creando ficheros...", "Indexar ficheros"}));
  EXPECT_NE(log.text().find("LINEAS03.DBF: Creando, Añadiendo registros...            3\r\n"), std::string::npos)
      << log.text();
  EXPECT_FALSE(fs::exists("$Bak"));  // the copies go once every table is rebuilt
  TDbf& l = *e.oLineas;
  EXPECT_EQ(l.RecCount(), 3u);  // the deleted line is gone
  l.OrdSetFocus("");
  std::vector<std::string> rates;
  for (l.GoTop(); !l.Eof(); l.Skip(1)) rates.push_back(trimmed(l.GetText("TIPO")) + l.GetNumber("CAMBIO").toString(2));
  EXPECT_EQ(rates, (std::vector<std::string>{"GA1.00", "GA3.00", "OC0.00"}));
  TDbf& c = *e.oConfig;
  c.GoTop();
  EXPECT_EQ(c.GetNumber("VERSIONDB"), Decimal(kStructureRelease));
  EXPECT_EQ(trimmed(c.GetText("VERSION")), std::string(kProgramVersionText));
  EXPECT_EQ(c.GetNumber("LIMITEIMG"), Decimal(2));
  EXPECT_EQ(countTags(l), 14);
  e.Close();

  // The second run finds the current release: nothing is rebuilt, nothing is lost.
  runs.clear();
  ASSERT_TRUE(e.Open());
  EXPECT_TRUE(runs.empty());
  EXPECT_EQ(e.oLineas->RecCount(), 3u);
  EXPECT_FALSE(fs::exists("$Bak"));
  e.Close();
}

// One index file missing rebuilds every tag of every table: CLIENT, whose index file is
// still there but lost a tag, gets it back, and the notes keyed before are found again.
// A SQL data base made before the invoicing records (no table for them, no settings
// columns) is brought up to date when the company opens, keeping its rows; its other
// files are not rebuilt for it.
TEST_F(EmpresaTest, AnOlderSqlDataBaseGetsTheMissingTablesAndColumnsOnOpening) {
  TEmpresa& e = create("01", "TRANSPORTES PRUEBA SL");
  ASSERT_TRUE(e.oDB->Execute("INSERT INTO HistorialFact(Descripcion) VALUES ('antes')").isOk());
  e.Close();
  {
    TSQLiteDataSource db("Korvex01.db");
    ASSERT_TRUE(db.Connect().isOk());
    ASSERT_TRUE(db.Execute("DROP TABLE RegistrosFacturacion; DROP TABLE Config; "
                           "CREATE TABLE Config (Id INTEGER PRIMARY KEY AUTOINCREMENT, VersionDB INTEGER); "
                           "INSERT INTO Config VALUES (1, " + std::to_string(kStructureRelease) + ")")
                    .isOk());
  }
  EXPECT_FALSE(EstructuraSqlAlDia("Korvex01.db"));
  const auto antes = fs::last_write_time("PORTES01.DBF");
  ASSERT_TRUE(e.Open());
  EXPECT_TRUE(EstructuraSqlAlDia("Korvex01.db"));
  EXPECT_EQ(e.oDB->QueryValue("SELECT count(*) FROM RegistrosFacturacion")->toInt(), 0);
  EXPECT_EQ(e.oDB->QueryValue("SELECT VfPruebas FROM Config WHERE Id=1")->toInt(), 1);
  EXPECT_EQ(e.oDB->QueryValue("SELECT Descripcion FROM HistorialFact")->toText(), "antes");
  EXPECT_EQ(fs::last_write_time("PORTES01.DBF"), antes);
}

TEST_F(EmpresaTest, MissingIndexFileRebuildsEveryTag) {
  {
    TEmpresa& e = create("04", "INDICES");
    TDbf& p = *e.oPortes;
    for (const char* n : {"000007", "000003"}) {
      ASSERT_TRUE(p.Append());
      p.PutText("PALBARAN", "26");
      p.PutText("NALBARAN", n);
      p.PutText("PERIODO", "26");
      p.PutText("NUMERO", n);
    }
    p.RegUnlock();
    ASSERT_TRUE(EMPCERRAR());
  }
  {
    TDbf client;
    client.New(tableFileName("CLIENT", "04"), "CLIENTE", true);
    ASSERT_TRUE(client.Open(true, false));
    ASSERT_TRUE(client.DeleteTag("NIF"));
    EXPECT_EQ(countTags(client), 2);
  }
  fs::remove(indexFileName("PORTES", "04"));
  TEmpresa e;
  e.cCodigo = "04";
  ASSERT_TRUE(e.Open());
  int tags = 0;
  for (TDbf* t : e.aTables) tags += countTags(*t);
  EXPECT_EQ(tags, 66);
  EXPECT_EQ(countTags(*e.oClientes), 3);
  TDbf& p = *e.oPortes;
  ASSERT_EQ(countTags(p), static_cast<int>(findTable("PORTES")->tags.size()));
  for (int i = 1; i <= countTags(p); ++i) {
    p.OrdSetFocus(p.OrdName(i));
    EXPECT_EQ(p.OrdKeyCount(), 2u) << p.OrdName(i);
  }
  p.OrdSetFocus("NUMERO");
  EXPECT_TRUE(p.Seek("26000003"));
  e.Close();
}

TEST_F(EmpresaTest, RenameAndDeleteTouchEveryFile) {
  TEmpresa& e = create("05", "MUDANZA");
  std::ofstream(pendingMarksFileName("05"), std::ios::binary) << "C0001202611\r\n";
  ASSERT_TRUE(e.Cambiar("06"));
  EXPECT_EQ(e.cCodigo, "06");
  EXPECT_TRUE(e.lOpened);
  for (const auto& name : GETALLFILES("05", true)) EXPECT_FALSE(fs::exists(name)) << name;
  EXPECT_FALSE(fs::exists("LIQUID05.PEN"));
  EXPECT_TRUE(fs::exists("CONFIG06.DBF"));
  EXPECT_TRUE(fs::exists("Korvex06.db"));
  EXPECT_TRUE(fs::exists("LIQUID06.PEN"));  // the months waiting for recomputation go along

  ui_.expectAlert("La empresa 06 está en uso.");
  EXPECT_FALSE(BorrarEmpresa("06"));
  ASSERT_TRUE(EMPCERRAR());
  ui_.expectNoYes("¿ Está completamente seguro ?", false);
  EXPECT_FALSE(BorrarEmpresa("06"));
  EXPECT_TRUE(fs::exists("CONFIG06.DBF"));
  ui_.expectNoYes("¿ Está completamente seguro ?", true);
  EXPECT_TRUE(BorrarEmpresa("06"));
  for (const auto& e2 : fs::directory_iterator(".")) {
    std::string n = e2.path().filename().string();
    EXPECT_EQ(n.find("06"), std::string::npos) << n;
  }
}

TEST_F(EmpresaTest, ClonesKeepTheirOwnPositionOrderScopeAndFilter) {
  TEmpresa& e = create("07", "CLONES");
  const char* names[] = {"ZAPATA", "ALONSO", "MARTIN"};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(e.oConductor->Append());
    e.oConductor->PutText("CODIGO", "00000" + std::to_string(i + 1));
    e.oConductor->PutText("NOMBRE", names[i]);
  }
  e.oConductor->RegUnlock();
  auto a = e.GetConductor();
  auto b = e.GetConductor();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->cAlias, b->cAlias);
  EXPECT_EQ(a->cAlias.substr(0, 6), "COND07");
  b->OrdSetFocus("NOMBRE");
  b->GoTop();
  a->GoBottom();
  EXPECT_EQ(trimmed(a->GetText("NOMBRE")), "MARTIN");
  EXPECT_EQ(trimmed(b->GetText("NOMBRE")), "ALONSO");
  a->SetScope("000002");
  a->GoTop();
  EXPECT_EQ(trimmed(a->GetText("NOMBRE")), "ALONSO");
  ASSERT_TRUE(b->SetFilter("NOMBRE = 'Z'"));
  b->GoTop();
  EXPECT_EQ(trimmed(b->GetText("NOMBRE")), "ZAPATA");
  e.oConductor->GoTop();  // the shared cursor is untouched by both
  EXPECT_EQ(trimmed(e.oConductor->GetText("CODIGO")), "000001");
}

TEST_F(EmpresaTest, StockFollowsEntriesAndConsumption) {
  TEmpresa& e = create("08", "STOCK");
  TDbf& c = *e.oConceptos;
  ASSERT_TRUE(c.Append());
  c.PutText("CODIGO", "000001");
  c.PutText("CTRLSTOCK", "S");
  c.RegUnlock();
  auto d = [](int y, int m, int day) { return *Date::fromYmd(y, m, day); };
  auto figures = [&] {
    c.Seek("000001");
    return c.GetNumber("STOCK").toString(2) + " " + c.GetNumber("CANCOM").toString(2) + " " +
           c.GetNumber("IMPCOM").toString(2) + " " + c.GetDate("FULCOM").dtos() + " " +
           c.GetNumber("PREULCOM").toString(2) + " | " + c.GetNumber("CANVEN").toString(2) + " " +
           c.GetNumber("IMPVEN").toString(2);
  };
  e.ActuStock("EN", true, "000001", d(2025, 3, 10), Decimal(10), Decimal(1250));
  EXPECT_EQ(figures(), "10.00 10.00 1250.00 20250310 125.00 | 0.00 0.00");
  // Older than the last purchase: quantities and amounts move, date and price stay.
  e.ActuStock("EN", true, "000001", d(2025, 1, 5), Decimal(2), Decimal(100), Decimal(2));
  EXPECT_EQ(figures(), "12.00 12.00 1450.00 20250310 125.00 | 0.00 0.00");
  e.ActuStock("GA", true, "000001", d(2025, 4, 1), Decimal(3), Decimal(300));
  EXPECT_EQ(figures(), "9.00 12.00 1450.00 20250310 125.00 | 3.00 300.00");
  e.ActuStock("GA", false, "000001", d(2025, 4, 1), Decimal(3), Decimal(300));
  e.ActuStock("EN", false, "000001", d(2025, 3, 10), Decimal(10), Decimal(1250));
  EXPECT_EQ(figures(), "2.00 2.00 200.00 20250310 125.00 | 0.00 0.00");
  e.ActuStock("XX", true, "000001", d(2025, 4, 1), Decimal(3), Decimal(300));
  e.ActuStock("EN", true, "999999", d(2025, 4, 1), Decimal(3), Decimal(300));
  EXPECT_EQ(figures(), "2.00 2.00 200.00 20250310 125.00 | 0.00 0.00");
}

TEST_F(EmpresaTest, CompanyListsTheFirst30CharactersAndSwitchesCurrent) {
  create("10", "UNA EMPRESA CON UN NOMBRE MUY LARGO DE VERDAD");
  create("11", "SEGUNDA");
  create("12", "TERCERA");
  EXPECT_EQ(GETALLEMPRESAS(),
            (std::vector<std::string>{"10 - UNA EMPRESA CON UN NOMBRE MUY", "11 - SEGUNDA", "12 - TERCERA"}));
  EXPECT_EQ(GETALLEMPRESAS(false).size(), 2u);
  EXPECT_EQ(OEMPRE()->cCodigo, "12");
  SETEMPRESA("10 - UNA EMPRESA CON UN NOMBRE MUY LARGO DE VERDAD");
  std::vector<std::string> order;
  for (auto& c : openCompanies()) order.push_back(c->cCodigo);
  EXPECT_EQ(order, (std::vector<std::string>{"10", "12", "11"}));

  TEmpresa twice;
  twice.cCodigo = "11";
  ui_.expectAlert("La empresa 11 ya está en uso.");
  EXPECT_FALSE(twice.Open());
  EXPECT_EQ(twice.cCodigo, "  ");
}

TEST_F(EmpresaTest, VehicleTypesListOnlyNamedOnes) {
  TEmpresa& e = create("13", "TIPOS");
  TDbf& c = *e.oConfig;
  c.GoTop();
  ASSERT_TRUE(c.RegLock());
  c.PutText("TIPOVEHIC0", "TRACTORA");
  c.PutText("TIPOVEHIC3", "RIGIDO");
  c.RegUnlock();
  EXPECT_EQ(e.TiposVehiculo(true), (std::vector<std::string>{"< Todos >", "0:  TRACTORA", "3:  RIGIDO"}));
  EXPECT_EQ(e.TiposVehiculo().size(), 2u);
}

TEST_F(EmpresaTest, PaymentFormNameThroughTheLogicalAlias) {
  TEmpresa& e = create("09", "FORMAS");
  TDbf& t = *e.oTablas;
  ASSERT_TRUE(t.Append());
  t.PutText("TIPO", "FP");
  t.PutText("CODIGO", "001");
  t.PutText("NOMBRE", "CONTADO");
  t.RegUnlock();
  EXPECT_EQ(_NOMBREFORMAPAGO("001"), "");  // no aliases bound yet
  e.SetAliases();
  EXPECT_EQ(trimmed(_NOMBREFORMAPAGO("001")), "CONTADO");
  EXPECT_EQ(_NOMBREFORMAPAGO("999"), "");
  e.ClearAliases();
}

// A table another process holds cannot be rebuilt: the rebuild stops there, tells why,
// and leaves that table and every other one as they were.
TEST_F(EmpresaTest, RebuildStopsAtATableInUseAndLosesNothing) {
  create("14", "EN USO");
  ASSERT_TRUE(EMPCERRAR());
  const auto sizeBefore = fs::file_size("LINEAS14.DBF");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    TDbf holder;
    holder.New("LINEAS14.DBF", "HOLDER", false);
    bool ok = holder.Open(false, false);
    char c = ok ? 'y' : 'n';
    (void)!write(ready[1], &c, 1);
    pause();
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  StringProgress log;
  engine::TDbf::SetSleepHook([](int) {});
  ui_.expectYesNo("en uso", false);
  EXPECT_FALSE(CREARFICHEROS("14", log));
  engine::TDbf::SetSleepHook(nullptr);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_NE(log.text().find("LINEAS14.DBF: no se puede reconstruir"), std::string::npos) << log.text();
  EXPECT_NE(log.text().find("Proceso finalizado."), std::string::npos);
  EXPECT_EQ(fs::file_size("LINEAS14.DBF"), sizeBefore);
  EXPECT_TRUE(fs::exists("PORTES14.DBF"));
  EXPECT_TRUE(fs::exists("CONFIG14.DBF"));
}

// Linux lets a process erase files another has open; a company open on another
// workstation must still never be deleted or renamed under it.
TEST_F(EmpresaTest, CompanyOpenElsewhereIsNeitherDeletedNorRenamed) {
  create("15", "OTRO PUESTO");
  ASSERT_TRUE(EMPCERRAR());
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    TEmpresa other;
    other.cCodigo = "15";
    char c = other.Open() ? 'y' : 'n';
    (void)!write(ready[1], &c, 1);
    pause();
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  engine::TDbf::SetSleepHook([](int) {});
  ui_.expectNoYes("¿ Está completamente seguro ?", true)
      .expectYesNo("en uso", false)
      .expectAlert("La empresa 15 está en uso en otro puesto.");
  EXPECT_FALSE(BorrarEmpresa("15"));
  TEmpresa e;
  e.cCodigo = "15";
  ASSERT_TRUE(e.Open());
  ui_.expectYesNo("en uso", false).expectAlert("La empresa 15 está en uso en otro puesto.");
  EXPECT_FALSE(e.Cambiar("16"));
  EXPECT_TRUE(e.lOpened);
  engine::TDbf::SetSleepHook(nullptr);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  for (const auto& name : GETALLFILES("15", true)) {
    if (name == "GASTOS15.FPT") continue;
    EXPECT_TRUE(fs::exists(name)) << name;
  }
  e.Close();
}

}  // namespace
}  // namespace korvex::data
