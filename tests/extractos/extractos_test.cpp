// The statements driven under the offscreen platform on a small company: opened from
// the menu and from the master windows, stepping among subjects, totals, the rows
// opening their documents, and the listings' selection, PARCIAL and clean-up.
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QTest>

#include <stdexcept>

#include "core/decimal_print.h"
#include "engine/aliases.h"
#include "engine/expr.h"
#include "extractos/extracto_base.h"
#include "extractos/extractos.h"
#include "extractos/gastos.h"
#include "extractos/parcial.h"
#include "extractos/partes.h"
#include "extractos/portes.h"
#include "forms/forms_fixture.h"
#include "master/clientes.h"
#include "master/master.h"
#include "master/simples.h"
#include "operations/gastos_rules.h"
#include "operations/partes_rules.h"
#include "operations/portes_rules.h"
#include "reports/formatos_entregados.h"
#include "reports/frn_dialogos.h"
#include "reports/printer.h"
#include "opwindows/gastos_wnd.h"
#include "opwindows/partes_wnd.h"
#include "shell/dispatch.h"

namespace korvex::extractos {
namespace {

Decimal D(const char* t) { return Decimal::parse(t).value(); }

// The text of a printed PDF, as laid out.
std::string pdfTexto(const std::string& pdf) {
  std::string text;
  FILE* p = popen(("pdftotext -layout '" + pdf + "' -").c_str(), "r");
  if (p == nullptr) return text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  pclose(p);
  return text;
}

class Extractos : public forms::test::FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    hoy_ = Date::today();
    auto cam = emp_->GetCamiones();
    for (auto [t, c, m] : {std::tuple{"C", "0001", "1111-AAA"}, {"C", "0002", "2222-BBB"}, {"C", "0003", "3333-CCC"},
                           {"R", "0001", "R-1111"}})
      addRecord(*cam, {{"TIPO", t}, {"CODIGO", c}, {"MATRICULA", m}, {"DESCRI", std::string("VEHICULO ") + c}});
    auto con = emp_->GetConductor();
    addRecord(*con, {{"CODIGO", "000001"}, {"NOMBRE", "LUIS GIL"}, {"TELEFONO1", "600111222"}});
    auto cli = emp_->GetClientes();
    for (auto [c, n] : {std::pair{"000001", "CLIENTE UNO"}, {"000002", "CLIENTE DOS"}, {"000003", "SIN PORTES"}})
      addRecord(*cli, {{"CODIGO", c}, {"NOMBRE", n}, {"FPAGO", "001"}});
    auto concep = emp_->GetConceptos();
    addRecord(*concep, {{"CODIGO", "000001"}, {"NOMBRE", "GASOIL"}, {"EXPLOT", "01"}});
    addRecord(*concep, {{"CODIGO", "000002"}, {"NOMBRE", "PEAJE"}, {"EXPLOT", "05"}});
    auto prov = emp_->GetProveed();
    addRecord(*prov, {{"CODIGO", "000001"}, {"NOMBRE", "GASOLINERA"}});
    auto tab = emp_->GetTablas();
    for (auto [c, n] : {std::pair{"000001", "ZARAGOZA"}, {"000002", "MADRID"}})
      addRecord(*tab, {{"TIPO", "RU"}, {"CODIGO", c}, {"NOMBRE", n}});
    addRecord(*tab, {{"TIPO", "PA"}, {"CODIGO", "001"}, {"NOMBRE", "FRANCIA"}});
  }

  // A line of LINEAS (expense "GA", store entry "AL", purchase invoice "FA").
  void linea(const char* tipo, const char* cr, const char* camion, int diasAtras, const char* concepto,
             const char* importe, const char* cambio = "1", const char* kmts = "0", const char* cantidad = "0",
             const char* numero = "000001", const char* conductor = "000001") {
    auto t = emp_->GetLineas();
    ASSERT_TRUE(t->Append());
    t->PutText("TIPO", tipo);
    t->PutText("NUMERO", numero);
    t->PutText("PERIODO", "26");
    t->PutText("NLINEA", std::to_string(100000 + ++nLinea_));
    t->PutText("C_R", cr);
    t->PutText("CAMION", camion);
    t->PutText("CONDUCTOR", conductor);
    t->PutText("CONCEPTO", concepto);
    t->PutText("CODPRO", "000001");
    t->PutText("PAIS", "001");
    t->PutDate("FECHA", hoy_.addDays(-diasAtras));
    t->PutNumber("IMPORTE", D(importe));
    t->PutNumber("CAMBIO", D(cambio));
    t->PutNumber("KMTS", D(kmts));
    t->PutNumber("CANTIDAD", D(cantidad));
    t->Commit();
    t->RegUnlock();
  }

