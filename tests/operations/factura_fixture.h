// A company for the invoicing tests: payment forms, invoice series and clients written
// straight into their tables, and freight notes with just the fields invoicing reads.
#pragma once

#include <string>

#include "data/sql_datasource.h"
#include "invoicing/verifactu_config.h"
#include "operations/portes_rules.h"
#include "settlements/company_fixture.h"

namespace korvex::testfix {

// Fixture for the invoicing tests, built on CompanyTest. Each record helper passes a table name,
// an index name and a filler lambda to add(), which appends the record. porte() hands back what
// add() returns; the write-failure test uses that value as the note's record number. factura(),
// contador() and lineasHistorial() read back what a run left in PORTES, TABLAS and the SQL
// history.
class FacturaTest : public CompanyTest {
 protected:
  // The company has a NIF and the settings its invoicing records need.
  void SetUp() override {
    CompanyTest::SetUp();
    // The NIF goes on the first config record. The record is locked, written, committed and
    // unlocked, in that order.
    auto c = e_->GetConfig();
    c->GoTop();
    ASSERT_TRUE(c->RegLock());
    c->PutText("NIF", "B50123454");
    c->Commit();
    c->RegUnlock();
    // Saves the invoicing settings through the company's SQL connection. A test that needs other
    // settings saves a changed copy of ajustesVerifactu() over these.
    ASSERT_TRUE(invoicing::GuardarAjustes(*e_->oDB, ajustesVerifactu()).isOk());
  }
  static invoicing::AjustesVerifactu ajustesVerifactu() {
    invoicing::AjustesVerifactu a;
    a.cNombreProductor = "PRODUCTOR PRUEBA SL";
    a.cNifProductor = "B00000000";
    a.cNumeroInstalacion = "1";
    return a;
  }
  // Payment form record of type FP. envios is the number of instalments, d1 the days to the first
  // and entre the days between instalments. In the tests, form 001 (1, 30, 0) issued on 31/03/2024
  // falls due on 30/04/2024.
  void fpago(const char* codigo, int envios, int d1, int entre, const char* tipo = "R") {
    add("TABLAS", "CODIGO", [&](engine::TDbf& t) {
      t.PutText("TIPO", "FP");
      t.PutText("CODIGO", codigo);
      t.PutText("TIPOEFEC", tipo);
      t.PutNumber("NENVIOS", envios);
      t.PutNumber("D1VEN", d1);
      t.PutNumber("DENTRE", entre);
    });
  }
  // Series record of type SF with its period and its last number used. After invoice 000121 the
  // counter reads "000121". An empty number makes the series start at 000001.
  void serie(const char* codigo, const char* periodo, const char* numero = "") {
    add("TABLAS", "CODIGO", [&](engine::TDbf& t) {
      t.PutText("TIPO", "SF");
      t.PutText("CODIGO", codigo);
      t.PutText("PFACTURA", periodo);
      t.PutText("NFACTURA", numero);
    });
  }
  // modo is written to FACTURAS, which the invoicing tests treat as the client's grouping mode.
  // The NIF is built from the client code.
  void cliente(const char* codigo, const char* modo, const char* fpago = "001", const char* dia1 = "") {
    add("CLIENT", "CODIGO", [&](engine::TDbf& t) {
      t.PutText("CODIGO", codigo);
      t.PutText("NOMBRE", std::string("CLIENTE ") + codigo);
      t.PutText("NIF", std::string("B00") + codigo);
      t.PutText("FACTURAS", modo);
      t.PutText("FPAGO", fpago);
      t.PutText("DIAPAGO1", dia1);
    });
  }
  // Defaults make one unit at 100 with 21 % IVA on series 001. fpago is left empty.
  struct Nota {
    std::string serie = "001", cliente = "000001", tipo = "1", camion = "0001", remolque = "0011";
    std::string origen = "000001", destino = "000002", fpago;
    Date fecha = Ymd(2024, 3, 1);
    Decimal unds = 1, precio = 100, tipoIva = 21, tipoIrpf = 0;
  };
  // Appends an uninvoiced note numbered `n` of period 24; amounts as a save computes them.
  uint32_t porte(int n, const Nota& x) {
    return add("PORTES", "NUMERO", [&](engine::TDbf& t) {
      // Pads to six digits, so 40 becomes "000040". PALBARAN + NALBARAN is the key factura() and
      // marca() seek with.
      const std::string num = std::string(6 - std::to_string(n).size(), '0') + std::to_string(n);
      t.PutText("PERIODO", "24");
      t.PutText("NUMERO", "000001");
      t.PutText("PALBARAN", "24");
      t.PutText("NALBARAN", num);
      t.PutDate("FALBARAN", x.fecha);
      t.PutText("SERIEF", x.serie);
      t.PutText("CODCLI", x.cliente);
      t.PutText("TIPOALBA", x.tipo);
      t.PutText("CAMION", x.camion);
      t.PutText("REMOLQUE", x.remolque);
      t.PutText("ORIGEN", x.origen);
      t.PutText("DESTINO", x.destino);
      t.PutText("FPAGO", x.fpago);
      t.PutText("MONEDA", "EUR");
      t.PutNumber("CAMBIO", 1);
      // The two middle arguments are zero. The defaults give base 100, IVA 21 and total 121 per
      // note, so two such notes make the 242.00 invoice the tests expect.
      const auto a = operations::CalcularImportes(x.unds, x.precio, 0, 0, x.tipoIva, x.tipoIrpf);
      t.PutNumber("UNDS", x.unds);
      t.PutNumber("PRECIO", x.precio);
      t.PutNumber("TIPOIVA", x.tipoIva);
      t.PutNumber("TIPOIRPF", x.tipoIrpf);
      t.PutNumber("BASE", a.base);
      t.PutNumber("IVA", a.iva);
      t.PutNumber("IRPF", a.irpf);
      t.PutNumber("TOTAL", a.total);
    });
  }
  // SERIEF + PFACTURA + NFACTURA of note n ("" when the note is gone).
  std::string factura(int n) {
    // An uninvoiced note returns its series followed by eight blanks ("001        "), because the
    // blank period and number fields come back padded.
    auto t = e_->GetClone("PORTES", "NALBARAN");
    const std::string num = std::string(6 - std::to_string(n).size(), '0') + std::to_string(n);
    if (!t->Seek("24" + num)) return "";
    return t->GetText("SERIEF") + t->GetText("PFACTURA") + t->GetText("NFACTURA");
  }
  std::string contador(const char* serie) {
    auto t = e_->GetTablas();
    // "?" marks a series with no SF record.
    return t->Seek(std::string("SF") + serie) ? t->GetText("NFACTURA") : "?";
  }
  int64_t lineasHistorial() {
    auto v = e_->oDB->QueryValue("SELECT count(*) FROM LineasHistorialFact");
    // -1 means the count query returned no value.
    return v ? v->toInt() : -1;
  }
};

}  // namespace korvex::testfix
