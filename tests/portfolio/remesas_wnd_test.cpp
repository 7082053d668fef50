// The remittance window under the offscreen platform: a new remittance filled first by
// the automatic selection and then by the pick list, a line released, the bank changed,
// the remittance deleted; and its printed list and receipts read back from the PDF.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <filesystem>

#include "core/codepage.h"
#include "forms/forms_fixture.h"
#include "portfolio/remesa_fixture.h"
#include "portfolio/portfolio.h"
#include "portfolio/remesas.h"
#include "portfolio/remesas_impr.h"
#include "reports/formatos_entregados.h"
#include "reports/reports_fixture.h"
#include "shell/dispatch.h"

namespace korvex::portfolio {
namespace {

using testfix::D;
using testfix::Ymd;

// Fixture for the remittance window tests. It extends RemesaTest with the offscreen application
// and a form host. It installs the shipped formats, creates two company banks and one customer,
// and fixes the company's remittance, receipt and cheque formats so that no format chooser opens.
// Tests replace the dialog hooks, and TearDown puts them back.
class RemesasWnd : public testfix::RemesaTest {
 protected:
  // The application must exist before any window of the suite is built, so it is ensured once per
  // suite.
  static void SetUpTestSuite() { forms::test::ensureApp(); }
  void SetUp() override {
    RemesaTest::SetUp();
    forms::setFormHost(&host_);
    // The sleep hook is replaced by one that does nothing, so any wait routed through it returns
    // at once.
    engine::TDbf::SetSleepHook([](int) {});
    // Copies the shipped formats from the source tree into the working directory. A failure stops
    // SetUp, because every printing test needs them.
    ASSERT_TRUE(reports::InstalarFormatos(std::string(KORVEX_SOURCE_DIR) + "/formats", ".").isOk());
    // Every printout of the suite goes to salida.pdf in the working directory. pdf_ keeps that
    // path so tests can read the file back or remove it.
    DestinoPdf() = pdf_ = (std::filesystem::current_path() / "salida.pdf").string();
    bancoEmpresa("000001", "BANCO DEL EBRO");
    bancoEmpresa("000002", "CAJA RURAL");
    clienteCartera("000001", "TRANSPORTES ÑANDÚ");
    // The company's fixed formats: no chooser.
    auto cfg = e_->GetConfig();
    // The configuration record is locked before it is written and committed before it is unlocked.
    // If the lock fails, the assertion ends SetUp.
    cfg->GoTop();
    ASSERT_TRUE(cfg->RegLock());
    cfg->PutText("FTO_REME", "REME___1.FTO");
    cfg->PutText("FTO_RECI", "RECI___1.FTO");
    cfg->PutText("FTO_CHEQ", "CHEQ___1.FTO");
    cfg->Commit();
    cfg->RegUnlock();
  }
  void TearDown() override {
    // Both hooks go back to running the real dialog. The lambdas set by a test capture its locals
    // by reference and must not outlive it.
    TGenReme::ExecHook() = [](TGenReme& d) { return d.exec(); };
    TAddRemesa::ExecHook() = [](TAddRemesa& d) { return d.exec(); };
    DestinoPdf().clear();
    // Every top-level window is closed, and pending events are processed, before the form host is
    // detached.
    for (QWidget* w : QApplication::topLevelWidgets()) w->close();
    QApplication::processEvents();
    forms::setFormHost(nullptr);
    RemesaTest::TearDown();
  }
  // Selects the whole text and deletes it before typing, so the new text replaces the old. It does
  // not leave the control; callers validate or move on themselves.
  static void teclear(kit::KEdit* e, const std::string& utf8) {
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    QTest::keyClicks(e, QString::fromStdString(utf8));
  }
  // A new remittance of bank 000001, saved as entering its lines does.
  TRemesas* nueva() {
    // Replays the gestures for a new document: Nuevo, back to the header body, bank "1" typed and
    // validated, the date set, then LineasEnter as when entering the lines. Afterwards the key is
    // 000001 and the document is still new.
    auto* w = new TRemesas(e_);
    EXPECT_TRUE(w->Show());
    w->Nuevo();
    EXPECT_TRUE(w->Buscar(w->oBody));
    teclear(w->oBanco, "1");
    EXPECT_TRUE(w->oBanco->validate(nullptr));
    w->oFecha->SetDate(Ymd(2024, 3, 5));
    w->ControlChange();
    w->LineasEnter(w->oBanco);
    EXPECT_EQ(w->KeyValue(), "000001");
    EXPECT_TRUE(w->lNewDoc);
    return w;
  }
  // Reads the total as displayed, with a comma for decimals and dots for thousands, so 1200 reads
  // "1.200,00".
  std::string total(TRemesas* w) { return w->oTotal->text().toStdString(); }
  forms::test::TestHost host_;
  std::string pdf_;
  // Captured once per test. Every enRemesa value of a receivable in a remittance starts with it.
  const std::string periodo_ = forms::CurrentPeriod();
};

// Receivables of 400, 500 and 300, due in that order. With a ceiling of 1000, the automatic
// selection takes 400 + 500 = 900, since adding 300 would make 1200. The pick list then offers
// only the 300. Releasing the 400 leaves 1200 - 400 = 800.
TEST_F(RemesasWnd, AutomaticaPrimeroLuegoALaListaYLiberar) {
  const uint32_t a = efecto(1, 1, "400.00");
  const uint32_t b = efecto(2, 2, "500.00");
  const uint32_t c = efecto(3, 3, "300.00");
  {
    // A window with no remittance loaded, built on the stack and closed at the end of its scope.
    TRemesas vacia(e_);
    ASSERT_TRUE(vacia.Show());
    EXPECT_EQ(total(&vacia), "0,00") << "no remittance on screen: not the pending receivables' sum";
    vacia.close();
  }
  TRemesas* w = nueva();
  EXPECT_EQ(total(w), "0,00");
  EXPECT_EQ(w->oNombreBanco->text().toStdString(), "BANCO DEL EBRO");
  EXPECT_TRUE(w->oBtnImprimir->isEnabled());
  EXPECT_FALSE(w->oBtnConta->isEnabled()) << "posting comes with the accounting export";
  EXPECT_FALSE(w->oBtnConta->toolTip().isEmpty());

  // The first addition offers the automatic selection.
  int genreme = 0, addremesa = 0;
  // Checks the dialog's defaults (state "*", due limit today plus 30 days). It then widens the due
  // limit to the end of 2024 and sets the ceiling to 1000 before accepting.
  TGenReme::ExecHook() = [&](TGenReme& d) {
    ++genreme;
    EXPECT_EQ(d.oEstado->Value(), "*");
    EXPECT_EQ(d.oAVto->GetDate(), Date::today().addDays(30));
    d.oAVto->SetDate(Ymd(2024, 12, 31));
    d.oTotal->SetNumber(D("1000"));
    return QDialog::Accepted;
  };
  TAddRemesa::ExecHook() = [&](TAddRemesa& d) {
    ++addremesa;
    EXPECT_EQ(d.oLineas->RowCount(), 1);
    // Clicks the centre of column 3 in the only row, which marks that receivable before the dialog
    // is accepted.
    QTest::mouseClick(d.oLineas->viewport(), Qt::LeftButton, {},
                      d.oLineas->visualRect(d.oLineas->model()->index(0, 3)).center());
    return QDialog::Accepted;
  };
  EXPECT_TRUE(w->AddLin());
  EXPECT_EQ(genreme, 1);
  EXPECT_EQ(addremesa, 0) << "the pick list only when the automatic selection added nothing";
  EXPECT_EQ(w->oLineas->RowCount(), 2);
  EXPECT_EQ(total(w), "900,00");
  EXPECT_EQ(cp1252::toUtf8(w->oLinesSource->CellText(w->oLinesSource->Column(6)).toStdString()).empty(), false);

  // Then the pick list: the receivable the ceiling left out.
  EXPECT_TRUE(w->AddLin());
  EXPECT_EQ(genreme, 1);
  EXPECT_EQ(addremesa, 1);
  EXPECT_EQ(w->oLineas->RowCount(), 3);
  EXPECT_EQ(total(w), "1.200,00");
  // enRemesa reads period and remittance number, bank and date joined by "|". Here they are
  // remittance 000001, bank 000001 and 5 March 2024.
  EXPECT_EQ(enRemesa(c), periodo_ + "000001|000001|20240305");

  // Releasing the line on the first row (due first: 400.00).
  w->oTable2->GoTop();
  w->oLineas->SyncToCursor();
  ui_.expectNoYes("sacar este efecto de la remesa", true);
  QTest::keyClick(w->oLineas, Qt::Key_Delete);
  // A released receivable has all three remittance fields empty.
  EXPECT_EQ(enRemesa(a), "||");
  EXPECT_EQ(total(w), "800,00");

  // The bank changed and saved again reaches every line.
  w->Buscar(w->oBody);
  teclear(w->oBanco, "2");
  ASSERT_TRUE(w->oBanco->validate(nullptr));
  w->ControlChange();
  w->Aceptar();
  EXPECT_EQ(enRemesa(b), periodo_ + "000001|000002|20240305");
  EXPECT_EQ(enRemesa(c), periodo_ + "000001|000002|20240305");

  // A bank that does not exist is refused.
  ui_.expectAlert("El banco no existe.");
  teclear(w->oBanco, "7");
  EXPECT_FALSE(w->oBanco->validate(nullptr));
}

TEST_F(RemesasWnd, BorrarLaRemesaLiberaTodasSusLineas) {
  const uint32_t a = efecto(1, 1, "10.00");
  const uint32_t b = efecto(2, 2, "20.00");
  TRemesas* w = nueva();
  // Only the due limit is widened and no ceiling is set, so both receivables enter.
  TGenReme::ExecHook() = [](TGenReme& d) {
    d.oAVto->SetDate(Ymd(2024, 12, 31));
    return QDialog::Accepted;
  };
  ASSERT_TRUE(w->AddLin());
  ASSERT_EQ(w->oLineas->RowCount(), 2);
  // Deleting asks twice, and both questions are answered yes. After that, both lines are free and
  // the remittance record is gone.
  ui_.expectNoYes("eliminar este documento", true).expectNoYes("Está seguro", true);
  w->Borrar(false);
  EXPECT_EQ(enRemesa(a), "||");
  EXPECT_EQ(enRemesa(b), "||");
  EXPECT_FALSE(operations::LeerRemesa(*e_, periodo_, "000001"));
}

// Totals 1234.50 + 1.00 = 1235.50, shown as "1.235,50". The receipts then spell each amount in
// words.
TEST_F(RemesasWnd, ListaYRecibosImpresos) {
  efecto(1, 1, "1234.50");
  efecto(2, 2, "1.00");
  TRemesas* w = nueva();
  TGenReme::ExecHook() = [](TGenReme& d) {
    d.oAVto->SetDate(Ymd(2024, 12, 31));
    return QDialog::Accepted;
  };
  ASSERT_TRUE(w->AddLin());
  w->Imprimir();
  const std::string lista = reports::testing::pdfText(pdf_);
  EXPECT_NE(lista.find("000001/24"), std::string::npos) << lista;
  EXPECT_NE(lista.find("000002/24"), std::string::npos);
  EXPECT_NE(lista.find("TRANSPORTES ÑANDÚ"), std::string::npos);
  EXPECT_NE(lista.find("1.235,50"), std::string::npos) << "the remittance total";

  // The list's PDF is removed so that what is read next can only come from the receipts.
  std::filesystem::remove(pdf_);
  w->Recibos();
  const std::string recibos = reports::testing::pdfText(pdf_);
  EXPECT_NE(recibos.find("MIL DOSCIENTOS TREINTA Y CUATRO EUROS Y"), std::string::npos) << recibos;
  EXPECT_NE(recibos.find("CINCUENTA CÉNTIMOS."), std::string::npos);
  EXPECT_NE(recibos.find("UNO EUROS."), std::string::npos);
  EXPECT_EQ(reports::testing::pdfPages(pdf_), 1) << "two receipts share a page while they fit";
}

// With no lines, both printouts stop at an alert and no PDF file appears.
TEST_F(RemesasWnd, SinLineasNoSeImprimeNada) {
  TRemesas* w = nueva();
  ui_.expectAlert("La remesa no tiene efectos");
  w->Imprimir();
  EXPECT_FALSE(std::filesystem::exists(pdf_));
  ui_.expectAlert("no hay recibos que imprimir");
  w->Recibos();
  EXPECT_FALSE(std::filesystem::exists(pdf_));
}

TEST_F(RemesasWnd, LaRemesaYLosImpresosSeAbrenDesdeElMenu) {
  registerPortfolioWindows();
  for (const char* f : {"REMESAS", "IMPRECI", "IMPCHEQUES"}) EXPECT_TRUE(shell::isRegistered(f)) << f;
}

}  // namespace
}  // namespace korvex::portfolio