  // A stored sheet with the given trucks and readings, and one note per client given.
  std::string parte(const char* camion, const char* sal, const char* lleg, std::vector<const char*> clientes,
                    const char* camion2 = "", const char* sal2 = "0", const char* lleg2 = "0", int diasAtras = 5) {
    operations::ParteDatos p;
    p.cPeriodo = hoy_.dtos().substr(2, 2);
    p.dFecha = hoy_.addDays(-diasAtras);
    p.cCamion = camion;
    p.nKmSal = D(sal);
    p.nKmLleg = D(lleg);
    p.cCamion2 = camion2;
    p.nKmSal2 = D(sal2);
    p.nKmLleg2 = D(lleg2);
    p.cRemolque = "0001";
    p.cConductor = "000001";
    EXPECT_TRUE(operations::GuardarParte(*emp_, p));
    for (const char* c : clientes) {
      operations::PorteDatos n;
      n.cPeriodo = p.cPeriodo;
      n.cNumero = p.cNumero;
      n.cPAlbaran = p.cPeriodo;
      n.dFAlbaran = p.dFecha;
      n.cCodCli = c;
      n.cOrigen = "000001";
      n.cDestino = "000002";
      n.nPrecio = D("100");
      EXPECT_TRUE(operations::GuardarPorte(*emp_, n));
    }
    return p.cNumero;
  }

  template <typename W>
  W* abrir(char tipo = 0) {
    auto* w = dynamic_cast<W*>(NuevoExtracto(clase<W>(), emp_, tipo));
    EXPECT_TRUE(w->Show());
    return w;
  }
  template <typename W>
  static Clase clase() {
    if constexpr (std::is_same_v<W, TExtGastosCam>) return Clase::GastosCam;
    if constexpr (std::is_same_v<W, TExtGastosCond>) return Clase::GastosCond;
    if constexpr (std::is_same_v<W, TExtGastosProv>) return Clase::GastosProv;
    if constexpr (std::is_same_v<W, TExtPortesCli>) return Clase::PortesCli;
    if constexpr (std::is_same_v<W, TExtPortesCam>) return Clase::PortesCam;
    if constexpr (std::is_same_v<W, TExtPartesCam>) return Clase::PartesCam;
    if constexpr (std::is_same_v<W, TExtPartesCond>) return Clase::PartesCond;
    return Clase::GastosPais;
  }

  // The texts of one column of the grid, row by row.
  static std::vector<std::string> columna(TExtractoBase& w, int col) {
    std::vector<std::string> out;
    for (int r = 0; r < w.oSource->rowCount(); ++r) out.push_back(w.oSource->text(r, col).trimmed().toStdString());
    return out;
  }
  static void fila(TExtractoBase& w, int row) { w.oLineas->setCurrentIndex(w.oLineas->model()->index(row, 0)); }

  Date hoy_;
  int nLinea_ = 0;
};

// ---- opening, subjects, totals -------------------------------------------------------------

TEST_F(Extractos, ClientF8OpensItsStatementOnceAndStepsAmongClientsWithNotes) {
  parte("0001", "1000", "1400", {"000001", "000002"});
  parte("0002", "500", "800", {"000001"});
  auto* clientes = new master::TClientes(emp_);
  ASSERT_TRUE(clientes->Show());
  clientes->Table().Seek("000001");
  clientes->Load();

  auto f8 = [clientes] {
    clientes->activateWindow();
    (void)QTest::qWaitForWindowActive(clientes);
    QWidget* f = clientes->focusWidget();
    QTest::keyClick(f != nullptr ? f : clientes, Qt::Key_F8);
  };
  f8();
  auto abiertos = [] {
    std::vector<TExtPortesCli*> v;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* e = dynamic_cast<TExtPortesCli*>(w); e && e->isVisible()) v.push_back(e);
    return v;
  };
  ASSERT_EQ(abiertos().size(), 1u);
  TExtPortesCli* w = abiertos()[0];
  EXPECT_EQ(w->Codigo(), "000001");
  EXPECT_EQ(w->aDatos[0]->Value(), "CLIENTE UNO");
  EXPECT_EQ(w->oSource->rowCount(), 2);
  EXPECT_EQ(w->nTotal(), D("200"));
  EXPECT_EQ(w->windowTitle(), QString("Extracto de portes por cliente"));
  EXPECT_EQ(w->nHelp, 624);

  // Another client in the master window, F8 again: the same statement, moved to it.
  clientes->Table().Seek("000002");
  clientes->Load();
  f8();
  ASSERT_EQ(abiertos().size(), 1u);
  EXPECT_EQ(w->Codigo(), "000002");
  EXPECT_EQ(w->nTotal(), D("100"));

  // Among the clients that have notes: 000003 has none and is never reached.
  w->Siguiente();
  EXPECT_EQ(w->Codigo(), "000002");  // the last stays
  w->Anterior();
  EXPECT_EQ(w->Codigo(), "000001");
  w->Anterior();
  EXPECT_EQ(w->Codigo(), "000001");  // the first stays
  w->Ultimo();
  EXPECT_EQ(w->Codigo(), "000002");
  w->Primero();
  EXPECT_EQ(w->Codigo(), "000001");
  EXPECT_EQ(w->oSource->rowCount(), 2);
  EXPECT_EQ(w->aDatos[0]->Value(), "CLIENTE UNO");
}

