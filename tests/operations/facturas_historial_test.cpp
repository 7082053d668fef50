// Direct invoices, receivables, deletion of invoices and undo/redo of the invoicing
// history, with the series counters each of them leaves.
#include <gtest/gtest.h>

#include "data/empresa_fixture.h"
#include "data/sql_historial.h"
#include "operations/cartera_rules.h"
#include "operations/factura_fixture.h"
#include "operations/facturacion.h"

namespace korvex::operations {
namespace {

using testfix::D;
using testfix::Ymd;

// Form 001 pays once at 30 days. Form 003 pays three times, 30 days apart, with type G. Form 000
// has no instalments. Client 000002 uses form 003 with payment day 5. Series 001 stands at 000120.
class Facturas : public testfix::FacturaTest {
 protected:
  void SetUp() override {
    FacturaTest::SetUp();
    fpago("001", 1, 30, 0);
    fpago("003", 3, 30, 30, "G");
    fpago("000", 0, 30, 0);
    serie("001", "24", "000120");
    cliente("000001", "1");
    cliente("000002", "1", "003", "5");
  }
  // Invoices the given PALBARAN+NALBARAN keys under a typed number. With unaPorPorte, each note
  // gets its own invoice and the numbers run up from the typed one.
  ResultadoFacturacion directa(std::vector<std::string> albs, const char* numero, bool unaPorPorte = false) {
    ParamsDirecta p;
    p.cSerie = "001";
    p.cPeriodo = "24";
    p.cNumero = numero;
    p.dEmision = Ymd(2024, 3, 31);
    p.lUnaPorPorte = unaPorPorte;
    p.aAlbaranes = std::move(albs);
    return FacturarDirecta(*e_, p);
  }
  ResultadoFacturacion run() {
    ParamsFacturar p;
    p.dEmision = Ymd(2024, 3, 31);
    return FacturarPortes(*e_, p);
  }
  // Both ends of the range are in period 24.
  static RangoFacturas rango(const char* de, const char* a, const char* serie = "001") {
    return {serie, "24", de, "24", a};
  }
  struct Efecto {
    std::string numero, periodo, vto, importe, observa, banco;
  };
  // Every receivable, in table order, with its amount to two decimals.
  std::vector<Efecto> cartera() {
    std::vector<Efecto> out;
    auto c = e_->GetCartera();
    for (c->GoTop(); !c->Eof(); c->Skip())
      out.push_back({c->GetText("NUMERO"), c->GetText("PERIODO"), c->GetDate("VTO").toText(),
                     c->GetNumber("IMPORTE").toString(2), c->GetText("OBSERVA"), c->GetText("BANCOCLI")});
    return out;
  }
  // The note's CARTERA mark: "S" once its receivables exist, blank otherwise, and "?" for an
  // unknown note.
  std::string marca(int n) {
    auto t = e_->GetClone("PORTES", "NALBARAN");
    const std::string num = std::string(6 - std::to_string(n).size(), '0') + std::to_string(n);
    return t->Seek("24" + num) ? t->GetText("CARTERA") : "?";
  }
  // By default covers the whole of series 001. repetir regenerates invoices that already have
  // receivables.
  ResultadoCartera generar(bool repetir = false, RangoFacturas r = rango("000001", "999999")) {
    ParamsCartera p;
    p.rango = r;
    p.lRepetir = repetir;
    return GenerarCartera(*e_, p);
  }
};

// With the counter at 000120, only 000121 counts as consecutive. Typing 000122 still works and
// moves the counter up to 000122.
TEST_F(Facturas, DirectaNumeroTecleadoYContador) {
  for (int n = 1; n <= 6; ++n) porte(n, Nota{});
  EXPECT_FALSE(ComprobarNumeroFactura(*e_, "001", "24", "000122").lCorrelativo);
  EXPECT_TRUE(ComprobarNumeroFactura(*e_, "001", "24", "000121").lCorrelativo);
  auto r = directa({"24000001"}, "000122");
  ASSERT_EQ(r.aFacturas.size(), 1u) << r.cError;
  EXPECT_EQ(factura(1), "00124000122");
  EXPECT_EQ(contador("001"), "000122");
  r = directa({"24000002"}, "000100");
  EXPECT_EQ(factura(2), "00124000100");
  EXPECT_EQ(contador("001"), "000122") << "a number below the counter never lowers it";
  // One invoice per note: consecutive numbers, each checked free first.
  r = directa({"24000003", "24000004", "24000005"}, "000050", true);
  EXPECT_EQ(r.aFacturas.size(), 3u);
  EXPECT_EQ(factura(3) + factura(4) + factura(5),
            "00124000050"
            "00124000051"
            "00124000052");
  porte(7, Nota{});
  r = directa({"24000006", "24000007"}, "000099", true);
  EXPECT_EQ(factura(6) + factura(7), "001        001        ") << "000100 is taken: nothing is stamped";
  EXPECT_FALSE(r.cError.empty());
  EXPECT_EQ(contador("001"), "000122");

  // A number of the next period moves the series on to that period.
  porte(8, Nota{});
  // Period 25, number 000003: the counter takes both values.
  ParamsDirecta d;
  d.cSerie = "001";
  d.cPeriodo = "25";
  d.cNumero = "000003";
  d.dEmision = Ymd(2025, 1, 10);
  d.aAlbaranes = {"24000008"};
  ASSERT_EQ(FacturarDirecta(*e_, d).aFacturas.size(), 1u);
  auto c = LeerContador(*e_, "001");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->cPeriodo + c->cNumero, "25000003");
}

// Typing an existing number adds notes to that invoice, but only notes of its client and series
// that are still uninvoiced. Rejections come back in input order: note 4 is in another series,
// note 1 is already on the invoice, and note 99 does not exist.
TEST_F(Facturas, DirectaAnadeSoloConElMismoCliente) {
  Nota x;
  porte(1, x);
  porte(2, x);
  x.cliente = "000002";
  porte(3, x);
  x.serie = "002";
  x.cliente = "000001";
  porte(4, x);
  ASSERT_EQ(directa({"24000001"}, "000121").aFacturas.size(), 1u);
  auto r = directa({"24000003"}, "000121");
  EXPECT_TRUE(r.aFacturas.empty());
  ASSERT_EQ(r.aRechazos.size(), 1u);
  EXPECT_EQ(factura(3), "001        ");
  r = directa({"24000002", "24000004", "24000001", "24000099"}, "000121");
  EXPECT_EQ(factura(2), "00124000121") << "same client: joins the invoice";
  ASSERT_EQ(r.aRechazos.size(), 3u);
  EXPECT_EQ(r.aRechazos[0].cMotivo, "El albarán pertenece a otra serie de facturas");
  EXPECT_EQ(r.aRechazos[1].cMotivo, "El albarán ya está facturado");
  EXPECT_EQ(r.aRechazos[2].cMotivo, "No se encuentra el albarán");
  auto f = LeerFactura(*e_, "001", "24", "000121");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->aNotas.size(), 2u);
}

