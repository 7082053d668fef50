// The bank-file window under the offscreen platform: the chosen format and file reach
// the writer, the file name is remembered per workstation, a changed header is saved
// first, and refusals and "Cancelar" leave an earlier file as it was.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>

#include "core/ini.h"
#include "forms/forms_fixture.h"
#include "operations/remesa_banco_fixture.h"
#include "portfolio/disco_remesa.h"
#include "portfolio/remesas.h"
#include "reports/msg_progress.h"

namespace korvex::portfolio {
namespace {

using operations::FormatoBanco;

class DiscoRemesa : public testfix::RemesaBancoTest {
 protected:
  static void SetUpTestSuite() { forms::test::ensureApp(); }
  void SetUp() override {
    RemesaBancoTest::SetUp();
    setenv("KORVEX_CONFIG", ruta("puesto.ini").c_str(), 1);
  }
  void TearDown() override {
    TDiscoRemesa::ExecHook() = [](TDiscoRemesa& d) { return d.exec(); };
    unsetenv("KORVEX_CONFIG");
    RemesaBancoTest::TearDown();
  }
  // Opens the window as the remittance window does, fills it in and presses "Generar".
  void generar(FormatoBanco f, const std::string& path, std::function<bool()> cabecera = {}) {
    TDiscoRemesa::ExecHook() = [&](TDiscoRemesa& d) {
      d.oReloj = Sello;
      d.SetFormato(f);
      d.oFichero->setText(QString::fromStdString(path));
      QTest::mouseClick(d.oBtnOk, Qt::LeftButton);
      return d.result();
    };
    DISCOREMESA(nullptr, *e_, "24", "000007", std::move(cabecera));
  }
};

TEST_F(DiscoRemesa, WritesTheChosenFormatAndRemembersTheFile) {
  {
    TDiscoRemesa d(nullptr, *e_, "24", "000007");
    EXPECT_EQ(d.Formato(), FormatoBanco::kSepaPlano);
    EXPECT_EQ(std::filesystem::path(d.oFichero->text().toStdString()).filename(), "remesa.txt");
    EXPECT_EQ(d.oSepaXml->text(), QStringLiteral("SEPA XML (pain.008)"));
  }
  const struct {
    FormatoBanco f;
    const char* fichero;
    const char* resumen;
  } casos[] = {
      {FormatoBanco::kSepaPlano, "sepa.txt", "NºRecibos:    4\r\nNºRegistros:   11\r\nTotal euros:     3.624,05"},
      {FormatoBanco::kNorma19, "n19.txt", "NºRecibos:    4\r\nNºRegistros:   18\r\n"},
      {FormatoBanco::kNorma58, "n58.txt", "NºRecibos:    4\r\nNºRegistros:   14\r\n"},
      {FormatoBanco::kSepaXml, "remesa.xml", "NºRecibos:    4\r\n"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.fichero);
    ui_.expectInfo(c.resumen);
    generar(c.f, ruta(c.fichero));
    ASSERT_TRUE(escribir(c.f, ruta("directo")).lHecho);
    EXPECT_EQ(leer(ruta(c.fichero)), leer(ruta("directo")));
    IniFile ini;
    ASSERT_TRUE(ini.load(ruta("puesto.ini")).isOk());
    EXPECT_EQ(ini.get("REMESAS", "Fichero"), ruta(c.fichero));
  }
  TDiscoRemesa d(nullptr, *e_, "24", "000007");
  EXPECT_EQ(d.oFichero->text().toStdString(), ruta("remesa.xml"));
  // The extension follows the format the user clicks.
  QTest::mouseClick(d.oNorma58, Qt::LeftButton, {}, QPoint(8, d.oNorma58->height() / 2));
  EXPECT_EQ(d.oFichero->text().toStdString(), ruta("remesa.txt"));
  QTest::mouseClick(d.oSepaXml, Qt::LeftButton, {}, QPoint(8, d.oSepaXml->height() / 2));
  EXPECT_EQ(d.oFichero->text().toStdString(), ruta("remesa.xml"));

  ui_.expectChooseFile("Generar disquete", ruta("otro.txt"));
  d.FicheroBtnClick();
  EXPECT_EQ(d.oFichero->text().toStdString(), ruta("otro.txt"));
}

TEST_F(DiscoRemesa, AChangedHeaderIsSavedBeforeTheFileIsWritten) {
  // The window saves its header (here: a new sending date) when asked to.
  ui_.expectInfo("NºRecibos:    4");
  generar(FormatoBanco::kNorma19, ruta("n19.txt"), [&] {
    cambiar("REMESA", "NUMERO", "24000007", [](engine::TDbf& t) { t.PutDate("FECHA", testfix::Ymd(2024, 3, 2)); });
    return true;
  });
  EXPECT_EQ(leer(ruta("n19.txt")).substr(16, 6), "020324");

  // A header that could not be saved writes nothing.
  std::ofstream(ruta("n19.txt"), std::ios::binary) << "ANTERIOR";
  generar(FormatoBanco::kNorma19, ruta("n19.txt"), [] { return false; });
  EXPECT_EQ(leer(ruta("n19.txt")), "ANTERIOR");
}

TEST_F(DiscoRemesa, RefusalAndCancelLeaveTheEarlierFile) {
  std::ofstream(ruta(), std::ios::binary) << "ANTERIOR";
  cambiarEfecto("000004", [](engine::TDbf& t) { t.PutNumber("IMPORTE", testfix::D("-1")); });
  ui_.expectStop("Se ha producido un error al grabar el disquete!\r\n\r\nEfecto 000004/24: el importe (-1,00) ha de ser "
                 "mayor que cero.");
  int resultado = -1;
  TDiscoRemesa::ExecHook() = [&](TDiscoRemesa& d) {
    d.oFichero->setText(QString::fromStdString(ruta()));
    QTest::mouseClick(d.oBtnOk, Qt::LeftButton);
    resultado = d.result();
    return resultado;
  };
  DISCOREMESA(nullptr, *e_, "24", "000007");
  EXPECT_NE(resultado, QDialog::Accepted) << "the window stays open to choose again";
  EXPECT_EQ(leer(ruta()), "ANTERIOR");

  cambiarEfecto("000004", [](engine::TDbf& t) { t.PutNumber("IMPORTE", testfix::D("1")); });
  // "Cancelar" on the progress window.
  QTimer::singleShot(0, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* p = qobject_cast<reports::TMsgProgress*>(w); p && p->isVisible()) QTest::mouseClick(p->oCancelar, Qt::LeftButton);
  });
  ui_.expectStop("Se ha producido un error al grabar el disquete!\r\n\r\nEl proceso ha sido cancelado!");
  generar(FormatoBanco::kSepaXml, ruta());
  EXPECT_EQ(leer(ruta()), "ANTERIOR");
  EXPECT_FALSE(std::filesystem::exists(ruta("remesa.txt.$$$")));
}

