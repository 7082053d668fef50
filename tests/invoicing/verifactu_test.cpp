// Invoicing records: the hash as the agency computes it, the chain across issues and
// cancellations, the refusals before anything is written, the append-only table, the
// chain check, concurrent writers, and XML that the agency's schemas accept.
#include "invoicing/verifactu.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../data/data_test_util.h"
#include "../test_paths.h"
#include "../core/scripted_ui_gtest.h"
#include "data/progress.h"
#include "data/sql_create.h"
#include "data/sql_error.h"

namespace korvex::invoicing {
namespace {

Date ymd(int y, int m, int d) { return Date::fromYmd(y, m, d).value(); }
// Both helpers call `.value()`, so they expect input that parses.
Decimal dec(const char* s) { return Decimal::parse(s).value(); }

// 2024-01-15 09:00:00 UTC and so on, as epoch seconds.
constexpr int64_t kEnero15 = 1705309200;
constexpr int64_t kJulio16 = 1721125800;
constexpr int64_t kJulio17 = 1721196005;

// Producer settings with no certificate and no 0 % cause. Zero-rate lines are therefore refused
// unless a test sets `cCausaTipoCero`.
AjustesVerifactu ajustes() {
  AjustesVerifactu a;
  a.cNombreProductor = "Korvex Software SL";
  a.cNifProductor = "B00000000";
  a.cNumeroInstalacion = "000123";
  return a;
}

FacturaVerifactu factura(const std::string& num, const Date& fecha, std::vector<LineaIva> iva) {
  FacturaVerifactu f;
  f.cNifEmisor = "89890001K";
  // The ñ is a single Windows-1252 byte. The exported XML must carry it as UTF-8.
  f.cNombreEmisor = "Transportes Pe\xF1" "a SL";  // Windows-1252
  f.cNumSerie = num;
  f.dFecha = fecha;
  f.cCliente = "000007";
  f.cNifCliente = "B12345674";
  // The & and the angle brackets show whether the XML escapes text.
  f.cNombreCliente = "Hierros & Aceros <Norte>";
  f.aIva = std::move(iva);
  return f;
}

class VerifactuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data::setSqlErrorLogFile(tmp_.path() + "/SqlError.log");
    // A scripted UI is installed, and `verify` in TearDown fails the test on any unexpected
    // prompt.
    setUi(&ui_);
    data::StringProgress log;
    ASSERT_TRUE(data::CREARSQLITE("01", log, {tmp_.path()})) << log.text();
    db_ = std::make_unique<data::TSQLiteDataSource>(path());
    ASSERT_TRUE(db_->Connect().isOk());
  }
  void TearDown() override {
    // The database is closed before the UI is checked and removed.
    db_.reset();
    ui_.verify();
    setUi(nullptr);
  }
  std::string path() const { return tmp_.path() + "/Korvex01.db"; }

  // Runs `body` in a write transaction and commits when it succeeded.
  template <typename F>
  auto inTransaction(F body) {
    EXPECT_TRUE(db_->BeginTransaction().isOk());
    auto r = body();
    // Commits when the body succeeded and rolls back when it failed, so a refused record writes
    // nothing. The commit or the rollback must succeed.
    EXPECT_TRUE((r.isOk() ? db_->Commit() : db_->Rollback()).isOk());
    return r;
  }
  Result<RegistroGenerado> alta(const FacturaVerifactu& f, int64_t t, const AjustesVerifactu& a = ajustes()) {
    return inTransaction([&] { return RegistrarAlta(*db_, f, a, t); });
  }
  Result<RegistroGenerado> anulacion(const std::string& num, const Date& fecha, int64_t t) {
    return inTransaction([&] { return RegistrarAnulacion(*db_, "89890001K", num, fecha, ajustes(), t); });
  }
  int64_t count() { return db_->QueryValue("SELECT count(*) FROM RegistrosFacturacion").value().toInt(); }

  // xmllint's verdict on `xml` against the agency's schemas ("" when valid).
  std::string schemaErrors(const std::string& xml) {
    const std::string file = tmp_.path() + "/envio.xml";
    std::ofstream(file, std::ios::binary) << xml;
    // The agency's schemas lie beside the checkout, with the shared fixtures.
    const std::string schema =
        (std::filesystem::path(korvex_test_paths::sourceDir()).parent_path() / "shared/schemas/verifactu/SuministroLR.xsd")
            .string();
    // `--nonet` keeps xmllint from fetching anything over the network while reading the schemas.
    const std::string cmd = "xmllint --noout --nonet --schema '" + schema + "' '" + file + "' 2>&1";
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[512];
    while (p && fgets(buf, sizeof buf, p)) out += buf;
    const int rc = p ? pclose(p) : -1;
    // A non-zero exit with no output is still reported as an error, not as "".
    return rc == 0 ? "" : (out.empty() ? "xmllint failed" : out);
  }

