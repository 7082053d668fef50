// The format-driven listings run with the shipped formats over fixture records, read
// back from the PDF or the workbook they wrote: the default ranges, each listing's own
// conditions, the typed sets of characters, the invoice summary, the refusals, and the
// company's tables given back as the record windows expect them.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "data/empresa.h"
#include "listados/listados_fixture.h"

namespace korvex::listados::test {
namespace {

class Formatos : public ListadosTest {
 protected:
  void SetUp() override {
    ListadosTest::SetUp();
    yy_ = PeriodoActual();
    const int year = Date::today().year();
    auto partes = emp_->GetPartes();
    add(*partes, {{"NUMERO", "000001"}, {"PERIODO", yy_}, {"FECHA", Ymd(year, 1, 10)}, {"CAMION", "0001"}});
    add(*partes, {{"NUMERO", "000002"}, {"PERIODO", yy_}, {"FECHA", Ymd(year, 1, 20)}, {"CAMION", "0002"}});
    add(*partes, {{"NUMERO", "000003"}, {"PERIODO", "19"}, {"FECHA", Ymd(2019, 5, 1)}, {"CAMION", "0001"}});
    auto portes = emp_->GetPortes();
    // Client, type, invoice; all in January of this year, series 001.
    const struct {
      const char* n;
      const char* cli;
      const char* tipo;
      const char* fact;
      int day;
      int total;
    } notes[] = {{"000001", "000005", " ", "", 5, 100},     {"000002", "000010", "1", "000001", 6, 200},
                 {"000003", "000015", "2", "000001", 7, 300}, {"000004", "000020", "3", "000001", 8, 400},
                 {"000005", "000020", "1", "", 25, 500},      {"000006", "000025", "O", "000002", 9, 600}};
    for (const auto& n : notes)
      add(*portes, {{"NALBARAN", n.n}, {"PALBARAN", yy_}, {"SERIEF", "001"}, {"CODCLI", n.cli},
                    {"TIPOALBA", n.tipo}, {"NFACTURA", n.fact}, {"PFACTURA", *n.fact ? yy_ : std::string()},
                    {"FFACTURA", *n.fact ? Ymd(year, 1, 31) : Date()}, {"FALBARAN", Ymd(year, 1, n.day)},
                    {"BASE", n.total}, {"TOTAL", n.total}, {"IVA", n.total / 10}});
  }
  // The last digit of each note a PDF listed (the first word of its rows), in order.
  std::string albaranes(const std::string& text) const {
    std::string out;
    size_t line = 0;
    while (line < text.size()) {
      size_t end = text.find('\n', line);
      if (end == std::string::npos) end = text.size();
      const size_t b = text.find_first_not_of(' ', line);
      if (b < end && text.compare(b, 5, "00000") == 0 && text.compare(b + 6, 3, "/" + yy_) == 0)
        out += text[b + 5];
      line = end + 1;
    }
    return out;
  }
  // The same from a workbook: the first column of the grid (B).
  std::string albaranesHoja(const std::string& name) const {
    std::vector<std::pair<int, std::string>> rows;
    for (const auto& [ref, v] : cells(name))
      if (ref[0] == 'B' && v.size() == 9 && v.compare(0, 5, "00000") == 0) rows.emplace_back(std::stoi(ref.substr(1)), v);
    std::sort(rows.begin(), rows.end());
    std::string out;
    for (const auto& r : rows) out += r.second[5];
    return out;
  }
  std::string yy_;
};

TEST_F(Formatos, TripSheetsByDefaultListOnlyThisYearsPeriodAndTheTruckRange) {
  ASSERT_TRUE(ListarPartes(*emp_, ParamsPartes{}, pdf("partes.pdf", "PARTES_1.FRN")).isOk());
  std::string text = pdfText("partes.pdf");
  EXPECT_NE(text.find("LISTADO DE PARTES DE RUTA"), std::string::npos) << text;
  EXPECT_NE(text.find("000001/" + yy_), std::string::npos) << text;
  EXPECT_NE(text.find("000002/" + yy_), std::string::npos) << text;
  EXPECT_EQ(text.find("000003/19"), std::string::npos) << text;
  EXPECT_FALSE(std::filesystem::exists(file(".partes.parcial.pdf")));

  ParamsPartes p;
  p.camiones = {"2", "2"};  // typed unpadded: compared as stored, zero-filled
  p.numeros.desdePeriodo = "";
  p.numeros.desdeNumero = "";
  ASSERT_TRUE(ListarPartes(*emp_, p, pdf("partes.pdf", "partes_1.frn")).isOk());
  text = pdfText("partes.pdf");
  EXPECT_EQ(text.find("000001/" + yy_), std::string::npos) << text;
  EXPECT_NE(text.find("000002/" + yy_), std::string::npos) << text;
}

TEST_F(Formatos, FreightNotesByInvoicedStateAndTypedCharacters) {
  const struct {
    const char* caso;
    Facturados facturados;
    std::string tipos;
    std::string esperados;
  } casos[] = {
      {"todos, tipos de origen", Facturados::Todos, " 1234567890", "12345"},
      {"facturados", Facturados::Si, " 1234567890", "234"},
      {"sin facturar", Facturados::No, " 1234567890", "15"},
      {"sin el blanco", Facturados::Todos, "1234567890", "2345"},
      // What was typed is a set of characters, never an expression: quotes and an
      // operator neither fail nor select more than the characters they hold.
      {"entre comillas", Facturados::Todos, "\"1\"", "25"},
      {"con .OR.", Facturados::Todos, "'1' .OR. '3'", "12456"},
      {"vacio", Facturados::Todos, "", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    ParamsPortes p;
    p.facturados = c.facturados;
    p.tipos = c.tipos;
    ASSERT_TRUE(ListarPortes(*emp_, p, pdf("portes.pdf", "PORTES_1.FRN")).isOk());
    EXPECT_EQ(albaranes(pdfText("portes.pdf")), c.esperados) << pdfText("portes.pdf");
  }
}

TEST_F(Formatos, FreightNotesByClientStartAtTheFirstClientAndStopAfterTheLast) {
  ParamsPortes p;
  p.orden = OrdenPortes::Cliente;
  p.clientes = {"10", "20"};
  p.fechas = {Ymd(Date::today().year(), 1, 1), Ymd(Date::today().year(), 1, 10)};
  ASSERT_TRUE(ListarPortes(*emp_, p, xlsx("portes.xlsx", "PORTES_1.FRN")).isOk());
  // Client 000020's note of the 25th is past the to-date; 000025 is past the range.
  EXPECT_EQ(albaranesHoja("portes.xlsx"), "234") << sheetText("portes.xlsx");
  EXPECT_EQ(emp_->oPortes->OrdSetFocus(), "NUMERO");
}

TEST_F(Formatos, SummaryInvoiceListingPrintsOneLinePerInvoiceWithItsSumsEveryRun) {
  ParamsFacturas p;
  p.resumido = true;
  p.tipos = " 1234567890O";
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_TRUE(ListarFacturas(*emp_, p, xlsx("facturas.xlsx", "FACR_R01.FRN")).isOk());
    const auto c = cells("facturas.xlsx");
    std::string text;
    for (const auto& [ref, v] : c) text += ref + "=" + v + " ";
    // Invoice 1 holds notes 2, 3 and 4: 200 + 300 + 400; invoice 2 only note 6.
    EXPECT_NE(text.find("=000001/" + yy_), std::string::npos) << text;
    EXPECT_NE(text.find("=900 "), std::string::npos) << text;
    EXPECT_NE(text.find("=90 "), std::string::npos) << text;  // its VAT
    EXPECT_NE(text.find("=600 "), std::string::npos) << text;
    EXPECT_NE(text.find("=1500 "), std::string::npos) << text;  // the grand total
    EXPECT_EQ(count(text, "=000001/" + yy_), 1) << text;
  }
}

TEST_F(Formatos, DesdeAfterHastaIsRefusedByEveryDateRange) {
  const Date late = Ymd(2026, 5, 1), early = Ymd(2026, 4, 1);
  ParamsPartes partes;
  partes.fechas = {late, early};
  ParamsPortes portes;
  portes.fechas = {late, early};
  ParamsGastos gastos;
  gastos.fechas = {late, early};
  ParamsCartera cartera;
  cartera.efectos.vto = {late, early};
  ParamsRemesas remesas;
  remesas.emision = {late, early};
  ParamsConsumos consumos;
  consumos.fechas = {late, early};
  ParamsEntregas entregas;
  entregas.fechas = {late, early};
  const std::vector<std::pair<const char*, Resultado>> casos = {
      {"partes", ListarPartes(*emp_, partes, pdf("x.pdf"))},
      {"portes", ListarPortes(*emp_, portes, pdf("x.pdf"))},
      {"gastos", ListarGastos(*emp_, gastos, pdf("x.pdf"))},
      {"cartera", ListarCartera(*emp_, cartera, pdf("x.pdf"))},
      {"remesas", ListarRemesas(*emp_, remesas, pdf("x.pdf"))},
      {"consumos", ListarConsumos(*emp_, consumos, pdf("x.pdf"))},
      {"entregas", ListarEntregas(*emp_, entregas, pdf("x.pdf"))},
  };
  for (const auto& [caso, r] : casos) {
    SCOPED_TRACE(caso);
    ASSERT_FALSE(r.isOk());
    EXPECT_NE(r.message().find("posterior"), std::string::npos) << r.message();
  }
  EXPECT_FALSE(std::filesystem::exists(file("x.pdf")));

  // Into a file, a format-driven listing needs its format named: no chooser can open.
  const Resultado sin = ListarPartes(*emp_, ParamsPartes{}, pdf("x.pdf"));
  ASSERT_FALSE(sin.isOk());
  EXPECT_NE(sin.message().find("PARTES*.FRN"), std::string::npos) << sin.message();
}

TEST_F(Formatos, AnEmptyHastaDateIsNoUpperBound) {
  ParamsPortes p;
  p.fechas.hasta = Date();
  p.numeros.hastaPeriodo = "99";
  auto portes = emp_->GetPortes();
  add(*portes, {{"NALBARAN", "000007"}, {"PALBARAN", yy_}, {"SERIEF", "001"}, {"TIPOALBA", "1"},
                {"FALBARAN", Date::today().addDays(400)}});
  ASSERT_TRUE(ListarPortes(*emp_, p, pdf("portes.pdf", "PORTES_1.FRN")).isOk());
  EXPECT_EQ(albaranes(pdfText("portes.pdf")), "123457");
}

// The shared tables after a run: no filter (every note visible), no relation (moving
// the notes leaves the clients where they were), the order they had.
void ExpectGivenBack(data::TEmpresa& e) {
  engine::TDbf& t = *e.oPortes;
  EXPECT_EQ(t.OrdSetFocus(), "NUMERO");
  EXPECT_EQ(e.oClientes->OrdSetFocus(), "CODIGO");
  int visible = 0;
  for (t.GoTop(); !t.Eof(); t.Skip()) ++visible;
  EXPECT_EQ(visible, 6);
  e.oClientes->GoBottom();
  const uint32_t at = e.oClientes->Recno();
  t.GoTop();
  EXPECT_EQ(e.oClientes->Recno(), at);
}

TEST_F(Formatos, TablesAreGivenBackAfterAnErrorAndAfterACancel) {
  auto clientes = emp_->GetClientes();
  add(*clientes, {{"CODIGO", "000005"}, {"NOMBRE", "UNO"}});
  add(*clientes, {{"CODIGO", "000010"}, {"NOMBRE", "DOS"}});
  ParamsPortes p;
  p.orden = OrdenPortes::Cliente;
  p.facturados = Facturados::Si;

  // An error in the middle of the run.
  reports::ProgresoListadoHook() = [](int read, int) -> bool {
    if (read == 2) throw std::runtime_error("disco lleno");
    return true;
  };
  Resultado r = ListarPortes(*emp_, p, pdf("error.pdf", "PORTES_1.FRN"));
  ASSERT_FALSE(r.isOk());
  EXPECT_NE(r.message().find("disco lleno"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(file("error.pdf")));
  EXPECT_FALSE(std::filesystem::exists(file(".error.parcial.pdf")));
  ExpectGivenBack(*emp_);

  // "Cancelar" in the progress window.
  reports::ProgresoListadoHook() = [](int read, int) { return read < 2; };
  r = ListarPortes(*emp_, p, pdf("cancel.pdf", "PORTES_1.FRN"));
  reports::ProgresoListadoHook() = nullptr;
  EXPECT_TRUE(r.isOk());
  ExpectGivenBack(*emp_);

  // A format that does not exist: nothing runs, nothing changes.
  r = ListarPortes(*emp_, p, pdf("nada.pdf", "PORTES99.FRN"));
  ASSERT_FALSE(r.isOk());
  EXPECT_NE(r.message().find("PORTES99.FRN"), std::string::npos);
  ExpectGivenBack(*emp_);
}

}  // namespace
}  // namespace korvex::listados::test