// Adding a note to an invoice with receivables asks first. Answering no leaves everything as it
// was. Answering yes deletes the receivables and clears both notes' marks, so generating again
// gives one receivable for the new 242.00 total.
TEST_F(Facturas, AnadirAUnaFacturaConCarteraLaPideDeNuevo) {
  Nota x;
  porte(1, x);
  porte(2, x);
  ASSERT_EQ(directa({"24000001"}, "000121").aFacturas.size(), 1u);
  generar();
  ASSERT_EQ(cartera().size(), 1u);
  ui_.expectNoYes("tiene cartera generada", false);
  auto r = directa({"24000002"}, "000121");
  EXPECT_TRUE(r.aFacturas.empty());
  EXPECT_EQ(factura(2), "001        ");
  EXPECT_EQ(cartera().size(), 1u);
  ui_.expectNoYes("tiene cartera generada", true);
  r = directa({"24000002"}, "000121");
  ASSERT_EQ(r.aFacturas.size(), 1u);
  EXPECT_EQ(factura(2), "00124000121");
  EXPECT_TRUE(cartera().empty()) << "receivables of the old total go";
  EXPECT_EQ(marca(1) + marca(2), "  ") << "so the whole invoice can be generated again";
  generar();
  ASSERT_EQ(cartera().size(), 1u);
  EXPECT_EQ(cartera()[0].importe, "242.00");
}

