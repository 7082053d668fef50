// A company for the portfolio tests: clients with accounts, suppliers, drivers, company
// banks, and effects written straight into CARTER with just the fields the rules read.
#pragma once

#include <string>

#include "operations/cartera_efectos.h"
#include "operations/factura_fixture.h"

namespace korvex::testfix {

class CarteraTest : public FacturaTest {
 protected:
  void banco(const char* tipo, const char* codcli, const char* codigo, const char* nombre) {
    add("BANCOS", "CODIGO", [&](engine::TDbf& t) {
      t.PutText("TIPO", tipo);
      t.PutText("CODCLI", codcli);
      t.PutText("CODIGO", codigo);
      t.PutText("NOMBRE", nombre);
    });
  }
  void proveedor(const char* codigo) {
    add("PROVEE", "CODIGO", [&](engine::TDbf& t) {
      t.PutText("CODIGO", codigo);
      t.PutText("NOMBRE", std::string("PROVEEDOR ") + codigo);
    });
  }
  struct Ef {
    std::string cp = "C", periodo = "24", numero = "000001", tipoSujeto = "CL", sujeto = "000001";
    Date vto = Ymd(2024, 5, 10);
    std::string tipo = "R", estado, banco, nremesa, premesa;
    Decimal importe = 100;
  };
  uint32_t efecto(const Ef& x) {
    return add("CARTER", "NUMERO", [&](engine::TDbf& t) {
      t.PutText("CP", x.cp);
      t.PutText("PERIODO", x.periodo);
      t.PutText("NUMERO", x.numero);
      t.PutText("TIPOSUJETO", x.tipoSujeto);
      t.PutText("SUJETO", x.sujeto);
      t.PutDate("VTO", x.vto);
      t.PutText("TIPO", x.tipo);
      t.PutText("ESTADO", x.estado);
      t.PutText("BANCO", x.banco);
      t.PutText("NREMESA", x.nremesa);
      t.PutText("PREMESA", x.premesa);
      t.PutNumber("IMPORTE", x.importe);
      t.PutNumber("PENDIENTE", x.importe);
    });
  }
  // A valid new payable to supplier 000001.
  static operations::Efecto pagar(const char* periodo = "24") {
    operations::Efecto ef;
    ef.cCP = "P";
    ef.cPeriodo = periodo;
    ef.cTipoSujeto = "PR";
    ef.cSujeto = "000001";
    ef.cTipo = "T";
    ef.nImporte = 250;
    ef.dFecha = Ymd(2024, 4, 1);
    ef.dVto = Ymd(2024, 5, 1);
    return ef;
  }
  // NUMERO of every effect, as CP + PERIODO + NUMERO, in key order.
  std::vector<std::string> claves() {
    std::vector<std::string> v;
    auto c = e_->GetCartera();
    for (c->GoTop(); !c->Eof(); c->Skip()) v.push_back(c->OrdKeyVal());
    return v;
  }
};

}  // namespace korvex::testfix
