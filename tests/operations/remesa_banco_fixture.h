// A company with one remittance ready for its bank file: four receivables on two due
// dates, of four clients whose accounts show each way a BIC is found (typed, taken from
// the entity's registered BIC, none at all), a name with Ñ and accents, a client with a
// business name, an earlier remittance of one of the accounts and a pending receivable
// that belongs to no remittance.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "operations/ficheros_banco.h"
#include "settlements/company_fixture.h"

namespace korvex::testfix {

class RemesaBancoTest : public CompanyTest {
 protected:
  void SetUp() override {
    CompanyTest::SetUp();
    cambiar("CONFIG", "", "", [](engine::TDbf& t) {
      t.PutText("NIF", "B-12345674");
      t.PutText("RAZON", "TRANSPORTES ROBLEDO SL");
      t.PutText("EMPRESA", "ROBLEDO");
    });
    cuenta("B", "", "000001", "BANCO DE PRUEBAS", "ES91", "2100", "0418", "45", "0200051332", "CAIXESBBXXX");
    cliente("000001", "Construcciones Mu\xF1oz P\xE9rez SL", "", "B98765432", "C/ Mayor, 3", "\xC1vila", "05001",
            "\xC1vila");
    cuenta("C", "000001", "000001", "", "ES70", "0049", "1500", "01", "0512345678", "BSCHESMMXXX");
    cliente("000002", "TRANSPORTES LOPEZ SA", "", "A28000001", "AV. CASTILLA 10", "MADRID", "28001", "MADRID");
    cuenta("C", "000002", "000001", "", "ES85", "0182", "6023", "87", "0201542189", "");  // BIC of entity 0182
    cliente("000003", "GRUPO NORTE SL", "", "B48000002", "CALLE RIA 1", "BILBAO", "48001", "VIZCAYA");
    cuenta("C", "000003", "000002", "", "ES12", "3001", "0001", "56", "1234567890", "");  // no BIC registered
    cliente("000004", "ALMACENES SUR", "ALMACENES DEL SUR SA", "A41000003", "POL. IND. 7", "SEVILLA", "41001",
            "SEVILLA");
    cuenta("C", "000004", "000001", "", "ES79", "2100", "0813", "61", "0123456789", "CAIXESBBXXX");
    remesa("24", "000007", Ymd(2024, 3, 1), "000001");
    remesa("24", "000006", Ymd(2024, 2, 1), "000001");
    efecto("000001", "000001", "000001", Ymd(2024, 3, 5), "123.45", "000010", Ymd(2024, 2, 20), "000007");
    efecto("000002", "000002", "000001", Ymd(2024, 3, 20), "1000.00", "000011", Ymd(2024, 2, 21), "000007");
    efecto("000003", "000003", "000002", Ymd(2024, 3, 5), "0.10", "000012", Ymd(2024, 2, 22), "000007");
    efecto("000004", "000004", "000001", Ymd(2024, 3, 20), "2500.50", "000013", Ymd(2024, 2, 23), "000007");
    efecto("000005", "000002", "000001", Ymd(2024, 2, 20), "50.00", "000009", Ymd(2024, 1, 20), "000006");
    efecto("000006", "000001", "000001", Ymd(2024, 3, 6), "77.00", "000014", Ymd(2024, 2, 24), "");
  }

  void TearDown() override { CompanyTest::TearDown(); }

 public:
  // Changes the record under `key` of `table` (the first record when `key` is empty).
  template <typename F>
  void cambiar(const char* table, const char* tag, const std::string& key, F fill) {
    auto t = e_->GetClone(table, tag);
    if (key.empty())
      t->GoTop();
    else
      ASSERT_TRUE(t->Seek(key)) << table << " " << key;
    ASSERT_FALSE(t->Eof());
    ASSERT_TRUE(t->RegLock());
    fill(*t);
    t->Commit();
    t->RegUnlock();
  }
  template <typename F>
  void cambiarEfecto(const char* numero, F fill) {
    cambiar("CARTER", "NUMERO", std::string("C24") + numero, fill);
  }
  template <typename F>
  void cambiarCuenta(const char* cliente, const char* codigo, F fill) {
    cambiar("BANCOS", "CODIGO", std::string("C") + cliente + codigo, fill);
  }