TEST_F(Extractos, TheTrailersWindowOpensTrailerStatementsOnItsRecord) {
  linea("GA", "R", "0001", 2, "000001", "40");
  linea("GA", "C", "0001", 2, "000001", "7");  // a truck with the same code
  parte("0001", "1000", "1400", {"000001"});
  auto* remolques = new master::TCamiones(emp_, 'R');
  ASSERT_TRUE(remolques->Show());
  remolques->Table().Seek("R0001");
  remolques->Load();
  struct Caso {
    Qt::Key tecla;
    int help;
    const char* titulo;
    const char* total;
  };
  for (const Caso& c : {Caso{Qt::Key_F6, 612, "Extracto de gastos por remolque", "40"},
                        {Qt::Key_F7, 622, "Extracto de Portes por remolque", "100"},
                        {Qt::Key_F8, 632, "Extracto de Partes por remolque", "400"}}) {
    SCOPED_TRACE(c.titulo);
    remolques->activateWindow();
    (void)QTest::qWaitForWindowActive(remolques);
    QWidget* f = remolques->focusWidget();
    QTest::keyClick(f != nullptr ? f : remolques, c.tecla);
    TExtractoBase* w = nullptr;
    for (QWidget* t : QApplication::topLevelWidgets())
      if (auto* e = dynamic_cast<TExtractoBase*>(t); e && e->isVisible() && e->nHelp == c.help) w = e;
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8(c.titulo));
    EXPECT_EQ(w->oEtiquetaSujeto->text(), QString("Remolque"));
    EXPECT_EQ(w->Codigo(), "0001");
    EXPECT_EQ(w->aDatos[0]->Value(), "R-1111");
    EXPECT_EQ(w->nTotal(), D(c.total));
  }
}

TEST_F(Extractos, EveryMenuFunctionOpensItsStatementWithItsRight) {
  registerExtractoWindows();
  struct Caso {
    const char* funcion;
    int help;
    const char* titulo;
  };
  for (const Caso& c : {Caso{"EXTGASTOSCAM", 611, "Extracto de gastos por camión"},
                        {"EXTGASTOSREM", 612, "Extracto de gastos por remolque"},
                        {"EXTGASTOSCOND", 613, "Extracto de gastos por conductor"},
                        {"EXTGASTOSPAIS", 614, "Extracto de gastos por pais"},
                        {"EXTGASTOSPROV", 615, "Extracto de gastos por proveedor"},
                        {"EXTGASTOSCONCEPTO", 616, "Extracto de gastos por concepto"},
                        {"EXTPORTESCAM", 621, "Extracto de portes por camión"},
                        {"EXTPORTESREM", 622, "Extracto de Portes por remolque"},
                        {"EXTPORTESCOND", 623, "Extracto de portes por conductor"},
                        {"EXTPORTESCLI", 624, "Extracto de portes por cliente"},
                        {"EXTPORTESDEST", 625, "Extracto de portes por destino"},
                        {"EXTPARTESCAM", 631, "Extracto de partes de ruta por camión"},
                        {"EXTPARTESREM", 632, "Extracto de Partes por remolque"},
                        {"EXTPARTESCOND", 633, "Extracto de partes por conductor"}}) {
    SCOPED_TRACE(c.funcion);
    ASSERT_TRUE(shell::isRegistered(c.funcion));
    shell::DISPATCH(c.funcion);
    TExtractoBase* w = nullptr;
    for (QWidget* t : QApplication::topLevelWidgets())
      if (auto* e = dynamic_cast<TExtractoBase*>(t); e && e->isVisible() && e->nHelp == c.help) w = e;
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8(c.titulo));
    EXPECT_EQ(w->oSource->rowCount(), 0);  // nothing until a subject is typed
    EXPECT_EQ(w->oHasta->GetDate(), hoy_);
    w->close();
  }
  // Without the view right the statement does not open.
  host_.rights['C'] = false;
  ui_.expectAlert("Acceso no autorizado");
  auto* w = NuevoExtracto(Clase::GastosCond, emp_);
  EXPECT_FALSE(w->Show());
}

