// Invoicing: invoice totals in every mode, the invoicing run (grouping, series, the
// counter), and each invoice's all-or-nothing writing when a lock or a write fails.
#include "operations/facturacion.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "data/empresa_fixture.h"
#include "data/faulty_fs.h"
#include "data/numbering.h"
#include "data/sql_historial.h"
#include "operations/factura_fixture.h"

namespace korvex::operations {
namespace {

using testfix::D;
using testfix::Ymd;

// Builds one unit priced at its base, in EUR at rate 1, so only the rates and the base change from
// case to case.
NotaFactura nota(const char* base, const char* tipoIva, const char* tipoIrpf = "0") {
  NotaFactura n;
  n.nUnds = 1;
  n.nPrecio = D(base);
  n.nBase = D(base);
  n.nTipoIva = D(tipoIva);
  n.nTipoIrpf = D(tipoIrpf);
  n.cMoneda = "EUR";
  n.nCambio = 1;
  return n;
}

TEST(TotalesFactura, IvaPorTipo) {
  struct Caso {
    const char* nombre;
    std::vector<NotaFactura> notas;
    const char *base, *tipoIva, *iva, *total;
    size_t lineasIva;
  };
  // Each IVA rate gets its own line, rounded on its own. For example, 3 × 33.33 = 99.99, and 21 %
  // of it is 20.9979, which rounds to 21.00, for a total of 120.99. When the rates are mixed,
  // nTipoIva is expected to be 0. A zero base gives no IVA line, and a credit note keeps its sign
  // throughout.
  const Caso casos[] = {
      {"tres bases de 33,33 al 21",
       {nota("33.33", "21"), nota("33.33", "21"), nota("33.33", "21")},
       "99.99",
       "21",
       "21.00",
       "120.99",
       1},
      {"100 al 21 y 100 al 10", {nota("100", "21"), nota("100", "10")}, "200.00", "0", "31.00", "231.00", 2},
      // One effective rate would give 17.35 % and 26.03.
      {"100 al 21 y 50 al 10", {nota("100", "21"), nota("50", "10")}, "150.00", "0", "26.00", "176.00", 2},
      {"base cero", {nota("0", "21")}, "0", "0", "0", "0", 0},
      {"abono", {nota("-100", "21")}, "-100.00", "21", "-21.00", "-121.00", 1},
  };
  for (const auto& c : casos) {
    // Mode 1 with EUR as the home currency.
    const TotalesFactura t = CalcularTotales(1, c.notas, "EUR");
    EXPECT_EQ(t.nBase, D(c.base)) << c.nombre;
    EXPECT_EQ(t.nTipoIva, D(c.tipoIva)) << c.nombre;
    EXPECT_EQ(t.nIva, D(c.iva)) << c.nombre;
    EXPECT_EQ(t.nTotal, D(c.total)) << c.nombre;
    EXPECT_EQ(t.aIva.size(), c.lineasIva) << c.nombre;
  }
}

// Worked through: importe 100 + 21.11 + 5 = 126.11. Base 100 + 27 = 127.00. IVA 21 + 5.67 = 26.67.
// IRPF is 15 % of a's 100. Total 127 + 26.67 − 15 = 138.67. Divided by 1.25 that is 110.936, which
// rounds to 110.94. nCambio follows b's currency and rate, not a's EUR at 1.
TEST(TotalesFactura, RetencionBrutoYCambio) {
  NotaFactura a = nota("100", "21", "15");
  NotaFactura b = nota("0", "21");
  b.nUnds = 2;
  b.nPrecio = D("10.555");  // gross R(21.11) with 10 % discount 2.11, plus 5 printed
  b.nDto = 10;              // other charges (a hidden "*" charge of 3 is in BASE only)
  b.aOtrosImpresos = {5};
  b.nBase = D("27.00");
  b.cMoneda = "USD";
  b.nCambio = D("1.25");
  // These four modes are expected to give the same totals for these two notes.
  for (int modo : {1, 2, 5, 6}) {
    const TotalesFactura t = CalcularTotales(modo, {a, b}, "EUR");
    EXPECT_EQ(t.nImporte, D("126.11")) << "mode " << modo;
    EXPECT_EQ(t.nDtos, D("2.11")) << "mode " << modo;
    EXPECT_EQ(t.nBase, D("127.00"));
    EXPECT_EQ(t.nIva, D("26.67"));
    EXPECT_EQ(t.nTipoIrpf, D("15")) << "one withholding rate";
    EXPECT_EQ(t.nIrpf, D("15.00"));
    ASSERT_EQ(t.aIrpf.size(), 1u) << "a base without withholding is no line";
    EXPECT_EQ(t.nTotal, D("138.67"));
    EXPECT_EQ(t.nCambio, D("110.94")) << "a foreign currency divides";
  }
  b.cMoneda = "EUR";
  b.nCambio = D("166.386");
  // 138.67 × 166.386 = 23072.75, rounded to a whole 23073.
  EXPECT_EQ(CalcularTotales(1, {a, b}, "EUR").nCambio, D("23073")) << "the home currency multiplies, no decimals";
  b.cMoneda = "USD";
  b.nCambio = 0;
  EXPECT_EQ(CalcularTotales(1, {a, b}, "EUR").nCambio, D("0")) << "an exchange rate of 0 gives 0";
}

// 0.333 × 30 = 9.99 per note. In mode 4, a and b are summed first: 0.666 × 30 = 19.98, plus c's
// 9.99, gives 29.97.
TEST(TotalesFactura, ModosResumidos) {
  NotaFactura a = nota("10", "21"), b = nota("10", "21"), c = nota("10", "21");
  a.nUnds = b.nUnds = c.nUnds = D("0.333");
  a.nPrecio = b.nPrecio = c.nPrecio = D("30");  // 9.99 each line, 29.97 one line
  a.nBase = b.nBase = c.nBase = D("9.99");
  c.cOrigen = "000009";
  // Mode 4: a and b share their route and are one line, rounded once.
  EXPECT_EQ(CalcularTotales(4, {a, b, c}, "EUR").nImporte, D("29.97"));
  EXPECT_EQ(CalcularTotales(1, {a, b, c}, "EUR").nImporte, D("29.97"));
  a.nUnds = b.nUnds = D("0.3333");
  EXPECT_EQ(CalcularTotales(4, {a, b, c}, "EUR").nImporte, D("29.99")) << "20.00 + 9.99";
  EXPECT_EQ(CalcularTotales(1, {a, b, c}, "EUR").nImporte, D("29.99")) << "10.00 + 10.00 + 9.99";
  // Mode 3 counts the bases, and only the last note's printed other charges.
  a.aOtrosImpresos = {7};
  c.aOtrosImpresos = {2};
  // 29.97 + c's 2 = 31.97. a's 7 is not counted.
  EXPECT_EQ(CalcularTotales(3, {a, b, c}, "EUR").nImporte, D("31.97"));
}

// Three dates fit in a 34-character field: 10 + 2 + 10 + 2 + 10. The fourth date is dropped.
// 31/01/2024 plus 30 days is 01/03 because 2024 is a leap year.
TEST(TotalesFactura, VencimientosImpresosCabenTres) {
  const Date d = Ymd(2024, 1, 31);
  EXPECT_EQ(TextoVencimientos({d, d.addDays(30), d.addDays(60), d.addDays(90)}), "31/01/2024  01/03/2024  31/03/2024");
  // An empty date prints as its ten-character mask plus the two separating blanks, and the rest of
  // the 34 characters are padded.
  EXPECT_EQ(TextoVencimientos({Date()}), "  /  /      " + std::string(22, ' ')) << "an empty due date";
  EXPECT_EQ(TextoVencimientos({}), std::string(34, ' '));
}

// Form 001 pays once at 30 days. Series 001 stands at 000120, so the first invoice of each test is
// 000121.
class Facturacion : public testfix::FacturaTest {
 protected:
  void SetUp() override {
    FacturaTest::SetUp();
    fpago("001", 1, 30, 0);
    serie("001", "24", "000120");
  }
  ResultadoFacturacion facturar(ParamsFacturar p = {}) {
    // The issue date is always overwritten, so a caller's dEmision is never used here.
    p.dEmision = Ymd(2024, 3, 31);
    return FacturarPortes(*e_, p);
  }
};

// One client per mode. Each note changes a single grouping field relative to the one before it.
TEST_F(Facturacion, AgrupaPorModoDelCliente) {
  cliente("000001", "1");
  cliente("000002", "2");
  cliente("000003", "5");
  cliente("000004", "6");
  cliente("000005", "0");
  cliente("000006", "4");
  Nota x;
  x.cliente = "000001";
  porte(1, x);
  x.tipo = "2";
  porte(2, x);  // mode 1: another note type, another invoice
  x.tipo = "1";
  porte(3, x);
  x.cliente = "000002";
  porte(4, x);
  x.camion = "0002";
  porte(5, x);  // mode 2: another truck
  x.remolque = "0012";
  porte(6, x);  // ...same truck: same invoice whatever the trailer
  x.cliente = "000003";
  porte(7, x);
  porte(8, x);  // mode 5: one each
  x.cliente = "000004";
  porte(9, x);
  x.remolque = "0011";
  porte(10, x);  // mode 6: truck and trailer
  x.cliente = "000005";
  porte(11, x);  // mode 0: never
  x.cliente = "000006";
  porte(12, x);
  x.origen = "000009";
  porte(13, x);  // mode 4: one invoice whatever the route
  x.cliente = "000099";
  porte(14, x);  // unknown client: mode 0

  const ResultadoFacturacion r = facturar();
  ASSERT_TRUE(r.lHecho) << r.cError;
  EXPECT_TRUE(r.cError.empty()) << r.cError;
  EXPECT_TRUE(r.aRechazos.empty());
  std::map<std::string, std::set<int>> porFactura;
  // factura(n) is the map key, so notes on one invoice share a set. All uninvoiced notes fall
  // under "001        ".
  for (int n = 1; n <= 14; ++n) porFactura[factura(n)].insert(n);
  // Numbers follow group order. In mode 6, note 10 (trailer 0011) comes before note 9 (trailer
  // 0012).
  const std::map<std::string, std::set<int>> esperado = {
      {"00124000121", {1, 3}},   {"00124000122", {2}},     {"00124000123", {4}},  {"00124000124", {5, 6}},
      {"00124000125", {7}},      {"00124000126", {8}},     {"00124000127", {10}}, {"00124000128", {9}},
      {"00124000129", {12, 13}}, {"001        ", {11, 14}}};
  EXPECT_EQ(porFactura, esperado);
  EXPECT_EQ(r.aFacturas.size(), 9u);
  // 120 + 9 invoices = 129. The 12 history lines are the invoiced notes, which is all 14 except 11
  // and 14.
  EXPECT_EQ(contador("001"), "000129");
  EXPECT_EQ(lineasHistorial(), 12);
  auto proc = data::HistorialFacturas(*e_->oDB).Proceso(r.nIdHistorial);
  ASSERT_TRUE(proc);
  EXPECT_EQ(proc->nFacturas, 9);
  EXPECT_EQ(proc->cDescripcion, "Facturar albaranes");

  auto f = LeerFactura(*e_, "001", "24", "000121");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->dFecha, Ymd(2024, 3, 31));
  // Notes 1 and 3 at 121 each give 242.00. Due 31/03 + 30 days = 30/04.
  EXPECT_EQ(f->totales.nTotal, D("242.00"));
  EXPECT_EQ(f->vencimientos.aFechas, std::vector<Date>{Ymd(2024, 4, 30)});
  const auto v = VariablesFactura(*f);
  // One date padded to the 34-character field: 10 + 24 blanks.
  EXPECT_EQ(v.at("XVTOS").asText(), "30/04/2024" + std::string(24, ' '));
  EXPECT_EQ(v.at("XNIVAS").asNumber(), D("1"));
  EXPECT_EQ(v.at("XIVA1").asNumber(), D("42.00"));
}

// Each excluded note misses exactly one bound: client, date, note number or series. Series 002 has
// no number yet, so its first invoice is 000001.
TEST_F(Facturacion, RangosDeClientesNotasYFechas) {
  serie("002", "24");
  for (const char* c : {"000001", "000002", "000003"}) cliente(c, "5");
  Nota x;
  x.serie = "002";
  x.cliente = "000001";
  porte(1, x);  // below the client range
  x.cliente = "000002";
  porte(2, x);
  x.fecha = Ymd(2024, 4, 2);
  porte(3, x);  // after the date range
  x.fecha = Ymd(2024, 3, 1);
  porte(40, x);  // after the note range
  x.cliente = "000003";
  x.serie = "001";
  porte(5, x);  // a series below the range
  ParamsFacturar p;
  p.cDeSerie = "002";
  p.cDeCliente = "000002";
  p.cAPeriodo = "24";
  p.cAAlbaran = "000030";
  p.dAFecha = Ymd(2024, 3, 31);
  const ResultadoFacturacion r = facturar(p);
  ASSERT_EQ(r.aFacturas.size(), 1u);
  EXPECT_EQ(factura(2), "00224000001");
  for (int n : {1, 3, 40}) EXPECT_EQ(factura(n), "002        ") << n;
  EXPECT_EQ(factura(5), "001        ");
}

// Series 998 stands at 999999, so it cannot issue another number. Mode 5 makes notes 2 and 5
// separate groups, which gives two rejections. Series 999 still runs within the 005–999 range.
TEST_F(Facturacion, SeriesHastaLa999YContadorAgotado) {
  cliente("000001", "5");
  serie("998", "24", "999999");
  serie("999", "24", "000007");
  serie("005", "24", "000041");
  Nota x;
  x.serie = "005";
  porte(1, x);
  x.serie = "998";
  porte(2, x);
  porte(5, x);
  x.serie = "999";
  porte(3, x);
  porte(4, x);
  ParamsFacturar p;
  p.cDeSerie = "005";
  p.cASerie = "999";
  const ResultadoFacturacion r = facturar(p);
  EXPECT_TRUE(r.cError.empty()) << r.cError;
  EXPECT_EQ(factura(1), "00524000042");
  EXPECT_EQ(factura(2), "998        ") << "a counter at 999999 never wraps";
  EXPECT_EQ(contador("998"), "999999");
  ASSERT_EQ(r.aRechazos.size(), 2u) << "every group of the series is reported";
  EXPECT_NE(r.aRechazos[0].cMotivo.find("999999"), std::string::npos);
  EXPECT_EQ(r.aRechazos[0].aAlbaranes, std::vector<std::string>{"000002/24"});
  EXPECT_EQ(r.aRechazos[1].aAlbaranes, std::vector<std::string>{"000005/24"});
  EXPECT_EQ(factura(3), "99924000008") << "the run goes on with the next series";
  EXPECT_EQ(factura(4), "99924000009");
}

// Note 2 is stamped by hand with 24/000121, so only note 1 is left to invoice. Its next number
// clashes, so it is rejected and the counter is left at 000120.
TEST_F(Facturacion, NumeroYaUsadoNoSeRepite) {
  cliente("000001", "5");
  Nota x;
  porte(1, x);
  porte(2, x);
  {  // An invoice 000121 exists already (the counter was moved back by hand).
    auto t = e_->GetClone("PORTES", "NALBARAN");
    ASSERT_TRUE(t->Seek("24000002"));
    ASSERT_TRUE(t->RegLock());
    t->PutText("PFACTURA", "24");
    t->PutText("NFACTURA", "000121");
    t->RegUnlock();
  }
  const ResultadoFacturacion r = facturar();
  EXPECT_EQ(factura(1), "001        ");
  ASSERT_EQ(r.aRechazos.size(), 1u);
  EXPECT_NE(r.aRechazos[0].cMotivo.find("ya existe"), std::string::npos);
  EXPECT_EQ(contador("001"), "000120");
}

// A run with nothing to invoice still records a history process, with zero invoices.
TEST_F(Facturacion, SinFacturasDejaUnProcesoVacio) {
  cliente("000001", "0");
  porte(1, Nota{});
  const ResultadoFacturacion r = facturar();
  ASSERT_TRUE(r.lHecho);
  EXPECT_TRUE(r.aFacturas.empty());
  auto proc = data::HistorialFacturas(*e_->oDB).Proceso(r.nIdHistorial);
  ASSERT_TRUE(proc);
  EXPECT_EQ(proc->nFacturas, 0);
}

// The print callback sees each invoice after it is written. Returning false stops the run after
// the first one, and that invoice keeps its number.
TEST_F(Facturacion, ImpresionRecibeLaFacturaYPuedeTerminarLaEjecucion) {
  cliente("000001", "5");
  Nota x;
  porte(1, x);
  porte(2, x);
  std::vector<std::string> impresas;
  ParamsFacturar p;
  p.dEmision = Ymd(2024, 3, 31);
  const ResultadoFacturacion r = FacturarPortes(*e_, p, nullptr, [&](const Factura& f) {
    impresas.push_back(f.cNumero);
    return false;  // the print format failed
  });
  EXPECT_EQ(impresas, std::vector<std::string>{"000121"});
  EXPECT_FALSE(r.cError.empty());
  EXPECT_EQ(factura(1), "00124000121") << "what was invoiced stays invoiced";
  EXPECT_EQ(factura(2), "001        ");
}

// The offset of a record in a table file: writes reaching past it fail.
uint64_t offsetDe(const std::string& file, uint32_t recno) {
  FILE* f = std::fopen(file.c_str(), "rb");
  unsigned char h[12] = {};
  EXPECT_EQ(std::fread(h, 1, 12, f), 12u);
  std::fclose(f);
  const uint64_t cab = h[8] | (h[9] << 8), largo = h[10] | (h[11] << 8);
  return cab + (recno - 1) * largo;
}

// Mode 1 puts both notes on one invoice. The fault is armed on the second note's record, so
// writing the invoice fails partway through.
TEST_F(Facturacion, FalloDeEscrituraDejaLaFacturaSinHacer) {
  cliente("000001", "1");
  Nota x;
  porte(1, x);
  x.fecha = Ymd(2024, 3, 2);
  const uint32_t segundo = porte(2, x);
  {
    data::testutil::FaultyFileSystem fs;
    // From the second note's record offset onward, writes to PORTES01.DBF are refused.
    fs.arm({data::testutil::FaultyFileSystem::Op::Write, "PORTES01.DBF", offsetDe("PORTES01.DBF", segundo)});
    const ResultadoFacturacion r = facturar();
    EXPECT_GT(fs.refused(), 0);
    EXPECT_FALSE(r.cError.empty());
    EXPECT_TRUE(r.aFacturas.empty());
    ASSERT_EQ(r.aRechazos.size(), 1u);
  }
  EXPECT_EQ(factura(1), "001        ") << "the first note is put back";
  EXPECT_EQ(factura(2), "001        ");
  EXPECT_EQ(contador("001"), "000120");
  EXPECT_EQ(lineasHistorial(), 0);
  // Nothing was lost: the next run takes the same number.
  facturar();
  EXPECT_EQ(factura(1), "00124000121");
  EXPECT_EQ(factura(2), "00124000121");
}

// Another process holds the lock on series record SF001. The sleep hook makes lock retries
// instant. The scripted UI expects the "blocked by another user" question and answers no, so the
// run ends with an error and writes nothing.
TEST_F(Facturacion, SerieBloqueadaTerminaSinTocarNada) {
  cliente("000001", "1");
  porte(1, Nota{});
  data::testutil::OtherWorkstation otro([] {
    auto* t = data::OEMPRE()->GetTablas().release();  // held until the process ends
    return t->Seek("SF001") && t->RegLock();
  });
  ASSERT_TRUE(otro.holding());
  engine::TDbf::SetSleepHook([](int) {});
  ui_.expectYesNo("bloqueado por otro usuario", false);
  const ResultadoFacturacion r = facturar();
  engine::TDbf::SetSleepHook(nullptr);
  EXPECT_NE(r.cError.find("bloqueada"), std::string::npos) << r.cError;
  ASSERT_EQ(r.aRechazos.size(), 1u);
  EXPECT_EQ(factura(1), "001        ");
  EXPECT_EQ(contador("001"), "000120");
  EXPECT_EQ(lineasHistorial(), 0);
}

// A Ui that always waits for the other workstation.
class SiempreReintenta : public ScriptedUi {
 public:
  // Saying yes to every retry makes each process wait for the other's locks instead of giving up.
  bool retry(const std::string&, const std::string&) override { return true; }
  bool yesNo(const std::string&, const std::string&) override { return true; }
};

// Two processes each invoice 20 notes of their own client (mode 5, one invoice each) on series 001
// at the same time. Each must get distinct numbers from the shared counter.
TEST_F(Facturacion, DosProcesosALaVezNoRepitenNumeros) {
  for (const char* c : {"000001", "000002"}) cliente(c, "5");
  Nota x;
  for (int n = 1; n <= 40; ++n) {
    x.cliente = n % 2 ? "000001" : "000002";
    porte(n, x);
  }
  // The children inherit no open company. The parent opens it again after both have exited.
  data::openCompanies().clear();  // each process opens the company itself
  auto corre = [](const char* cli) {
    SiempreReintenta ui;
    setUi(&ui);
    data::TEmpresa e;
    e.cCodigo = "01";
    e.UpdateName();
    // Exit codes: 2 if the company fails to open, 1 on an error or a count other than 20, 0 on
    // success. _exit keeps the child from running the test framework's teardown.
    if (!e.Open()) _exit(2);
    ParamsFacturar p;
    p.cDeCliente = p.cACliente = cli;
    p.dEmision = Ymd(2024, 3, 31);
    const auto r = FacturarPortes(e, p);
    e.Close();
    _exit(r.cError.empty() && r.aFacturas.size() == 20 ? 0 : 1);
  };
  pid_t a = fork();
  if (a == 0) corre("000001");
  pid_t b = fork();
  if (b == 0) corre("000002");
  int sa = 0, sb = 0;
  waitpid(a, &sa, 0);
  waitpid(b, &sb, 0);
  EXPECT_TRUE(WIFEXITED(sa) && WEXITSTATUS(sa) == 0) << sa;
  EXPECT_TRUE(WIFEXITED(sb) && WEXITSTATUS(sb) == 0) << sb;

  // The company is reopened in the parent and made current, so factura() reads what the children
  // wrote.
  auto e = std::make_unique<data::TEmpresa>();
  e->cCodigo = "01";
  e->UpdateName();
  ASSERT_TRUE(e->Open());
  data::openCompanies().push_back(std::move(e));
  e_ = data::OEMPRE();
  std::set<std::string> numeros;
  for (int n = 1; n <= 40; ++n) numeros.insert(factura(n));
  // 40 distinct keys, running without gaps from 000121 to 000160.
  EXPECT_EQ(numeros.size(), 40u) << "every note its own number";
  EXPECT_EQ(*numeros.begin(), "00124000121");
  EXPECT_EQ(*numeros.rbegin(), "00124000160");
  EXPECT_EQ(contador("001"), "000160");
  EXPECT_EQ(lineasHistorial(), 40);
}

}  // namespace
}  // namespace korvex::operations