  data::testutil::TempDir tmp_;
  ScriptedUi ui_;
  std::unique_ptr<data::TSQLiteDataSource> db_;
};

TEST(VerifactuHuella, TheAgencysExample) {
  // The blanks around the NIF and the number are trimmed in the text. An empty previous hash gives
  // "Huella=" with nothing after it.
  const std::string texto = TextoHuellaAlta(" 89890001K", "12345678/G33 ", "01-01-2024", "F1", "12.35", "123.45", "",
                                            "2024-01-01T19:20:30+01:00");
  EXPECT_EQ(texto,
            "IDEmisorFactura=89890001K&NumSerieFactura=12345678/G33&FechaExpedicionFactura=01-01-2024&TipoFactura=F1&"
            "CuotaTotal=12.35&ImporteTotal=123.45&Huella=&FechaHoraHusoGenRegistro=2024-01-01T19:20:30+01:00");
  EXPECT_EQ(Huella(texto), "3C464DAF61ACB827C65FDA19F352A4E3BDC2C640E9E9FC4CC058073F38F12F60");
}

TEST(VerifactuHuella, SpainsOffsetChangesOnTheLastSundaysOfMarchAndOctober) {
  const struct {
    int64_t utc;
    const char* local;
  } cases[] = {
      {kEnero15, "2024-01-15T10:00:00+01:00"},
      {kJulio16, "2024-07-16T12:30:00+02:00"},
      {1711846799, "2024-03-31T01:59:59+01:00"},  // one second before summer time
      {1711846800, "2024-03-31T03:00:00+02:00"},
      {1729990799, "2024-10-27T02:59:59+02:00"},  // one second before winter time
      {1729990800, "2024-10-27T02:00:00+01:00"},
      {1735687800, "2025-01-01T00:30:00+01:00"},  // the new year comes first in Spain
  };
  // `FechaHoraHuso` turns UTC epoch seconds into Spanish local time with its offset. 09:00 UTC on
  // 15 January is 10:00+01:00. In March, 01:59:59+01:00 is followed one second later by
  // 03:00:00+02:00. In October the hour from 02:00 comes twice, and only the offset tells the two
  // apart.
  for (const auto& c : cases) EXPECT_EQ(FechaHoraHuso(c.utc), c.local) << c.utc;
}

