// A clerk's afternoon, by keyboard, on the operations windows: a trip sheet typed
// field by field with Enter, two freight notes, an expense of the trip (F7), the
// truck's monthly settlement, the sheet moved to the next month, a note deleted. The
// focus goes where the clerk's next value goes, and every figure follows.
//
// With KORVEX_CAPTURAS=folder each step also saves a picture of the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QTimer>
#include <QDialog>

#include <cstdlib>

#include "forms/forms_fixture.h"
#include "opwindows/gastos_wnd.h"
#include "opwindows/liquidac_wnd.h"
#include "opwindows/partes_wnd.h"
#include "settlements/comprobar.h"
#include "settlements/liquidac.h"

namespace korvex::opwindows {
namespace {

Decimal D(const char* t) { return Decimal::parse(t).value(); }

class Recorrido : public forms::test::FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    auto cam = emp_->GetCamiones();
    addRecord(*cam, {{"TIPO", "C"}, {"CODIGO", "0001"}, {"MATRICULA", "4321-KLM"}});
    addRecord(*cam, {{"TIPO", "R"}, {"CODIGO", "0001"}, {"MATRICULA", "R-1234-BCD"}});
    auto con = emp_->GetConductor();
    addRecord(*con, {{"CODIGO", "000001"}, {"NOMBRE", "JUAN P\xC9REZ ROMERO"}});
    auto cli = emp_->GetClientes();
    addRecord(*cli, {{"CODIGO", "000001"}, {"NOMBRE", "HORTALIZAS DEL EBRO SA"}, {"FPAGO", "002"}});
    auto concep = emp_->GetConceptos();
    addRecord(*concep, {{"CODIGO", "000001"}, {"NOMBRE", "GASOIL"}, {"EXPLOT", "01"}, {"CONTADO", "S"}});
    auto prov = emp_->GetProveed();
    addRecord(*prov, {{"CODIGO", "000001"}, {"NOMBRE", "ESTACI\xD3N DE SERVICIO LA JUNQUERA"}});
    auto tab = emp_->GetTablas();
    addRecord(*tab, {{"TIPO", "FP"}, {"CODIGO", "002"}, {"NOMBRE", "RECIBO A 30 D\xCD" "AS"}});
    for (auto [c, n] : {std::pair{"000001", "ZARAGOZA"}, {"000002", "MADRID"}, {"000003", "VALENCIA"}})
      addRecord(*tab, {{"TIPO", "RU"}, {"CODIGO", c}, {"NOMBRE", n}});
    addRecord(*tab, {{"TIPO", "PR"}, {"CODIGO", "000001"}, {"DESTINO", "000002"}});
    ASSERT_TRUE(tab->Seek("PR000001"));
    ASSERT_TRUE(tab->RegLock());
    tab->PutNumber("PRECIO", D("850"));
    tab->PutNumber("KMS", D("315"));
    tab->Commit();
    tab->RegUnlock();
    if (const char* d = std::getenv("KORVEX_CAPTURAS"); d && *d) dir_ = QDir(QString::fromLocal8Bit(d));
  }

  void foto(QWidget* w, const char* name) {
    if (dir_.path() == ".") return;
    settle();
    w->grab().save(dir_.filePath(QString("%1-%2.png").arg(++n_, 2, 10, QChar('0')).arg(name)));
  }
  // Types into the focused control and presses Enter, as the clerk does; returns the
  // control the focus went to.
  QWidget* teclea(const char* text) {
    QWidget* f = QApplication::focusWidget();
    EXPECT_NE(f, nullptr);
    if (f == nullptr) return nullptr;
    if (auto* le = qobject_cast<QLineEdit*>(f)) le->selectAll();
    QTest::keyClicks(f, QString::fromUtf8(text));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    return QApplication::focusWidget();
  }
  static bool en(QWidget* focus, QWidget* control) {
    return focus == control || (control != nullptr && control->isAncestorOf(focus));
  }
  settlements::LiqCifras liq(const char* tipo, const char* code, const char* mes) {
    return settlements::LeerMes(*emp_, tipo, code, mes);
  }

  QDir dir_{"."};
  int n_ = 0;
};

