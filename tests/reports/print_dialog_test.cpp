/*
 * Tests the TImprimir print dialog through IMPRIMIR and the shared Printer() settings. Before each
 * test, ImprimirTest installs a list of three queues, selects "Oficina" and resets copies,
 * collation, preview and mail. After each test, TearDown puts back the real exec, clears both mail
 * hooks, restores any backup and removes the fake list. answer swaps the dialog's exec for a
 * callback that inspects or changes the controls, then returns Accepted or Rejected without
 * showing the window. The tests check what accepting writes into Printer() and the current
 * printer, and that cancelling undoes it.
 */
#include "reports/print_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "reports/printer.h"
#include "reports_fixture.h"
#include "shell/parametros.h"

namespace korvex::reports {
namespace {

using namespace testing;

class ImprimirTest : public ReportsTest {
 protected:
  void SetUp() override {
    ReportsTest::SetUp();
    shell::setPrinterListForTesting(std::vector<std::string>{"Oficina", "Almacen", "Contabilidad"});
    shell::SELECTPRINTER("Oficina");
    TPrinter& p = Printer();
    p.nCopies = 1;
    p.lCollate = false;
    p.lPreview = false;
    p.cEMail.clear();
    p.lEMail = false;
    // A backup left by an earlier test is put back first, so every test starts from the same
    // printer state.
    if (p.HasBackup()) p.Restore();
  }
  void TearDown() override {
    // Later dialogs run modally again instead of through a test callback.
    TImprimir::ExecHook() = [](TImprimir& d) { return d.exec(); };
    TPrinter::SetEMailHook(nullptr);
    TPrinter::SetEMailCheck(nullptr);
    if (Printer().HasBackup()) Printer().Restore();
    shell::setPrinterListForTesting(std::nullopt);
    ReportsTest::TearDown();
  }
  // Answers the dialog with `answer`, after looking at it with `look`.
  void answer(std::function<void(TImprimir&)> look, bool accept) {
    TImprimir::ExecHook() = [look, accept](TImprimir& d) {
      look(d);
      // Rejected acts as Cancel, so IMPRIMIR returns false and undoes what the callback changed.
      return accept ? QDialog::Accepted : QDialog::Rejected;
    };
  }
};

TEST_F(ImprimirTest, ThePrinterDestinationSendsItsCopiesAndCollationToTheJob) {
  std::vector<std::string> shown;
  answer(
      [&](TImprimir& d) {
        for (int i = 0; i < d.oImpresora->count(); ++i) shown.push_back(d.oImpresora->itemText(i).toStdString());
        EXPECT_EQ(d.oImpresora->currentText(), "Oficina");
        EXPECT_TRUE(d.oDestImpresora->isChecked());
        // IMPRIMIR without an optional<bool> pointer leaves the spreadsheet destination disabled;
        // the next test passes one and finds it enabled.
        EXPECT_FALSE(d.oDestExcel->isEnabled()) << "no spreadsheet choice was offered";
        d.oImpresora->setCurrentText("Almacen");
        d.oCopias->setValue(3);
        d.oIntercaladas->setChecked(true);
      },
      true);
  EXPECT_TRUE(IMPRIMIR());
  // The combo lists the queues alphabetically, not in the order the fixture gave them.
  EXPECT_EQ(shown, (std::vector<std::string>{"Almacen", "Contabilidad", "Oficina"}));
  EXPECT_EQ(shell::currentPrinterName(), "Almacen");
  EXPECT_EQ(Printer().nCopies, 3);
  EXPECT_TRUE(Printer().lCollate);
  EXPECT_FALSE(Printer().lPreview);
}

TEST_F(ImprimirTest, DestinationsSetPreviewAndSpreadsheetAndOnlyThePrinterOneTakesCopies) {
  struct Case {
    const char* name;
    // Pointer to the dialog's radio member, applied as d.*c.radio so one callback can pick each
    // destination in turn.
    QRadioButton* TImprimir::*radio;
    bool preview, excel;
  } cases[] = {
      {"pantalla", &TImprimir::oDestPantalla, true, false},
      {"excel", &TImprimir::oDestExcel, false, true},
      {"impresora", &TImprimir::oDestImpresora, false, false},
  };
  for (const auto& c : cases) {
    Printer().nCopies = 1;
    answer(
        [&](TImprimir& d) {
          EXPECT_TRUE(d.oDestExcel->isEnabled());
          (d.*c.radio)->setChecked(true);
          const bool printer = c.radio == &TImprimir::oDestImpresora;
          EXPECT_EQ(d.oImpresora->isEnabled(), printer) << c.name;
          EXPECT_EQ(d.oCopias->isEnabled(), printer) << c.name;
          EXPECT_EQ(d.oIntercaladas->isEnabled(), printer) << c.name;
          d.oCopias->setValue(4);
        },
        true);
    std::optional<bool> excel;
    EXPECT_TRUE(IMPRIMIR(&excel)) << c.name;
    EXPECT_EQ(excel, c.excel) << c.name;
    EXPECT_EQ(Printer().lPreview, c.preview) << c.name;
    // Copies were set to 4 in every case, but only the printer destination keeps them; screen and
    // spreadsheet leave nCopies at 1.
    EXPECT_EQ(Printer().nCopies, c.preview || c.excel ? 1 : 4) << c.name;
    // Returns lPreview and nCopies to their values from before the dialog, ready for the next
    // case.
    Printer().Restore();
  }
}

TEST_F(ImprimirTest, CancellingRestoresPrinterCopiesAndWorkingFolder) {
  Printer().nCopies = 2;
  Printer().cEMail = "cliente@example.com";
  const QString cwd = QDir::currentPath();
  answer(
      [&](TImprimir& d) {
        d.oImpresora->setCurrentText("Contabilidad");
        QDir::setCurrent(dir_.path());  // as a printer's set-up dialog may do
      },
      false);
  std::optional<bool> excel;
  EXPECT_FALSE(IMPRIMIR(&excel, "Almacen"));
  // Although the dialog picked Contabilidad, cancelling leaves the selection Oficina, keeps
  // nCopies at 2, empties cEMail, drops the backup and restores the working folder.
  EXPECT_EQ(shell::currentPrinterName(), "Oficina");
  EXPECT_EQ(Printer().nCopies, 2);
  EXPECT_TRUE(Printer().cEMail.empty());
  EXPECT_FALSE(Printer().HasBackup());
  EXPECT_EQ(QDir::currentPath(), cwd);
  // A cancelled dialog leaves the spreadsheet answer unset rather than false.
  EXPECT_FALSE(excel.has_value());
}

TEST_F(ImprimirTest, WithoutPrintersOnlyThePrinterDestinationIsDisabled) {
  shell::setPrinterListForTesting(std::vector<std::string>{});
  answer(
      [](TImprimir& d) {
        // With an empty list the combo holds a placeholder entry, and the screen destination is
        // preselected so Accept stays usable.
        EXPECT_EQ(d.oImpresora->currentText(), "< No hay impresoras instaladas >");
        EXPECT_FALSE(d.oDestImpresora->isEnabled());
        EXPECT_FALSE(d.oImpresora->isEnabled());
        EXPECT_TRUE(d.oDestPantalla->isChecked());
        EXPECT_TRUE(d.oDestPantalla->isEnabled());
        EXPECT_TRUE(d.oDestExcel->isEnabled());
        EXPECT_TRUE(d.oAceptar->isEnabled());
      },
      true);
  std::optional<bool> excel;
  EXPECT_TRUE(IMPRIMIR(&excel));
  EXPECT_TRUE(Printer().lPreview);
}

// Without a mail hook, the e-mail radio is shown disabled with an explanatory tooltip; once
// SetEMailHook installs one, it can be chosen and accepting sets lEMail.
TEST_F(ImprimirTest, TheMailDestinationWaitsForTheMailModule) {
  Printer().cEMail = "cliente@example.com";
  answer(
      [](TImprimir& d) {
        EXPECT_TRUE(d.oDestEMail->isVisibleTo(&d));
        EXPECT_FALSE(d.oDestEMail->isEnabled());
        // The literal is split after \xb3 because a following d would otherwise be read as part of
        // that hex escape.
        EXPECT_EQ(d.oDestEMail->toolTip().toStdString(), "El env\xc3\xado por correo llegar\xc3\xa1 con el m\xc3\xb3" "dulo de correo");
      },
      true);
  EXPECT_TRUE(IMPRIMIR());
  EXPECT_FALSE(Printer().lEMail);

  TPrinter::SetEMailHook([](const std::string&, const std::string&) { return true; });
  answer(
      [](TImprimir& d) {
        EXPECT_TRUE(d.oDestEMail->isEnabled());
        d.oDestEMail->setChecked(true);
      },
      true);
  EXPECT_TRUE(IMPRIMIR());
  EXPECT_TRUE(Printer().lEMail);
}

// The e-mail destination is offered whenever the company can send; a document with
// no address of its own asks for one, and no answer prints nothing.
TEST_F(ImprimirTest, MailDestinationFollowsTheCompanyAndAsksForAMissingAddress) {
  bool canSend = false;
  TPrinter::SetEMailHook([](const std::string&, const std::string&) { return true; });
  // Even with a hook installed, the destination is enabled only while this check returns true;
  // canSend is read each time the dialog opens.
  TPrinter::SetEMailCheck([&] { return canSend; });
  answer([](TImprimir& d) { EXPECT_FALSE(d.oDestEMail->isEnabled()) << "the company cannot send"; }, false);
  EXPECT_FALSE(IMPRIMIR());

  canSend = true;
  for (const auto& [reply, printed, address] :
       std::vector<std::tuple<std::optional<std::string>, bool, std::string>>{
           {std::string("cliente@example.com "), true, "cliente@example.com"},
           {std::nullopt, false, ""},
           {std::string("  "), false, ""}}) {
    answer(
        [](TImprimir& d) {
          EXPECT_TRUE(d.oDestEMail->isEnabled());
          d.oDestEMail->setChecked(true);
        },
        true);
    ui_.expectInput("e-mail", reply);
    EXPECT_EQ(IMPRIMIR(), printed);
    EXPECT_EQ(Printer().cEMail, address);
    // Clears cEMail and lEMail before the next reply is tried.
    Printer().Restore();
  }
}

// The e-mail destination: StartDoc writes the PDF into a folder only this process can
// read, EndDoc hands address and file to the mail hook.
TEST_F(ImprimirTest, AMailedDocumentIsAPrivatePdfHandedToTheMailHook) {
  std::string address, file;
  int pagesAtHook = -1;
  bool privateFolder = false;
  // The hook runs while the PDF exists, so its page count and its folder's group and other
  // read/write bits are checked inside it.
  TPrinter::SetEMailHook([&](const std::string& a, const std::string& f) {
    address = a;
    file = f;
    pagesAtHook = pdfPages(f);
    const auto perms = QFileInfo(QFileInfo(QString::fromStdString(f)).path()).permissions();
    privateFolder = (perms & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther)) == 0;
    return true;
  });
  TPrinter p;
  p.cEMail = "cliente@example.com";
  p.lEMail = true;
  p.lPreview = true;  // mail wins over the screen
  ASSERT_TRUE(p.StartDoc("Factura"));
  // The mail destination writes a PDF rather than handing pages to the preview.
  EXPECT_EQ(p.DocDestino(), TPrinter::Destino::kPdf);
  p.PrintLine("Factura 1/26");
  // The form feed ends page one, so the mailed file holds two pages.
  p.Print("\x0c" "segunda");
  ASSERT_TRUE(p.EndDoc(true));
  EXPECT_EQ(address, "cliente@example.com");
  EXPECT_EQ(pagesAtHook, 2);
  EXPECT_TRUE(privateFolder);
  EXPECT_EQ(file, p.PdfFile());
}

TEST_F(ImprimirTest, RestoreWithoutBackupStillClearsTheMailDestination) {
  TPrinter p;
  p.nCopies = 5;
  p.cEMail = "a@b.es";
  p.lEMail = true;
  // With no backup, Restore leaves nCopies at 5 but still clears both mail fields.
  p.Restore();
  EXPECT_EQ(p.nCopies, 5);
  EXPECT_TRUE(p.cEMail.empty());
  EXPECT_FALSE(p.lEMail);
  p.Backup();
  p.nPaperType = 1;
  p.lLandscape = true;
  p.nCopies = 9;
  shell::SELECTPRINTER("Contabilidad");
  // Brings back everything saved by Backup: A4 paper, portrait, five copies and the printer
  // selected then, even though Contabilidad was selected afterwards.
  p.Restore();
  EXPECT_EQ(p.nPaperType, kPaperA4);
  EXPECT_FALSE(p.lLandscape);
  EXPECT_EQ(p.nCopies, 5);
  EXPECT_EQ(shell::currentPrinterName(), "Oficina");
}

}  // namespace
}  // namespace korvex::reports