namespace korvex::portfolio {
namespace {

// Counts occurrences of what in text. Each search restarts one character past the previous match,
// so overlaps count: "aaa" holds "aa" twice.
size_t veces(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t i = text.find(what); i != std::string::npos; i = text.find(what, i + 1)) ++n;
  return n;
}

TEST_F(RemesasWnd, UnaRemesaLargaSigueEnOtraPagina) {
  // 57 lines fill the first page of the shipped format (66 lines, margins 1 and 1, a
  // heading of 6 lines and a footer of 2); the 58th goes to page 2.
  for (int n = 1; n <= 58; ++n) efecto(n, 1 + n % 28, n == 58 ? "1000.00" : "1.00");
  const operations::Remesa r = remesa();
  // The selection runs without the window, with only a due limit and no ceiling, so all 58
  // receivables are added.
  ASSERT_EQ(operations::GENREME(*e_, r, operations::FiltroGenReme{.dAVto = Ymd(2024, 12, 31)}).aAnadidos.size(), 58u);
  // Prints the stored remittance directly, with no window involved.
  TImprRemesa impr(*e_);
  ASSERT_TRUE(impr.Imprimir(r));
  EXPECT_EQ(reports::testing::pdfPages(pdf_), 2);
  const std::string text = reports::testing::pdfText(pdf_);
  EXPECT_EQ(veces(text, "Suma y sigue"), 1u) << text;
  EXPECT_EQ(veces(text, "REMESA"), 2u) << "the heading on each page";
  EXPECT_NE(text.find("57,00"), std::string::npos) << "carried forward: the lines of page 1";
  EXPECT_NE(text.find("1.057,00"), std::string::npos) << "the remittance total";
  EXPECT_EQ(veces(text, "BANCO DEL EBRO"), 2u) << "the bank named in each page's heading";
}

}  // namespace
}  // namespace korvex::portfolio

