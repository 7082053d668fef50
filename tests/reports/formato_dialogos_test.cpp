// The print format windows driven offscreen: the chooser, the editor and its rules.
#include "reports/formato_dialogos.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

#include "core/codepage.h"
#include "reports/ficheros.h"
#include "reports/formato_reglas.h"
#include "reports/fto.h"
#include "reports_fixture.h"

namespace korvex::reports {
namespace {

using namespace std::string_literals;

// Catalogue text each test writes as Impresos.cnf: kind FACTURA with two sections, the first
// offering three fields (name, type, width, decimals, expression) and one named condition; the
// editor tree shows one top-level item per section, hence the count of 2 below.
const char* const kCatalogo =
    "FORMATO: FACTURA\n"
    "Seccion: Cabecera\n"
    "Campos:\n"
    "Cliente,C,40,0,cCliente\n"
    "Total,N,12,2,nTotal\n"
    "Notas,M,30,0,cNotas\n"
    "Condiciones:\n"
    "Con total,nTotal <> 0\n"
    "Seccion: Pie del documento\n";

// Bytes of a format file that carries only a description, converted to the files' code page; the
// chooser shows that description after each file name.
std::string fto(const std::string& descri) {
  FtoFichero f;
  f.cDescri = cp1252::fromUtf8(descri);
  return *EscribirFto(f);
}

// Each test starts from a temporary folder holding the catalogue above; the dialog hooks are
// static, so TearDown clears them.
class FormatoVentanas : public testing::ReportsTest {
 protected:
  void SetUp() override {
    ReportsTest::SetUp();
    // Kept as a std::string because TFormato and TFormatoEdit take the folder that way.
    carpeta_ = dir_.path().toStdString();
    ASSERT_TRUE(Sustituir(path("Impresos.cnf"), kCatalogo).isOk());
  }
  // The hooks set in a test capture its locals by reference, so leaving one installed would let a
  // later test call into a finished frame.
  void TearDown() override {
    TEligeFormato::ExecHook() = nullptr;
    TFormatoEdit::ExecHook() = nullptr;
    TGuardarComo::ExecHook() = nullptr;
    TFormato::ElegirPorDefecto() = nullptr;
    ReportsTest::TearDown();
  }
  std::string carpeta_;
};

TEST_F(FormatoVentanas, TheChooserListsMatchingFilesWithTheirRealNames) {
  ASSERT_TRUE(Sustituir(path("FACT0001.FTO"), fto("Factura normal")).isOk());
  ASSERT_TRUE(Sustituir(path("fact0002.fto"), fto("Factura en minúsculas")).isOk());
  // A long name still matches the mask, and FACT0003.FTO below, which is not a format, is listed
  // with an empty description instead of being left out.
  ASSERT_TRUE(Sustituir(path("FACTURAGRANDE.FTO"), fto("Nombre largo")).isOk());
  ASSERT_TRUE(Sustituir(path("FACT0003.FTO"), "no es un formato").isOk());
  ASSERT_TRUE(Sustituir(path("RECI0001.FTO"), fto("Recibo")).isOk());

  TFormato fmt("FACTURA", carpeta_);
  // From here SelectFile with a mask opens TEligeFormato, and the hook runs in place of its exec
  // so the test reads the list and picks a row.
  InstalarDialogosFormato();
  std::vector<std::string> shown;
  TEligeFormato::ExecHook() = [&](TEligeFormato& dlg) {
    for (int i = 0; i < dlg.oLista->count(); ++i) shown.push_back(dlg.oLista->item(i)->text().toStdString());
    // Row 3 of the order asserted below is fact0002.fto: upper case sorts before lower case, and
    // the file keeps its real case in cFileName.
    dlg.oLista->setCurrentRow(3);
    return int(QDialog::Accepted);
  };
  ASSERT_TRUE(fmt.SelectFile("fact*.FTO"));
  EXPECT_EQ(shown, (std::vector<std::string>{"FACT0001.FTO -> Factura normal", "FACT0003.FTO -> ",
                                             "FACTURAGRANDE.FTO -> Nombre largo",
                                             "fact0002.fto -> Factura en minúsculas"}));
  EXPECT_EQ(fmt.cFileName, path("fact0002.fto"));
  EXPECT_EQ(fmt.cDescri, cp1252::fromUtf8("Factura en minúsculas"));

  // Cancelling loads nothing.
  TEligeFormato::ExecHook() = [](TEligeFormato&) { return int(QDialog::Rejected); };
  EXPECT_FALSE(fmt.SelectFile("FACT*.FTO"));
}

TEST_F(FormatoVentanas, DeletingAsksTwiceAndProtectsShippedFormats) {
  ASSERT_TRUE(Sustituir(path("FACT___1.FTO"), fto("Entregado")).isOk());
  ASSERT_TRUE(Sustituir(path("FACT0001.FTO"), fto("Propio")).isOk());
  TFormato fmt("FACTURA", carpeta_);
  fmt.cMascara = "FACT*.FTO";
  TEligeFormato dlg(fmt);
  // Only the two FACT files exist here, listed as FACT0001.FTO then FACT___1.FTO because '0' sorts
  // before '_'.
  ASSERT_EQ(dlg.oLista->count(), 2);

  dlg.oLista->setCurrentRow(1);  // FACT___1.FTO
  // A name with '_' marks a shipped format: with false Eliminar refuses it with this stop and asks
  // nothing.
  ui_.expectStop("No se puede eliminar este formato");
  dlg.Eliminar(false);
  EXPECT_TRUE(std::filesystem::exists(path("FACT___1.FTO")));

  dlg.oLista->setCurrentRow(0);  // FACT0001.FTO
  // Deletion needs both confirmations; a No to the second keeps the file.
  ui_.expectNoYes("¿Desea eliminar este formato?", true).expectNoYes("¿Está completamente seguro?", false);
  dlg.Eliminar(false);
  EXPECT_TRUE(std::filesystem::exists(path("FACT0001.FTO")));
  ui_.expectNoYes("¿Desea eliminar este formato?", true).expectNoYes("¿Está completamente seguro?", true);
  dlg.Eliminar(false);
  EXPECT_FALSE(std::filesystem::exists(path("FACT0001.FTO")));
  EXPECT_EQ(dlg.oLista->count(), 1);

  // With Ctrl and Shift a shipped one may go too.
  dlg.oLista->setCurrentRow(0);
  ui_.expectNoYes("¿Desea eliminar este formato?", true).expectNoYes("¿Está completamente seguro?", true);
  // Passing true stands for Ctrl and Shift held, so the shipped FACT___1.FTO is deleted after the
  // same two questions and the list empties.
  dlg.Eliminar(true);
  EXPECT_EQ(dlg.oLista->count(), 0);
}

TEST_F(FormatoVentanas, TheEditorBuildsANewFormatWithCatalogueDefaults) {
  ASSERT_TRUE(Sustituir(path("FACT0001.FTO"), fto("Ocupado")).isOk());
  // Prefix FACT and an empty file name start a new format; with FACT0001.FTO taken, the proposed
  // number skips to 0002.
  TFormatoEdit ed("FACTURA", carpeta_, "FACT", "", false);
  EXPECT_EQ(ed.oNombre->text(), "0002");  // the first free number
  EXPECT_FALSE(ed.oNombre->isReadOnly());
  ASSERT_EQ(ed.oArbol->topLevelItemCount(), 2);

  // Positions are section, line, field, with -1 for none; selecting the section lets the first
  // click add a line and the second a field in it.
  ed.Seleccionar({0, -1, -1});
  ed.oLinAnadir->click();
  ed.oCamAnadir->click();
  EXPECT_EQ(ed.Actual().c, 0);
  ed.oExpresion->setEditText("Total");
  // Choosing a catalogue name copies its width and decimals, Total,N,12,2, and derives the picture
  // from them.
  ed.ExpresionElegida();
  EXPECT_EQ(ed.oAnchura->value(), 12);
  EXPECT_EQ(ed.oDecimales->value(), 2);
  EXPECT_EQ(ed.oPicture->text(), "@E ,999,999,999.99");  // the rightmost 12 of the nines
  ed.oAnchura->setValue(6);  // the picture follows the width
  EXPECT_EQ(ed.oPicture->text(), "@E 99,999.99");
  // Index 2 of the font box is saved as 'C', as the reload checks.
  ed.oLetra->setCurrentIndex(2);
  ed.oCondCampo->setEditText("Con total");

  ed.oCamAnadir->click();
  ed.oExpresion->setEditText("Notas");
  ed.ExpresionElegida();
  // A memo's picture is one X per column of its width, 30 here.
  EXPECT_EQ(ed.oPicture->text(), QString(30, 'X'));
  ed.oCamAnadir->click();  // left empty: Guardar drops it

  ed.Seleccionar({0, 0, -1});
  ed.oCondLinea->setEditText("Con total");
  // Paper height and orientation belong to the whole format; index 1 saves as "H".
  ed.oAltura->setValue(72);
  ed.oOrient->setCurrentIndex(1);

  // The description is required.
  ui_.expectAlert("La descripción del formato no puede quedar vacía");
  EXPECT_FALSE(ed.Guardar());
  ed.oDescri->setText("Nueva");
  // QLineEdit::setText does not emit textEdited, so the signal is sent by hand to act as typing
  // and let the editor take the description.
  emit ed.oDescri->textEdited("Nueva");
  ASSERT_TRUE(ed.Guardar());

  TFormato back("FACTURA", carpeta_);
  ASSERT_TRUE(back.Load(path("FACT0002.FTO")));
  EXPECT_EQ(back.cDescri, "Nueva");
  EXPECT_EQ(back.nPaperLen, 72);
  EXPECT_EQ(back.cOrient, "H");
  ASSERT_EQ(back.aSecciones[0].aLineas.size(), 1u);
  const TFmtLinea& l = back.aSecciones[0].aLineas[0];
  EXPECT_EQ(l.cCondicion, "Con total");
  // Two fields, not three: the empty one added last is dropped.
  ASSERT_EQ(l.aCampos.size(), 2u);
  EXPECT_EQ(l.aCampos[0].cExpresion, "Total");
  EXPECT_EQ(l.aCampos[0].nAnchura, 6);
  EXPECT_EQ(l.aCampos[0].cTipoLetra, 'C');
  EXPECT_EQ(l.aCampos[0].cCondicion, "Con total");
  EXPECT_EQ(l.aCampos[1].cExpresion, "Notas");
}

TEST_F(FormatoVentanas, ShippedFormatsAreSavedOnlyUnderANewName) {
  FtoFichero f;
  f.cDescri = "Entregado";
  f.aSecciones = {{"Cabecera", {TFmtLinea{"", {TFmtCampo{"'x'", 1, 0, 'N', 0, 0, "", ""}}}}}};
  ASSERT_TRUE(Sustituir(path("FACT___1.FTO"), *EscribirFto(f)).isOk());
  // Opening FACT___1.FTO: its name part is read-only and plain Guardar stays disabled and refuses,
  // so GuardarComo is the only way to save.
  TFormatoEdit ed("FACTURA", carpeta_, "FACT", "FACT___1.FTO", false);
  EXPECT_EQ(ed.oNombre->text(), "___1");
  EXPECT_TRUE(ed.oNombre->isReadOnly());
  EXPECT_FALSE(ed.oGuardar->isEnabled());
  EXPECT_FALSE(ed.Guardar());

  std::vector<bool> enabled;
  TGuardarComo::ExecHook() = [&](TGuardarComo& dlg) {
    // GuardarComo proposes the first free number, 0001, since no FACT0001.FTO exists in this
    // folder.
    EXPECT_EQ(dlg.oNombre->text(), "0001");
    dlg.oNombre->setText("12");
    enabled.push_back(dlg.oGuardar->isEnabled());
    dlg.oNombre->setText("0007");
    enabled.push_back(dlg.oGuardar->isEnabled());
    return int(QDialog::Accepted);
  };
  ASSERT_TRUE(ed.GuardarComo());
  // The name "12" kept the button disabled while "0007" enabled it.
  EXPECT_EQ(enabled, (std::vector<bool>{false, true}));
  EXPECT_TRUE(ed.oGuardar->isEnabled());
  auto saved = LeerFto(*LeerEntero(path("FACT0007.FTO")));
  ASSERT_TRUE(saved.isOk());
  EXPECT_EQ(saved->aSecciones[0].aLineas[0].aCampos[0].cExpresion, "'x'");
  EXPECT_EQ(saved->aSecciones.size(), 2u);  // every section of the kind

  // An existing name is refused in the dialog.
  TGuardarComo::ExecHook() = [&](TGuardarComo& dlg) {
    dlg.oNombre->setText("0007");
    EXPECT_FALSE(dlg.oGuardar->isEnabled());
    return int(QDialog::Accepted);
  };
  // FACT0007.FTO now exists, so the button stays disabled and GuardarComo fails even though the
  // hook accepts.
  EXPECT_FALSE(ed.GuardarComo());
}

TEST_F(FormatoVentanas, DraggedLinesAndFieldsStayInTheirSection) {
  TFormatoEdit ed("FACTURA", carpeta_, "FACT", "", false);
  TFormato& f = ed.Formato();
  auto campo = [](const char* e) { return TFmtCampo{e, 1, 0, 'N', 0, 0, "", ""}; };
  f.aSecciones[0].aLineas = {TFmtLinea{"", {campo("a"), campo("b"), campo("c")}}, TFmtLinea{"", {campo("d")}},
                             TFmtLinea{"", {}}};
  f.aSecciones[1].aLineas = {TFmtLinea{"", {campo("z")}}};
  // Spells a section as each line's expressions followed by '|', so an empty line shows as a lone
  // '|'.
  auto fields = [&](int s) {
    std::string out;
    for (const auto& l : f.aSecciones[static_cast<size_t>(s)].aLineas) {
      for (const auto& c : l.aCampos) out += c.cExpresion;
      out += "|";
    }
    return out;
  };
  EXPECT_TRUE(ed.Soltar({0, 0, 0}, {0, 0, 2}));  // a after c
  EXPECT_EQ(fields(0), "bca|d||");
  EXPECT_TRUE(ed.Soltar({0, 0, 2}, {0, 1, 0}));  // a after d, on the next line
  EXPECT_EQ(fields(0), "bc|da||");
  // Dropping on a line position (-1) appends the field to that line, here the empty third one.
  EXPECT_TRUE(ed.Soltar({0, 0, 1}, {0, 2, -1}));  // c onto the empty line
  EXPECT_EQ(fields(0), "b|da|c|");
  EXPECT_TRUE(ed.Soltar({0, 0, -1}, {0, 2, -1}));  // line 1 after line 3
  EXPECT_EQ(fields(0), "da|c|b|");
  EXPECT_FALSE(ed.Soltar({0, 0, 0}, {1, 0, 0}));  // nothing crosses sections
  EXPECT_FALSE(ed.Soltar({0, 0, -1}, {1, 0, -1}));
  // A line dropped on a field position is refused and the layout is left as it was.
  EXPECT_FALSE(ed.Soltar({0, 0, -1}, {0, 1, 0}));  // a line does not drop into a line
  EXPECT_EQ(fields(0), "da|c|b|");
  EXPECT_EQ(fields(1), "z|");
}

TEST(FormatoReglas, PicturesByTypeAndFreeNames) {
  const struct {
    char tipo;
    int w, d;
    const char* pic;
  } cases[] = {
      {'C', 10, 0, "@K"},          {'M', 5, 0, "XXXXX"},          {'N', 6, 0, "@E 99,999"},
      {'N', 9, 2, "@E 9,999,999.99"}, {'N', 40, 0, "@E 999,999,999,999,999"}, {'D', 8, 0, "99/99/9999"},
      {'L', 1, 0, "@Y"},
  };
  // Streaming the type and width names the failing case.
  for (const auto& c : cases) EXPECT_EQ(PictureDeCampo(c.tipo, c.w, c.d), c.pic) << c.tipo << c.w;

  QTemporaryDir dir;
  const std::string d = dir.path().toStdString();
  // An empty folder gives 0001, or ___1 when the shipped numbering is asked for.
  EXPECT_EQ(PrimerNombreLibre(d, "FACT", false), "0001");
  EXPECT_EQ(PrimerNombreLibre(d, "FACT", true), "___1");
  // A lower-case name still occupies its number, so matching ignores case.
  ASSERT_TRUE(Sustituir(d + "/fact0001.fto", "x").isOk());
  ASSERT_TRUE(Sustituir(d + "/FACT___1.FTO", "x").isOk());
  EXPECT_EQ(PrimerNombreLibre(d, "FACT", false), "0002");
  EXPECT_EQ(PrimerNombreLibre(d, "FACT", true), "___2");
}

}  // namespace
}  // namespace korvex::reports