TEST_F(Recorrido, UnParteConDosPortesYUnGastoPorTeclado) {
  auto* w = new TPartes(emp_);
  ASSERT_TRUE(w->Show());
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  w->Nuevo();
  ASSERT_TRUE(en(QApplication::focusWidget(), w->oFecha));
  foto(w, "parte-nuevo");

  // The sheet, field by field.
  EXPECT_TRUE(en(teclea("14/11/2026"), w->oRemolque));
  EXPECT_TRUE(en(teclea("1"), w->oCamion));  // zero-filled to 0001
  EXPECT_EQ(w->oRemolque->Value(), "0001");
  EXPECT_EQ(w->oMatRemolque->Value(), "R-1234-BCD");
  EXPECT_TRUE(en(teclea("1"), w->oKmSal));
  EXPECT_EQ(w->oMatCamion->Value(), "4321-KLM");
  EXPECT_TRUE(en(teclea("999950"), w->oKmLleg));
  QWidget* f = teclea("120");
  EXPECT_EQ(w->oTotKm->Number(), D("170"));  // the odometer turned over
  EXPECT_TRUE(en(f, w->oCamion2)) << f->metaObject()->className();
  std::vector<std::pair<QWidget*, const char*>> names = {
      {w->oNumero, "Numero"}, {w->oPeriodo, "Periodo"}, {w->oFecha, "Fecha"}, {w->oRemolque, "Remolque"},
      {w->oCamion, "Camion"}, {w->oKmSal, "KmSal"}, {w->oKmLleg, "KmLleg"}, {w->oCamion2, "Camion2"},
      {w->oKmSal2, "KmSal2"}, {w->oKmLleg2, "KmLleg2"}, {w->oConductor, "Conductor"}, {w->oKmcSal, "KmcSal"},
      {w->oKmcLleg, "KmcLleg"}, {w->oKmCond, "KmCond"}, {w->oEurKm, "EurKm"}, {w->oConducto2, "Conducto2"},
      {w->oKmcSal2, "KmcSal2"}, {w->oKmcLleg2, "KmcLleg2"}, {w->oKmCond2, "KmCond2"}, {w->oEurKm2, "EurKm2"},
      {w->oPorRem, "PorRem"}, {w->oPorCam, "PorCam"}, {w->oHoras, "Horas"}, {w->oNAlbaran, "NAlbaran"},
      {w->oCodCli, "CodCli"}, {w->oPAlbaran, "PAlbaran"}, {w->oFPorte, "FPorte"}, {w->oCmr, "Cmr"},
      {w->oSerieF, "SerieF"}, {w->oTipo, "Tipo"}, {w->oOrigen, "Origen"}, {w->oNombreOrigen, "NombreOrigen"},
      {w->oDestino, "Destino"}, {w->oNombreDestino, "NombreDestino"}, {w->oMaterial, "Material"},
      {w->oFPago, "FPago"}, {w->oKmts, "Kmts"}, {w->oTarifa, "Tarifa"}, {w->oUnidades, "Unidades"},
      {w->oNUnd, "NUnd"}, {w->oPrecio, "Precio"}, {w->oDto, "Dto"}, {w->oIVA, "IVA"}, {w->oIRPF, "IRPF"}};
  auto where = [&](QWidget* f) -> QString {
    for (auto& [p, n] : names) if (en(f, p)) return n;
    return f ? f->metaObject()->className() : "null";
  };
  auto paso = [&](const char* t) { return teclea(t); };
  // Second truck left empty (straight on to the driver), the driver, his own readings
  // (his kilometres follow from them), his rate, no second driver (straight on to the
  // shares), the shares as they are.
  for (const char* t : {"", "1", "999950", "120", "", "0,35", "", "", ""}) paso(t);
  EXPECT_EQ(w->oKmCond->Number(), D("170"));
  EXPECT_TRUE(en(QApplication::focusWidget(), w->oHoras));
  EXPECT_EQ(w->oNomConductor->Value(), "JUAN P\xC9REZ ROMERO");
  foto(w, "parte-tecleado");
  ui_.expectYesNo("guardar los cambios del parte", true);
  EXPECT_EQ(where(paso("9")), "CodCli");  // saved, numbered, on to its first note
  EXPECT_EQ(w->oNumero->Value(), "000001");
  EXPECT_EQ(liq("C", "0001", "202611").kms, D("170"));

  // First note: client, series and type as they come, origin and destination (the
  // route's price and kilometres follow), units; Enter at the end saves it.
  for (const char* t : {"1", "", "", "1", "", "2", "", "", "", "", "", "2", "", "", "", ""}) paso(t);
  EXPECT_EQ(w->oPrecio->Number(), D("850"));
  EXPECT_EQ(w->oImpBase->Number(), D("1700"));
  foto(w, "porte-tecleado");
  ui_.expectYesNo("guardar los cambios del porte", true);
  EXPECT_EQ(where(paso("")), "CodCli");  // the next note is ready
  EXPECT_EQ(w->oNAlbaran->Value(), "??????");
  EXPECT_EQ(liq("C", "0001", "202611").ingresos, D("1275"));
  EXPECT_EQ(liq("R", "0001", "202611").ingresos, D("425"));

  // Second note: a destination without a route price, so the clerk types it.
  for (const char* t : {"1", "", "", "1", "", "3", "", "", "", "", "", "", "1200", "", ""}) paso(t);
  foto(w, "segundo-porte");
  ui_.expectYesNo("guardar los cambios del porte", true);
  EXPECT_EQ(where(paso("")), "CodCli");
  EXPECT_EQ(w->oListaPortes->model()->rowCount(), 2);
  EXPECT_EQ(liq("C", "0001", "202611").ingresos, D("2175"));  // 75 % of 2,900

  // An expense of the trip (F7): the expenses window follows the sheet.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F7);
  settle();
  TGastos* g = nullptr;
  for (QWidget* t : QApplication::topLevelWidgets())
    if (auto* x = qobject_cast<TGastos*>(t)) g = x;
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->oNParte->Value(), "000001");
  EXPECT_EQ(g->oConductor->Value(), "000001");  // the sheet's driver
  ASSERT_TRUE(QTest::qWaitForWindowActive(g));
  // Country, rate and driver as they come; Enter into the lines saves the header.
  EXPECT_TRUE(en(QApplication::focusWidget(), g->oPais));
  for (int i = 0; i < 3; ++i) teclea("");
  EXPECT_EQ(g->oNumero->Value(), "000001");
  ASSERT_TRUE(en(QApplication::focusWidget(), g->oLineas));
  // A line, cell by cell: date, truck, its code, concept (its name fills the
  // description), no receipt, litres and price; Enter on the amount saves it.
  // Saving the line asks its supplier, kilometres and VAT: the clerk types the
  // supplier and goes through with Enter, which accepts on the last field.
  int preguntas = 0;
  QTimer answer;
  answer.setInterval(20);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dlg == nullptr || dlg->property("answered").toBool()) return;
    // As a person does: once the question is up and its first field has the focus.
    if (QApplication::focusWidget() == nullptr || !dlg->isAncestorOf(QApplication::focusWidget())) return;
    dlg->setProperty("answered", true);
    ++preguntas;
    for (const char* c = "1"; *c; ++c) QTest::keyClick(QApplication::focusWidget(), *c);
    for (int i = 0; i < 3 && dlg->isVisible(); ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    if (dlg->isVisible()) dlg->reject();  // still open: the line is refused, the test fails
  });
  answer.start();
  for (const char* t : {"14/11/2026", "C", "1", "1", "", "", "400", "1,45", ""}) {
    for (const char* c = t; *c; ++c) QTest::keyClick(QApplication::focusWidget(), *c);
    const QModelIndex before = g->oLineas->currentIndex();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return g->oLineas->currentIndex() != before; }));
  }
  answer.stop();
  EXPECT_EQ(preguntas, 1);
  EXPECT_EQ(g->oTotal->Number(), D("580"));
  EXPECT_EQ(liq("C", "0001", "202611").contado[1], D("580"));
  foto(g, "gasto-del-parte");

  // The truck's month.
  auto* l = abrirLiquidacion(emp_, 'C', "0001");
  ASSERT_NE(l, nullptr);
  l->SetMes("202611");
  l->Load();
  EXPECT_EQ(l->oKms->Number(), D("170"));
  EXPECT_EQ(l->oIngresos->Number(), D("2175"));
  EXPECT_EQ(l->oTotal->Number(), D("639.50"));  // fuel and the driver's 170 km at 0.35
  EXPECT_EQ(l->oBeneficio->Number(), D("1535.50"));
  foto(l, "liquidacion-noviembre");

  // The sheet moves to December: kilometres, income and its expense follow it.
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  w->oFecha->setFocus();
  EXPECT_EQ(where(teclea("02/12/2026")), "Remolque");
  EXPECT_TRUE(w->lModificado);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10);
  settle();
  EXPECT_FALSE(w->lModificado);
  EXPECT_EQ(liq("C", "0001", "202611").kms, D("0"));
  EXPECT_EQ(liq("C", "0001", "202611").ingresos, D("0"));
  EXPECT_EQ(liq("C", "0001", "202611").contado[1], D("0"));
  l->SetMes("202612");
  l->Load();
  EXPECT_EQ(l->oKms->Number(), D("170"));
  EXPECT_EQ(l->oIngresos->Number(), D("2175"));
  EXPECT_EQ(l->oTotal->Number(), D("639.50"));
  foto(l, "liquidacion-diciembre");

  // A note deleted (F4 in the notes): its income leaves the month.
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  w->oNAlbaran->setFocus();
  w->PrimerPorte();
  ASSERT_EQ(w->oNAlbaran->Value(), "000001");
  ui_.expectNoYes("eliminar este porte", true).expectNoYes("Está seguro", true);
  QTest::keyClick(w->oNAlbaran, Qt::Key_F4);
  settle();
  EXPECT_EQ(liq("C", "0001", "202612").ingresos, D("900"));
  foto(w, "porte-eliminado");
  const auto d = settlements::ComprobarLiquidacion(*emp_);
  EXPECT_TRUE(d.empty()) << (d.empty() ? "" : d.front());
}

}  // namespace
}  // namespace korvex::opwindows