namespace korvex::portfolio {
namespace {

// The 2000.00 receivable comes first and exceeds the ceiling of 1000. The 10.00 one would fit but
// is not taken either, so the automatic selection adds nothing and the pick list follows.
TEST_F(RemesasWnd, SiLaAutomaticaNoAnadeNadaSeDiceYSigueLaLista) {
  efecto(1, 1, "2000.00");  // due first and above the ceiling: nothing is taken
  const uint32_t b = efecto(2, 2, "10.00");
  TRemesas* w = nueva();
  TGenReme::ExecHook() = [](TGenReme& d) {
    d.oAVto->SetDate(Ymd(2024, 12, 31));
    d.oTotal->SetNumber(D("1000"));
    return QDialog::Accepted;
  };
  std::vector<std::string> filas;
  TAddRemesa::ExecHook() = [&](TAddRemesa& d) {
    // Gathers column 3 of every offered row. Both receivables are offered, in due order.
    for (int i = 0; i < d.oLineas->RowCount(); ++i) filas.push_back(d.oLineas->model()->index(i, 3).data().toString().toStdString());
    // Makes the second row current and marks it with Space, so only b enters the remittance.
    d.oLineas->setCurrentIndex(d.oLineas->model()->index(1, 3));
    QTest::keyClick(d.oLineas, Qt::Key_Space);
    return QDialog::Accepted;
  };
  // The information message is expected before AddLin shows it.
  ui_.expectInfo("Ningún efecto pendiente cumple esas condiciones");
  EXPECT_TRUE(w->AddLin());
  EXPECT_EQ(filas, (std::vector<std::string>{"000001/24", "000002/24"}));
  EXPECT_EQ(enRemesa(b), periodo_ + "000001|000001|20240305");
  EXPECT_EQ(w->oLineas->RowCount(), 1);
}

}  // namespace
}  // namespace korvex::portfolio