// Base 100 at 0 %. The three instalments are 33.34 + 33.33 + 33.33, with the cent left over on the
// first. Each due date lands on payment day 5, and OBSERVA starts with "1/3" through "3/3".
// Receivable numbers run 000001–000003, and a repeat run continues at 000004–000006.
TEST_F(Facturas, CarteraPlazosNumerosYRepetir) {
  Nota x;
  x.cliente = "000002";  // three instalments, payment day 5; two notes of 50.00
  x.precio = D("50");
  x.tipoIva = 0;
  auto a = ajustesVerifactu();
  a.cCausaTipoCero = "E6";  // invoices at 0 % are recorded as exempt
  ASSERT_TRUE(invoicing::GuardarAjustes(*e_->oDB, a).isOk());
  porte(1, x);
  porte(2, x);
  run();
  const ResultadoCartera r = generar();
  ASSERT_TRUE(r.cError.empty()) << r.cError;
  ASSERT_EQ(r.aHechas.size(), 1u);
  const auto c = cartera();
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0].importe + c[1].importe + c[2].importe,
            "33.34"
            "33.33"
            "33.33");
  EXPECT_EQ(c[0].numero + c[1].numero + c[2].numero,
            "000001"
            "000002"
            "000003");
  EXPECT_EQ(c[0].vto + c[1].vto + c[2].vto,
            "05/05/2024"
            "05/06/2024"
            "05/07/2024");
  EXPECT_EQ(c[0].observa.substr(0, 3) + c[2].observa.substr(0, 3), "1/33/3");
  EXPECT_EQ(marca(1) + marca(2), "SS");
  EXPECT_TRUE(generar().aHechas.empty()) << "without Repetir nothing again";
  EXPECT_EQ(generar(true).aHechas.size(), 1u);
  EXPECT_EQ(cartera().back().numero, "000006");
  EXPECT_FALSE(generar(false, rango("000001", "")).cError.empty()) << "both bounds required";
}

// Form 000 has no instalments, so client 000003's invoice is reported and its note stays unmarked.
TEST_F(Facturas, CarteraUsaElTotalDeLaFacturaYReportaLoQueNoHace) {
  cliente("000003", "1", "000");
  Nota x;
  x.precio = D("10.02");  // 3 x 12.12 = 36.36 summed note by note; the invoice says 36.37
  for (int n = 1; n <= 3; ++n) porte(n, x);
  x.cliente = "000003";  // a form with no instalments
  porte(4, x);
  run();
  const ResultadoCartera r = generar();
  ASSERT_EQ(cartera().size(), 1u);
  // The invoice taxes the summed base: 30.06 + 6.31 (from 6.3126) = 36.37. Note by note, 3 × 12.12
  // gives only 36.36.
  EXPECT_EQ(cartera()[0].importe, "36.37");
  ASSERT_EQ(r.aRechazadas.size(), 1u);
  EXPECT_NE(r.aRechazadas[0].second.find("no tiene efectos"), std::string::npos);
  EXPECT_EQ(marca(4), " ") << "notes of an invoice without receivables stay unmarked";
}

// Series 002's 000001 lies within the numeric range but outside series 001, so it is not listed.
TEST_F(Facturas, RangosDentroDeSuSerie) {
  serie("002", "24", "000000");
  Nota x;
  porte(1, x);
  porte(2, x);
  x.serie = "002";
  porte(3, x);
  ASSERT_EQ(directa({"24000001"}, "000121").aFacturas.size(), 1u);
  ASSERT_EQ(directa({"24000002"}, "000125").aFacturas.size(), 1u);
  ParamsDirecta d;
  d.cSerie = "002";
  d.cPeriodo = "24";
  d.cNumero = "000001";
  d.dEmision = Ymd(2024, 3, 31);
  d.aAlbaranes = {"24000003"};
  ASSERT_EQ(FacturarDirecta(*e_, d).aFacturas.size(), 1u);

  auto l = FacturasEnRango(*e_, rango("000001", "999999"));
  ASSERT_TRUE(l);
  EXPECT_EQ(*l, (std::vector<ClaveFactura>{{"001", "24", "000121"}, {"001", "24", "000125"}}));
  l = FacturasEnRango(*e_, rango("000122", "000125"));
  ASSERT_TRUE(l);
  EXPECT_EQ(l->size(), 1u);
  for (const RangoFacturas& r :
       {RangoFacturas{"", "24", "000001", "24", "999999"}, RangoFacturas{"001", "", "", "24", "999999"},
        RangoFacturas{"001", "24", "000001", "", ""}}) {
    // A missing series, lower bound or upper bound is refused both by the query and by
    // ValidarRango.
    EXPECT_FALSE(FacturasEnRango(*e_, r)) << "series and both bounds are required";
    EXPECT_FALSE(ValidarRango(r).empty());
  }
}