TEST_F(Extractos, ExpenseTotalsAddEachLineInEurosAndStopAtTheToDate) {
  // Two lines in a currency at 0,5: each is 5,005 euros, paid as 5,01; a third dated
  // tomorrow is outside "up to today"; one of the trailer and one of truck 0002.
  linea("GA", "C", "0001", 10, "000001", "10.01", "0.5");
  linea("GA", "C", "0001", 3, "000002", "10.01", "0.5");
  linea("GA", "C", "0001", -1, "000001", "99");
  linea("GA", "R", "0001", 2, "000001", "40");
  linea("GA", "C", "0002", 2, "000001", "7");
  auto* w = abrir<TExtGastosCam>();
  w->SetCodigo("1");
  EXPECT_EQ(w->Codigo(), "0001");
  EXPECT_EQ(w->aDatos[0]->Value(), "1111-AAA");
  EXPECT_EQ(w->aDatos[1]->Value(), "VEHICULO 0001");
  EXPECT_EQ(w->oSource->rowCount(), 2);
  EXPECT_EQ(w->nTotal(), D("10.02"));  // not 10,01 (the sum converted), nor 20,02 (unconverted)
  EXPECT_EQ(w->oTotal->Number(), D("10.02"));
  // An empty "to" date is no upper bound: tomorrow's line comes in.
  w->oHasta->SetDate(Date());
  w->LineasRefresh();
  EXPECT_EQ(w->oSource->rowCount(), 3);
  EXPECT_EQ(w->nTotal(), D("109.02"));
  // A "from" date leaves out what is older.
  w->oDesde->SetDate(hoy_.addDays(-5));
  w->LineasRefresh();
  EXPECT_EQ(w->oSource->rowCount(), 2);

  // The same class for trailers: scoped on trailer lines, its label and right.
  auto* r = abrir<TExtGastosCam>('R');
  r->SetCodigo("0001");
  EXPECT_EQ(r->windowTitle(), QString("Extracto de gastos por remolque"));
  EXPECT_EQ(r->oEtiquetaSujeto->text(), QString("Remolque"));
  EXPECT_EQ(r->nHelp, 612);
  EXPECT_EQ(r->aDatos[0]->Value(), "R-1111");
  EXPECT_EQ(r->nTotal(), D("40"));
  // A code that does not exist: blank data, empty grid.
  r->SetCodigo("0009");
  EXPECT_EQ(r->aDatos[0]->Value(), "");
  EXPECT_EQ(r->oSource->rowCount(), 0);
}

TEST_F(Extractos, AFromDateAfterTheToDateIsRefusedWhereItIsTyped) {
  linea("GA", "C", "0001", 3, "000001", "10");
  auto* w = abrir<TExtGastosCam>();
  w->SetCodigo("0001");
  w->oDesde->SetDate(hoy_.addDays(1));
  ui_.expectAlert("posterior");
  EXPECT_FALSE(w->oDesde->onExit(nullptr));
  w->oDesde->SetDate(hoy_.addDays(-4));
  EXPECT_TRUE(w->oDesde->onExit(nullptr));
  EXPECT_EQ(w->oSource->rowCount(), 1);
}

TEST_F(Extractos, TripSheetKilometresOfTrucksTrailersAndDrivers) {
  // A sheet with two trucks behind the trailer: 400 km the first, 300 the second; and
  // a sheet of one truck whose odometer went round (99,900 to 100: 200 km).
  parte("0001", "1000", "1400", {}, "0002", "2000", "2300");
  parte("0001", "99900", "100", {}, "", "0", "0", 2);
  struct Caso {
    char tipo;
    const char* codigo;
    const char* total;
  };
  // Truck 0002 ran only as second truck: its 300 km and its own readings count.
  struct Fila {
    const char* sal;
    const char* lleg;
    const char* total;
  };
  for (const Caso& c : {Caso{'R', "0001", "900"}, {'C', "0001", "600"}, {'C', "0002", "300"}}) {
    SCOPED_TRACE(std::string(1, c.tipo) + c.codigo);
    auto* w = abrir<TExtPartesCam>(c.tipo);
    w->SetCodigo(c.codigo);
    EXPECT_EQ(w->oLineas->Source()->rowCount(), std::string(c.codigo) == "0002" ? 1 : 2);
    EXPECT_EQ(w->nTotal(), D(c.total));
    w->close();
  }
  auto* dos = abrir<TExtPartesCam>('C');
  dos->SetCodigo("0002");
  kit::BrowseSource* s = dos->oLineas->Source();
  ASSERT_EQ(s->rowCount(), 1);
  EXPECT_EQ(s->text(0, 3).trimmed(), QString("2.000"));
  EXPECT_EQ(s->text(0, 4).trimmed(), QString("2.300"));
  EXPECT_EQ(s->text(0, 5).trimmed(), QString("300"));
  fila(*dos, 0);
  dos->EditLin();
  ASSERT_FALSE(dos->oPartes.isNull());
  EXPECT_EQ(dos->oPartes->oCamion2->Value(), "0002");
  auto* w = abrir<TExtPartesCam>('R');
  w->SetCodigo("0001");
  EXPECT_EQ(columna(*w, 5), (std::vector<std::string>{"700", "200"}));
  w->Siguiente();
  EXPECT_EQ(w->Codigo(), "0001");  // the only trailer
  auto* d = abrir<TExtPartesCond>();
  d->SetCodigo("000001");
  EXPECT_EQ(d->nTotal(), D("600"));
  EXPECT_EQ(columna(*d, 2)[0], "0001  1111-AAA");
  EXPECT_EQ(columna(*d, 3)[0], "0001  R-1111");
}