#include "portfolio/cartera.h"
#include "portfolio/disco_remesa.h"

namespace korvex::portfolio {
namespace {

// Bank 2 is typed on screen but not saved, and then Ctrl+F8 asks for the disk file. The dialog
// must carry this remittance's period and number and a callback that saves the header. Afterwards
// the line carries bank 000002, so the header was saved first.
TEST_F(RemesasWnd, ElDisqueteEsDeEstaRemesaConSuCabeceraGuardadaAntes) {
  const uint32_t a = efecto(1, 1, "10.00");
  TRemesas* w = nueva();
  TGenReme::ExecHook() = [](TGenReme& d) {
    d.oAVto->SetDate(Ymd(2024, 12, 31));
    return QDialog::Accepted;
  };
  ASSERT_TRUE(w->AddLin());
  EXPECT_TRUE(w->oBtnDisquete->isEnabled());
  // The bank changed on screen but not saved yet.
  w->Buscar(w->oBody);
  teclear(w->oBanco, "2");
  ASSERT_TRUE(w->oBanco->validate(nullptr));
  w->ControlChange();
  std::string visto;
  TDiscoRemesa::ExecHook() = [&](TDiscoRemesa& d) {
    visto = d.cPeriodo + "/" + d.cNumero;
    // The && keeps an empty callback from being called.
    EXPECT_TRUE(d.bGuardarCabecera && d.bGuardarCabecera());
    // Rejecting the dialog writes no file. The header callback has already been run by the check
    // above.
    return QDialog::Rejected;
  };
  QTest::keyClick(w->oBanco, Qt::Key_F8, Qt::ControlModifier);
  // The real dialog is restored at once, because the hook captures visto by reference.
  TDiscoRemesa::ExecHook() = [](TDiscoRemesa& d) { return d.exec(); };
  EXPECT_EQ(visto, periodo_ + "/000001");
  EXPECT_EQ(enRemesa(a), periodo_ + "000001|000002|20240305") << "the file is made from the bank on screen";
}

// Return on a line of the remittance opens the receivable of that line in its own window.
TEST_F(RemesasWnd, IntroEnUnaLineaAbreSuEfecto) {
  efecto(1, 1, "10.00");
  efecto(2, 2, "20.00");
  TRemesas* w = nueva();
  TGenReme::ExecHook() = [](TGenReme& d) {
    d.oAVto->SetDate(Ymd(2024, 12, 31));
    return QDialog::Accepted;
  };
  ASSERT_TRUE(w->AddLin());
  // GoTop then Skip puts the table cursor on the second line. SyncToCursor makes the grid's
  // current row follow it.
  w->oTable2->GoTop();
  w->oTable2->Skip();
  w->oLineas->SyncToCursor();
  QTest::keyClick(w->oLineas, Qt::Key_Return);
  TCartera* c = nullptr;
  // The opened window is found among the visible top-level widgets.
  for (QWidget* t : QApplication::topLevelWidgets())
    if (auto* x = dynamic_cast<TCartera*>(t); x != nullptr && x->isVisible()) c = x;
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->KeyValue(), "000002");
  EXPECT_EQ(c->Periodo(), "24");
  c->close();
  QApplication::processEvents();
}

}  // namespace
}  // namespace korvex::portfolio

