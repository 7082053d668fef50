// The company configuration window, offscreen: its pages, what it lets change, and what
// OK and Cancel do to the CONFIG record and the installation settings.
#include "shell/config_dlg.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <fstream>
#include <sstream>

#include "core/ini.h"
#include "invoicing/verifactu_config.h"
#include "engine/tdbf.h"
#include "kit/controls.h"
#include "shell/conventions.h"
#include "shell/shell_fixture.h"

namespace korvex::shell {
namespace {

using testing::ShellTest;

// Removes trailing spaces only: character fields come back padded to their width, e.g. "DESPUES"
// plus padding gives "DESPUES".
std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Whole file as bytes, for before-and-after comparisons; a missing file gives an empty string.
std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ConfigDlgTest : public ShellTest {
 protected:
  // Resets the sleep hook and the mail hooks some tests set. Clearing the hooks also stops them
  // from holding references to test locals, such as the counter captured in
  // MailAndUpdateHooksEditTheWindowsCopyOnly.
  void TearDown() override {
    engine::TDbf::SetSleepHook(nullptr);
    setConfigMailHooks({});
    ShellTest::TearDown();
  }
  // A cursor of its own on the company's CONFIG, as another window would hold.
  std::unique_ptr<engine::TDbf> config(data::TEmpresa& e) {
    auto c = e.GetConfig();
    c->GoTop();
    c->Refresh();
    return c;
  }
  // Writes one field as another window would, through its own cursor. The record is unlocked
  // before returning, so the dialog can lock it on OK.
  void put(data::TEmpresa& e, const std::string& field, const std::string& value) {
    auto c = config(e);
    ASSERT_TRUE(c->RegLock());
    c->PutText(field, value);
    c->RegUnlock();
  }
  // Yields null when the control is not a KEdit, and callers dereference it without a check.
  static kit::KEdit* edit(TConfig& w, const std::string& field) {
    return dynamic_cast<kit::KEdit*>(w.control(field));
  }
  static void type(TConfig& w, const std::string& field, const QString& text) {
    kit::KEdit* e = edit(w, field);
    e->setText(text);
  }
  // A format file is a fixed signature text, then one byte with the description length, then the
  // description. So a description over 255 bytes cannot be stored.
  static void writeFormat(const std::string& name, const std::string& description) {
    std::string h = "Dise\xf1o de impreso.  Ver. 1.40\x1a";
    h += static_cast<char>(description.size());
    h += description;
    std::ofstream(name, std::ios::binary) << h;
  }
};

TEST_F(ConfigDlgTest, ThirteenPagesFilledFromTheRecordWithWhatCannotBeChanged) {
  data::TEmpresa* e = company("31", "TRANSPORTES PAGINAS");
  put(*e, "CTBVENTAS", "3");
  TConfig w(*e);
  EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Configuración de la empresa 31"));
  EXPECT_TRUE(helpPageExists(w.property("helpId").toString()));
  ASSERT_EQ(w.tree()->topLevelItemCount(), 13);
  ASSERT_EQ(w.pages()->count(), 13);
  // Selecting tree item page-1 must show the page with the same index, for all 13.
  for (int page = 1; page <= 13; ++page) {
    w.tree()->setCurrentItem(w.tree()->topLevelItem(page - 1));
    EXPECT_EQ(w.pages()->currentIndex(), page - 1);
  }

  EXPECT_EQ(edit(w, "EMPRESA")->text(), "TRANSPORTES PAGINAS");
  EXPECT_EQ(edit(w, "GASTOS13")->text(), "OTROS");
  EXPECT_EQ(edit(w, "CLIENTES")->text(), "4300000000");
  EXPECT_EQ(edit(w, "FICHERO")->text(), "\\Ledgra\\Diario.txt");
  EXPECT_EQ(dynamic_cast<QComboBox*>(w.control("CONTA"))->currentIndex(), 0);
  EXPECT_EQ(dynamic_cast<kit::KNumEdit*>(w.control("TIPOIVA"))->Number(), Decimal(16));
  EXPECT_TRUE(w.ctbVentas(4)->isChecked());

  // Groups 1, 10 and 11 are shown but locked; the others are open.
  for (int g = 1; g <= 20; ++g) {
    // Zero-padded field names: g=2 gives "GASTOS02" and g=11 gives "GASTOS11".
    const std::string field = std::string("GASTOS") + (g < 10 ? "0" : "") + std::to_string(g);
    EXPECT_EQ(edit(w, field)->isReadOnly(), g == 1 || g == 10 || g == 11) << field;
  }
  // Each edit takes no more than its field holds.
  struct Width {
    const char* field;
    int bytes;
  };
  for (const Width& c : {Width{"TITULO", 64}, Width{"DATOSREG", 120}, Width{"CPOSTAL", 5}, Width{"VENTAS", 10},
                         Width{"GASTOS02", 15}, Width{"TIPOVEHIC3", 20}, Width{"EMAIL", 60}}) {
    kit::KEdit* x = edit(w, c.field);
    // Two hundred characters are typed, and Value keeps only the field's width in bytes, e.g. 5
    // for CPOSTAL.
    x->setText(QString(200, 'x'));
    EXPECT_EQ(x->Value().size(), static_cast<size_t>(c.bytes)) << c.field;
  }
  // What is still to come is disabled and says so; the letterhead is left alone.
  EXPECT_FALSE(w.membreteButton()->isEnabled());
  EXPECT_EQ(w.membreteButton()->toolTip(), "El membrete llegará con el editor de textos");
  EXPECT_FALSE(w.emailButton()->isEnabled());
  EXPECT_FALSE(w.plantillaButton()->isEnabled());
  EXPECT_FALSE(w.emailButton()->toolTip().isEmpty());
  EXPECT_TRUE(w.cuentaEmail()->isReadOnly());
  // The installation's defaults: automatic check every day, ask before reporting.
  EXPECT_TRUE(w.actualizar(true)->isChecked());
  EXPECT_EQ(w.periodo()->currentIndex(), 0);
  EXPECT_EQ(w.periodo()->itemText(0), QString::fromUtf8("Cada día"));
  EXPECT_TRUE(w.informeErrores(3)->isChecked());
}

TEST_F(ConfigDlgTest, PerTypeAccountsOnlyWithTheFourthChoiceTitleOnlyWhenPrinted) {
  data::TEmpresa* e = company("32", "RADIOS");
  // Stored before the window opens, so the title edit's initial state is tested without any click.
  put(*e, "IMPTITULO", "N");
  TConfig w(*e);
  EXPECT_TRUE(w.ctbVentas(1)->isChecked());  // CONFIG of a new company: blank mode
  // Counts how many of VENTAS0..VENTAS9 are enabled: 0 unless the fourth choice is picked, then
  // all 10.
  auto perType = [&] {
    int enabled = 0;
    for (int i = 0; i <= 9; ++i) enabled += w.control("VENTAS" + std::to_string(i))->isEnabled();
    return enabled;
  };
  EXPECT_EQ(perType(), 0);
  w.ctbVentas(4)->click();
  EXPECT_EQ(perType(), 10);
  w.ctbVentas(2)->click();
  EXPECT_EQ(perType(), 0);
  EXPECT_TRUE(edit(w, "VENTAS")->isEnabled());

  // The title edit follows its box from the start, not only after a click.
  auto* box = dynamic_cast<QCheckBox*>(w.control("IMPTITULO"));
  EXPECT_FALSE(box->isChecked());
  EXPECT_FALSE(edit(w, "TITULO")->isEnabled());
  box->click();
  EXPECT_TRUE(edit(w, "TITULO")->isEnabled());
  box->click();
  EXPECT_FALSE(edit(w, "TITULO")->isEnabled());

  w.actualizar(false)->click();
  EXPECT_FALSE(w.periodo()->isEnabled());
  w.actualizar(true)->click();
  EXPECT_TRUE(w.periodo()->isEnabled());
}

TEST_F(ConfigDlgTest, OkOnlyWithTheRightToModifyAndTheWindowOnlyWithTheRightToSee) {
  data::TEmpresa* e = company("33", "DERECHOS");
  Rights r = lowered(templateRights());
  e->cUsuario = "Pepe";
  r[optionRow(14)][0] = 'S';  // may look
  e->aDerechos = r;
  {
    TConfig w(*e);
    EXPECT_FALSE(w.okButton()->isEnabled());
    EXPECT_FALSE(w.soloConsulta()->isHidden());
    EXPECT_TRUE(w.cancelButton()->isEnabled());
    // Without the right to modify, Save refuses even if called directly.
    EXPECT_FALSE(w.Save());
  }
  r[optionRow(14)][2] = 'S';  // and modify
  e->aDerechos = r;
  {
    TConfig w(*e);
    EXPECT_TRUE(w.okButton()->isEnabled());
    EXPECT_TRUE(w.soloConsulta()->isHidden());
  }
  // Lowercase letters grant nothing, so EMPCONFIG refuses to open the window and alerts.
  r[optionRow(14)] = "nnnnn";
  e->aDerechos = r;
  ui_.expectAlert("Acceso no autorizado");
  EXPECT_FALSE(EMPCONFIG());
  ui_.verify();
}

TEST_F(ConfigDlgTest, CancelChangesNothing) {
  data::TEmpresa* e = company("34", "CANCELAR");
  // Byte copies of the record file and the settings, taken before any edit, to prove Cancel writes
  // neither.
  const std::string before = fileText("CONFIG34.DBF");
  const std::string settings = fileText("Korvex.ini");
  {
    TConfig w(*e);
    type(w, "EMPRESA", "OTRO NOMBRE");
    type(w, "GASTOS02", "NEUMATICOS");
    w.ctbVentas(4)->click();
    w.informeErrores(1)->click();
    w.actualizar(false)->click();
    w.cancelButton()->click();
    EXPECT_EQ(w.result(), QDialog::Rejected);
  }
  EXPECT_EQ(fileText("CONFIG34.DBF"), before);
  EXPECT_EQ(fileText("Korvex.ini"), settings);
  EXPECT_EQ(e->cNombre, "CANCELAR");
}

TEST_F(ConfigDlgTest, OkWritesWhatChangedHereAndKeepsWhatOthersSavedMeanwhile) {
  data::TEmpresa* e = company("35", "ANTES");
  writeFormat("FACT01.FTO", "Factura");
  writeFormat("fact02.fto", "Factura con logo");
  std::ofstream("FACTMAL.FTO", std::ios::binary) << "no soy un formato";
  put(*e, "FTO_RECI", "RECI09.FTO");  // chosen on a workstation that has the file
  put(*e, "SENDMAIL", "AJUSTES-DE-CORREO");
  TConfig w(*e);
  EXPECT_EQ(dynamic_cast<QComboBox*>(w.control("FTO_RECI"))->currentIndex(), -1);
  auto* facturas = dynamic_cast<QComboBox*>(w.control("FTO_FACT"));
  // Entry 0 is the no-format choice; then FACT01.FTO (1), fact02.fto (2) and the bad file (3),
  // listed but marked as not a format.
  ASSERT_EQ(facturas->count(), 4);
  EXPECT_EQ(facturas->currentIndex(), 0);
  EXPECT_EQ(facturas->itemText(3), QString::fromUtf8("FACTMAL.FTO  -> (no es un formato de impresión)"));

  // While the window is open a mail send refreshes its settings, the users window saves
  // and another workstation picks another receipt format.
  put(*e, "SENDMAIL", "AJUSTES-DE-CORREO-NUEVOS");
  put(*e, "USUARIOS", "GCONTABLES");
  put(*e, "FTO_RECI", "RECI08.FTO");

  type(w, "EMPRESA", "DESPUES");
  type(w, "GASTOS02", "NEUMATICOS");
  type(w, "TIPOVEHIC3", "GONDOLA");
  facturas->setCurrentIndex(2);  // fact02.fto
  w.ctbVentas(4)->click();
  type(w, "VENTAS3", "7000000003");
  dynamic_cast<kit::KNumEdit*>(w.control("TIPOIRPF"))->SetNumber(Decimal(2));
  w.informeErrores(2)->click();
  w.actualizar(true)->click();
  // Period index 2 is stored as "3", one more than the index.
  w.periodo()->setCurrentIndex(2);
  w.okButton()->click();
  EXPECT_EQ(w.result(), QDialog::Accepted);

  auto c = config(*e);
  EXPECT_EQ(trimmed(c->GetText("EMPRESA")), "DESPUES");
  EXPECT_EQ(trimmed(c->GetText("GASTOS02")), "NEUMATICOS");
  EXPECT_EQ(trimmed(c->GetText("TIPOVEHIC3")), "GONDOLA");
  EXPECT_EQ(trimmed(c->GetText("FTO_FACT")), "fact02.fto");
  EXPECT_EQ(trimmed(c->GetText("FTO_RECI")), "RECI08.FTO");
  EXPECT_EQ(trimmed(c->GetText("CTBVENTAS")), "3");
  EXPECT_EQ(trimmed(c->GetText("VENTAS3")), "7000000003");
  EXPECT_EQ(c->GetNumber("TIPOIRPF"), Decimal(2));
  EXPECT_EQ(trimmed(c->GetText("SENDMAIL")), "AJUSTES-DE-CORREO-NUEVOS");
  EXPECT_EQ(trimmed(c->GetText("USUARIOS")), "GCONTABLES");
  // The saved name is shown at once.
  EXPECT_EQ(e->cNombre, "DESPUES");

  IniFile ini;
  ASSERT_TRUE(ini.load("Korvex.ini"));
  EXPECT_EQ(ini.get("ERRORES", "EnviarInforme"), "N");
  EXPECT_EQ(ini.get("ACTUALIZAR", "Periodo"), "3");
  EXPECT_FALSE(ini.has("ACTUALIZAR", "Automatico"));  // left as it was: on
  EXPECT_EQ(ini.get("Usuarios", "Iteraciones"), "1000");
}

// The no-format entry clears the field (the next run asks for a format); a file whose
// name the 12-character field cannot hold is listed but refused, saying why.
TEST_F(ConfigDlgTest, FormatChoicesClearTheFieldOrAreRefusedWhenTheFieldCannotHoldThem) {
  data::TEmpresa* e = company("38", "FORMATOS");
  writeFormat("FACT01.FTO", "Factura");
  writeFormat("CHEQUE_LARGO.FTO", "Cheque con un nombre largo");
  put(*e, "FTO_FACT", "fact01.fto");
  TConfig w(*e);
  auto* facturas = dynamic_cast<QComboBox*>(w.control("FTO_FACT"));
  auto* cheques = dynamic_cast<QComboBox*>(w.control("FTO_CHEQ"));
  // Matched without regard to case: "fact01.fto" selects FACT01.FTO at index 1.
  EXPECT_EQ(facturas->currentIndex(), 1);  // stored in another case than the file's
  // The no-format entry plus CHEQUE_LARGO.FTO, whose 16-character name is longer than the
  // 12-character field.
  ASSERT_EQ(cheques->count(), 2);
  facturas->setCurrentIndex(0);
  cheques->setCurrentIndex(1);
  // The refusal stops the whole OK: FTO_FACT keeps its old value although its combo was changed
  // too.
  ui_.expectStop("CHEQUE_LARGO.FTO");
  w.okButton()->click();
  ui_.verify();
  EXPECT_EQ(w.result(), 0);
  EXPECT_EQ(trimmed(config(*e)->GetText("FTO_FACT")), "fact01.fto");

  cheques->setCurrentIndex(0);
  w.okButton()->click();
  EXPECT_EQ(w.result(), QDialog::Accepted);
  auto c = config(*e);
  // Choosing entry 0 stores a blank field.
  EXPECT_EQ(trimmed(c->GetText("FTO_FACT")), "");
  EXPECT_EQ(trimmed(c->GetText("FTO_CHEQ")), "");
}

TEST_F(ConfigDlgTest, ALockedRecordOrABadAddressKeepsTheWindowOpenWithItsChanges) {
  data::TEmpresa* e = company("36", "BLOQUEADA");
  TConfig w(*e);
  type(w, "EMPRESA", "CAMBIADA");
  type(w, "EMAIL", "no es una direccion");
  // A bad address keeps the window open with its edits.
  ui_.expectAlert("e-mail parece ser incorrecta");
  w.okButton()->click();
  ui_.verify();
  EXPECT_EQ(w.result(), 0);
  EXPECT_EQ(w.pages()->currentIndex(), 0);
  type(w, "EMAIL", "trafico@transportes.es");

  auto other = config(*e);
  ASSERT_TRUE(other->RegLock());
  // Retries of the record lock do not wait; answering no to the retry question gives up, the stop
  // message follows, and nothing is written.
  engine::TDbf::SetSleepHook([](int) {});
  ui_.expectYesNo("", false);
  ui_.expectStop("No se han guardado los datos de la empresa: otro puesto los está modificando.");
  w.okButton()->click();
  ui_.verify();
  EXPECT_EQ(w.result(), 0);
  EXPECT_EQ(edit(w, "EMPRESA")->text(), "CAMBIADA");
  other->Refresh();
  EXPECT_EQ(trimmed(other->GetText("EMPRESA")), "BLOQUEADA");

  // Once the other cursor lets go, the same window's OK stores both edits.
  other->RegUnlock();
  w.okButton()->click();
  EXPECT_EQ(w.result(), QDialog::Accepted);
  other->Refresh();
  EXPECT_EQ(trimmed(other->GetText("EMPRESA")), "CAMBIADA");
  EXPECT_EQ(trimmed(other->GetText("EMAIL")), "trafico@transportes.es");
}

// The settings file is written after CONFIG: when it cannot be, the window says so and
// stays open, and a second OK writes the settings without saving CONFIG again.
TEST_F(ConfigDlgTest, SettingsThatCannotBeWrittenKeepTheWindowOpen) {
  data::TEmpresa* e = company("40", "AJUSTES");
  TConfig w(*e);
  type(w, "EMPRESA", "AJUSTES NUEVOS");
  w.informeErrores(1)->click();
  setInstallationSettingsFile("no-existe/Korvex.ini");
  ui_.expectStop("No se han guardado las preferencias del programa");
  w.okButton()->click();
  ui_.verify();
  EXPECT_EQ(w.result(), 0);
  EXPECT_EQ(trimmed(config(*e)->GetText("EMPRESA")), "AJUSTES NUEVOS");

  // Meanwhile another window renames the company again: the second OK leaves it.
  put(*e, "EMPRESA", "OTRO NOMBRE");
  setInstallationSettingsFile("Korvex.ini");
  w.okButton()->click();
  EXPECT_EQ(w.result(), QDialog::Accepted);
  EXPECT_EQ(trimmed(config(*e)->GetText("EMPRESA")), "OTRO NOMBRE");
  IniFile ini;
  ASSERT_TRUE(ini.load("Korvex.ini"));
  EXPECT_EQ(ini.get("ERRORES", "EnviarInforme"), "S");
}

TEST_F(ConfigDlgTest, ABadAddressHoldsTheFocusUnlessTheUserCancels) {
  data::TEmpresa* e = company("39", "DIRECCION");
  TConfig w(*e);
  kit::KEdit* mail = edit(w, "EMAIL");
  mail->setText("pedidos@@transportes");
  ui_.expectAlert("e-mail parece ser incorrecta");
  // validate takes the widget that would get the focus: moving to NIF is refused with an alert.
  // Moving to Cancel is allowed, so the user can always leave.
  EXPECT_FALSE(mail->validate(edit(w, "NIF")));
  ui_.verify();
  EXPECT_TRUE(mail->validate(w.cancelButton()));
  mail->setText("pedidos@transportes.es");
  EXPECT_TRUE(mail->validate(edit(w, "NIF")));
}

TEST_F(ConfigDlgTest, MailAndUpdateHooksEditTheWindowsCopyOnly) {
  data::TEmpresa* e = company("37", "CORREO");
  put(*e, "SENDMAIL", "cuenta=antigua");
  int checks = 0;
  ConfigMailHooks h;
  // The account shown is the text after the first '=' of SENDMAIL, e.g. "cuenta=antigua" shows
  // "antigua".
  h.cuenta = [](const std::string& s) { return s.substr(s.find('=') + 1); };
  h.editarCuenta = [](QWidget*, std::string& s) {
    s = "cuenta=nueva";
    return true;
  };
  h.editarPlantilla = [](QWidget*, std::string&) { return false; };
  // Captures the local counter by reference, so TearDown's reset of the hooks keeps them from
  // outliving it.
  h.comprobarActualizaciones = [&](QWidget*) { ++checks; };
  setConfigMailHooks(h);
  {
    TConfig w(*e);
    EXPECT_EQ(w.cuentaEmail()->text(), "antigua");
    ASSERT_TRUE(w.emailButton()->isEnabled());
    w.emailButton()->click();
    EXPECT_EQ(w.cuentaEmail()->text(), "nueva");
    w.actualizarButton()->click();
    EXPECT_EQ(checks, 1);
    w.cancelButton()->click();
  }
  EXPECT_EQ(trimmed(config(*e)->GetText("SENDMAIL")), "cuenta=antigua");
  {
    TConfig w(*e);
    w.emailButton()->click();
    w.okButton()->click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
  }
  EXPECT_EQ(trimmed(config(*e)->GetText("SENDMAIL")), "cuenta=nueva");
}

// The "VERI*FACTU" page edits the settings of the invoicing records in the company SQL
// data base; the certificate's password is stored enciphered and never shown.
TEST_F(ConfigDlgTest, TheVerifactuPageKeepsTheRecordsSettingsWithThePasswordEnciphered) {
  data::TEmpresa* e = company("38", "REGISTROS");
  // The VERI*FACTU page's controls come as plain widgets and are cast to their known types.
  auto line = [](TConfig& w, const char* name) { return static_cast<QLineEdit*>(w.controlVerifactu(name)); };
  auto combo = [](TConfig& w, const char* name) { return static_cast<QComboBox*>(w.controlVerifactu(name)); };
  {
    TConfig w(*e);
    w.showPage(13);
    EXPECT_EQ(combo(w, "MODO")->currentIndex(), 0) << "a new company sends to the test environment";
    EXPECT_EQ(line(w, "URLPRODUCCION")->text().toStdString(), invoicing::kUrlProduccion);
    combo(w, "MODO")->setCurrentIndex(1);
    combo(w, "CAUSA")->setCurrentIndex(combo(w, "CAUSA")->findData("N2"));
    line(w, "CERTIFICADO")->setText("/certs/empresa.p12");
    line(w, "CLAVE")->setText("s3cr3t");
    line(w, "PRODUCTOR")->setText(QString::fromUtf8("Programas Núñez SL"));
    // Eight characters, refused on OK: the window stays on page index 12, the thirteenth, and the
    // settings are not written.
    line(w, "NIFPRODUCTOR")->setText("b1234567");  // too short: refused, the window stays
    ui_.expectStop("NIF del productor");
    w.okButton()->click();
    ui_.verify();
    EXPECT_EQ(w.result(), 0);
    EXPECT_EQ(w.pages()->currentIndex(), 12);
    EXPECT_EQ(invoicing::LeerAjustes(*e->oDB)->cNombreProductor, "") << "nothing written";
    line(w, "NIFPRODUCTOR")->setText("b12345674");
    line(w, "INSTALACION")->setText("7");
    w.okButton()->click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
  }
  auto a = invoicing::LeerAjustes(*e->oDB);
  ASSERT_TRUE(a.isOk());
  EXPECT_FALSE(a->lPruebas);
  EXPECT_EQ(a->cCausaTipoCero, "N2");
  EXPECT_EQ(a->cCertificado, "/certs/empresa.p12");
  // The producer name is stored in Windows-1252, so "ú" and "ñ" are single bytes.
  EXPECT_EQ(a->cNombreProductor, "Programas N\xfa\xf1" "ez SL") << "Windows-1252, as data text is";
  // The NIF is stored in uppercase.
  EXPECT_EQ(a->cNifProductor, "B12345674");
  EXPECT_EQ(a->cNumeroInstalacion, "7");
  EXPECT_EQ(a->cClaveCifrada.find("s3cr3t"), std::string::npos);
  EXPECT_EQ(invoicing::ClaveCertificado(*a).value(), "s3cr3t");

  // Opened again, the password is not shown and OK without typing one keeps it.
  {
    TConfig w(*e);
    // The stored password is never put back in the edit; an empty edit on OK keeps the enciphered
    // one.
    EXPECT_TRUE(line(w, "CLAVE")->text().isEmpty());
    EXPECT_EQ(combo(w, "CAUSA")->currentData().toString(), "N2");
    line(w, "INSTALACION")->setText("8");
    w.okButton()->click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
  }
  a = invoicing::LeerAjustes(*e->oDB);
  EXPECT_EQ(a->cNumeroInstalacion, "8");
  EXPECT_EQ(invoicing::ClaveCertificado(*a).value(), "s3cr3t");
}

}  // namespace
}  // namespace korvex::shell