// "Generar un disquete" of the remittance window: enabled on a stored remittance, and
// the header changed on screen is saved before the file is made from it.
TEST_F(DiscoRemesa, TheRemittanceWindowSavesItsHeaderFirst) {
  forms::test::TestHost host;
  forms::setFormHost(&host);
  auto* w = new TRemesas(e_);
  ASSERT_TRUE(w->Show());
  w->oPeriodo->SetValue("24");
  w->oNumero->SetValue("7");
  w->Buscar(w->oBody);
  ASSERT_EQ(w->KeyValue(), "000007");
  EXPECT_TRUE(w->oBtnDisquete->isEnabled());

  w->Buscar(w->oBody);  // into the header, as the user moving on from the key
  w->oFecha->SetDate(testfix::Ymd(2024, 3, 4));
  w->ControlChange();
  ASSERT_TRUE(w->lModificado);
  ui_.expectInfo("NºRecibos:    4");
  TDiscoRemesa::ExecHook() = [&](TDiscoRemesa& d) {
    d.SetFormato(FormatoBanco::kNorma19);
    d.oFichero->setText(QString::fromStdString(ruta("n19.txt")));
    QTest::mouseClick(d.oBtnOk, Qt::LeftButton);
    return d.result();
  };
  w->Disquete();
  EXPECT_EQ(leer(ruta("n19.txt")).substr(16, 6), "040324") << "the sending date typed, not the stored one";
  auto rem = e_->GetRemesas();
  ASSERT_TRUE(rem->Seek("24000007"));
  EXPECT_EQ(rem->GetDate("FECHA"), testfix::Ymd(2024, 3, 4));
  w->close();
  delete w;
  forms::setFormHost(nullptr);
}

}  // namespace
}  // namespace korvex::portfolio
