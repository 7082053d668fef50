// The folder form on a two-page drivers window over CONDUC, driven by keys and clicks.
#include "forms/tfolderform.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "forms/forms_fixture.h"

namespace korvex::forms::test {
namespace {

// Two pages: General has code, name and address, Otros datos has town and NIF. The last control
// declared on each page is what aLastCtrl records.
class TConducFolder : public TFolderForm {
 public:
  using TFolderForm::TFolderForm;
  kit::KEdit* oNombre = nullptr;
  kit::KEdit* oDomicilio = nullptr;
  kit::KEdit* oPoblacion = nullptr;
  kit::KEdit* oNif = nullptr;

 protected:
  void Initialize() override {
    setWindowTitle(QStringLiteral("Conductores"));
    oTable = oEmpresa->GetConductor();
    Page(QStringLiteral("General"));
    Key(QStringLiteral("Código"), "CODIGO", 6);
    oNombre = Edit(QStringLiteral("Nombre"), "NOMBRE", 40);
    oDomicilio = Edit(QStringLiteral("Domicilio"), "DOMICILIO", 40);
    Page(QStringLiteral("Otros datos"));
    oPoblacion = Edit(QStringLiteral("Población"), "POBLACION", 40);
    // The "@!" picture turns typed letters into capitals, so "x1" shows and is stored as "X1".
    oNif = Edit(QStringLiteral("N.I.F."), "NIF", 14, "@!");
    TFolderForm::Initialize();
  }
};

class FolderFormTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    auto t = emp_->GetConductor();
    // Driver 000001 has POBLACION "SORIA", so the tests can check that an untouched or discarded
    // field keeps the stored value.
    addRecord(*t, {{"CODIGO", "000001"}, {"NOMBRE", "UNO"}, {"POBLACION", "SORIA"}});
    addRecord(*t, {{"CODIGO", "000002"}, {"NOMBRE", "DOS"}});
  }
  static QWidget* focused() { return QApplication::focusWidget(); }
  static void press(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { key(focused(), k, m); }
  // Opens the window and starts editing driver 000001 (two Enters on its code).
  TConducFolder* openEditing() {
    auto* f = new TConducFolder(emp_);
    EXPECT_TRUE(f->Show());
    settle();
    f->oKeyField->clear();
    type(f->oKeyField, "1");
    press(Qt::Key_Return);
    press(Qt::Key_Return);
    EXPECT_TRUE(f->lEditing);
    EXPECT_EQ(focused(), f->oNombre);
    return f;
  }
  // Reads the stored value by seeking the code, independent of what the window shows.
  std::string field(const std::string& code, const std::string& name) {
    auto t = emp_->GetConductor();
    EXPECT_TRUE(t->Seek(code));
    return trimmed(t->GetText(name));
  }
};

// Tab from a page's last control moves to the next page. Past the last page comes the save
// question. After Yes the changes are written, the lock is released, and focus is back on the code
// on page 0.
TEST_F(FolderFormTest, TabbingOutOfEachPagesLastControlWalksThePagesThenOffersToSave) {
  TConducFolder* f = openEditing();
  ASSERT_EQ(f->aLastCtrl.size(), 2u);
  EXPECT_EQ(f->aLastCtrl[0], f->oDomicilio);
  EXPECT_EQ(f->aLastCtrl[1], f->oNif);

  f->oNombre->end(false);
  type(f->oNombre, " BIS");
  press(Qt::Key_Tab);
  ASSERT_EQ(focused(), f->oDomicilio);
  press(Qt::Key_Tab);
  EXPECT_EQ(f->oFolder->currentIndex(), 1) << "past page 1, page 2";
  ASSERT_EQ(focused(), f->oPoblacion);
  press(Qt::Key_Tab);
  ASSERT_EQ(focused(), f->oNif);
  type(f->oNif, "x1");
  EXPECT_EQ(f->oNif->text(), "X1");

  // Past the last page: the save question, then page 1 and the code.
  ui_.expectYesNo("¿Desea guardar los cambios?", true);
  press(Qt::Key_Tab);
  ui_.verify();
  EXPECT_EQ(f->oFolder->currentIndex(), 0);
  EXPECT_EQ(focused(), f->oKeyField);
  EXPECT_FALSE(f->lLocked);
  EXPECT_EQ(field("000001", "NOMBRE"), "UNO BIS");
  EXPECT_EQ(field("000001", "NIF"), "X1");
  // POBLACION was never edited, so saving must not blank it.
  EXPECT_EQ(field("000001", "POBLACION"), "SORIA");
}

TEST_F(FolderFormTest, LeavingPageOneByAClickOffersToSaveAndTheProgramsPagingDoesNot) {
  for (bool save : {false, true}) {
    TConducFolder* f = openEditing();
    f->oNombre->end(false);
    type(f->oNombre, save ? " SI" : " NO");
    ui_.expectYesNo("¿Desea guardar los cambios?", save);
    // Changing oFolder's index directly has the same effect as clicking the tab. With page 1
    // edited, that asks whether to save. No reloads the stored name into the control.
    f->oFolder->setCurrentIndex(1);  // what a click on the tab does
    ui_.verify();
    EXPECT_EQ(field("000001", "NOMBRE"), save ? "UNO SI" : "UNO");
    EXPECT_EQ(trimmed(f->oNombre->Value()), save ? "UNO SI" : "UNO") << "No shows the record again";
    f->close();
    settle();
  }

  TConducFolder* f = openEditing();
  type(f->oNombre, " X");
  // ShowPage is paging from the program, so it asks nothing. lModificado stays set, and closing
  // then asks the question.
  f->ShowPage(1);  // no question
  f->ShowPage(0);
  EXPECT_TRUE(f->lModificado);
  ui_.verify();
  ui_.expectYesNo("¿Desea guardar los cambios?", false);
  f->close();
}

TEST_F(FolderFormTest, EscOnAnotherPageDiscardsAndGoesBackToTheCode) {
  TConducFolder* f = openEditing();
  f->ShowPage(1);
  f->oPoblacion->setFocus();
  f->oPoblacion->selectAll();
  type(f->oPoblacion, "TERUEL");
  ASSERT_TRUE(f->lModificado);
  // Esc on page 2 drops the typed "TERUEL", puts the stored "SORIA" back in the control, unlocks
  // and returns to the code on page 0.
  press(Qt::Key_Escape);
  EXPECT_EQ(f->oFolder->currentIndex(), 0);
  EXPECT_EQ(focused(), f->oKeyField);
  EXPECT_EQ(f->oPoblacion->Value(), "SORIA");
  EXPECT_FALSE(f->lLocked);
  EXPECT_EQ(field("000001", "POBLACION"), "SORIA");

  // From the code, the keys of the standard form: navigation, then Esc closes.
  press(Qt::Key_PageDown);
  // Once back on the code, PageDown moves to the next driver and Ctrl+PageUp to the first, as in
  // the standard form.
  EXPECT_EQ(f->oKeyField->text(), "000002");
  press(Qt::Key_PageUp, Qt::ControlModifier);
  EXPECT_EQ(f->oKeyField->text(), "000001");
  QPointer<TConducFolder> alive(f);
  press(Qt::Key_Escape);
  settle();
  EXPECT_TRUE(alive.isNull());
}

}  // namespace
}  // namespace korvex::forms::test
