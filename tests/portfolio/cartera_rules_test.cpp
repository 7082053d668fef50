// The rules of the portfolio on real tables: saving and numbering effects, the checks
// of a typed effect, the refusal to delete or re-price an effect in a remittance, the
// bank names, and the statements' filter, totals and walk between subjects.
#include <gtest/gtest.h>

#include <functional>

#include "operations/cartera_efectos.h"
#include "operations/cartera_extractos.h"
#include "operations/cartera_rules.h"
#include "operations/facturacion.h"
#include "portfolio/cartera_fixture.h"

namespace korvex::operations {
namespace {

using testfix::D;
using testfix::Ymd;

class CarteraReglas : public testfix::CarteraTest {
 protected:
  void SetUp() override {
    CarteraTest::SetUp();
    cliente("000001", "5");
    cliente("000002", "5");
    proveedor("000001");
    conductor("000007");
    banco("C", "000001", "000001", "CAJA DEL CLIENTE UNO");
    banco("C", "000002", "000002", "BANCO DEL CLIENTE DOS");
    banco("B", "", "000003", "BANCO DE LA EMPRESA");
  }
  // Saves through a fresh CARTER cursor. The result is the refusal message, or empty when the
  // effect was saved. On a new effect, GuardarEfecto also fills in cNumero.
  std::string guardar(Efecto& ef) {
    auto c = e_->GetCartera();
    return GuardarEfecto(*e_, *c, ef);
  }
};

// Numbering counts apart by CP and period. The generated invoice takes C24 000001 to 000003, so a
// typed receivable becomes 000004. Payables of period 24 start at 000001, and period 25 starts
// again at 000001.
TEST_F(CarteraReglas, NumeracionPorCobrarPagarYPeriodo) {
  // Three receivables of period 24 made by the generation of an invoice.
  fpago("003", 3, 30, 30);
  serie("001", "24", "000120");
  cliente("000005", "5", "003");
  Nota n;
  n.cliente = "000005";
  porte(1, n);
  ParamsFacturar pf;
  pf.dEmision = Ymd(2024, 3, 31);
  ASSERT_EQ(FacturarPortes(*e_, pf).aFacturas.size(), 1u);
  ParamsCartera pc;
  // The range opens and closes on the same number, so only the one invoice just made is turned
  // into effects, as aHechas confirms.
  pc.rango = {"001", "24", "000121", "24", "000121"};
  ASSERT_EQ(GenerarCartera(*e_, pc).aHechas.size(), 1u);

  Efecto p1 = pagar();
  ASSERT_EQ(guardar(p1), "");
  EXPECT_EQ(p1.cNumero, "000001") << "payables count apart from the period's receivables";
  Efecto p2 = pagar();
  ASSERT_EQ(guardar(p2), "");
  EXPECT_EQ(p2.cNumero, "000002");
  Efecto c = pagar();
  c.cCP = "C";
  c.cTipoSujeto = "CL";
  c.cSujeto = "000005";
  ASSERT_EQ(guardar(c), "");
  EXPECT_EQ(c.cNumero, "000004");
  Efecto p25 = pagar("25");
  ASSERT_EQ(guardar(p25), "");
  EXPECT_EQ(p25.cNumero, "000001") << "numbering restarts every period";
  // Keys are CP + PERIODO + NUMERO, so every C sorts before every P, and P24 sorts before P25.
  EXPECT_EQ(claves(), (std::vector<std::string>{"C24000001", "C24000002", "C24000003", "C24000004", "P24000001",
                                                "P24000002", "P25000001"}));

  // What was typed is what is stored; a new effect is wholly pending.
  auto ef = BuscarEfecto(*e_, "P", "24", "000002");
  ASSERT_TRUE(ef);
  EXPECT_EQ(ef->cTipoSujeto, "PR");
  EXPECT_EQ(ef->cTipo, "T");
  EXPECT_EQ(ef->nImporte, D("250"));
  EXPECT_EQ(ef->dVto, Ymd(2024, 5, 1));
  auto t = e_->GetCartera();
  // Seek takes the same concatenated key. PENDIENTE equals the whole amount, 250, on a newly saved
  // effect.
  ASSERT_TRUE(t->Seek("P24000002"));
  EXPECT_EQ(t->GetNumber("PENDIENTE"), D("250"));
}

// Each case starts from the valid payable that pagar() returns, breaks one rule and expects the
// matching refusal.
TEST_F(CarteraReglas, EfectoTecleadoQueNoSeGuarda) {
  struct Caso {
    const char* nombre;
    std::function<void(Efecto&)> cambio;
    const char* mensaje;
  };
  // The two amount cases sit just past the field's range. 10000000000 and -1000000000 are refused,
  // while ImporteEnTodoElRangoDelCampo stores 9999999999.99 and -999999999.99.
  const Caso casos[] = {
      {"unknown supplier", [](Efecto& e) { e.cSujeto = "000099"; }, "No existe el proveedor 000099."},
      {"no subject", [](Efecto& e) { e.cSujeto = ""; }, "Indique el proveedor del efecto."},
      {"unknown driver", [](Efecto& e) { e.cTipoSujeto = "CO"; e.cSujeto = "000001"; },
       "No existe el conductor 000001."},
      {"payable of a client", [](Efecto& e) { e.cTipoSujeto = "CL"; }, "Un efecto a pagar es de un proveedor"},
      {"receivable of a supplier", [](Efecto& e) { e.cCP = "C"; }, "Un efecto a cobrar es siempre de un cliente."},
      {"another client's account",
       [](Efecto& e) { e.cCP = "C"; e.cTipoSujeto = "CL"; e.cBancoCli = "000002"; },
       "El cliente 000001 no tiene la cuenta 000002."},
      {"unknown company bank", [](Efecto& e) { e.cBanco = "000001"; }, "No existe el banco 000001."},
      {"amount too large", [](Efecto& e) { e.nImporte = D("10000000000"); }, "El importe no cabe en el efecto."},
      {"negative too large", [](Efecto& e) { e.nImporte = D("-1000000000"); }, "El importe no cabe en el efecto."},
      {"unknown type", [](Efecto& e) { e.cTipo = "X"; }, "Tipo de efecto no válido."},
      {"short period", [](Efecto& e) { e.cPeriodo = "4"; }, "Indique el periodo del efecto"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    Efecto ef = pagar();
    c.cambio(ef);
    const std::string m = guardar(ef);
    // rfind at position 0 only checks that the message starts with the expected text, so a case
    // may give just the head of a longer message.
    EXPECT_EQ(m.rfind(c.mensaje, 0), 0u) << m;
    // A refused effect writes nothing, so CARTER stays empty after every case.
    EXPECT_TRUE(claves().empty());
  }
}

// Both ends of the IMPORTE range, its smallest step and zero all survive a save and read back
// unchanged.
TEST_F(CarteraReglas, ImporteEnTodoElRangoDelCampo) {
  for (const char* importe : {"9999999999.99", "-999999999.99", "0.01", "0"}) {
    SCOPED_TRACE(importe);
    Efecto ef = pagar();
    ef.nImporte = D(importe);
    ASSERT_EQ(guardar(ef), "");
    // Each pass saves another period-24 payable, 000001 then 000002 and so on. The lookup
    // therefore uses the number GuardarEfecto wrote into ef.cNumero.
    EXPECT_EQ(BuscarEfecto(*e_, "P", "24", ef.cNumero)->nImporte, D(importe));
  }
}

// Re-saving an effect read back with BuscarEfecto updates that stored record.
TEST_F(CarteraReglas, CorregirEfectoExistente) {
  efecto({.numero = "000001", .importe = 100});
  efecto({.numero = "000002", .importe = 100});
  efecto({.numero = "000003", .estado = "A", .nremesa = "000003", .premesa = "24", .importe = 100});
  {  // part of the second one has been collected
    // PENDIENTE is written directly under a record lock. Of the 100, 60 counts as collected and 40
    // stays pending.
    auto t = e_->GetCartera();
    ASSERT_TRUE(t->Seek("C24000002"));
    ASSERT_TRUE(t->RegLock());
    t->PutNumber("PENDIENTE", 40);
    t->RegUnlock();
  }
  auto pendiente = [&](const char* clave) {
    auto t = e_->GetCartera();
    EXPECT_TRUE(t->Seek(clave));
    return t->GetNumber("PENDIENTE");
  };

  Efecto a = *BuscarEfecto(*e_, "C", "24", "000001");
  a.nImporte = 120;
  a.cBancoCli = "000001";
  ASSERT_EQ(guardar(a), "");
  EXPECT_EQ(pendiente("C24000001"), D("120")) << "nothing collected: the whole new amount is pending";
  EXPECT_EQ(BuscarEfecto(*e_, "C", "24", "000001")->cBancoCli, "000001");

  // Effect b has 60 collected. Raising its amount to 120 still leaves 40 pending, not 120 and not
  // 60.
  Efecto b = *BuscarEfecto(*e_, "C", "24", "000002");
  b.nImporte = 120;
  ASSERT_EQ(guardar(b), "");
  EXPECT_EQ(pendiente("C24000002"), D("40")) << "a partly collected effect keeps what is still pending";

  // In a remittance: its state may change, its amount may not.
  Efecto r = *BuscarEfecto(*e_, "C", "24", "000003");
  // Effect 000003 belongs to remittance 000003/24, so the new amount of 90 is refused and the
  // stored 100 stays.
  r.nImporte = 90;
  EXPECT_EQ(guardar(r), "El efecto está en la remesa 000003/24: no se puede cambiar su importe.");
  EXPECT_EQ(BuscarEfecto(*e_, "C", "24", "000003")->nImporte, D("100"));
  // With the amount back at 100, the only change is the state, and that is accepted.
  r.nImporte = 100;
  r.cEstado = "B";
  ASSERT_EQ(guardar(r), "");
  auto t = e_->GetCartera();
  ASSERT_TRUE(t->Seek("C24000003"));
  EXPECT_EQ(t->GetText("ESTADO"), "B");
  EXPECT_EQ(t->GetText("NREMESA"), "000003") << "the window never writes the remittance";
}

// BorrarEfecto answers with a message, which is empty when the record was deleted.
TEST_F(CarteraReglas, BorrarEfectoEnRemesaSeNiega) {
  efecto({.numero = "000001"});
  efecto({.numero = "000002", .nremesa = "000003", .premesa = "24"});
  efecto({.cp = "P", .numero = "000002", .tipoSujeto = "PR"});
  auto t = e_->GetCartera();
  EXPECT_EQ(BorrarEfecto(*t, "C", "24", "000002"),
            "El efecto 000002/24 está en la remesa 000003/24: no se puede eliminar.\r\nQuítelo antes de la remesa.");
  // An unknown number gets its own message, and nothing is deleted.
  EXPECT_EQ(BorrarEfecto(*t, "C", "24", "000009"), "No existe el efecto 000009/24.");
  EXPECT_EQ(BorrarEfecto(*t, "C", "24", "000001"), "");
  EXPECT_EQ(claves(), (std::vector<std::string>{"C24000002", "P24000002"}));
  // CP is part of the key, so deleting P24000002 leaves C24000002. That receivable is still kept
  // by its remittance.
  EXPECT_EQ(BorrarEfecto(*t, "P", "24", "000002"), "") << "the payable, not the receivable of that number";
  EXPECT_EQ(claves(), (std::vector<std::string>{"C24000002"}));
}

// The remittance checks go by the stored record, not by what the clerk's cursor read earlier.
TEST_F(CarteraReglas, RemesaQueTomaElEfectoMientrasSeMuestra) {
  efecto({.numero = "000001", .importe = 100});
  auto ventana = e_->GetCartera();  // the clerk's cursor: it read the effect free
  ASSERT_TRUE(ventana->Seek("C24000001"));
  EXPECT_EQ(MotivoNoBorrar(*ventana), "");
  Efecto ef = LeerEfecto(*ventana);
  {  // meanwhile a remittance takes it, through a cursor of its own
    auto remesa = e_->GetCartera();
    ASSERT_TRUE(remesa->Seek("C24000001"));
    // A second cursor locks the record, writes remittance 000009/24 and unlocks it, while ventana
    // and ef still hold the free record.
    ASSERT_TRUE(remesa->RegLock());
    remesa->PutText("NREMESA", "000009");
    remesa->PutText("PREMESA", "24");
    remesa->RegUnlock();
  }
  ef.nImporte = 80;
  // The copy in ef shows no remittance, yet both the save and the delete name 000009/24. Both
  // therefore reread the record before acting.
  EXPECT_EQ(GuardarEfecto(*e_, *ventana, ef), "El efecto está en la remesa 000009/24: no se puede cambiar su importe.");
  EXPECT_EQ(BorrarEfecto(*ventana, "C", "24", "000001").rfind("El efecto 000001/24 está en la remesa 000009/24", 0), 0u);
  auto t = e_->GetCartera();
  ASSERT_TRUE(t->Seek("C24000001"));
  // The refused save left the amount at 100 and the remittance in place.
  EXPECT_EQ(t->GetNumber("IMPORTE"), D("100"));
  EXPECT_EQ(t->GetText("NREMESA"), "000009");
}

// GETBANCO takes a type, a client and a code, and returns a name only when all three match a
// stored row.
TEST_F(CarteraReglas, NombresDeBancos) {
  auto b = e_->GetBancos();
  EXPECT_EQ(GETBANCO(*b, "C", "000001", "000001"), "CAJA DEL CLIENTE UNO");
  EXPECT_EQ(GETBANCO(*b, "C", "000001", "1"), "") << "codes are compared as stored, zero-filled";
  EXPECT_EQ(GETBANCO(*b, "C", "000002", "000001"), "") << "another client's account";
  EXPECT_EQ(GETBANCO(*b, "B", "", "000003"), "BANCO DE LA EMPRESA");
  EXPECT_EQ(GETBANCO(*b, "C", "000001", "000003"), "") << "a company bank is no client account";
  // An empty code finds nothing, even with type B and an empty client.
  EXPECT_EQ(GETBANCO(*b, "B", "", ""), "");
  EXPECT_EQ(NombreSujeto(*e_, "CO", "000007"), "CONDUCTOR 000007");
  // NombreSujeto looks names up by subject type, so 000007 names the driver under CO and nothing
  // under PR.
  EXPECT_EQ(NombreSujeto(*e_, "PR", "000007"), "");
}

// Effects of client 000001: states A, B, blank; types R, T, C; due dates in May and June.
class ExtractoCartera : public CarteraReglas {
 protected:
  void SetUp() override {
    CarteraReglas::SetUp();
    efecto({.numero = "000001", .vto = Ymd(2024, 5, 1), .tipo = "R", .estado = "A", .importe = 10});
    efecto({.numero = "000002", .vto = Ymd(2024, 5, 20), .tipo = "T", .estado = "B", .importe = 20});
    efecto({.numero = "000003", .vto = Ymd(2024, 6, 15), .tipo = "C", .estado = "", .importe = 40});
    // Client 000002's effect is the one every filter on client 000001 must leave out. None of
    // these four effects has a bank.
    efecto({.numero = "000004", .sujeto = "000002", .vto = Ymd(2024, 5, 2), .importe = 1000});
  }
  // The clone is ordered by LIBR_VTO. AcotarEfectos limits it to the group (here CP C with subject
  // type CL), the code and the filter, and the numbers are read in index order.
  std::vector<std::string> numeros(const FiltroEfectos& f, const std::string& codigo = "000001") {
    auto t = e_->GetClone("CARTER", "LIBR_VTO");
    AcotarEfectos(*t, "CCL", codigo, f);
    std::vector<std::string> v;
    for (t->GoTop(); !t->Eof(); t->Skip()) v.push_back(t->GetText("NUMERO"));
    return v;
  }
};

TEST_F(ExtractoCartera, FiltroDeFechasTiposYEstados) {
  struct Caso {
    const char* nombre;
    FiltroEfectos f;
    std::vector<std::string> esperados;
  };
  const std::vector<std::string> todos = {"000001", "000002", "000003"};
  // A star anywhere in cEstados passes every state, any other letter passes one state, and a space
  // passes the blank state. cTipos lists the accepted types, so an empty one passes none. Both
  // date ends are inclusive, and Desde after Hasta passes nothing. For example, up to 20 May keeps
  // 000001 (1 May) and 000002 (20 May) but drops 000003 (15 June).
  const Caso casos[] = {
      {"everything", {}, todos},
      {"star among letters", {.cEstados = "A*"}, todos},
      {"state A", {.cEstados = "A"}, {"000001"}},
      {"states A and B", {.cEstados = "AB"}, {"000001", "000002"}},
      {"a typed blank", {.cEstados = " "}, {"000003"}},
      {"empty text", {.cEstados = ""}, {}},
      {"no type ticked", {.cTipos = ""}, {}},
      {"cheques and cash", {.cTipos = "CT"}, {"000002", "000003"}},
      {"from 2 May", {.dDesde = Ymd(2024, 5, 2)}, {"000002", "000003"}},
      {"up to 20 May, inclusive", {.dHasta = Ymd(2024, 5, 20)}, {"000001", "000002"}},
      {"one day", {.dDesde = Ymd(2024, 5, 20), .dHasta = Ymd(2024, 5, 20)}, {"000002"}},
      {"empty range", {.dDesde = Ymd(2024, 6, 1), .dHasta = Ymd(2024, 5, 1)}, {}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    EXPECT_EQ(numeros(c.f), c.esperados);
  }
  // An empty code selects no subject rather than every subject.
  EXPECT_EQ(numeros({}, ""), std::vector<std::string>{}) << "no subject, no effects";
  EXPECT_EQ(numeros({}, "000009"), std::vector<std::string>{});
}

TEST_F(ExtractoCartera, TotalesDelExtracto) {
  auto t = e_->GetClone("CARTER", "LIBR_VTO");
  AcotarEfectos(*t, "CCL", "000001", {.cEstados = "AB"});
  // States A and B keep 000001 (10) and 000002 (20), for a total of 30.
  TotalesEfectos s = GetTotales(*t);
  EXPECT_EQ(s.nTotal, D("30"));
  // GetTotales walks the whole range but leaves the cursor back on its first record.
  EXPECT_EQ(t->GetText("NUMERO"), "000001") << "left on the first record";
  // Limiting the same cursor again replaces the earlier filter. With no type ticked, the total is
  // 0.
  AcotarEfectos(*t, "CCL", "000001", {.cTipos = ""});
  EXPECT_EQ(GetTotales(*t).nTotal, D("0"));

  // By bank: what is a client's counts as to collect, whatever the effect's CP.
  efecto({.numero = "000010", .banco = "000003", .importe = 7});
  // Bank 000003 gets 7 (C, client), 2.5 (P, supplier) and 1 (P, client), while the 500 sits on
  // bank 000004.
  efecto({.cp = "P", .numero = "000010", .tipoSujeto = "PR", .banco = "000003", .importe = D("2.5")});
  efecto({.cp = "P", .numero = "000011", .tipoSujeto = "CL", .banco = "000003", .importe = 1});
  efecto({.numero = "000011", .banco = "000004", .importe = 500});
  auto b = e_->GetClone("CARTER", "BANCO");
  // On the BANCO index the group is empty and the code is the bank.
  AcotarEfectos(*b, "", "000003", {});
  s = GetTotales(*b);
  // nCobrar is 8 = 7 + 1, since the client's payable counts as to collect. nPagar is 2.5, Saldo is
  // 8 - 2.5 = 5.5, and nTotal is 7 + 2.5 + 1 = 10.5.
  EXPECT_EQ(s.nCobrar, D("8"));
  EXPECT_EQ(s.nPagar, D("2.5"));
  EXPECT_EQ(s.Saldo(), D("5.5"));
  EXPECT_EQ(s.nTotal, D("10.5"));
}

// Client codes with effects are 000001 (A, B, blank), 000002 (blank, 2 May), 000003 (Z, 3 May) and
// 000005 (A, 4 May). Supplier 000001 has one effect in state Z, and no driver has any.
TEST_F(ExtractoCartera, NavegacionEntreSujetosConEfectosQuePasan) {
  efecto({.numero = "000005", .sujeto = "000003", .vto = Ymd(2024, 5, 3), .estado = "Z"});
  efecto({.numero = "000006", .sujeto = "000005", .vto = Ymd(2024, 5, 4), .estado = "A"});
  efecto({.cp = "P", .numero = "000001", .tipoSujeto = "PR", .sujeto = "000001", .estado = "Z"});
  const FiltroEfectos soloA{.cEstados = "A"};  // clients 000001 and 000005 have one
  // One cursor serves every case, so no result may depend on where the previous case left it.
  auto t = e_->GetClone("CARTER", "LIBR_VTO");
  struct Caso {
    const char* nombre;
    std::string grupo, actual;
    PasoSujeto paso;
    FiltroEfectos f;
    std::string esperado;
  };
  // Walking past either end returns the current code when it passes the filter. When no subject of
  // the group passes, the result is empty. From 000004, which has no effects, kAnterior still
  // finds 000003. With dDesde on 4 May, 000002 and 000003 fail on their dates, so the next after
  // 000001 is 000005.
  const Caso casos[] = {
      {"first", "CCL", "000003", PasoSujeto::kPrimero, {}, "000001"},
      {"last", "CCL", "000001", PasoSujeto::kUltimo, {}, "000005"},
      {"next", "CCL", "000001", PasoSujeto::kSiguiente, {}, "000002"},
      {"next skips a subject the filter hides", "CCL", "000001", PasoSujeto::kSiguiente, soloA, "000005"},
      {"next from the last stays", "CCL", "000005", PasoSujeto::kSiguiente, soloA, "000005"},
      {"previous skips too", "CCL", "000005", PasoSujeto::kAnterior, soloA, "000001"},
      {"previous from the first stays", "CCL", "000001", PasoSujeto::kAnterior, soloA, "000001"},
      {"previous from a code with none", "CCL", "000004", PasoSujeto::kAnterior, {}, "000003"},
      {"dates count", "CCL", "000001", PasoSujeto::kSiguiente, {.dDesde = Ymd(2024, 5, 4)}, "000005"},
      {"suppliers", "PPR", "", PasoSujeto::kPrimero, {}, "000001"},
      {"no supplier passes: empty", "PPR", "000001", PasoSujeto::kSiguiente, soloA, ""},
      {"no driver at all", "PCO", "", PasoSujeto::kUltimo, {}, ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    EXPECT_EQ(NavegarSujeto(*t, c.grupo, c.actual, c.paso, c.f), c.esperado);
  }

  // Banks: effects without one are not a subject.
  efecto({.numero = "000020", .banco = "000003"});
  efecto({.numero = "000021", .banco = "000008"});
  auto b = e_->GetClone("CARTER", "BANCO");
  // Effects with a blank bank are skipped, so the first bank is 000003, and stepping back from it
  // stays on 000003.
  EXPECT_EQ(NavegarSujeto(*b, "", "", PasoSujeto::kPrimero, {}), "000003");
  EXPECT_EQ(NavegarSujeto(*b, "", "000003", PasoSujeto::kAnterior, {}), "000003");
  EXPECT_EQ(NavegarSujeto(*b, "", "000003", PasoSujeto::kSiguiente, {}), "000008");
  EXPECT_EQ(NavegarSujeto(*b, "", "000008", PasoSujeto::kSiguiente, {}), "000008");
  EXPECT_EQ(NavegarSujeto(*b, "", "", PasoSujeto::kUltimo, {}), "000008");
}

}  // namespace
}  // namespace korvex::operations