TEST_F(VerifactuTest, IssueIssueCancelMakeOneChainHashedByHand) {
  // The issuer's first record has no previous hash, so "Huella=" is empty and the XML says
  // PrimerRegistro. The hash text dates the invoice dd-mm-yyyy, while the table stores yyyy-mm-dd.
  auto r1 = alta(factura("A-000001/24", ymd(2024, 1, 15), {{dec("21"), dec("100"), dec("21")}}), kEnero15);
  ASSERT_TRUE(r1.isOk()) << r1.message();
  EXPECT_EQ(r1->cHuella,
            Huella("IDEmisorFactura=89890001K&NumSerieFactura=A-000001/24&FechaExpedicionFactura=15-01-2024&"
                   "TipoFactura=F1&CuotaTotal=21.00&ImporteTotal=121.00&Huella=&FechaHoraHusoGenRegistro=2024-01-15T10:"
                   "00:00+01:00"));
  EXPECT_EQ(r1->cHuella, "C8553CC3083EC85D800FC3FD024832642306399F2417865C44DA8D3E55F91289");
  EXPECT_NE(r1->cXml.find("<sf:Encadenamiento><sf:PrimerRegistro>S</sf:PrimerRegistro></sf:Encadenamiento>"),
            std::string::npos);

  // Two rates: CuotaTotal is the sum of the VAT lines, ImporteTotal bases plus VAT.
  auto r2 = alta(factura("A-000002/24", ymd(2024, 1, 16),
                         {{dec("21"), dec("200"), dec("42")}, {dec("10"), dec("50"), dec("5")}}),
                 kJulio16);
  ASSERT_TRUE(r2.isOk()) << r2.message();
  EXPECT_EQ(r2->cHuella,
            Huella("IDEmisorFactura=89890001K&NumSerieFactura=A-000002/24&FechaExpedicionFactura=16-01-2024&"
                   "TipoFactura=F1&CuotaTotal=47.00&ImporteTotal=297.00&"
                   "Huella=C8553CC3083EC85D800FC3FD024832642306399F2417865C44DA8D3E55F91289&"
                   "FechaHoraHusoGenRegistro=2024-07-16T12:30:00+02:00"));
  EXPECT_EQ(r2->cHuella, "625602B2843145EF8A54CB4EB4E69535AFE57EE5BD2C5A28F9ACEA8EE46482C8");
  EXPECT_NE(r2->cXml.find("<sf:RegistroAnterior><sf:IDEmisorFactura>89890001K</sf:IDEmisorFactura><sf:"
                          "NumSerieFactura>A-000001/24</sf:NumSerieFactura><sf:FechaExpedicionFactura>15-01-2024</"
                          "sf:FechaExpedicionFactura><sf:Huella>C8553CC3083EC85D800FC3FD024832642306399F2417865C44DA8D3"
                          "E55F91289</sf:Huella></sf:RegistroAnterior>"),
            std::string::npos);

  // The cancellation's hash text uses the ...Anulada fields and has no type or amounts. It chains
  // to r2, the issuer's latest record, not to the invoice being cancelled.
  auto r3 = anulacion("A-000001/24", ymd(2024, 1, 15), kJulio17);
  ASSERT_TRUE(r3.isOk()) << r3.message();
  EXPECT_EQ(r3->cHuella,
            Huella("IDEmisorFacturaAnulada=89890001K&NumSerieFacturaAnulada=A-000001/24&"
                   "FechaExpedicionFacturaAnulada=15-01-2024&"
                   "Huella=625602B2843145EF8A54CB4EB4E69535AFE57EE5BD2C5A28F9ACEA8EE46482C8&"
                   "FechaHoraHusoGenRegistro=2024-07-17T08:00:05+02:00"));
  EXPECT_EQ(r3->cHuella, "08DE96A72A01547D7C1DBA99F62B9E66FFB7566DB45C000A1F2DD7B9F625126A");
  EXPECT_EQ(r3->cXml.find("SinRegistroPrevio"), std::string::npos);

  auto rows = db_->QueryArray(
      "SELECT Orden, Tipo, NumSerie, FechaExpedicion, TipoFactura, CuotaTotal, ImporteTotal, HuellaAnterior, Estado "
      "FROM RegistrosFacturacion ORDER BY Orden");
  ASSERT_TRUE(rows.isOk());
  // All three rows are pending, and the cancellation has an empty type and empty amounts.
  const std::vector<data::SqlRow> expected = {
      {1, "Alta", "A-000001/24", "2024-01-15", "F1", "21.00", "121.00", "", "Pendiente"},
      {2, "Alta", "A-000002/24", "2024-01-16", "F1", "47.00", "297.00", r1->cHuella, "Pendiente"},
      {3, "Anulacion", "A-000001/24", "2024-01-15", "", "", "", r2->cHuella, "Pendiente"},
  };
  EXPECT_EQ(*rows, expected);
  auto check = ComprobarCadenas(*db_);
  ASSERT_TRUE(check.isOk());
  // `nOrden` 0 means no break was found. Otherwise it is the `Orden` of the first bad record, and
  // `cMotivo` says why.
  EXPECT_EQ(check->nOrden, 0) << check->cMotivo;

  // Undo and redo: the cancelled invoice is issued again, chained after the cancellation.
  auto r4 = alta(factura("A-000001/24", ymd(2024, 1, 15), {{dec("21"), dec("100"), dec("21")}}), kJulio17 + 60);
  ASSERT_TRUE(r4.isOk()) << r4.message();
  EXPECT_EQ(db_->QueryValue("SELECT HuellaAnterior FROM RegistrosFacturacion WHERE Orden=4").value().toText(),
            r3->cHuella);
}

TEST_F(VerifactuTest, EachIssuerHasItsOwnChain) {
  // Another issuer's first record is marked PrimerRegistro although the table already holds a
  // record, because chains are kept per issuer NIF.
  FacturaVerifactu otra = factura("B-000001/24", ymd(2024, 1, 15), {{dec("21"), dec("10"), dec("2.10")}});
  otra.cNifEmisor = "A28000008";
  ASSERT_TRUE(alta(factura("A-000001/24", ymd(2024, 1, 15), {{dec("21"), dec("100"), dec("21")}}), kEnero15).isOk());
  auto r = alta(otra, kEnero15 + 1);
  ASSERT_TRUE(r.isOk()) << r.message();
  EXPECT_NE(r->cXml.find("<sf:PrimerRegistro>S</sf:PrimerRegistro>"), std::string::npos);
  EXPECT_EQ(ComprobarCadenas(*db_)->nOrden, 0);
}

