// The backup and restore windows offscreen: the choices they gather, the pages they go
// through and what they leave on disk.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStackedWidget>
#include <fstream>

#include "core/ini.h"
#include "data/catalogue.h"
#include "data/copias.h"
#include "shell/copias_dlg.h"
#include "shell/shell_fixture.h"
#include "test_paths.h"

namespace korvex::shell::testing {
namespace {

namespace fs = std::filesystem;

// Collects the entry names of a zip in archive order. A listing failure is recorded as a non-fatal
// failure with its message and gives an empty vector, so callers that assert a non-empty result
// stop there.
std::vector<std::string> entryNames(const std::string& zip) {
  std::vector<std::string> out;
  auto entries = data::listarZip(zip);
  EXPECT_TRUE(entries) << entries.message();
  if (entries)
    for (const auto& e : *entries) out.push_back(e.name);
  return out;
}

using CopiasDlgTest = ShellTest;

TEST_F(CopiasDlgTest, BackupWizardProposesTheNameAndCopiesOpenCompanies) {
  company("01", "PRIMERA");
  company("02", "SEGUNDA");
  fs::create_directory("copias");
  {
    IniFile ini;
    ASSERT_TRUE(ini.load("Korvex.ini"));
    ini.set("COPIAS", "Dir", (dir_ / "copias").string());
    ASSERT_TRUE(ini.save("Korvex.ini"));
  }
  TCopias dlg;
  // Both open companies are listed, indented and unticked, and the format-files box starts ticked.
  ASSERT_EQ(dlg.oEmpresas->count(), 2);
  EXPECT_EQ(dlg.oEmpresas->item(0)->text().toStdString(), "  01 - PRIMERA");
  EXPECT_EQ(dlg.oEmpresas->item(0)->checkState(), Qt::Unchecked);
  EXPECT_TRUE(dlg.oFormatos->isChecked());
  EXPECT_EQ(dlg.oDestino->text().toStdString(), (dir_ / "copias").string());

  // Nothing ticked and no format files: nothing to copy.
  ui_.expectAlert("No ha seleccionado ningún archivo para la Copia de Seguridad.");
  // No company is ticked and there are no format files in the folder, so Continuar only alerts and
  // stays on page 0.
  dlg.Continuar();
  EXPECT_EQ(dlg.oPages1->currentIndex(), 0);

  dlg.oEmpresas->item(1)->setCheckState(Qt::Checked);
  // Ticking only company 02 moves to page 1. The folder becomes a full archive path whose file
  // name carries that single company code.
  dlg.Continuar();
  ASSERT_EQ(dlg.oPages1->currentIndex(), 1);
  EXPECT_EQ(dlg.oDestino->text().toStdString(), (dir_ / "copias" / "Korvex02.zip").string());

  dlg.oDestino->clear();
  ui_.expectAlert("Debe indicar el destino de la Copia de Seguridad.");
  dlg.Continuar();
  EXPECT_EQ(dlg.oPages1->currentIndex(), 1);
  // The destination is relative and has no extension. The archive is found as copias/semana.zip,
  // and page 3 shows the result; page 2 is the copying page, as the busy window below shows.
  dlg.oDestino->setText("copias/semana");
  dlg.Continuar();
  ASSERT_EQ(dlg.oPages1->currentIndex(), 3);
  EXPECT_TRUE(dlg.resultado.ok) << dlg.resultado.mensaje;
  EXPECT_NE(dlg.oLabel4->text().toStdString().find("La Copia de Seguridad ha sido realizada con éxito."), std::string::npos);
  auto names = entryNames("copias/semana.zip");
  ASSERT_FALSE(names.empty());
  // Company data comes first in the archive and the descriptive ini entry comes last.
  EXPECT_EQ(names.front(), "CONFIG02.DBF");
  EXPECT_EQ(names.back(), "KORVEX-COPIA.INI");
  IniFile ini;
  ASSERT_TRUE(ini.load("Korvex.ini"));
  // Copying to an explicit destination leaves the stored folder setting untouched.
  EXPECT_EQ(ini.get("COPIAS", "Dir"), (dir_ / "copias").string());
  // The users' key stays where it was.
  EXPECT_EQ(ini.get("Usuarios", "Clave"), "00112233445566778899AABBCCDDEEFF");

  // By e-mail on a workstation without a mail program: said, and the archive stays.
  {
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", "/nonexistent");
    TCopias mail;
    mail.oEmpresas->item(0)->setCheckState(Qt::Checked);
    mail.Continuar();
    mail.oEMail->setChecked(true);
    ui_.expectAlert("No hay programa de correo instalado en este ordenador. No se puede enviar el e-mail.");
    // This second Continuar runs the copy. The missing mail program is only alerted: the result
    // stays ok and the archive is kept.
    mail.Continuar();
    qputenv("PATH", path);
    EXPECT_TRUE(mail.resultado.ok);
    EXPECT_TRUE(fs::exists(mail.resultado.destino));
  }

  // Two companies: the general name.
  TCopias two;
  // After Button1Click the proposed name carries no company code.
  two.Button1Click();
  two.Continuar();
  EXPECT_EQ(fs::path(two.oDestino->text().toStdString()).filename(), "Korvex.zip");
}

TEST_F(CopiasDlgTest, FormatsOnlyAfterAskingAndCancelBeforeTheCopyWritesNothing) {
  company("01", "PRIMERA");
  std::ofstream("CLIENT.FRN") << "x";
  // Both files look like format files, yet the archive holds only CLIENT.FRN, so the .fto file is
  // not picked up.
  std::ofstream("fact_1.fto") << "x";
  {
    TCopias dlg;
    // Format files exist but no company is ticked, so the dialog asks. No keeps page 0, and Yes
    // moves on with a formats-only copy.
    ui_.expectYesNo("¿Desea hacer la copia de los formatos solamente?", false);
    dlg.Continuar();
    EXPECT_EQ(dlg.oPages1->currentIndex(), 0);
    ui_.expectYesNo("¿Desea hacer la copia de los formatos solamente?", true);
    dlg.Continuar();
    ASSERT_EQ(dlg.oPages1->currentIndex(), 1);
    EXPECT_EQ(fs::path(dlg.oDestino->text().toStdString()).filename(), "Korvex.zip");
    dlg.Continuar();
    ASSERT_TRUE(dlg.resultado.ok) << dlg.resultado.mensaje;
    EXPECT_EQ(entryNames(dlg.resultado.destino), (std::vector<std::string>{"CLIENT.FRN", "KORVEX-COPIA.INI"}));
    // The archive is removed so the later scan for .zip files checks only the cancelled copy.
    fs::remove(dlg.resultado.destino);
  }
  TCopias dlg;
  dlg.show();
  dlg.oEmpresas->item(0)->setCheckState(Qt::Checked);
  dlg.Continuar();
  // Cancel is pressed on page 1, before any copy runs. It rejects and hides the dialog.
  dlg.Cancelar();
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  for (const auto& e : fs::directory_iterator("."))
    EXPECT_NE(e.path().extension(), ".zip") << e.path();
  // While copying the window does not close.
  TCopias busy;
  busy.show();
  // On page 2 a close request is ignored; on page 3 it is allowed.
  busy.oPages1->setCurrentIndex(2);
  busy.close();
  EXPECT_TRUE(busy.isVisible());
  busy.oPages1->setCurrentIndex(3);
  busy.close();
}

TEST_F(CopiasDlgTest, RestoreWizardListsTheArchiveAndChecksRights) {
  data::TEmpresa* e = company("01", "PRIMERA");
  data::OpcionesCopia o;
  o.empresas = {"01"};
  o.destino = "c.zip";
  data::NullProgress sink;
  // A real archive of company 01 is built through the data layer, without the dialog, so there is
  // something to restore.
  ASSERT_TRUE(data::HacerCopia(o, sink).ok);

  // A user who may not create companies restores nothing.
  Rights r = lowered(templateRights());
  e->cUsuario = "Pepe";
  // The open company gets a named user with the lowered rights, and the restore dialog checks
  // these before acting.
  e->aDerechos = r;
  TRestaurar dlg;
  dlg.admin = std::string(KORVEX_BIN_DIR) + "/korvex-admin";
  dlg.oArchivo->setText("c.zip");
  // LeerArchivo fills the list and proposes the archived code. oDestinoInfo then follows every
  // edit of oCodigo.
  ASSERT_TRUE(dlg.LeerArchivo());
  ASSERT_EQ(dlg.oEmpresas->count(), 1);
  EXPECT_EQ(dlg.oEmpresas->item(0)->text().toStdString(), "01 - PRIMERA");
  EXPECT_EQ(dlg.oCodigo->text().toStdString(), "01");
  EXPECT_EQ(dlg.oDestinoInfo->text().toStdString(), "Se sustituirá la empresa 01 - PRIMERA.");
  dlg.oCodigo->setText("05");
  EXPECT_EQ(dlg.oDestinoInfo->text().toStdString(), "(empresa nueva)");
  ui_.expectAlert("Acceso no autorizado");
  dlg.Continuar();
  EXPECT_EQ(dlg.oPages->currentIndex(), 0);
  // The refusal leaves no company 05 on disk.
  EXPECT_FALSE(data::companyExists(engine::FileSystem::get(), "", "05"));

  e->aDerechos.clear();
  // Over the company open here: refused, and the choices stay to pick another code.
  dlg.oCodigo->setText("01");
  ui_.expectStop("La empresa 01 está abierta. Ciérrela antes de restaurar la copia.");
  dlg.Continuar();
  EXPECT_EQ(dlg.oPages->currentIndex(), 0);
  dlg.oCodigo->setText("05");
  dlg.Continuar();
  // Page 2 is the restore's result page.
  ASSERT_EQ(dlg.oPages->currentIndex(), 2);
  EXPECT_TRUE(dlg.resultado.ok) << dlg.resultado.mensaje;
  EXPECT_TRUE(data::companyExists(engine::FileSystem::get(), "", "05"));

  // Not an archive of ours.
  std::ofstream("otro.zip") << "no soy un zip";
  TRestaurar bad;
  bad.oArchivo->setText("otro.zip");
  ui_.expectAlert("no es un fichero comprimido válido");
  // A file that is not a zip raises an alert, returns false and leaves the list empty.
  EXPECT_FALSE(bad.LeerArchivo());
  EXPECT_EQ(bad.oEmpresas->count(), 0);
}

}  // namespace
}  // namespace korvex::shell::testing