 protected:
  void cliente(const char* codigo, const char* nombre, const char* razon, const char* nif, const char* domicilio,
               const char* poblacion, const char* cpostal, const char* provincia) {
    add("CLIENT", "CODIGO", [&](engine::TDbf& t) {
      t.PutText("CODIGO", codigo);
      t.PutText("NOMBRE", nombre);
      t.PutText("RAZON", razon);
      t.PutText("NIF", nif);
      t.PutText("DOMICILIO", domicilio);
      t.PutText("POBLACION", poblacion);
      t.PutText("CPOSTAL", cpostal);
      t.PutText("PROVINCIA", provincia);
    });
  }
  void cuenta(const char* tipo, const char* cliente, const char* codigo, const char* nombre, const char* iban,
              const char* entidad, const char* oficina, const char* dc, const char* numero, const char* bic) {
    add("BANCOS", "CODIGO", [&](engine::TDbf& t) {
      t.PutText("TIPO", tipo);
      t.PutText("CODCLI", cliente);
      t.PutText("CODIGO", codigo);
      t.PutText("NOMBRE", nombre);
      t.PutText("IBAN", iban);
      t.PutText("ENTIDAD", entidad);
      t.PutText("OFICINA", oficina);
      t.PutText("CTRDIG", dc);
      t.PutText("CUENTA", numero);
      t.PutText("BIC", bic);
    });
  }
  void remesa(const char* periodo, const char* numero, const Date& fecha, const char* banco) {
    add("REMESA", "NUMERO", [&](engine::TDbf& t) {
      t.PutText("PERIODO", periodo);
      t.PutText("NUMERO", numero);
      t.PutDate("FECHA", fecha);
      t.PutText("BANCO", banco);
    });
  }
  void efecto(const char* numero, const char* cliente, const char* bancoCli, const Date& vto, const char* importe,
              const char* factura, const Date& fFactura, const char* nremesa) {
    add("CARTER", "NUMERO", [&](engine::TDbf& t) {
      t.PutText("CP", "C");
      t.PutText("TIPO", "R");
      t.PutText("NUMERO", numero);
      t.PutText("PERIODO", "24");
      t.PutDate("FECHA", fFactura);
      t.PutDate("VTO", vto);
      t.PutText("SERIEF", "001");
      t.PutText("NFACTURA", factura);
      t.PutText("PFACTURA", "24");
      t.PutDate("FFACTURA", fFactura);
      t.PutText("BANCOCLI", bancoCli);
      t.PutNumber("IMPORTE", D(importe));
      t.PutNumber("PENDIENTE", D(importe));
      t.PutText("TIPOSUJETO", "CL");
      t.PutText("SUJETO", cliente);
      if (*nremesa) {
        t.PutText("NREMESA", nremesa);
        t.PutText("PREMESA", "24");
        t.PutText("BANCO", "000001");
      }
    });
  }

  // 1 March 2024, 10:11:12.34567.
  static operations::SelloHora Sello() {
    operations::SelloHora s;
    s.dFecha = Ymd(2024, 3, 1);
    s.nHora = 10;
    s.nMinuto = 11;
    s.nSegundo = 12;
    s.nCienMilesimas = 34567;
    return s;
  }
  std::string ruta(const char* name = "remesa.txt") const { return dir_.path() + "/" + name; }
  static std::string leer(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  operations::ResultadoFichero escribir(operations::FormatoBanco f, const std::string& path,
                                        data::ProgressSink* sink = nullptr) {
    return operations::FicheroRemesa(*e_, f, "24", "000007", path, Sello, sink);
  }
};

}  // namespace korvex::testfix