TEST_F(VerifactuTest, RefusedInvoicesWriteNothing) {
  const struct {
    const char* name;
    std::function<void(FacturaVerifactu&, AjustesVerifactu&)> change;
    const char* message;
  } cases[] = {
      {"client without NIF", [](FacturaVerifactu& f, AjustesVerifactu&) { f.cNifCliente = "   "; },
       "El cliente 000007 Hierros & Aceros <Norte> no tiene NIF: no se puede emitir la factura A-000009/24."},
      {"client without NIF, named in UTF-8",
       [](FacturaVerifactu& f, AjustesVerifactu&) {
         f.cNifCliente = "";
         f.cNombreCliente = "Ca\xF1" "ete SL";
       },
       "El cliente 000007 Ca\xC3\xB1" "ete SL no tiene NIF"},
      {"client without name", [](FacturaVerifactu& f, AjustesVerifactu&) { f.cNombreCliente = " "; },
       "El cliente 000007 no tiene nombre: no se puede emitir la factura A-000009/24."},
      {"number longer than the agency's 60 characters",
       [](FacturaVerifactu& f, AjustesVerifactu&) { f.cNumSerie = std::string(61, '9'); }, "de 1 a 60 caracteres"},
      {"thirteen VAT rates",
       [](FacturaVerifactu& f, AjustesVerifactu&) {
         // Twelve lines are added to the one already there, giving thirteen rates.
         for (int i = 1; i <= 12; ++i) f.aIva.push_back({Decimal(i), Decimal(10), Decimal::fromScaled(i * 10, 2)});
       },
       "tiene m\xC3\xA1s de doce tipos de IVA"},
      {"producer not set", [](FacturaVerifactu&, AjustesVerifactu& a) { a.cNifProductor = ""; },
       "Faltan en la configuraci\xC3\xB3n VERI*FACTU de la empresa el nombre y el NIF del productor"},
      {"Spanish NIF too short", [](FacturaVerifactu& f, AjustesVerifactu&) { f.cNifCliente = "B1234"; },
       "El NIF del cliente 000007 Hierros & Aceros <Norte> (B1234) no tiene nueve caracteres"},
      {"0 % line with no cause set",
       [](FacturaVerifactu& f, AjustesVerifactu&) { f.aIva.push_back({dec("0"), dec("40"), dec("0")}); },
       "La factura A-000009/24 tiene importes con IVA al 0 % y en la configuraci\xC3\xB3n de la empresa no se ha "
       "indicado"},
      {"0 % line with a cause of another tax",
       [](FacturaVerifactu& f, AjustesVerifactu& a) {
         // With only a 0 % line and cause "E7", the refusal matches the one for a missing cause.
         f.aIva = {{dec("0"), dec("40"), dec("0")}};
         a.cCausaTipoCero = "E7";
       },
       "tiene importes con IVA al 0 %"},
      {"no amounts", [](FacturaVerifactu& f, AjustesVerifactu&) { f.aIva.clear(); },
       "La factura A-000009/24 no tiene importes."},
  };
  // Each case changes one thing in an otherwise valid invoice. `ComprobarFactura` and
  // `RegistrarAlta` must both refuse it, with messages in UTF-8: the Windows-1252 ñ in "Ca\xF1ete"
  // comes back as \xC3\xB1.
  for (const auto& c : cases) {
    FacturaVerifactu f = factura("A-000009/24", ymd(2024, 1, 15), {{dec("21"), dec("100"), dec("21")}});
    AjustesVerifactu a = ajustes();
    c.change(f, a);
    EXPECT_FALSE(ComprobarFactura(f, a).isOk()) << c.name;
    auto r = alta(f, kEnero15, a);
    ASSERT_FALSE(r.isOk()) << c.name;
    EXPECT_NE(r.message().find(c.message), std::string::npos) << c.name << ": " << r.message();
  }
  // None of the refused invoices left a row.
  EXPECT_EQ(count(), 0);
}

