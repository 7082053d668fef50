// The listing format windows driven offscreen, and the editor's derived defaults.
#include "reports/frn_dialogos.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

#include <filesystem>

#include "../engine/tdbf_fixture.h"
#include "core/codepage.h"
#include "engine/aliases.h"
#include "reports/ficheros.h"
#include "reports/formato_dialogos.h"
#include "reports/frn_reglas.h"
#include "reports_fixture.h"

namespace korvex::reports {
namespace {

namespace fs = std::filesystem;

// Drives the listing-format windows offscreen and checks the rules the format editor uses to fill
// in defaults. Each window class has a static ExecHook that the tests set to script its modal run:
// the script reads widgets, picks a row or sets a box, and returns Accepted or Rejected. TearDown
// clears these hooks so one test's script cannot answer another test's window. The fixture moves
// the working directory into the temporary directory and opens a one-record CLIENTES table under
// the current alias, because the windows find FRN files by relative name and resolve field names
// against that alias. The free rule functions are also tested on their own, with no window.
std::string frn(const std::string& title) {
  FrnFichero f;
  f.cTitle = cp1252::fromUtf8(title);
  return *EscribirFrn(f);
}

// Changes the process's working directory for the length of each test, so the tests in this
// fixture depend on SetUp and TearDown running as a pair.
class FrnVentanas : public testing::ReportsTest {
 protected:
  void SetUp() override {
    ReportsTest::SetUp();
    previous_ = fs::current_path();
    // Bare names such as "CLIE0001.FRN", whether written by Sustituir or saved by the editor, land
    // in the temporary directory. TearDown restores previous_.
    fs::current_path(dir_.path().toStdString());
    ASSERT_TRUE(engine::TDbf::Create("CLIENTES.DBF", {tdbftest::C("CLIENTE", 6), tdbftest::N("IMPORTE", 10, 2),
                                                      tdbftest::D("FECHA")})
                    .isOk());
    // One record whose CLIENTE is "000001" is enough for the editor to evaluate expressions such
    // as IMPORTE. Selecting the alias is what makes the field picker report "CLIENTES".
    t_.New("CLIENTES.DBF", "CLIENTES");
    ASSERT_TRUE(t_.Open(true, false));
    ASSERT_TRUE(t_.Append());
    t_.PutText("CLIENTE", "000001");
    t_.GoTop();
    engine::SelectAlias("CLIENTES");
  }
  void TearDown() override {
    // Resets the static hooks so that later tests, or a real run, open the windows normally.
    TEligeFrn::ExecHook() = nullptr;
    TFrnEdit::ExecHook() = nullptr;
    TGuardarComo::ExecHook() = nullptr;
    t_.Close();
    fs::current_path(previous_);
    ReportsTest::TearDown();
  }
  fs::path previous_;
  engine::TDbf t_;
};

// The pattern matches names without regard to case, and the chooser returns the name as it is
// stored. CONC0001.FRN stays out because it does not match. In the expected list, a legacy form
// sits among the listing formats.
TEST_F(FrnVentanas, TheChooserListsFormatsAndLegacyFormsAndKeepsRealNames) {
  ASSERT_TRUE(Sustituir("CLIE0001.FRN", frn("Clientes")).isOk());
  ASSERT_TRUE(Sustituir("clie0002.frn", frn("En minúsculas")).isOk());
  // A 1990-byte legacy form carrying "Viejo listado;x": the chooser shows only the text before the
  // ';'.
  std::string legacy(1990, '\0');
  legacy[1965] = 0;
  legacy[114] = 0;
  legacy.replace(224, 15, "Viejo listado;x");
  ASSERT_TRUE(Sustituir("CLIE_OLD.FRN", legacy).isOk());
  ASSERT_TRUE(Sustituir("CONC0001.FRN", frn("Conceptos")).isOk());

  std::vector<std::string> shown;
  TEligeFrn::ExecHook() = [&](TEligeFrn& dlg) {
    for (int i = 0; i < dlg.oLista->count(); ++i) shown.push_back(dlg.oLista->item(i)->text().toStdString());
    // In the expected order, row 2 is "clie0002.frn", so that is the name ELIGEFRN has to return.
    dlg.oLista->setCurrentRow(2);
    // The Excel box starts unchecked. Its final state comes back through the optional pointer.
    EXPECT_FALSE(dlg.oExcel->isChecked());
    dlg.oExcel->setChecked(true);
    return int(QDialog::Accepted);
  };
  std::optional<bool> excel;
  EXPECT_EQ(ELIGEFRN("CLIE*.FRN", &excel), "clie0002.frn");
  EXPECT_EQ(excel, std::optional<bool>(true));
  EXPECT_EQ(shown, (std::vector<std::string>{"CLIE0001.FRN - Clientes", "CLIE_OLD.FRN - Viejo listado",
                                             "clie0002.frn - En minúsculas"}));
  // Cancelling the chooser yields an empty name.
  TEligeFrn::ExecHook() = [](TEligeFrn&) { return int(QDialog::Rejected); };
  EXPECT_EQ(ELIGEFRN("CLIE*.FRN", &excel), "");

  // A legacy form lists but loads as an empty format.
  TFrn f;
  // Load reports failure for the legacy form and still leaves the format empty.
  EXPECT_FALSE(f.Load("CLIE_OLD.FRN"));
  EXPECT_TRUE(f.aColumns.empty());

  // The chooser is built without being run, so Eliminar can be driven directly against its list.
  TEligeFrn dlg("CLIE*.FRN", false);
  dlg.oLista->setCurrentRow(1);
  // Row 1 is the legacy form. Deleting it stops with this message and asks for nothing.
  ui_.expectStop("No se puede eliminar este listado");
  dlg.Eliminar(false);
  dlg.oLista->setCurrentRow(0);
  // Deleting a listing format takes two confirmations. Both are answered yes here, and only then
  // is the file removed.
  ui_.expectNoYes("¿Desea eliminar este listado?", true).expectNoYes("¿Está completamente seguro?", true);
  dlg.Eliminar(false);
  EXPECT_FALSE(fs::exists("CLIE0001.FRN"));
}

// In these cases the numeric suffix fills the base name out to eight characters: "PARTES" leaves 2
// digits ("01") and "CLIE" leaves 4 ("0001").
TEST_F(FrnVentanas, NewFormatsGetTheFirstFreeName) {
  {
    // A new format starts with one empty column. This editor is destroyed at the closing brace,
    // before PARTES01.FRN exists.
    TFrnEdit ed({}, "PARTES*.FRN", false);
    EXPECT_EQ(ed.oNombre->text(), "01");
    EXPECT_EQ(ed.Formato().aColumns.size(), 1u);  // one empty column to start with
  }
  // Once "01" is taken, the next free suffix is "02".
  ASSERT_TRUE(Sustituir("PARTES01.FRN", frn("x")).isOk());
  TFrnEdit ed({}, "PARTES*.FRN", false);
  EXPECT_EQ(ed.oNombre->text(), "02");
  // With the third argument true, numbering takes the underscore form "_1" instead of digits.
  TFrnEdit adv({}, "PARTES*.FRN", true);
  EXPECT_EQ(adv.oNombre->text(), "_1");
  TFrnEdit four({}, "CLIE*.FRN", false);
  EXPECT_EQ(four.oNombre->text(), "0001");
}

TEST_F(FrnVentanas, TheEditorDerivesDefaultsAndSaves) {
  TFrnEdit ed({}, "CLIE*.FRN", false);
  ed.oDescri->setText("Clientes");
  // Leaving the description builds the report header: the text, then a line of '=' of the same
  // length (8 for "Clientes").
  ed.DescripcionDejada();
  EXPECT_EQ(ed.oCabecera->toPlainText(), "Clientes\n========");

  ed.oContenido->setText("IMPORTE");
  // Leaving the contents evaluates the expression. IMPORTE is N 10,2, so the width becomes 10 and
  // the '-' underline is 10 long. Totalling is enabled because the value is numeric.
  ASSERT_TRUE(ed.ContenidoDejado());
  EXPECT_EQ(ed.oAnchura->value(), 10);
  EXPECT_EQ(ed.oPicture->text(), "@E 99,999,999");
  EXPECT_EQ(ed.oEncabezado->toPlainText(), "IMPORTE\n----------");
  EXPECT_TRUE(ed.oTotalizar->isEnabled());
  ed.oDecimales->setValue(2);
  ed.oAnchura->setValue(9);
  // Width 9 with 2 decimals: the integer part is the rightmost 9 characters of the grouped nines,
  // "9,999,999", followed by ".99". The underline shrinks to 9 dashes.
  ed.AnchuraDejada();
  EXPECT_EQ(ed.oPicture->text(), "@E 9,999,999.99");
  EXPECT_EQ(ed.oEncabezado->toPlainText(), "IMPORTE\n---------");
  ed.oTotalizar->setChecked(true);

  // Adding a column moves the editor onto it, at index 1.
  ed.oAnadir->click();
  EXPECT_EQ(ed.nColumna(), 1);
  ed.oContenido->setText("CLIENTE");
  ASSERT_TRUE(ed.ContenidoDejado());
  EXPECT_EQ(ed.oAnchura->value(), 6);
  // A character field gets one 'X' per position (6), and totalling is disabled for it.
  EXPECT_EQ(ed.oPicture->text(), "XXXXXX");
  EXPECT_FALSE(ed.oTotalizar->isEnabled());
  ed.oPicture->setText("@R 999-999");
  // Leaving the picture derives the width from it: "@R 999-999" is 7 characters after the function
  // part.
  ed.FormatoDejado();
  EXPECT_EQ(ed.oAnchura->value(), 7);

  // A wrong expression is told and changes nothing.
  ed.oAnadir->click();
  // The stop message has to be expected before the bad expression is left.
  ui_.expectStop("Hay un error en la expresión.");
  ed.oContenido->setText("NOEXISTE(");
  EXPECT_FALSE(ed.ContenidoDejado());
  // Removes the new, empty third column, so only the two edited columns are saved.
  ed.Eliminar();
  EXPECT_EQ(ed.Formato().aColumns.size(), 2u);

  // Saves under the first free name, CLIE0001.FRN. Header row 1 holds the '=' underline derived
  // from the description.
  ASSERT_TRUE(ed.Guardar());
  auto bytes = LeerEntero("CLIE0001.FRN");
  ASSERT_TRUE(bytes.isOk());
  EXPECT_EQ(bytes->substr(0, 10), "FRN v1.10\x1A");
  auto f = LeerFrn(*bytes);
  ASSERT_TRUE(f.isOk());
  EXPECT_EQ(f->cTitle, "Clientes");
  ASSERT_EQ(f->aColumns.size(), 2u);
  EXPECT_EQ(f->aColumns[0].cText, "IMPORTE");
  EXPECT_TRUE(f->aColumns[0].lTotal);
  EXPECT_EQ(f->aColumns[0].cPicture, "@E 9,999,999.99");
  EXPECT_EQ(f->aColumns[1].cPicture, "@R 999-999");
  EXPECT_EQ(f->aHeader[1], "========");
}

// Shipped formats are named with underscores in place of digits (CLIE___1). The editor locks the
// name and the Save button, and Guardar refuses to write.
TEST_F(FrnVentanas, ShippedFormatsSaveOnlyUnderANewNameAndCancellingAsks) {
  FrnFichero f;
  f.cTitle = "Entregado";
  TFrnColumn c;
  c.cText = "CLIENTE";
  c.nWidth = 6;
  f.aColumns.push_back(c);
  ASSERT_TRUE(Sustituir("CLIE___1.FRN", *EscribirFrn(f)).isOk());
  TFrnEdit ed("CLIE___1.FRN", "CLIE*.FRN", false);
  EXPECT_FALSE(ed.oNombre->isEnabled());
  EXPECT_FALSE(ed.oGuardar->isEnabled());
  EXPECT_FALSE(ed.Guardar());
  ed.oDescri->setText("Mía");
  // QLineEdit::setText does not emit textEdited, so the signal is emitted by hand to mark the
  // format as modified.
  emit ed.oDescri->textEdited("Mía");
  EXPECT_TRUE(ed.lModificado);
  int rejected = 0;
  QObject::connect(&ed, &QDialog::rejected, [&] { ++rejected; });
  // Answering no to the cancel question keeps the editor open, so the rejected signal never fires.
  ui_.expectYesNo("¿Desea cancelar la edición del listado?", false);
  ed.reject();
  EXPECT_EQ(rejected, 0);

  // Save As offers the first free numbered name, "0001", and the copy is written there while the
  // shipped file keeps its title.
  TGuardarComo::ExecHook() = [](TGuardarComo& dlg) {
    EXPECT_EQ(dlg.oNombre->text(), "0001");
    return int(QDialog::Accepted);
  };
  ASSERT_TRUE(ed.GuardarComo());
  auto mine = LeerFrn(*LeerEntero("CLIE0001.FRN"));
  ASSERT_TRUE(mine.isOk());
  // The title is stored in code page 1252, not UTF-8.
  EXPECT_EQ(mine->cTitle, cp1252::fromUtf8("Mía"));
  EXPECT_EQ(LeerFrn(*LeerEntero("CLIE___1.FRN"))->cTitle, "Entregado");
}

// The picker lists each field of the current alias as name, type, width and decimals. Row 1 is
// IMPORTE, and choosing it fills width 10, decimals 2, and a picture that includes the decimals.
TEST_F(FrnVentanas, TheFieldPickerInsertsAFieldWithItsWidth) {
  TFrnEdit ed({}, "CLIE*.FRN", false);
  std::vector<std::string> lines;
  TSeleccionarCampo::ExecHook() = [&](TSeleccionarCampo& dlg) {
    EXPECT_EQ(dlg.Alias(), "CLIENTES");
    for (int i = 0; i < dlg.oCampos->count(); ++i) lines.push_back(dlg.oCampos->item(i)->text().toStdString());
    dlg.oCampos->setCurrentRow(1);
    return int(QDialog::Accepted);
  };
  ed.ElegirCampo();
  EXPECT_EQ(lines, (std::vector<std::string>{"CLIENTE      C   6  ", "IMPORTE      N  10 2", "FECHA        D   8  "}));
  EXPECT_EQ(ed.oContenido->text(), "IMPORTE");
  EXPECT_EQ(ed.oAnchura->value(), 10);
  EXPECT_EQ(ed.oDecimales->value(), 2);
  EXPECT_EQ(ed.oPicture->text(), "@E 99,999,999.99");
  EXPECT_EQ(ed.oEncabezado->toPlainText(), "IMPORTE\n----------");

  // Inserted into other text, the contents rule runs on the whole expression.
  ed.oContenido->setText("STR()");
  // Position 4 falls between "(" and ")", so the chosen name goes inside the call.
  ed.oContenido->setCursorPosition(4);
  TSeleccionarCampo::ExecHook() = [](TSeleccionarCampo& dlg) {
    dlg.oCampos->setCurrentRow(1);
    return int(QDialog::Accepted);
  };
  ed.ElegirCampo();
  EXPECT_EQ(ed.oContenido->text(), "STR(IMPORTE)");
  // The contents rule runs on the whole "STR(IMPORTE)", a character result 10 wide, so the picture
  // becomes ten 'X'.
  EXPECT_EQ(ed.oAnchura->value(), 10);  // the text STR gives
  EXPECT_EQ(ed.oPicture->text(), QString(10, 'X'));
  TSeleccionarCampo::ExecHook() = nullptr;
}

// Each case runs AnchuraCambiada and checks the rebuilt picture, along with the '-' underline in
// header row 1 that matches the width. For numbers, the picture keeps the rightmost width
// characters of the grouped nines: width 4 gives ",999".
TEST(FrnReglas, PicturesUnderlinesAndWidths) {
  const struct {
    const char* text;
    char tipo;
    int width, dec;
    const char* oldPicture;
    const char* picture;
  } cases[] = {
      {"NOMBRE", 'C', 5, 0, "", "XXXXX"},
      {"IMPORTE", 'N', 6, 0, "", "@E 99,999"},
      {"IMPORTE", 'N', 9, 2, "", "@E 9,999,999.99"},
      // The rightmost characters of the nines, as they fall.
      {"nTotal", 'N', 5, 0, "", "9,999"},             // a lowercase name: no function part
      {" IMPORTE", 'N', 4, 0, "", "@EZ ,999"},        // a leading blank: blank when zero
      {"IMPORTE", 'N', 5, 0, "@EZ 99", "@EZ 9,999"},  // keeps an "@EZ" it had
      {"FECHA", 'D', 8, 0, "", "99/99/99"},
      {"FECHA", 'D', 10, 0, "", "99/99/9999"},
      {"PAGADO", 'L', 1, 0, "", "X"},
      {"NOTAS", 'M', 3, 0, "", "XXX"},
      {"IMPORTE", 'N', 8, 0, "=cPic", "=cPic"},      // an "=" picture stays
  };
  for (const auto& c : cases) {
    TFrnColumn col;
    col.cText = c.text;
    col.nWidth = c.width;
    col.nDecimals = c.dec;
    col.cPicture = c.oldPicture;
    col.aHeader = {"Cabecera", "segunda", "", ""};
    AnchuraCambiada(col, c.tipo);
    EXPECT_EQ(col.cPicture, c.picture) << c.text << " " << c.width;
    EXPECT_EQ(col.aHeader[1], std::string(static_cast<size_t>(c.width), '-')) << c.text;
  }
  // The underline found at line 3 keeps the two lines above it.
  TFrnColumn col;
  col.nWidth = 3;
  col.aHeader = {"Uno", "Dos", "-----", ""};
  AnchuraCambiada(col, 'C');
  EXPECT_EQ(col.aHeader, (std::array<std::string, 4>{"Uno", "Dos", "---", ""}));

  TFrnColumn pic;
  pic.cPicture = "@E 999,999.999";
  // "999,999.999" is 11 characters, so the width is 11. The three nines after the point give 3
  // decimals.
  FormatoCambiado(pic, 'N');
  EXPECT_EQ(pic.nWidth, 11);
  EXPECT_EQ(pic.nDecimals, 3);
  pic.aHeader = {"Un encabezado largo", "", "", ""};
  // The width grows to the longest header line: "Un encabezado largo" is 19 characters.
  EncabezadoCambiado(pic);
  EXPECT_EQ(pic.nWidth, 19);

  // With no header, the description plus '=' is produced. A header still equal to the old
  // description is replaced and keeps its underline. A header the user wrote is left alone.
  EXPECT_EQ(CabeceraDeDescripcion({}, "", "Abc"), (Lineas{"Abc", "==="}));
  EXPECT_EQ(CabeceraDeDescripcion({"Viejo", "====="}, "Viejo", "Nuevo"), (Lineas{"Nuevo", "====="}));
  EXPECT_EQ(CabeceraDeDescripcion({"Propia"}, "Viejo", "Nuevo"), (Lineas{"Propia"}));
}

}  // namespace
}  // namespace korvex::reports
