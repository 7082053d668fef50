// The invoicing history store: a data base of an older release gains the lines'
// client column, and the undo and redo queries walk the processes in their order.
#include "data/sql_historial.h"

#include <gtest/gtest.h>

#include "core/scripted_ui_gtest.h"
#include "data/sql_create.h"
#include "data/sql_datasource.h"
#include "data_test_util.h"

namespace korvex::data {
namespace {

// Each test runs with the scripted UI installed as the message handler; verify runs before it is
// removed.
class HistorialTest : public ::testing::Test {
 protected:
  void SetUp() override { setUi(&ui_); }
  void TearDown() override {
    ui_.verify();
    setUi(nullptr);
  }
  testutil::TempDir tmp_;
  ScriptedUi ui_;
};

// Builds a history line with fixed period "24", series "001" and invoice date 2024-03-31; only the
// delivery note, invoice number, client and delete flag vary between calls.
LineaHistorial linea(const char* nporte, const char* nfactura, const char* cliente, bool borrar = false) {
  LineaHistorial l;
  l.cNPorte = nporte;
  l.cPPorte = "24";
  l.cSerief = "001";
  l.cNFactura = nfactura;
  l.cPFactura = "24";
  l.dFFactura = Date::fromYmd(2024, 3, 31).value();
  l.cCodCli = cliente;
  l.lBorrar = borrar;
  return l;
}

// An older release's data base, missing the CodCli column of the lines, must gain it when the
// history is prepared, keeping the lines already stored.
TEST_F(HistorialTest, UnaBaseAntiguaGanaElClienteDeLasLineas) {
  const std::string path = tmp_.path() + "/Korvex01.db";
  {
    TSQLiteDataSource old(path);
    old.lCreate = true;
    ASSERT_TRUE(old.Connect().isOk());
    // Writes the tables as the older release laid them out, with one process (Id 1, the first
    // AUTOINCREMENT key) owning one line dated 2024-01-31.
    ASSERT_TRUE(old.Execute("CREATE TABLE HistorialFact (Id INTEGER PRIMARY KEY AUTOINCREMENT, Fecha DATETIME, "
                            "Descripcion VARCHAR(50), Facturas INT64 DEFAULT 0, Deshacer BOOLEAN DEFAULT 0, "
                            "Deshecho BOOLEAN DEFAULT 0);"
                            "CREATE TABLE LineasHistorialFact (Id INTEGER, NPorte VARCHAR(6), PPorte VARCHAR(2), "
                            "Serief VARCHAR(3), NFactura VARCHAR(6), PFactura VARCHAR(2), FFactura DATE, "
                            "Borrar BOOLEAN DEFAULT 0);"
                            "INSERT INTO HistorialFact(Descripcion) VALUES('Facturar albaranes');"
                            "INSERT INTO LineasHistorialFact VALUES(1, '000001', '24', '001', '000007', '24', "
                            "'2024-01-31', 0);")
                    .isOk());
  }
  TSQLiteDataSource db(path);
  ASSERT_TRUE(db.Connect().isOk());
  HistorialFacturas h(db);
  // Preparar brings the old tables up to the current layout; the second call checks it can run
  // again on an already prepared base.
  ASSERT_TRUE(h.Preparar().isOk());
  ASSERT_TRUE(h.Preparar().isOk()) << "a second time changes nothing";
  auto id = h.NuevoProceso("Eliminar facturas");
  ASSERT_TRUE(id);
  ASSERT_TRUE(h.AnadirLinea(*id, linea("000001", "000007", "000042", true)).isOk());
  // Process 1 is the one the old release wrote, read back through the new column list.
  auto viejas = h.Lineas(1);
  ASSERT_TRUE(viejas);
  ASSERT_EQ(viejas->size(), 1u);
  // The added column takes its default, the empty text, on rows that existed before it.
  EXPECT_EQ(viejas->front().cCodCli, "") << "old lines get the default";
  EXPECT_EQ(viejas->front().dFFactura, Date::fromYmd(2024, 1, 31).value());
  auto nuevas = h.Lineas(*id);
  ASSERT_TRUE(nuevas);
  EXPECT_EQ(nuevas->front().cCodCli, "000042");
  EXPECT_TRUE(nuevas->front().lBorrar);
}

// Two processes around a marker: a, with two lines, then an undo marker with none, then b, with
// one line, flagged as undone.
TEST_F(HistorialTest, DeshacerYRehacerRecorrenEnSuOrden) {
  StringProgress log;
  ASSERT_TRUE(CREARSQLITE("01", log, {tmp_.path()})) << log.text();
  TSQLiteDataSource db(tmp_.path() + "/Korvex01.db");
  ASSERT_TRUE(db.Connect().isOk());
  HistorialFacturas h(db);
  ASSERT_TRUE(h.Preparar().isOk());
  const int64_t a = *h.NuevoProceso("Facturar albaranes");
  ASSERT_TRUE(h.AnadirLinea(a, linea("000001", "000001", "1")).isOk());
  ASSERT_TRUE(h.AnadirLinea(a, linea("000002", "000002", "1")).isOk());
  // The second argument sets the process's Deshacer flag, checked through Procesos below.
  const int64_t marca = *h.NuevoProceso("Deshacer", true);
  const int64_t b = *h.NuevoProceso("Eliminar facturas");
  ASSERT_TRUE(h.AnadirLinea(b, linea("000001", "000001", "1", true)).isOk());
  // Marking b undone shows up on its lines, which is why the first line of LineasDesde reports
  // lDeshecho.
  ASSERT_TRUE(h.MarcarDeshecho(b, true).isOk());

  // LineasDesde(a) takes a and every later process; each entry is written as "process id:invoice
  // number" so both order keys can be compared at once.
  auto desde = h.LineasDesde(a);
  ASSERT_TRUE(desde);
  std::vector<std::string> orden;
  for (const auto& l : *desde) orden.push_back(std::to_string(l.nId) + ":" + l.cNFactura);
  EXPECT_EQ(orden, (std::vector<std::string>{std::to_string(b) + ":000001", std::to_string(a) + ":000002",
                                             std::to_string(a) + ":000001"}))
      << "newest process first, numbers descending; the marker has no lines";
  EXPECT_TRUE(desde->front().lDeshecho);
  // LineasHasta(b) returns the same three lines in the other direction, ending with b's line.
  auto hasta = h.LineasHasta(b);
  ASSERT_TRUE(hasta);
  ASSERT_EQ(hasta->size(), 3u);
  EXPECT_EQ(hasta->front().cNFactura, "000001");
  EXPECT_EQ(hasta->back().nId, b);
  // Processes come back in creation order, so the marker sits between a and b at index 1.
  auto procs = h.Procesos();
  ASSERT_TRUE(procs);
  ASSERT_EQ(procs->size(), 3u);
  EXPECT_TRUE(procs->at(1).lDeshacer);
  EXPECT_EQ(procs->at(1).nId, marca);
}

}  // namespace
}  // namespace korvex::data