TEST_F(VerifactuTest, RecordsNeedTheWriteLockAndAreNeverDuplicated) {
  const FacturaVerifactu f = factura("A-000001/24", ymd(2024, 1, 15), {{dec("21"), dec("100"), dec("21")}});
  // Outside a transaction, or in one that has not taken the write lock, the chain could
  // be read by two workstations at once: refused.
  auto sinBloqueo = RegistrarAlta(*db_, f, ajustes(), kEnero15);
  ASSERT_FALSE(sinBloqueo.isOk());
  EXPECT_NE(sinBloqueo.message().find("no est\xC3\xA1 bloqueada"), std::string::npos) << sinBloqueo.message();
  // BEGIN DEFERRED opens a transaction without taking the write lock, and the cancellation is
  // refused there too.
  ASSERT_TRUE(db_->Execute("BEGIN DEFERRED").isOk());
  EXPECT_FALSE(RegistrarAnulacion(*db_, "89890001K", "A-000001/24", ymd(2024, 1, 15), ajustes(), kEnero15).isOk());
  ASSERT_TRUE(db_->Rollback().isOk());
  // Nor without the producer and installation the record must name.
  AjustesVerifactu sinInstalacion = ajustes();
  sinInstalacion.cNumeroInstalacion = "";
  EXPECT_FALSE(inTransaction([&] {
                 return RegistrarAnulacion(*db_, "89890001K", "A-000001/24", ymd(2024, 1, 15), sinInstalacion, kEnero15);
               }).isOk());
  EXPECT_EQ(count(), 0);

  ASSERT_TRUE(alta(f, kEnero15).isOk());
  // A second issue of an invoice whose issue is still pending is refused. So is a second
  // cancellation, and only the two first records remain.
  auto otraVez = alta(f, kEnero15 + 5);
  ASSERT_FALSE(otraVez.isOk());
  EXPECT_NE(otraVez.message().find("ya tiene su registro de facturaci\xC3\xB3n"), std::string::npos);
  ASSERT_TRUE(anulacion("A-000001/24", ymd(2024, 1, 15), kEnero15 + 10).isOk());
  auto anularOtraVez = anulacion("A-000001/24", ymd(2024, 1, 15), kEnero15 + 20);
  ASSERT_FALSE(anularOtraVez.isOk());
  EXPECT_NE(anularOtraVez.message().find("ya tiene su registro de anulaci\xC3\xB3n"), std::string::npos);
  EXPECT_EQ(count(), 2);

  // An invoice issued before records were kept is cancelled without a previous record.
  auto antigua = anulacion("A-000090/23", ymd(2023, 12, 1), kEnero15 + 30);
  ASSERT_TRUE(antigua.isOk()) << antigua.message();
  EXPECT_NE(antigua->cXml.find("<sf:SinRegistroPrevio>S</sf:SinRegistroPrevio>"), std::string::npos);
}

TEST_F(VerifactuTest, TheTableIsAppendOnlyButForItsSendingColumns) {
  ASSERT_TRUE(alta(factura("A-000001/24", ymd(2024, 1, 15), {{dec("21"), dec("100"), dec("21")}}), kEnero15).isOk());
  // The triggers refuse changes to the hash, the XML, the amounts, and any delete. Estado,
  // EstadoRegistro, CSV and FechaEnvio may change, and the chain still checks.
  for (const char* sql : {"UPDATE RegistrosFacturacion SET Huella='X'", "UPDATE RegistrosFacturacion SET XML=''",
                          "UPDATE RegistrosFacturacion SET ImporteTotal='1.00'", "DELETE FROM RegistrosFacturacion"})
    EXPECT_FALSE(db_->Execute(sql).isOk()) << sql;
  EXPECT_TRUE(db_->Execute("UPDATE RegistrosFacturacion SET Estado='Correcto', EstadoRegistro='Correcto', "
                           "CSV='A-ABCDEF1234', FechaEnvio='2024-01-15 10:01:00'")
                  .isOk());
  EXPECT_EQ(ComprobarCadenas(*db_)->nOrden, 0);

  // A second record after the same one cannot be stored, whoever writes it.
  const std::string anterior = db_->QueryValue("SELECT HuellaAnterior FROM RegistrosFacturacion").value().toText();
  // The row repeats the issuer and the HuellaAnterior of the stored record, and the table itself
  // refuses it.
  EXPECT_FALSE(db_->Execute("INSERT INTO RegistrosFacturacion (Tipo, IDEmisor, NumSerie, Huella, HuellaAnterior) "
                            "VALUES ('Alta', '89890001K', 'A-000002/24', 'Y', ?)",
                            {anterior})
                   .isOk());
}

