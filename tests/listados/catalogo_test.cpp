// The listings over purchases, the portfolio and the remittances, on fixture records
// of the catalogue's tables: which records each selects, read back from its workbook.
#include <gtest/gtest.h>

#include "data/empresa.h"
#include "listados/listados_fixture.h"

namespace korvex::listados::test {
namespace {

// Every record a test adds carries the current period and today's date, both read once in SetUp
// after the base fixture has run.
class Catalogo : public ListadosTest {
 protected:
  void SetUp() override {
    ListadosTest::SetUp();
    yy_ = PeriodoActual();
    today_ = Date::today();
  }
  // The first-column values of a workbook's grid rows, joined by blanks.
  std::string primeraColumna(const std::string& name) const {
    std::string out;
    size_t at = 0;
    // filas gives the workbook's grid as text, split here into lines at newlines and into cells at
    // '|'.
    const std::string rows = filas(name);
    while (at < rows.size()) {
      const size_t end = rows.find('\n', at);
      const std::string row = rows.substr(at, end - at);
      const std::string first = row.substr(0, row.find('|'));
      // A row is kept only if it has a separator and its first cell holds a slash. For example,
      // "000071/yy|…" adds "000071/yy ", while a row whose first cell has no slash adds nothing.
      if (row.find('|') != std::string::npos && first.find('/') != std::string::npos) out += first + " ";
      at = end + 1;
    }
    return out;
  }
  std::string yy_;
  Date today_;
};

TEST_F(Catalogo, PurchaseInvoicesLeaveOutLinesWithoutASupplierInvoiceNumber) {
  auto compras = emp_->GetCompras();
  // The FA purchase is expected in the invoice listing only, and the AL purchase below in the
  // warehouse listing only.
  add(*compras, {{"TIPO", "FA"}, {"NUMERO", "000001"}, {"PERIODO", yy_}, {"NFACTURA", "000071"},
                 {"PFACTURA", yy_}, {"FFACTURA", today_}, {"FECHA", today_}, {"CODPRO", "000001"}, {"TOTAL", 121}});
  add(*compras, {{"TIPO", "AL"}, {"NUMERO", "000002"}, {"PERIODO", yy_}, {"NFACTURA", "000072"},
                 {"PFACTURA", yy_}, {"FFACTURA", today_}, {"FECHA", today_}, {"CODPRO", "000001"}, {"TOTAL", 50}});
  ParamsCompras p;
  // The same parameters serve both listings and are later switched to detailed.
  ASSERT_TRUE(ListarFactCompra(*emp_, p, xlsx("fcor.xlsx", "FCOR_R01.FRN")).isOk());
  EXPECT_EQ(primeraColumna("fcor.xlsx"), "000071/" + yy_ + " ");
  ASSERT_TRUE(ListarAlmacen(*emp_, p, xlsx("comr.xlsx", "COMR_R01.FRN")).isOk());
  EXPECT_EQ(primeraColumna("comr.xlsx"), "000002/" + yy_ + " ");

  auto lineas = emp_->GetLineas();
  add(*lineas, {{"TIPO", "FA"}, {"CODPRO", "000001"}, {"NFACTURA", "000071"}, {"PFACTURA", yy_},
                {"FFACTURA", today_}, {"DESCRI", "CON FACTURA"}, {"IMPORTE", 100}});
  // The GA line carries no NFACTURA, so the detailed listing must leave it out while keeping the
  // FA line, which has one.
  add(*lineas, {{"TIPO", "GA"}, {"CODPRO", "000001"}, {"FFACTURA", today_}, {"DESCRI", "SIN FACTURA"},
                {"IMPORTE", 40}});
  p.detallado = true;
  ASSERT_TRUE(ListarFactCompra(*emp_, p, xlsx("fcom.xlsx", "FCOM_D01.FRN")).isOk());
  const std::string text = filas("fcom.xlsx");
  EXPECT_NE(text.find("CON FACTURA"), std::string::npos) << text;
  EXPECT_EQ(text.find("SIN FACTURA"), std::string::npos) << text;
  // Once the listing is done, the lines table's active order is expected to be NUMERO.
  EXPECT_EQ(emp_->oLineas->OrdSetFocus(), "NUMERO");
}

TEST_F(Catalogo, PortfolioByTickedTypesAndTypedStates) {
  auto cartera = emp_->GetCartera();
  const struct {
    const char* numero;
    const char* tipo;
    const char* estado;
  } efectos[] = {{"000001", "R", "P"}, {"000002", "O", "P"}, {"000003", "R", "C"}, {"000004", "G", "D"}};
  for (const auto& e : efectos)
    add(*cartera, {{"CP", "C"}, {"NUMERO", e.numero}, {"PERIODO", yy_}, {"TIPO", e.tipo}, {"ESTADO", e.estado},
                   {"FECHA", today_}, {"VTO", today_}, {"TIPOSUJETO", "CL"}, {"SUJETO", "000001"}, {"IMPORTE", 10}});
  // A payable effect (CP P) whose subject is a supplier; only the payables listing is expected to
  // show it.
  add(*cartera, {{"CP", "P"}, {"NUMERO", "000009"}, {"PERIODO", yy_}, {"TIPO", "R"}, {"ESTADO", "P"},
                 {"FECHA", today_}, {"VTO", today_}, {"TIPOSUJETO", "PR"}, {"SUJETO", "000001"}});
  // Dropping O from the ticked types loses effect 2 only, and states "PC" keep 1, 2 and 3 but not
  // the D. A quoted 'C' is read as state C, and an asterisk anywhere among the states selects all
  // of them.
  const struct {
    const char* caso;
    std::string tipos, estados;
    std::string esperados;
  } casos[] = {
      {"todo marcado", "CRGTPILO", "*", "1234"},
      {"sin Otro", "CRGTPIL", "*", "134"},
      {"estados P y C", "CRGTPILO", "PC", "123"},
      {"estado entre comillas", "CRGTPILO", "'C'", "3"},
      {"asterisco en cualquier sitio", "CRGTPILO", "P*", "1234"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    ParamsCartera p;
    p.efectos.tipos = c.tipos;
    p.efectos.estados = c.estados;
    ASSERT_TRUE(ListarCartera(*emp_, p, xlsx("cartera.xlsx", "CARTEC_1.FRN")).isOk());
    // Each number is 00000n/yy: keep the n of each.
    std::string numbers;
    const std::string col = primeraColumna("cartera.xlsx");
    // Each hit of "00000" yields the character five places on, then the search resumes six places
    // later; "000003/yy " adds '3'.
    for (size_t at = 0; (at = col.find("00000", at)) != std::string::npos; at += 6) numbers += col[at + 5];
    EXPECT_EQ(numbers, c.esperados) << col;
  }
  ParamsCartPagar pagar;
  ASSERT_TRUE(ListarCartPagar(*emp_, pagar, xlsx("pagar.xlsx", "CARPAG_1.FRN")).isOk());
  EXPECT_EQ(primeraColumna("pagar.xlsx"), "000009/" + yy_ + " ");
  ParamsCartCobrar cobrar;
  // Only remitted effects are asked for, and no effect here carries a remittance, so the listing
  // comes out empty.
  cobrar.remesados = Facturados::Si;
  ASSERT_TRUE(ListarCartCobrar(*emp_, cobrar, xlsx("cobrar.xlsx", "CARCLI_1.FRN")).isOk());
  EXPECT_EQ(primeraColumna("cobrar.xlsx"), "");
}

TEST_F(Catalogo, RemittancesByBankAndDateOfTheRemittance) {
  auto remesas = emp_->GetRemesas();
  add(*remesas, {{"NUMERO", "000001"}, {"PERIODO", yy_}, {"FECHA", today_}, {"BANCO", "000001"}});
  add(*remesas, {{"NUMERO", "000002"}, {"PERIODO", yy_}, {"FECHA", today_}, {"BANCO", "000002"}});
  auto bancos = emp_->GetBancos();
  add(*bancos, {{"TIPO", "B"}, {"CODIGO", "000001"}, {"NOMBRE", "BANCO UNO"}});
  auto cartera = emp_->GetCartera();
  add(*cartera, {{"CP", "C"}, {"NUMERO", "000011"}, {"PERIODO", yy_}, {"NREMESA", "000001"}, {"PREMESA", yy_},
                 {"VTO", today_}, {"SUJETO", "000001"}, {"IMPORTE", 5}});
  add(*cartera, {{"CP", "C"}, {"NUMERO", "000012"}, {"PERIODO", yy_}, {"NREMESA", "000002"}, {"PREMESA", yy_},
                 {"VTO", today_}, {"SUJETO", "000001"}, {"IMPORTE", 6}});
  // Effect 000013 has neither a remittance nor a subject.
  add(*cartera, {{"CP", "C"}, {"NUMERO", "000013"}, {"PERIODO", yy_}, {"VTO", today_}, {"IMPORTE", 7}});
  ParamsRemesas p;
  // A bank range from 1 to 1, given without leading zeros, selects remittance 000001 (bank 000001)
  // and not 000002.
  p.bancos = {"1", "1"};
  ASSERT_TRUE(ListarRemesas(*emp_, p, xlsx("remesas.xlsx", "REMESA_1.FRN")).isOk());
  EXPECT_EQ(primeraColumna("remesas.xlsx"), "000001/" + yy_ + " ");
  p.detallado = true;
  ASSERT_TRUE(ListarRemesas(*emp_, p, xlsx("remedt.xlsx", "REMEDT_1.FRN")).isOk());
  // In detail the effects of the selected remittance are listed: 000011 only, since 000012 belongs
  // to remittance 2 and 000013 to none.
  EXPECT_EQ(primeraColumna("remedt.xlsx"), "000011/" + yy_ + " ") << filas("remedt.xlsx");
  // Both tables the listing read are expected to be back on their NUMERO order.
  EXPECT_EQ(emp_->oCartera->OrdSetFocus(), "NUMERO");
  EXPECT_EQ(emp_->oRemesas->OrdSetFocus(), "NUMERO");
}

}  // namespace
}  // namespace korvex::listados::test