// Invoice 000121 holds notes 1 and 2, one of them already marked. Client 000004's exceptions cover
// the whole year, so no due date can be found for its invoice.
TEST_F(Facturas, CarteraPorFacturaFechasYDiasImposibles) {
  cliente("000004", "1");
  {  // a client whose payment days allow no date at all
    auto c = e_->GetClientes();
    ASSERT_TRUE(c->Seek("000004"));
    ASSERT_TRUE(c->RegLock());
    c->PutText("EXCEP11", "01/01");
    c->PutText("EXCEP12", "31/12");
    c->RegUnlock();
  }
  Nota x;
  porte(1, x);
  porte(2, x);
  x.cliente = "000004";
  porte(3, x);
  run();
  {  // one note of invoice 000121 already has receivables
    auto t = e_->GetClone("PORTES", "NALBARAN");
    ASSERT_TRUE(t->Seek("24000001"));
    ASSERT_TRUE(t->RegLock());
    t->PutText("CARTERA", "S");
    t->RegUnlock();
  }
  ParamsCartera p;
  p.rango = rango("000001", "999999");
  // Every invoice is dated 31/03, so an upper date of 30/03 selects none, and nothing is even
  // reported.
  p.dAFecha = Ymd(2024, 3, 30);  // invoices are dated 31/03
  EXPECT_TRUE(GenerarCartera(*e_, p).aRechazadas.empty());
  EXPECT_TRUE(cartera().empty()) << "the date range applies to the invoice date";
  const ResultadoCartera r = generar();
  EXPECT_TRUE(cartera().empty());
  ASSERT_EQ(r.aRechazadas.size(), 2u);
  EXPECT_NE(r.aRechazadas[0].second.find("000002/24"), std::string::npos) << "its unmarked note is named";
  EXPECT_NE(r.aRechazadas[1].second.find("ninguna fecha"), std::string::npos);
  EXPECT_EQ(marca(2) + marca(3), "  ");
}

// Each call lacks one required parameter. None of them stamps a note or records a history process.
TEST_F(Facturas, ParametrosQueFaltanNoEscribenNada) {
  porte(1, Nota{});
  ParamsFacturar sinFecha;
  EXPECT_FALSE(FacturarPortes(*e_, sinFecha).cError.empty());
  ParamsDirecta d;
  d.cSerie = "001";
  d.cPeriodo = "24";
  d.aAlbaranes = {"24000001"};
  d.dEmision = Ymd(2024, 3, 31);
  EXPECT_FALSE(FacturarDirecta(*e_, d).cError.empty()) << "no number";
  d.cNumero = "000121";
  d.cSerie = "009";
  EXPECT_FALSE(FacturarDirecta(*e_, d).cError.empty()) << "no such series";
  d.cSerie = "001";
  d.dEmision = Date();
  EXPECT_FALSE(FacturarDirecta(*e_, d).cError.empty()) << "no issue date";
  EXPECT_EQ(factura(1), "001        ");
  auto procs = data::HistorialFacturas(*e_->oDB).Procesos();
  ASSERT_TRUE(procs);
  EXPECT_TRUE(procs->empty());
}

// Mode 1 splits note 4 off because its type differs. Only the first row of each invoice shows its
// series, number/period and date; the following rows show just the note.
TEST_F(Facturas, DetallesMuestranCadaFacturaUnaVez) {
  Nota x;
  for (int n = 1; n <= 3; ++n) porte(n, x);
  x.tipo = "2";
  porte(4, x);
  const int64_t id = run().nIdHistorial;
  data::HistorialFacturas h(*e_->oDB);
  auto lineas = h.Lineas(id);
  ASSERT_TRUE(lineas);
  const auto filas = DetallesHistorial(*lineas);
  using Fila = std::array<std::string, 4>;
  EXPECT_EQ(filas, (std::vector<Fila>{{"001", "000121/24", "31/03/2024", "000001/24"},
                                      {"", "", "", "000002/24"},
                                      {"", "", "", "000003/24"},
                                      {"001", "000122/24", "31/03/2024", "000004/24"}}));
  // A SQL timestamp becomes dd/mm/yyyy, three blanks, then the time.
  EXPECT_EQ(data::FechaHoraHistorial("2024-03-31 09:05:07"), "31/03/2024   09:05:07");
}