TEST_F(VerifactuTest, TheCheckReportsTheFirstBreak) {
  for (int i = 1; i <= 4; ++i)
    ASSERT_TRUE(alta(factura("A-00000" + std::to_string(i) + "/24", ymd(2024, 1, 15),
                             {{dec("21"), dec("100"), dec("21")}}),
                     kEnero15 + i)
                    .isOk());
  // Tampering needs the protection dropped first, as someone with the sqlite3 tool would.
  ASSERT_TRUE(db_->Execute("DROP TRIGGER RegistrosFacturacionSinCambios").isOk());
  ASSERT_TRUE(db_->Execute("DROP TRIGGER RegistrosFacturacionSinBorrar").isOk());
  const struct {
    const char* change;
    int64_t orden;
    const char* motivo;
  } cases[] = {
      {"UPDATE RegistrosFacturacion SET ImporteTotal='12.10' WHERE Orden=3", 3, "no corresponde a sus datos"},
      {"UPDATE RegistrosFacturacion SET Huella='ABC' WHERE Orden=2", 2, "no corresponde a sus datos"},
      {"UPDATE RegistrosFacturacion SET Huella=(SELECT Huella FROM RegistrosFacturacion WHERE Orden=1) "
       "WHERE Orden=2",
       2, "no corresponde a sus datos"},
      {"UPDATE RegistrosFacturacion SET HuellaAnterior='XYZ' WHERE Orden=4", 4, "no corresponde a sus datos"},
      // A record taken out leaves the next one linked to nothing.
      {"DELETE FROM RegistrosFacturacion WHERE Orden=2", 3, "no est\xC3\xA1 encadenado al registro anterior"},
      {"UPDATE RegistrosFacturacion SET XML=replace(XML, 'PrimerRegistro', 'Primero') WHERE Orden=1", 1,
       "El XML del registro 1"},
  };
  for (const auto& c : cases) {
    // A savepoint per case undoes each tampering, so every case starts from the intact four-record
    // chain.
    ASSERT_TRUE(db_->Execute("SAVEPOINT cambio").isOk());
    ASSERT_TRUE(db_->Execute(c.change).isOk()) << c.change;
    auto r = ComprobarCadenas(*db_);
    ASSERT_TRUE(r.isOk());
    EXPECT_EQ(r->nOrden, c.orden) << c.change;
    EXPECT_NE(r->cMotivo.find(c.motivo), std::string::npos) << c.change << ": " << r->cMotivo;
    ASSERT_TRUE(db_->Execute("ROLLBACK TO cambio; RELEASE cambio").isOk());
  }
  EXPECT_EQ(ComprobarCadenas(*db_)->nOrden, 0);
}

TEST_F(VerifactuTest, ARebuildOfTheDataBaseKeepsTheChain) {
  ASSERT_TRUE(alta(factura("A-000001/24", ymd(2024, 1, 15), {{dec("21"), dec("100"), dec("21")}}), kEnero15).isOk());
  ASSERT_TRUE(anulacion("A-000001/24", ymd(2024, 1, 15), kEnero15 + 1).isOk());
  // Snapshot of every column. Running CREARSQLITE over the existing database must leave the rows
  // unchanged and the delete protection in place.
  const auto before = db_->QueryArray("SELECT * FROM RegistrosFacturacion ORDER BY Orden").value();
  db_.reset();
  data::StringProgress log;
  ASSERT_TRUE(data::CREARSQLITE("01", log, {tmp_.path()})) << log.text();
  db_ = std::make_unique<data::TSQLiteDataSource>(path());
  ASSERT_TRUE(db_->Connect().isOk());
  EXPECT_EQ(db_->QueryArray("SELECT * FROM RegistrosFacturacion ORDER BY Orden").value(), before);
  EXPECT_EQ(ComprobarCadenas(*db_)->nOrden, 0);
  EXPECT_FALSE(db_->Execute("DELETE FROM RegistrosFacturacion").isOk());
}

