// A company with receivables written straight into CARTER, for the remittance, receipt
// and cheque tests.
#pragma once

#include <string>

#include "core/codepage.h"
#include "operations/remesas.h"
#include "operations/rules_util.h"
#include "settlements/company_fixture.h"

namespace korvex::testfix {

// Writes CARTER rows straight through add, and adds helpers for clients, company banks and
// remittance headers, plus helpers that read back a row's number or its remittance fields.
class RemesaTest : public CompanyTest {
 protected:
  // By default a row is a receivable (cp "C") of client 000001 in period 24. It is of type R, for
  // 100.00, issued on 1 March 2024, with invoice 000001/24 and no due date unless one is set.
  struct Efecto {
    std::string numero;  // 6 digits
    Date vto;
    const char* importe = "100.00";
    std::string tipo = "R";
    std::string estado = "";
    Date fecha = Ymd(2024, 3, 1);
    std::string cp = "C";
    std::string sujeto = "000001";
    std::string tiposujeto = "CL";
    std::string periodo = "24";
    std::string nfactura = "000001", pfactura = "24";
  };
  uint32_t efecto(const Efecto& x) {
    return add("CARTER", "NUMERO", [&](engine::TDbf& t) {
      t.PutText("CP", x.cp);
      t.PutText("TIPO", x.tipo);
      t.PutText("NUMERO", x.numero);
      t.PutText("PERIODO", x.periodo);
      t.PutDate("FECHA", x.fecha);
      t.PutDate("VTO", x.vto);
      t.PutText("SERIEF", "001");
      t.PutText("NFACTURA", x.nfactura);
      t.PutText("PFACTURA", x.pfactura);
      t.PutNumber("IMPORTE", D(x.importe));
      // The pending amount starts equal to the amount, so every row is made fully pending.
      t.PutNumber("PENDIENTE", D(x.importe));
      t.PutText("TIPOSUJETO", x.tiposujeto);
      t.PutText("SUJETO", x.sujeto);
      t.PutText("ESTADO", x.estado);
      // Every row gets client account 000001, whatever its cp or subject type.
      t.PutText("BANCOCLI", "000001");
    });
  }
  // Receivable n (numbered "00000n" of period 24), due on day `dia` of March 2024.
  uint32_t efecto(int n, int dia, const char* importe, const char* tipo = "R", const char* estado = "") {
    Efecto x;
    x.numero = std::string(6 - std::to_string(n).size(), '0') + std::to_string(n);
    x.vto = Ymd(2024, 3, dia);
    x.importe = importe;
    x.tipo = tipo;
    x.estado = estado;
    return efecto(x);
  }
  void clienteCartera(const char* codigo, const char* nombre) {
    add("CLIENT", "CODIGO", [&](engine::TDbf& t) {
      t.PutText("CODIGO", codigo);
      // Names are stored in cp1252, so tests compare them against cp1252::fromUtf8 of the same
      // text.
      t.PutText("NOMBRE", cp1252::fromUtf8(nombre));
      t.PutText("DOMICILIO", "CALLE MAYOR 1");
      t.PutText("POBLACION", "ZARAGOZA");
    });
  }
  void bancoEmpresa(const char* codigo, const char* nombre) {
    add("BANCOS", "CODIGO", [&](engine::TDbf& t) {
      t.PutText("TIPO", "B");
      t.PutText("CODIGO", codigo);
      t.PutText("NOMBRE", cp1252::fromUtf8(nombre));
    });
  }
  operations::Remesa remesa(const char* banco = "000001", const char* periodo = "24") {
    // The header is dated 5 March 2024 with an empty number. CrearRemesa assigns the number, and
    // it is copied into cNumero; on failure the expectation fails and cNumero stays empty.
    operations::Remesa r{periodo, "", banco, Ymd(2024, 3, 5)};
    Result<std::string> n = operations::CrearRemesa(*e_, r);
    EXPECT_TRUE(n) << n.message();
    r.cNumero = n ? *n : "";
    return r;
  }
  // PREMESA + NREMESA + "|" + BANCO + "|" + FREMESA of record r, each trimmed.
  std::string enRemesa(uint32_t r) {
    auto t = e_->GetCartera();
    t->Goto(r);
    // Trimming makes a pending row read "||". A row in remittance 000001/24 on bank 000001 of 5
    // March 2024 reads "24000001|000001|20240305".
    return operations::Trim(t->GetText("PREMESA") + t->GetText("NREMESA")) + "|" +
           operations::Trim(t->GetText("BANCO")) + "|" + operations::Trim(t->GetDate("FREMESA").dtos());
  }
  std::string numeroDe(uint32_t r) {
    // Moves the shared portfolio cursor to record r.
    auto t = e_->GetCartera();
    t->Goto(r);
    return t->GetText("NUMERO");
  }
};

}  // namespace korvex::testfix