// ---- rows opening their documents -------------------------------------------------------------

TEST_F(Extractos, ARowOpensItsDocumentAndTheWindowIsReused) {
  master::registerMasterWindows();  // the store entries' window
  const std::string n1 = parte("0001", "1000", "1400", {"000001", "000002"});
  auto* w = abrir<TExtPortesCam>();
  w->SetCodigo("0001");
  ASSERT_EQ(w->oSource->rowCount(), 2);
  fila(*w, 1);
  const uint32_t recno = w->oTable->Recno();
  w->EditLin();
  ASSERT_FALSE(w->oPartes.isNull());
  EXPECT_EQ(w->oPartes->oNumero->Value(), n1);
  EXPECT_EQ(w->oPartes->oCodCli->Value(), "000002");  // on the note of the row
  EXPECT_EQ(w->oTable->Recno(), recno);
  opwindows::TPartes* first = w->oPartes.data();
  fila(*w, 0);
  w->EditLin();
  EXPECT_EQ(w->oPartes.data(), first);
  EXPECT_EQ(w->oPartes->oCodCli->Value(), "000001");

  // The supplier's statement: an expense, a store entry and a purchase invoice.
  operations::GastoCab h;
  h.cPeriodo = "26";
  h.cPais = "001";
  ASSERT_TRUE(operations::GuardarGasto(*emp_, h));
  linea("GA", "C", "0001", 4, "000001", "10", "1", "0", "0", h.cNumero.c_str());
  linea("AL", "C", "0001", 3, "000001", "20", "0", "0", "0", "000007");
  linea("FA", "C", "0001", 2, "000001", "30", "0", "0", "0", "000008");
  auto* p = abrir<TExtGastosProv>();
  p->SetCodigo("000001");
  ASSERT_EQ(p->oSource->rowCount(), 3);
  EXPECT_EQ(p->nTotal(), D("60"));
  fila(*p, 0);
  p->EditLin();
  ASSERT_FALSE(p->oGastos.isNull());
  EXPECT_EQ(p->oGastos->oNumero->Value(), h.cNumero.c_str());
  fila(*p, 1);
  p->EditLin();
  ASSERT_FALSE(p->oAlmacen.isNull());
  EXPECT_EQ(p->oAlmacen->oNumero->Value(), "000007");
  fila(*p, 2);
  ui_.expectAlert("factura de compra 000008/26");
  p->EditLin();

  // Closing the statement closes the windows it opened.
  QPointer<QWidget> gastos = p->oGastos.data();
  p->close();
  delete p;
  EXPECT_TRUE(gastos.isNull() || !gastos->isVisible());
}

// ---- listings -------------------------------------------------------------------------------

class Listados : public Extractos {
 protected:
  void SetUp() override {
    Extractos::SetUp();
    saved_ = EjecutorListadoHook();
    savedDlg_ = reports::TDlgListado::ExecHook();
    EjecutorListadoHook() = [this](data::TEmpresa&, engine::TDbf& t, const std::string& mask, engine::ExprScope& s) {
      mascara_ = mask;
      vistos_.clear();
      auto p1 = engine::Expression::compile("PARCIAL(1)", t, &engine::Aliases(), &s);
      auto p2 = engine::Expression::compile("PARCIAL(2)", t, &engine::Aliases(), &s);
      for (; !t.Eof(); t.Skip()) {
        Visto v{t.GetText("CAMION"), t.GetText("CONCEPTO"), {}, {}};
        if (p1 && p2) {
          v.p1 = p1->eval(t.recordData()).asNumber();
          v.p2 = p2->eval(t.recordData()).asNumber();
          // A format may ask twice on one line: the same answer.
          EXPECT_EQ(p1->eval(t.recordData()).asNumber(), v.p1);
        }
        vistos_.push_back(v);
      }
      if (fallar_) throw std::runtime_error("impresora");
    };
  }
  void TearDown() override {
    EjecutorListadoHook() = saved_;
    reports::TDlgListado::ExecHook() = savedDlg_;
    Extractos::TearDown();
  }
  // Fills the dialog: per range (from, to) in order; dates as dd/mm/yyyy.
  void dialogo(std::vector<std::pair<std::string, std::string>> valores, bool aceptar = true) {
    reports::TDlgListado::ExecHook() = [valores, aceptar](reports::TDlgListado& d) {
      for (size_t i = 0; i < valores.size() && i < d.oDesde.size(); ++i) {
        d.oDesde[i]->SetValue(valores[i].first);
        d.oHasta[i]->SetValue(valores[i].second);
      }
      if (!aceptar) return static_cast<int>(QDialog::Rejected);
      d.accept();
      return d.result();
    };
  }
  struct Visto {
    std::string camion, concepto;
    Decimal p1, p2;
  };
  EjecutorListado saved_;
  std::function<int(reports::TDlgListado&)> savedDlg_;
  std::string mascara_;
  std::vector<Visto> vistos_;
  bool fallar_ = false;
};

