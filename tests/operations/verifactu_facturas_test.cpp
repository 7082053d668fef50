// Invoicing leaves its records: every invoice issued by a run or a direct invoice an
// issue record with the figures it prints, every deletion, undo and redo its
// cancellation or new issue, each in the invoice's own all-or-nothing step; invoices
// that cannot be recorded are refused before anything of them is written.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <set>

#include "data/empresa_fixture.h"
#include "invoicing/verifactu.h"
#include "operations/factura_fixture.h"
#include "operations/facturacion.h"
#include "operations/verifactu_facturas.h"

namespace korvex::operations {
namespace {

using testfix::D;
using testfix::Ymd;

// One row of RegistrosFacturacion, every column read as text.
struct Registro {
  std::string tipo, numSerie, fecha, tipoFactura, cuota, importe, xml;
};

// Form 001 has one due date 30 days out; series 001's counter stands at 000120, so the next
// invoice is 000121, while series 002 starts from zero.
class RegistrosFacturas : public testfix::FacturaTest {
 protected:
  void SetUp() override {
    FacturaTest::SetUp();
    fpago("001", 1, 30, 0);
    serie("001", "24", "000120");
    serie("002", "24", "000000");
    cliente("000001", "1");
    cliente("000002", "1");
  }
  ResultadoFacturacion run(const char* deCli = "", const char* aCli = "999999") {
    ParamsFacturar p;
    p.cDeCliente = deCli;
    p.cACliente = aCli;
    p.dEmision = Ymd(2024, 3, 31);
    return FacturarPortes(*e_, p);
  }
  // Records are read in Orden, the order they were written. EXPECT is used because ASSERT cannot
  // stand in a function that returns a value.
  std::vector<Registro> registros() {
    std::vector<Registro> out;
    auto rows = e_->oDB->QueryArray(
        "SELECT Tipo, NumSerie, FechaExpedicion, TipoFactura, CuotaTotal, ImporteTotal, XML FROM RegistrosFacturacion "
        "ORDER BY Orden");
    EXPECT_TRUE(rows.isOk());
    for (const auto& r : *rows)
      out.push_back({r[0].toText(), r[1].toText(), r[2].toText(), r[3].toText(), r[4].toText(), r[5].toText(),
                     r[6].toText()});
    return out;
  }
  // Gives "Tipo NumSerie" for each record, comma-separated, so a whole sequence of issues and
  // cancellations is compared in one string.
  std::string tipos() {
    std::string s;
    for (const auto& r : registros()) s += (s.empty() ? "" : ",") + r.tipo + " " + r.numSerie;
    return s;
  }
  // Stores the cause code reported for lines taxed at 0 %, through the VeriFactu settings.
  void causa(const char* c) {
    auto a = ajustesVerifactu();
    a.cCausaTipoCero = c;
    ASSERT_TRUE(invoicing::GuardarAjustes(*e_->oDB, a).isOk());
  }
  // Blanks the client's NIF under a record lock, so invoicing that client is refused.
  void clienteSinNif(const char* codigo) {
    auto t = e_->GetClientes();
    ASSERT_TRUE(t->Seek(codigo));
    ASSERT_TRUE(t->RegLock());
    t->PutText("NIF", "");
    t->Commit();
    t->RegUnlock();
  }
  // An nOrden of 0 means no broken record was found; otherwise cMotivo explains the first break.
  void expectChainHolds() {
    auto r = invoicing::ComprobarCadenas(*e_->oDB);
    ASSERT_TRUE(r.isOk()) << r.message();
    EXPECT_EQ(r->nOrden, 0) << r->cMotivo;
  }
};

// Worked: client 000001 has 100 at 21 % plus 2 × 33.33 at 10 %, giving base 166.66 and tax 21.00 +
// 6.67 = 27.67, total 194.33; client 000002 has -50 at 21 %, giving -60.50.
TEST_F(RegistrosFacturas, ARunRecordsEachInvoiceWithTheFiguresItPrints) {
  Nota x;
  porte(1, x);  // 100 at 21 %
  x.tipoIva = 10;
  x.precio = D("33.33");
  porte(2, x);
  porte(3, x);  // two rates: 100 at 21 %, 66.66 at 10 %
  x.cliente = "000002";
  x.tipoIva = 21;
  x.precio = D("-50");
  porte(4, x);  // a credit note
  const ResultadoFacturacion r = run();
  ASSERT_TRUE(r.cError.empty()) << r.cError;
  ASSERT_EQ(r.aFacturas.size(), 2u);

  const auto regs = registros();
  ASSERT_EQ(regs.size(), 2u);
  // Records come out in the same order as the run's invoices, so record i is checked against
  // invoice i as read back.
  for (size_t i = 0; i < regs.size(); ++i) {
    const ClaveFactura& k = r.aFacturas[i].clave;
    auto f = LeerFactura(*e_, k.cSerie, k.cPeriodo, k.cNumero);
    ASSERT_TRUE(f);
    EXPECT_EQ(regs[i].tipo, "Alta");
    EXPECT_EQ(regs[i].numSerie, NumSerieFactura(k.cSerie, k.cPeriodo, k.cNumero));
    EXPECT_EQ(regs[i].fecha, "2024-03-31");
    EXPECT_EQ(regs[i].cuota, f->totales.nIva.toString(2));
    EXPECT_EQ(regs[i].importe, (f->totales.nBase + f->totales.nIva).toString(2));
    // For each tax rate, the XML must hold rate, base and tax in that order with two decimals
    // each.
    for (const LineaImpuesto& l : f->totales.aIva)
      EXPECT_NE(regs[i].xml.find("<sf:TipoImpositivo>" + l.nTipo.toString(2) +
                                 "</sf:TipoImpositivo><sf:BaseImponibleOimporteNoSujeto>" + l.nBase.toString(2) +
                                 "</sf:BaseImponibleOimporteNoSujeto><sf:CuotaRepercutida>" + l.nCuota.toString(2) +
                                 "</sf:CuotaRepercutida>"),
                std::string::npos)
          << "rate " << l.nTipo.toString(2) << " of " << regs[i].numSerie;
  }
  EXPECT_EQ(regs[0].numSerie, "001 000121/24") << "as the invoice prints it";
  EXPECT_EQ(regs[0].cuota, "27.67");
  EXPECT_EQ(regs[0].importe, "194.33");
  EXPECT_EQ(regs[0].tipoFactura, "F1");
  EXPECT_NE(regs[0].xml.find("<sf:NIF>B00000001</sf:NIF>"), std::string::npos);
  EXPECT_EQ(regs[1].tipoFactura, "R4") << "a negative total is a corrective invoice";
  EXPECT_EQ(regs[1].importe, "-60.50");
  expectChainHolds();

  // A hash changed by hand is found.
  ASSERT_TRUE(e_->oDB->Execute("DROP TRIGGER RegistrosFacturacionSinCambios").isOk());
  ASSERT_TRUE(e_->oDB->Execute("UPDATE RegistrosFacturacion SET CuotaTotal='27.68' WHERE Orden=1").isOk());
  auto rot = invoicing::ComprobarCadenas(*e_->oDB);
  ASSERT_TRUE(rot.isOk());
  EXPECT_EQ(rot->nOrden, 1);
}

// Notes 1 to 3 are default notes of 100 at 21 %; the direct invoice takes number 000121 from the
// parameters.
TEST_F(RegistrosFacturas, DirectInvoicesDeletionUndoAndRedoKeepTheRecordsInStep) {
  for (int n = 1; n <= 3; ++n) porte(n, Nota{});
  ParamsDirecta d;
  d.cSerie = "001";
  d.cPeriodo = "24";
  d.cNumero = "000121";
  d.dEmision = Ymd(2024, 3, 31);
  d.aAlbaranes = {"24000001"};
  ASSERT_EQ(FacturarDirecta(*e_, d).aFacturas.size(), 1u);
  // A note joining the issued invoice changes it: cancelled and issued again.
  d.aAlbaranes = {"24000002"};
  ASSERT_EQ(FacturarDirecta(*e_, d).aFacturas.size(), 1u);
  EXPECT_EQ(tipos(), "Alta 001 000121/24,Anulacion 001 000121/24,Alta 001 000121/24");
  // Two notes of 100 at 21 % give the reissued invoice's 242.00.
  EXPECT_EQ(registros().back().importe, "242.00");

  // The run invoices the remaining note 3 as 000122; the deletion then cancels 000121.
  const ResultadoFacturacion run2 = run();
  ASSERT_EQ(run2.aFacturas.size(), 1u);
  const ResultadoEliminar del = EliminarFacturas(*e_, {"001", "24", "000121", "24", "000121"});
  ASSERT_EQ(del.aEliminadas.size(), 1u) << del.cError;
  EXPECT_EQ(registros().back().tipo + " " + registros().back().numSerie, "Anulacion 001 000121/24");

  // Undoing the deletion issues the invoice again; undoing the run cancels its invoice;
  // redoing brings both back as they were.
  ASSERT_TRUE(DeshacerDesde(*e_, run2.nIdHistorial).cError.empty());
  const auto tras = registros();
  ASSERT_EQ(tras.size(), 7u);
  EXPECT_EQ(tras[5].tipo + " " + tras[5].numSerie, "Alta 001 000121/24");
  EXPECT_EQ(tras[6].tipo + " " + tras[6].numSerie, "Anulacion 001 000122/24");
  EXPECT_EQ(tras[5].importe, "242.00");
  ASSERT_TRUE(RehacerHasta(*e_, del.nIdHistorial).cError.empty());
  const auto fin = registros();
  ASSERT_EQ(fin.size(), 9u);
  EXPECT_EQ(fin[7].tipo + " " + fin[7].numSerie, "Alta 001 000122/24");
  EXPECT_EQ(fin[8].tipo + " " + fin[8].numSerie, "Anulacion 001 000121/24");
  // After the redo, note 1 carries no invoice and note 3 still points to 000122.
  EXPECT_EQ(factura(1), "001        ");
  EXPECT_EQ(factura(3), "00124000122");
  expectChainHolds();
}

// The invoices that cannot be recorded, each case in a company of its own.
struct Rechazo {
  const char* nombre;
  // sinNif blanks client 000002's NIF; tipoCero adds a 0 % note for that client with no cause set.
  // motivo is text the refusal must contain.
  bool sinNif, tipoCero;
  const char* motivo;
};
class RegistrosRechazados : public RegistrosFacturas, public ::testing::WithParamInterface<Rechazo> {};

// Notes 1 and 2 belong to clients 000001 and 000002; only 000002's invoice is refused. Note 3,
// when added, also goes to 000002, because x.cliente is still set.
TEST_P(RegistrosRechazados, TheInvoiceIsRefusedBeforeAnythingIsWritten) {
  const Rechazo& c = GetParam();
  Nota x;
  porte(1, x);
  x.cliente = "000002";
  porte(2, x);
  if (c.sinNif) clienteSinNif("000002");
  if (c.tipoCero) {
    x.tipoIva = 0;
    x.fecha = Ymd(2024, 3, 2);
    porte(3, x);
  }
  const ResultadoFacturacion r = run();
  // The refusal leaves no trace: the counter stays at 000121, one history line and one record
  // exist, all from client 000001's invoice.
  EXPECT_TRUE(r.cError.empty()) << "the run goes on with the other clients: " << r.cError;
  ASSERT_EQ(r.aFacturas.size(), 1u);
  ASSERT_EQ(r.aRechazos.size(), 1u);
  EXPECT_NE(r.aRechazos[0].cMotivo.find(c.motivo), std::string::npos) << r.aRechazos[0].cMotivo;
  EXPECT_EQ(factura(1), "00124000121");
  EXPECT_EQ(factura(2), "001        ") << "nothing of the refused invoice is written";
  EXPECT_EQ(contador("001"), "000121");
  EXPECT_EQ(lineasHistorial(), 1);
  EXPECT_EQ(registros().size(), 1u);

  // A direct invoice of the same notes is refused with the same reason.
  ParamsDirecta d;
  d.cSerie = "001";
  d.cPeriodo = "24";
  d.cNumero = "000122";
  d.dEmision = Ymd(2024, 3, 31);
  d.aAlbaranes = {"24000002"};
  if (c.tipoCero) d.aAlbaranes.push_back("24000003");
  const ResultadoFacturacion dr = FacturarDirecta(*e_, d);
  EXPECT_NE(dr.cError.find(c.motivo), std::string::npos) << dr.cError;
  EXPECT_EQ(factura(2), "001        ");
  EXPECT_EQ(contador("001"), "000121");
  EXPECT_EQ(registros().size(), 1u);
}

// The third argument names each instance after its nombre, so the cases report as SinNif and
// TipoCeroSinCausa.
INSTANTIATE_TEST_SUITE_P(Casos, RegistrosRechazados,
                         ::testing::Values(Rechazo{"SinNif", true, false,
                                                   "El cliente 000002 CLIENTE 000002 no tiene NIF"},
                                           Rechazo{"TipoCeroSinCausa", false, true, "IVA al 0 %"}),
                         [](const auto& info) { return std::string(info.param.nombre); });

TEST_F(RegistrosFacturas, AZeroRateLineIsReportedAsTheSettingsSay) {
  // Each cause gets its own note and run: E6 goes on note 1 and N2 on note 2. E6 must appear as an
  // exempt operation and N2 as a qualification.
  for (const char* c : {"E6", "N2"}) {
    causa(c);
    Nota x;
    x.tipoIva = 0;
    porte(c[0] == 'E' ? 1 : 2, x);
    ASSERT_EQ(run().aFacturas.size(), 1u) << c;
  }
  const auto regs = registros();
  ASSERT_EQ(regs.size(), 2u);
  EXPECT_NE(regs[0].xml.find("<sf:OperacionExenta>E6</sf:OperacionExenta>"), std::string::npos);
  EXPECT_NE(regs[1].xml.find("<sf:CalificacionOperacion>N2</sf:CalificacionOperacion>"), std::string::npos);
}

// The trigger makes every record insert fail with "disco lleno". The invoice, its counter step to
// 000121 and its history line must roll back with it.
TEST_F(RegistrosFacturas, ARecordThatCannotBeWrittenLeavesTheInvoiceUnissued) {
  porte(1, Nota{});
  ASSERT_TRUE(e_->oDB
                  ->Execute("CREATE TRIGGER Lleno BEFORE INSERT ON RegistrosFacturacion "
                            "BEGIN SELECT RAISE(ABORT, 'disco lleno'); END")
                  .isOk());
  ResultadoFacturacion r = run();
  EXPECT_NE(r.cError.find("disco lleno"), std::string::npos) << r.cError;
  EXPECT_TRUE(r.aFacturas.empty());
  EXPECT_EQ(factura(1), "001        ");
  EXPECT_EQ(contador("001"), "000120");
  EXPECT_EQ(lineasHistorial(), 0);

  ParamsDirecta d;
  d.cSerie = "001";
  d.cPeriodo = "24";
  d.cNumero = "000121";
  d.dEmision = Ymd(2024, 3, 31);
  d.aAlbaranes = {"24000001"};
  r = FacturarDirecta(*e_, d);
  EXPECT_NE(r.cError.find("disco lleno"), std::string::npos) << r.cError;
  EXPECT_EQ(factura(1), "001        ");
  EXPECT_EQ(contador("001"), "000120");

  // A deletion whose cancellation cannot be written deletes nothing.
  ASSERT_TRUE(e_->oDB->Execute("DROP TRIGGER Lleno").isOk());
  ASSERT_EQ(run().aFacturas.size(), 1u);
  ASSERT_TRUE(e_->oDB
                  ->Execute("CREATE TRIGGER Lleno BEFORE INSERT ON RegistrosFacturacion "
                            "BEGIN SELECT RAISE(ABORT, 'disco lleno'); END")
                  .isOk());
  const ResultadoEliminar del = EliminarFacturas(*e_, {"001", "24", "000121", "24", "000121"});
  EXPECT_TRUE(del.aEliminadas.empty());
  EXPECT_NE(del.cError.find("disco lleno"), std::string::npos) << del.cError;
  EXPECT_EQ(factura(1), "00124000121");
  EXPECT_EQ(tipos(), "Alta 001 000121/24");
}

// A record the agency refused is never changed: once the data are put right, the invoice
// is recorded again as its correction.
TEST_F(RegistrosFacturas, ARefusedIssueIsCorrectedByANewRecord) {
  // A freshly issued record is neither refused nor correctable, so the first attempt fails. Every
  // row is then marked refused with an error code before the client's NIF is changed.
  porte(1, Nota{});
  ASSERT_EQ(run().aFacturas.size(), 1u);
  Status s = SubsanarRegistro(*e_, 1);
  EXPECT_NE(s.message().find("rechazados"), std::string::npos) << "accepted or pending: nothing to correct";
  ASSERT_TRUE(e_->oDB->Execute("UPDATE RegistrosFacturacion SET Estado='Incorrecto', CodigoError='1105'").isOk());
  {
    auto t = e_->GetClientes();
    ASSERT_TRUE(t->Seek("000001"));
    ASSERT_TRUE(t->RegLock());
    t->PutText("NIF", "B99999999");
    t->Commit();
    t->RegUnlock();
  }
  // The correction is a new issue record that carries both S flags and the new NIF; the refused
  // record keeps the old NIF and the chain still holds.
  s = SubsanarRegistro(*e_, 1);
  ASSERT_TRUE(s.isOk()) << s.message();
  const auto regs = registros();
  ASSERT_EQ(regs.size(), 2u);
  EXPECT_EQ(regs[1].tipo + " " + regs[1].numSerie, "Alta 001 000121/24");
  EXPECT_NE(regs[1].xml.find("<sf:Subsanacion>S</sf:Subsanacion><sf:RechazoPrevio>S</sf:RechazoPrevio>"),
            std::string::npos);
  EXPECT_NE(regs[1].xml.find("<sf:NIF>B99999999</sf:NIF>"), std::string::npos);
  EXPECT_NE(regs[0].xml.find("<sf:NIF>B00000001</sf:NIF>"), std::string::npos) << "the refused record stays";
  expectChainHolds();
  // Record 1 is no longer its invoice's latest record, so a second correction is refused.
  s = SubsanarRegistro(*e_, 1);
  EXPECT_NE(s.message().find("ya no es el último de su factura"), std::string::npos) << "corrected once";
}

// A Ui that always waits for the other workstation.
class Espera : public ScriptedUi {
 public:
  // Answering yes to both makes a process that meets a lock held by the other keep retrying
  // instead of giving up.
  bool retry(const std::string&, const std::string&) override { return true; }
  bool yesNo(const std::string&, const std::string&) override { return true; }
};

// Odd notes go to client 000003 in series 001 and even notes to 000002 in series 002, so each
// process has 30 notes to invoice.
TEST_F(RegistrosFacturas, TwoProcessesInvoicingAtOnceMakeOneChain) {
  cliente("000003", "5");
  Nota x;
  for (int n = 1; n <= 60; ++n) {
    x.cliente = n % 2 ? "000003" : "000002";
    x.serie = n % 2 ? "001" : "002";
    porte(n, x);
  }
  data::openCompanies().clear();  // each process opens the company itself
  // One runs the invoicing of series 001 (file lock), the other direct invoices of series
  // 002, one per note (record locks): only the records' chain is shared.
  auto corre = [](bool directa) {
    Espera ui;
    setUi(&ui);
    data::TEmpresa e;
    e.cCodigo = "01";
    e.UpdateName();
    if (!e.Open()) _exit(2);
    ResultadoFacturacion r;
    if (directa) {
      ParamsDirecta d;
      d.cSerie = "002";
      d.cPeriodo = "24";
      d.cNumero = "000001";
      d.dEmision = Ymd(2024, 3, 31);
      d.lUnaPorPorte = true;
      // Even notes 2 to 60, numbered "24" plus six digits; lUnaPorPorte gives one invoice per
      // note.
      for (int n = 2; n <= 60; n += 2) d.aAlbaranes.push_back("24" + data::ZeroFilled(n, 6));
      r = FacturarDirecta(e, d);
    } else {
      ParamsFacturar p;
      p.cDeSerie = p.cASerie = "001";
      p.dEmision = Ymd(2024, 3, 31);
      r = FacturarPortes(e, p);
    }
    e.Close();
    _exit(r.cError.empty() && r.aFacturas.size() == 30 ? 0 : 1);
  };
  // corre never returns, so the first child does not reach the second fork; only the parent forks
  // twice and waits for both.
  pid_t a = fork();
  if (a == 0) corre(false);
  pid_t b = fork();
  if (b == 0) corre(true);
  int sa = 0, sb = 0;
  waitpid(a, &sa, 0);
  waitpid(b, &sb, 0);
  EXPECT_TRUE(WIFEXITED(sa) && WEXITSTATUS(sa) == 0) << sa;
  EXPECT_TRUE(WIFEXITED(sb) && WEXITSTATUS(sb) == 0) << sb;

  // The company list was cleared before forking, so the parent opens the company again and points
  // e_ at it.
  auto e = std::make_unique<data::TEmpresa>();
  e->cCodigo = "01";
  e->UpdateName();
  ASSERT_TRUE(e->Open());
  data::openCompanies().push_back(std::move(e));
  e_ = data::OEMPRE();
  EXPECT_EQ(registros().size(), 60u);
  // If 60 records have 60 distinct previous hashes, no two records were chained after the same
  // one, so the two processes never forked the chain.
  EXPECT_EQ(e_->oDB->QueryValue("SELECT count(DISTINCT HuellaAnterior) FROM RegistrosFacturacion").value().toInt(), 60)
      << "no two records after the same one";
  std::set<std::string> series;
  // The first three characters of NumSerie are the series code.
  for (const auto& r : registros()) series.insert(r.numSerie.substr(0, 3));
  EXPECT_EQ(series.size(), 2u) << "both processes' invoices are in the one chain";
  expectChainHolds();
}

}  // namespace
}  // namespace korvex::operations