namespace korvex::portfolio {
namespace {

// The remittance is stored beforehand with bank 000001. Its number is typed with the period empty:
// the window fills in the period and makes the actions available, but it shows no bank yet. The
// selection must still write the stored bank and date to the receivable.
TEST_F(RemesasWnd, LaSeleccionEscribeLaCabeceraGuardadaAunqueNoSeVea) {
  const operations::Remesa r = remesa("000001", periodo_.c_str());
  const uint32_t a = efecto(1, 1, "10.00");
  auto* w = new TRemesas(e_);
  ASSERT_TRUE(w->Show());
  // A number typed with the period still empty: the period is filled and the header
  // waits for a second exit to be read; the remittance's actions are already there.
  teclear(w->oNumero, "000001");
  w->Buscar(w->oBody);
  ASSERT_EQ(w->CurrentKey(), periodo_ + "000001");
  ASSERT_TRUE(w->oBtnImportar->isEnabled());
  EXPECT_EQ(w->oBanco->Value(), "");
  TGenReme::ExecHook() = [](TGenReme& d) {
    d.oAVto->SetDate(Ymd(2024, 12, 31));
    return QDialog::Accepted;
  };
  ASSERT_TRUE(GENREME(*w));
  EXPECT_EQ(enRemesa(a), periodo_ + r.cNumero + "|000001|20240305") << "the stored bank and date, not blanks";
}

}  // namespace
}  // namespace korvex::portfolio