TEST_F(Listados, ParcialComparesEachReadingWithTheSameTrucksPrevious) {
  // A driver's fuel lines of two trucks, in date order: 0001 reads 100, 0002 reads 500,
  // 0001 refuels without a reading, 0001 reads 950 with 400 litres, 0002 reads 450 (a
  // lower reading: a new odometer), 0002 reads 650.
  linea("GA", "C", "0001", 9, "000001", "1", "1", "100", "50");
  linea("GA", "C", "0002", 8, "000001", "1", "1", "500", "60");
  linea("GA", "C", "0001", 7, "000001", "1", "1", "0", "30");
  linea("GA", "C", "0001", 6, "000001", "1", "1", "950", "400");
  linea("GA", "C", "0002", 5, "000001", "1", "1", "450", "70");
  linea("GA", "C", "0002", 4, "000001", "1", "1", "650", "20");
  auto* w = abrir<TExtGastosCond>();
  w->SetCodigo("000001");
  dialogo({});
  w->Listado();
  EXPECT_EQ(mascara_, "GASCON*.FRN");
  ASSERT_EQ(vistos_.size(), 6u);
  const char* p1[] = {"0", "0", "0", "850", "0", "200"};
  const char* p2[] = {"0", "0", "0", "47.06", "0", "10"};
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(vistos_[i].p1, D(p1[i]));
    EXPECT_EQ(vistos_[i].p2, D(p2[i]));
  }
}

TEST_F(Listados, RangesSelectByTheirCharactersAndARefusedOrFailedRunCleansUp) {
  linea("GA", "C", "0001", 9, "000001", "1");
  linea("GA", "C", "0001", 8, "000002", "1");
  linea("GA", "C", "0002", 7, "000001", "1");
  linea("GA", "C", "0003", 6, "000002", "1");
  linea("GA", "R", "0001", 6, "000001", "1");
  auto* w = abrir<TExtGastosCam>();
  w->SetCodigo("0001");
  engine::TDbf& shared = *emp_->oLineas;
  shared.GoTop();
  shared.Skip();
  const uint32_t recno = shared.Recno();
  auto limpia = [&] {
    EXPECT_EQ(shared.OrdSetFocus(), "NUMERO");
    EXPECT_EQ(shared.Recno(), recno);
    EXPECT_FALSE(shared.ScopeBound(0).has_value());
    int n = 0;
    for (shared.GoTop(); !shared.Eof(); shared.Skip()) ++n;
    EXPECT_EQ(n, 5);  // no filter left
    shared.Goto(recno);
  };

  struct Caso {
    std::vector<std::pair<std::string, std::string>> rangos;  // trucks, concepts, dates
    std::vector<std::string> camiones;
  };
  const std::string desde = hoy_.addDays(-30).toText(), hasta = hoy_.toText();
  for (const Caso& c : {
           Caso{{}, {"0001", "0001"}},  // the statement's truck, every concept
           Caso{{{"", "9999"}, {"", "999999"}, {"", ""}}, {"0001", "0001", "0002", "0003"}},
           Caso{{{"2", "3"}, {"2", "2"}, {desde, hasta}}, {"0003"}},
           // Quotes and .OR. typed into a range are characters compared with the field.
           Caso{{{"1", "3"}, {"\".OR.", "999999"}, {"", ""}}, {"0001", "0001", "0002", "0003"}},
           Caso{{{"1", "3"}, {"\".OR.", "\".OR."}, {"", ""}}, {}},
       }) {
    dialogo(c.rangos);
    w->Listado();
    std::vector<std::string> vistos;
    for (const Visto& v : vistos_) vistos.push_back(v.camion);
    EXPECT_EQ(vistos, c.camiones);
    limpia();
  }

  // "Desde" after "Hasta": told, nothing listed; the dialog stays open.
  vistos_.clear();
  mascara_.clear();
  dialogo({{"1", "1"}, {"", "999999"}, {hasta, desde}});
  ui_.expectAlert("posterior");
  w->Listado();
  EXPECT_TRUE(mascara_.empty());
  limpia();

  // Cancelled: nothing run, nothing changed.
  dialogo({}, false);
  w->Listado();
  EXPECT_TRUE(mascara_.empty());
  limpia();

  // A run that fails half-way still leaves the table as it was.
  fallar_ = true;
  dialogo({});
  EXPECT_THROW(w->Listado(), std::runtime_error);
  EXPECT_EQ(mascara_, "GASCAM*.FRN");
  limpia();

  // The dialog starts from the dates the statement shows.
  w->oDesde->SetDate(hoy_.addDays(-7));
  w->oHasta->SetDate(Date());
  fallar_ = false;
  std::vector<Date> fechas;
  reports::TDlgListado::ExecHook() = [&fechas](reports::TDlgListado& d) {
    for (auto* e : {d.oDesde.back(), d.oHasta.back()}) fechas.push_back(static_cast<kit::KDateEdit*>(e)->GetDate());
    return static_cast<int>(QDialog::Rejected);
  };
  w->Listado();
  EXPECT_EQ(fechas, (std::vector<Date>{hoy_.addDays(-7), Date()}));

  // Without the list right: the message, no dialog.
  host_.rights['L'] = false;
  mascara_.clear();
  ui_.expectAlert("Acceso no autorizado");
  w->Listado();
  EXPECT_TRUE(mascara_.empty());
}