// Deleting needs both bounds. Afterwards the counter falls back to the highest invoice left,
// 000121. An empty range still records a process with zero invoices.
TEST_F(Facturas, EliminarMueveElContador) {
  for (int n = 1; n <= 3; ++n) porte(n, Nota{});
  ASSERT_EQ(directa({"24000001"}, "000121").aFacturas.size(), 1u);
  ASSERT_EQ(directa({"24000002"}, "000122").aFacturas.size(), 1u);
  ASSERT_EQ(directa({"24000003"}, "000123").aFacturas.size(), 1u);
  EXPECT_FALSE(EliminarFacturas(*e_, {"001", "", "", "24", "000123"}).cError.empty());
  auto r = EliminarFacturas(*e_, rango("000122", "000123"));
  ASSERT_TRUE(r.cError.empty()) << r.cError;
  EXPECT_EQ(r.aEliminadas.size(), 2u);
  EXPECT_EQ(factura(2) + factura(3), "001        001        ");
  EXPECT_EQ(contador("001"), "000121");
  r = EliminarFacturas(*e_, rango("000500", "000600"));
  EXPECT_TRUE(r.aEliminadas.empty());
  auto proc = data::HistorialFacturas(*e_->oDB).Proceso(r.nIdHistorial);
  ASSERT_TRUE(proc);
  EXPECT_EQ(proc->nFacturas, 0);
  EliminarFacturas(*e_, rango("000001", "999999"));
  // Deleting every invoice leaves the counter blank, unlike an undo, which leaves "000000".
  EXPECT_EQ(contador("001"), "      ") << "no invoice left: the next is 000001";
}

// Invoice 000121 (client 000001) has one receivable and 000122 (client 000002) has three, four in
// all. Only the last receivable is put in a remittance.
TEST_F(Facturas, EliminarConCartera) {
  Nota x;
  porte(1, x);
  x.cliente = "000002";
  porte(2, x);
  run();
  generar();
  ASSERT_EQ(cartera().size(), 4u);
  {  // the receivables of the second invoice went to a remittance
    auto c = e_->GetCartera();
    c->GoBottom();
    ASSERT_TRUE(c->RegLock());
    c->PutText("NREMESA", "000001");
    c->RegUnlock();
  }
  ui_.expectNoYes("tiene cartera generada", false);
  // Answering no rejects both invoices. The second is reported for its remitted receivable.
  auto r = EliminarFacturas(*e_, rango("000001", "999999"));
  EXPECT_TRUE(r.aEliminadas.empty());
  ASSERT_EQ(r.aRechazadas.size(), 2u);
  EXPECT_NE(r.aRechazadas[1].second.find("remesados"), std::string::npos);
  ui_.expectNoYes("tiene cartera generada", true);
  // Answering yes deletes only 000121, together with its receivable. 000122 stays because it is
  // remitted.
  r = EliminarFacturas(*e_, rango("000001", "999999"));
  EXPECT_EQ(r.aEliminadas.size(), 1u);
  EXPECT_EQ(factura(1), "001        ");
  EXPECT_EQ(marca(1), " ");
  EXPECT_EQ(cartera().size(), 3u) << "its unremitted receivable went with it";
  EXPECT_EQ(factura(2), "00124000122");
}