TEST_F(VerifactuTest, RecordsOfEveryKindValidateAgainstTheAgencysSchemas) {
  // E5 is written as OperacionExenta and N2 as CalificacionOperacion, as the checks below show.
  AjustesVerifactu exenta = ajustes();
  exenta.cCausaTipoCero = "E5";
  AjustesVerifactu noSujeta = ajustes();
  noSujeta.cCausaTipoCero = "N2";
  // A foreign client, with country FR and a non-Spanish number, is written as IDOtro with IDType
  // 02.
  FacturaVerifactu extranjero = factura("A-000003/24", ymd(2024, 2, 1), {{dec("0"), dec("800"), dec("0")}});
  extranjero.cPaisCliente = "FR";
  extranjero.cNifCliente = "FR40303265045";
  // A negative base and VAT make an R4 record rectifying by differences (I), with totals -10.50
  // and -60.50.
  FacturaVerifactu abono = factura("A-000004/24", ymd(2024, 2, 2), {{dec("21"), dec("-50"), dec("-10.5")}});
  ASSERT_TRUE(alta(factura("A-000001/24", ymd(2024, 1, 31),
                           {{dec("21"), dec("200"), dec("42")}, {dec("0"), dec("30"), dec("0")}}),
                   kEnero15, exenta)
                  .isOk());
  ASSERT_TRUE(alta(factura("A-000002/24", ymd(2024, 2, 1), {{dec("0"), dec("30"), dec("0")}}), kEnero15 + 1,
                   noSujeta)
                  .isOk());
  ASSERT_TRUE(alta(extranjero, kEnero15 + 2, exenta).isOk());
  auto r4 = alta(abono, kEnero15 + 3);
  ASSERT_TRUE(r4.isOk()) << r4.message();
  EXPECT_NE(r4->cXml.find("<sf:TipoFactura>R4</sf:TipoFactura><sf:TipoRectificativa>I</sf:TipoRectificativa>"),
            std::string::npos);
  EXPECT_NE(r4->cXml.find("<sf:CuotaTotal>-10.50</sf:CuotaTotal><sf:ImporteTotal>-60.50</sf:ImporteTotal>"),
            std::string::npos);
  ASSERT_TRUE(anulacion("A-000002/24", ymd(2024, 2, 1), kEnero15 + 4).isOk());
  // A cancellation of a 2023 invoice that has no record of its own.
  ASSERT_TRUE(anulacion("A-000070/23", ymd(2023, 11, 1), kEnero15 + 5).isOk());

  // Every record from 2023 to 2024 fits in one document. The issuer name passed in Windows-1252
  // comes out in UTF-8.
  auto docs = ExportarRegistros(*db_, "89890001K", "Transportes Pe\xF1" "a SL", ymd(2023, 1, 1), ymd(2024, 12, 31));
  ASSERT_TRUE(docs.isOk()) << docs.message();
  ASSERT_EQ(docs->size(), 1u);
  EXPECT_EQ(schemaErrors(docs->front()), "");
  EXPECT_NE(docs->front().find("Transportes Pe\xC3\xB1" "a SL"), std::string::npos);
  EXPECT_NE(docs->front().find("Hierros &amp; Aceros &lt;Norte&gt;"), std::string::npos);
  EXPECT_NE(docs->front().find("<sf:OperacionExenta>E5</sf:OperacionExenta>"), std::string::npos);
  EXPECT_NE(docs->front().find("<sf:CalificacionOperacion>N2</sf:CalificacionOperacion>"), std::string::npos);
  EXPECT_NE(docs->front().find("<sf:IDOtro><sf:CodigoPais>FR</sf:CodigoPais><sf:IDType>02</sf:IDType>"),
            std::string::npos);

  // The range is by issue date: February alone holds three issues and one cancellation.
  auto febrero = ExportarRegistros(*db_, "89890001K", "X", ymd(2024, 2, 1), ymd(2024, 2, 29));
  ASSERT_TRUE(febrero.isOk());
  ASSERT_EQ(febrero->size(), 1u);
  size_t n = 0;
  // Counts occurrences by starting each search one past the last match. The four are A-000002,
  // A-000003 and A-000004 (dated 1 and 2 February) and the cancellation of A-000002, dated 1
  // February. A-000001, dated 31 January, and the 2023 cancellation fall outside.
  for (size_t p = 0; (p = febrero->front().find("<sfLR:RegistroFactura>", p)) != std::string::npos; ++p) ++n;
  EXPECT_EQ(n, 4u);
  // A range with no records gives no documents at all, not one empty document.
  EXPECT_TRUE(ExportarRegistros(*db_, "89890001K", "X", ymd(2025, 1, 1), ymd(2025, 1, 31))->empty());
}