// The whole road of a driver's listing: the dialog, the shipped format chosen, the run
// over the lines, printed into a PDF read back.
TEST_F(Extractos, ADriversListingPrintsItsPartialKilometresThroughTheShippedFormat) {
  ASSERT_TRUE(reports::InstalarFormatos((std::filesystem::path(KORVEX_SOURCE_DIR) / "formats").string(), ".").isOk());
  linea("GA", "C", "0001", 9, "000001", "50", "1", "100", "50");
  linea("GA", "C", "0002", 8, "000001", "60", "1", "500", "60");
  linea("GA", "C", "0001", 6, "000001", "400", "1", "950", "400");
  linea("GA", "C", "0002", 5, "000001", "10.01", "0.5", "650", "20");
  auto* w = abrir<TExtGastosCond>();
  w->SetCodigo("000001");
  auto savedDlg = reports::TDlgListado::ExecHook();
  auto savedElige = reports::TEligeFrn::ExecHook();
  reports::TDlgListado::ExecHook() = [](reports::TDlgListado& d) {
    d.accept();
    return d.result();
  };
  std::vector<std::string> ofrecidos;
  reports::TEligeFrn::ExecHook() = [&](reports::TEligeFrn& d) {
    for (int i = 0; i < d.oLista->count(); ++i) ofrecidos.push_back(d.oLista->item(i)->text().toStdString());
    d.oLista->setCurrentRow(0);
    return int(QDialog::Accepted);
  };
  const std::string pdf = (std::filesystem::current_path() / "gastos.pdf").string();
  ASSERT_TRUE(reports::Printer().StartDoc("Gastos", pdf));
  w->Listado();
  ASSERT_TRUE(reports::Printer().EndDoc());
  reports::TDlgListado::ExecHook() = savedDlg;
  reports::TEligeFrn::ExecHook() = savedElige;
  ASSERT_EQ(ofrecidos.size(), 1u);
  EXPECT_EQ(ofrecidos[0].substr(0, 12), "GASCON_1.FRN");

  const std::string text = pdfTexto(pdf);
  // Each line: ... reading, partial km, litres, l/100 km ... amount, euros.
  auto fila = [&](const std::string& fecha) {
    const size_t at = text.find(fecha);
    if (at == std::string::npos) return std::string();
    std::string l = text.substr(at, text.find('\n', at) - at);
    std::string out;
    for (char c : l)
      if (c != ' ' || (!out.empty() && out.back() != ' ')) out += c;
    return out;
  };
  EXPECT_NE(fila(hoy_.addDays(-6).toText()).find("950 850 400,00 47,06"), std::string::npos) << text;
  EXPECT_NE(fila(hoy_.addDays(-5).toText()).find("650 150 20,00 13,33 10,01 5,01"), std::string::npos) << text;
  EXPECT_NE(fila(hoy_.addDays(-8).toText()).find("500 60,00"), std::string::npos) << text;  // its first: blank
}