// The run issues 000121 (notes 1 and 2) and 000122 (note 3). The deletion that follows is a later
// process, so undoing from the run undoes both.
TEST_F(Facturas, DeshacerYRehacer) {
  for (int n = 1; n <= 2; ++n) porte(n, Nota{});
  Nota x;
  x.cliente = "000002";
  porte(3, x);
  const int64_t facturacion = run().nIdHistorial;
  EXPECT_EQ(contador("001"), "000122");
  EliminarFacturas(*e_, rango("000122", "000122"));
  EXPECT_EQ(contador("001"), "000121");

  auto r = DeshacerDesde(*e_, facturacion);
  ASSERT_TRUE(r.cError.empty()) << r.cError;
  EXPECT_EQ(r.nFacturas, 2) << "invoice 000122 is counted once, deleted and invoiced";
  EXPECT_TRUE(r.aOmitidos.empty());
  EXPECT_EQ(factura(1) + factura(3), "001        001        ");
  // After an undo the counter reads "000000", not blank.
  EXPECT_EQ(contador("001"), "000000");

  {  // Note 3 is deleted and a note with its number is made for another client.
    auto t = e_->GetClone("PORTES", "NALBARAN");
    ASSERT_TRUE(t->Seek("24000003"));
    ASSERT_TRUE(t->RegLock());
    t->PutText("CODCLI", "000001");
    t->RegUnlock();
  }
  // Redo checks each note against the history. Note 3 now belongs to another client, so it is
  // skipped and reported, and the counter ends at 000121.
  r = RehacerHasta(*e_, facturacion);
  EXPECT_EQ(factura(1), "00124000121") << "redone";
  EXPECT_EQ(factura(3), "001        ") << "not the note the history speaks of";
  EXPECT_EQ(r.aOmitidos, std::vector<std::string>{"000003/24"});
  EXPECT_EQ(contador("001"), "000121");

  auto procs = data::HistorialFacturas(*e_->oDB).Procesos();
  ASSERT_TRUE(procs);
  // Index 2 is an undo marker row. The redone invoicing is active again, while the deletion stays
  // undone.
  EXPECT_TRUE(procs->at(2).lDeshacer);
  EXPECT_FALSE(procs->at(0).lDeshecho) << "the invoicing is active again";
  EXPECT_TRUE(procs->at(1).lDeshecho) << "the deletion after it stays undone";
}

// Undo checks the newest invoice first. A remitted receivable there stops the whole undo before
// any question is asked. Once it is cleared, one confirmation is asked for each of the two
// invoices with receivables.
TEST_F(Facturas, DeshacerUnaFacturaConCartera) {
  Nota x;
  porte(1, x);
  x.cliente = "000002";
  porte(2, x);
  const int64_t id = run().nIdHistorial;
  generar();
  ASSERT_EQ(cartera().size(), 4u);
  {  // one receivable of the second invoice is in a remittance
    auto c = e_->GetCartera();
    c->GoBottom();
    ASSERT_TRUE(c->RegLock());
    c->PutText("NREMESA", "000001");
    c->RegUnlock();
  }
  auto r = DeshacerDesde(*e_, id);  // the newest invoice is checked first: no question
  EXPECT_NE(r.cError.find("remesados"), std::string::npos) << r.cError;
  EXPECT_FALSE(r.lHecho);
  EXPECT_EQ(factura(1), "00124000121") << "nothing undone";
  EXPECT_EQ(cartera().size(), 4u);
  {
    auto c = e_->GetCartera();
    c->GoBottom();
    ASSERT_TRUE(c->RegLock());
    c->PutText("NREMESA", "");
    c->RegUnlock();
  }
  ui_.expectNoYes("tiene cartera generada", false);
  r = DeshacerDesde(*e_, id);
  EXPECT_FALSE(r.lHecho) << "not confirmed";
  EXPECT_EQ(cartera().size(), 4u);
  ui_.expectNoYes("tiene cartera generada", true);
  ui_.expectNoYes("tiene cartera generada", true);
  r = DeshacerDesde(*e_, id);
  EXPECT_TRUE(r.cError.empty()) << r.cError;
  EXPECT_EQ(factura(1) + factura(2), "001        001        ");
  EXPECT_TRUE(cartera().empty()) << "the receivables went with the invoices";
  EXPECT_EQ(marca(1) + marca(2), "  ");
}

// Another process holds the PORTES file lock. The sleep hook makes retries instant. The scripted
// UI answers no to the retry question and then takes the stop message, so nothing is written and
// no undo marker row is added.
TEST_F(Facturas, DeshacerConElFicheroBloqueadoNoEscribeNada) {
  porte(1, Nota{});
  const int64_t id = run().nIdHistorial;
  data::testutil::OtherWorkstation otro([] {
    auto* t = data::OEMPRE()->GetPortes().release();
    return t->FileLock();
  });
  ASSERT_TRUE(otro.holding());
  engine::TDbf::SetSleepHook([](int) {});
  ui_.expectYesNo("bloqueado", false);
  ui_.expectStop("No se puede bloquear");
  const auto r = DeshacerDesde(*e_, id);
  engine::TDbf::SetSleepHook(nullptr);
  EXPECT_FALSE(r.lHecho);
  EXPECT_EQ(factura(1), "00124000121");
  auto procs = data::HistorialFacturas(*e_->oDB).Procesos();
  ASSERT_TRUE(procs);
  EXPECT_EQ(procs->size(), 1u) << "no marker row";
}

}  // namespace
}  // namespace korvex::operations