// An issue the agency refused: a second issue of the invoice is its correction, marked
// as such; an issue accepted (or not yet answered) refuses a second one.
TEST_F(VerifactuTest, OnlyARefusedIssueTakesACorrection) {
  const FacturaVerifactu f = factura("A-000001/24", ymd(2024, 1, 31), {{dec("21"), dec("100"), dec("21")}});
  ASSERT_TRUE(alta(f, kEnero15).isOk());
  // While the issue is pending, accepted, or accepted with errors, a second issue is refused.
  for (const char* estado : {"Pendiente", "Correcto", "AceptadoConErrores"}) {
    ASSERT_TRUE(db_->Execute("UPDATE RegistrosFacturacion SET Estado=?", {std::string(estado)}).isOk());
    EXPECT_FALSE(alta(f, kEnero15 + 1).isOk()) << estado;
  }
  ASSERT_TRUE(db_->Execute("UPDATE RegistrosFacturacion SET Estado='Incorrecto'").isOk());
  auto r = alta(f, kEnero15 + 2);
  ASSERT_TRUE(r.isOk()) << r.message();
  // The correction carries Subsanacion S and RechazoPrevio S, right after the issuer's name.
  EXPECT_NE(r->cXml.find("<sf:NombreRazonEmisor>Transportes Pe\xC3\xB1" "a SL</sf:NombreRazonEmisor><sf:Subsanacion>S"
                         "</sf:Subsanacion><sf:RechazoPrevio>S</sf:RechazoPrevio><sf:TipoFactura>"),
            std::string::npos);
  EXPECT_EQ(count(), 2);
  auto docs = ExportarRegistros(*db_, "89890001K", "X", ymd(2024, 1, 1), ymd(2024, 12, 31));
  ASSERT_TRUE(docs.isOk());
  EXPECT_EQ(schemaErrors(docs->front()), "");
  EXPECT_EQ(ComprobarCadenas(*db_)->nOrden, 0);
}

TEST_F(VerifactuTest, AThousandAndOneRecordsGoInTwoDocuments) {
  ASSERT_TRUE(db_->BeginTransaction().isOk());
  // All 1001 records go in one transaction.
  for (int i = 1; i <= 1001; ++i) {
    char num[20];
    std::snprintf(num, sizeof num, "A-%06d/24", i);
    ASSERT_TRUE(RegistrarAlta(*db_, factura(num, ymd(2024, 3, 1), {{dec("21"), dec("1"), dec("0.21")}}), ajustes(),
                              kEnero15 + i)
                    .isOk());
  }
  ASSERT_TRUE(db_->Commit().isOk());
  auto docs = ExportarRegistros(*db_, "89890001K", "X", ymd(2024, 3, 1), ymd(2024, 3, 1));
  ASSERT_TRUE(docs.isOk());
  // 1000 records a document: A-001001/24 is only in the second.
  ASSERT_EQ(docs->size(), 2u);
  EXPECT_EQ(schemaErrors((*docs)[0]), "");
  EXPECT_EQ(schemaErrors((*docs)[1]), "");
  EXPECT_NE((*docs)[1].find("A-001001/24"), std::string::npos);
  EXPECT_EQ((*docs)[0].find("A-001001/24"), std::string::npos);
}

// Two processes issuing invoices at once, each record in its own transaction as the
// invoicing run makes them: one chain, every record after a different one.
TEST_F(VerifactuTest, TwoProcessesAppendingMakeOneChain) {
  // The test's own connection is closed before `fork`, so neither child inherits an open SQLite
  // handle.
  db_.reset();
  const std::string file = path();
  std::vector<pid_t> children;
  for (int p = 0; p < 2; ++p) {
    const pid_t pid = fork();
    // Each child opens its own connection and writes 40 records, each in its own transaction. Exit
    // codes 1 to 3 tell which step failed, and `_exit` leaves the child without running the test
    // framework's shutdown.
    if (pid == 0) {
      data::TSQLiteDataSource c(file);
      if (!c.Connect()) _exit(1);
      for (int i = 0; i < 40; ++i) {
        char num[20];
        // Child 0 writes A- numbers and child 1 B- numbers, both for the same issuer, so both
        // extend one chain.
        std::snprintf(num, sizeof num, "%c-%06d/24", p ? 'B' : 'A', i + 1);
        if (!c.BeginTransaction()) _exit(2);
        auto r = RegistrarAlta(c, factura(num, ymd(2024, 1, 15), {{dec("21"), dec("10"), dec("2.10")}}), ajustes(),
                               kEnero15 + i);
        if (!r || !c.Commit()) _exit(3);
      }
      _exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  db_ = std::make_unique<data::TSQLiteDataSource>(file);
  ASSERT_TRUE(db_->Connect().isOk());
  EXPECT_EQ(count(), 80);
  // 80 distinct HuellaAnterior values among 80 records: no two records came after the same one, so
  // the interleaved writers never split the chain.
  EXPECT_EQ(db_->QueryValue("SELECT count(DISTINCT HuellaAnterior) FROM RegistrosFacturacion").value().toInt(), 80);
  auto check = ComprobarCadenas(*db_);
  ASSERT_TRUE(check.isOk());
  EXPECT_EQ(check->nOrden, 0) << check->cMotivo;
}

}  // namespace
}  // namespace korvex::invoicing