// Each statement's listing runs its shipped format over its own selection (relations
// included) and gives the company's table back in order NUMERO.
TEST_F(Extractos, EveryStatementListsThroughItsShippedFormat) {
  ASSERT_TRUE(reports::InstalarFormatos((std::filesystem::path(KORVEX_SOURCE_DIR) / "formats").string(), ".").isOk());
  parte("0001", "1000", "1400", {"000001"}, "0002", "2000", "2300");
  linea("GA", "C", "0001", 4, "000001", "12.5");
  linea("GA", "R", "0001", 4, "000002", "7.25");
  auto savedDlg = reports::TDlgListado::ExecHook();
  auto savedElige = reports::TEligeFrn::ExecHook();
  reports::TDlgListado::ExecHook() = [](reports::TDlgListado& d) {
    d.accept();
    return d.result();
  };
  std::string elegido;
  reports::TEligeFrn::ExecHook() = [&elegido](reports::TEligeFrn& d) {
    d.oLista->setCurrentRow(0);
    elegido = d.oLista->count() > 0 ? d.oLista->item(0)->text().left(8).toStdString() : std::string();
    return int(QDialog::Accepted);
  };
  struct Caso {
    Clase clase;
    char tipo;
    const char* codigo;
    const char* formato;
    const char* titulo;
    const char* cifra;
  };
  for (const Caso& c : {Caso{Clase::GastosCam, 'C', "0001", "GASCAM_1", "GASTOS POR CAMIÓN", "12,50"},
                        {Clase::GastosCam, 'R', "0001", "GASREM_1", "GASTOS POR REMOLQUE", "7,25"},
                        {Clase::GastosPais, 0, "001", "GASPAI_1", "GASTOS POR PAÍSES", "19,75"},
                        {Clase::GastosProv, 0, "000001", "GASPRO_1", "GASTOS POR PROVEEDOR", "19,75"},
                        {Clase::GastosConcepto, 0, "000002", "EXTGAS_1", "EXTRACTO DE GASTOS", "7,25"},
                        {Clase::PortesCam, 'C', "0001", "PORCAM_1", "PORTES POR CAMIÓN", "100,00"},
                        {Clase::PortesCam, 'R', "0001", "PORREM_1", "PORTES POR REMOLQUE", "100,00"},
                        {Clase::PortesCond, 0, "000001", "PORCON_1", "PORTES POR CONDUCTOR", "100,00"},
                        {Clase::PortesCli, 0, "000001", "PORCLI_1", "PORTES POR CLIENTE", "100,00"},
                        {Clase::PortesDest, 0, "000002", "PORDES_1", "PORTES POR DESTINO", "100,00"},
                        {Clase::PartesCam, 'C', "0001", "PARCAM_1", "PARTES POR CAMIÓN", "400"},
                        {Clase::PartesCam, 'R', "0001", "PARREM_1", "PARTES POR REMOLQUE", "700"},
                        {Clase::PartesCond, 0, "000001", "PARCON_1", "PARTES POR CONDUCTOR", "400"}}) {
    SCOPED_TRACE(c.formato);
    TExtractoBase* w = NuevoExtracto(c.clase, emp_, c.tipo);
    ASSERT_TRUE(w->Show());
    w->SetCodigo(c.codigo);
    const std::string pdf = (std::filesystem::current_path() / "listado.pdf").string();
    ASSERT_TRUE(reports::Printer().StartDoc("Listado", pdf));
    w->Listado();
    ASSERT_TRUE(reports::Printer().EndDoc());
    EXPECT_EQ(elegido, c.formato);
    const std::string text = pdfTexto(pdf);
    EXPECT_NE(text.find(c.titulo), std::string::npos) << text;
    EXPECT_NE(text.find(c.cifra), std::string::npos) << text;
    for (engine::TDbf* t : {emp_->oLineas.get(), emp_->oPortes.get(), emp_->oPartes.get()}) {
      EXPECT_EQ(t->OrdSetFocus(), "NUMERO");
      EXPECT_FALSE(t->ScopeBound(0).has_value());
    }
    w->close();
  }
  reports::TDlgListado::ExecHook() = savedDlg;
  reports::TEligeFrn::ExecHook() = savedElige;
}

TEST(Parcial, ReadingsOfTheSameVehicleOnly) {
  struct Caso {
    const char* vehiculo;
    const char* kmts;
    const char* litros;
    const char* km;
    const char* consumo;
  };
  Parcial p;
  uint32_t recno = 0;
  for (const Caso& c : {Caso{"C0001", "100", "10", "0", "0"},   // first reading
                        {"C0001", "0", "30", "0", "0"},          // no reading
                        {"C0001", "950", "400", "850", "47.06"},
                        {"R0001", "1000", "10", "0", "0"},       // another vehicle: its first
                        {"C0001", "900", "10", "0", "0"},        // lower: a new odometer
                        {"C0001", "900", "10", "0", "0"},        // no kilometres between
                        {"C0001", "1000", "25", "100", "25"}}) {
    ++recno;
    SCOPED_TRACE(recno);
    EXPECT_EQ(p.Valor(1, c.vehiculo, recno, D(c.kmts), D(c.litros)), D(c.km));
    EXPECT_EQ(p.Valor(2, c.vehiculo, recno, D(c.kmts), D(c.litros)), D(c.consumo));
    EXPECT_EQ(p.Valor(3, c.vehiculo, recno, D(c.kmts), D(c.litros)), Decimal());
  }
}

}  // namespace
}  // namespace korvex::extractos
