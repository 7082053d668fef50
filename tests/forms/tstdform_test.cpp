// The standard record form on a drivers window over CONDUC, driven by keys.
#include "forms/tstdform.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "forms/forms_fixture.h"
#include "core/decimal_print.h"
#include "forms/numbering.h"

namespace korvex::forms::test {
namespace {

// A window as the master-data windows declare theirs.
class TConducForm : public TStdForm {
 public:
  using TStdForm::TStdForm;
  kit::KEdit* oNombre = nullptr;
  kit::KEdit* oNif = nullptr;

 protected:
  void Initialize() override {
    nHelp = 504;
    setWindowTitle(QStringLiteral("Conductores"));
    oTable = oEmpresa->GetConductor();
    Key(QStringLiteral("Código"), "CODIGO", 6);
    oNombre = Edit(QStringLiteral("Nombre"), "NOMBRE", 40);
    oNif = Edit(QStringLiteral("N.I.F."), "NIF", 14, "@!");
    Memo(QStringLiteral("Observaciones"), "OBSERVA");
    TStdForm::Initialize();
  }
};

// A concepts window with a price narrower than its field (N 14,4).
class TConceptoForm : public TStdForm {
 public:
  using TStdForm::TStdForm;
  kit::KEdit* oNombre = nullptr;
  kit::KNumEdit* oPrecio = nullptr;

 protected:
  void Initialize() override {
    oTable = oEmpresa->GetClone("CONCEP", "CODIGO");
    Key(QStringLiteral("Código"), "CODIGO", 6);
    oNombre = Edit(QStringLiteral("Nombre"), "NOMBRE", 40);
    // The picture holds five whole digits, while PREULCOM can hold more. The last test relies on
    // this gap.
    oPrecio = Number(QStringLiteral("Último precio"), "PREULCOM", "@EZ 99,999.999");
    TStdForm::Initialize();
  }
};

class StdFormTest : public FormsTest {
 protected:
  TConducForm* open() {
    auto* f = new TConducForm(emp_);
    EXPECT_TRUE(f->Show());
    settle();
    return f;
  }
  void addDriver(const std::string& code, const std::string& name) {
    auto t = emp_->GetConductor();
    addRecord(*t, {{"CODIGO", code}, {"NOMBRE", name}});
  }
  static QWidget* focused() { return QApplication::focusWidget(); }
  static void press(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { key(focused(), k, m); }
  // Every driver code in the table's order after GoTop, trimmed.
  std::vector<std::string> codes() {
    auto t = emp_->GetConductor();
    std::vector<std::string> out;
    for (t->GoTop(); !t->Eof(); t->Skip()) out.push_back(trimmed(t->GetText("CODIGO")));
    return out;
  }
};

// "12" is zero-filled to the field's width of six when Enter leaves it, becoming "000012".
TEST_F(StdFormTest, TypedCodeIsZeroFilledShownThenEditedOnTheSecondEnter) {
  addDriver("000012", "PEREZ");
  TConducForm* f = open();
  ASSERT_EQ(focused(), f->oKeyField);
  f->oKeyField->clear();
  type(f->oKeyField, "12");
  press(Qt::Key_Return);
  EXPECT_EQ(f->oKeyField->text(), "000012");
  EXPECT_EQ(f->oNombre->text(), "PEREZ");
  EXPECT_EQ(focused(), f->oKeyField) << "the first Enter only shows the record";
  EXPECT_FALSE(f->lEditing);
  EXPECT_FALSE(f->lLocked);

  press(Qt::Key_Return);
  EXPECT_TRUE(f->lEditing);
  EXPECT_TRUE(f->lLocked) << "editing an existing record locks it";
  EXPECT_EQ(focused(), f->oNombre);

  // A change enables OK; OK writes and goes back to browsing, unlocked.
  EXPECT_FALSE(f->oBtnAceptar->isEnabled());
  f->oNombre->selectAll();
  type(f->oNombre, "PEREZ GARCIA");
  EXPECT_TRUE(f->oBtnAceptar->isEnabled());
  f->Aceptar();
  EXPECT_FALSE(f->lLocked);
  EXPECT_EQ(focused(), f->oKeyField);
  auto t = emp_->GetConductor();
  ASSERT_TRUE(t->Seek("000012"));
  EXPECT_EQ(trimmed(t->GetText("NOMBRE")), "PEREZ GARCIA");
}

// An unknown code shows blank controls. Saving creates the record under the typed code, "000007",
// not the next free number.
TEST_F(StdFormTest, UnknownCodeShowsBlankControlsAndIsCreatedWithThatCode) {
  addDriver("000001", "UNO");
  TConducForm* f = open();
  f->oKeyField->clear();
  type(f->oKeyField, "7");
  press(Qt::Key_Return);
  EXPECT_EQ(f->oKeyField->text(), "000007");
  EXPECT_EQ(f->oNombre->text(), "");
  press(Qt::Key_Return);
  ASSERT_EQ(focused(), f->oNombre);
  type(f->oNombre, "SIETE");
  f->Aceptar();
  EXPECT_EQ(codes(), (std::vector<std::string>{"000001", "000007"}));
}

TEST_F(StdFormTest, NewRecordsAreNumberedWhenSaved) {
  TConducForm* f = open();
  press(Qt::Key_Return);
  EXPECT_EQ(f->oKeyField->text(), "??????") << "Enter on an empty key prepares a new record";
  EXPECT_EQ(focused(), f->oKeyField);
  press(Qt::Key_Return);
  ASSERT_EQ(focused(), f->oNombre);
  type(f->oNombre, "PRIMERO");
  f->Aceptar();
  EXPECT_EQ(f->oKeyField->text(), "000001");
  // After ClickNuevo, a single Enter reaches the name field.
  f->ClickNuevo();
  press(Qt::Key_Return);
  type(f->oNombre, "SEGUNDO");
  f->Aceptar();
  EXPECT_EQ(f->oKeyField->text(), "000002");
  EXPECT_EQ(codes(), (std::vector<std::string>{"000001", "000002"}));
}

// With "999999" taken, no higher six-digit number exists, so the gap search is offered. No drops
// the new record. Yes stores it in the free number 999998.
TEST_F(StdFormTest, PastTheLastNumberTheGapSearchIsOffered) {
  addDriver("999999", "ULTIMO");
  TConducForm* f = open();
  for (bool search : {false, true}) {
    f->ClickNuevo();
    press(Qt::Key_Return);
    type(f->oNombre, "NUEVO");
    ui_.expectYesNo("buscar automáticamente un hueco", search);
    f->Aceptar();
    ui_.verify();
    if (!search) {
      EXPECT_EQ(codes(), (std::vector<std::string>{"999999"})) << "No removes the new record";
    } else {
      EXPECT_EQ(codes(), (std::vector<std::string>{"999998", "999999"}));
    }
  }
}

TEST_F(StdFormTest, SiguienteStopsOnTheLastAndPreparesANewRecordOnAnEmptyTable) {
  TConducForm* f = open();
  // On an empty table Siguiente has nothing to move to and prepares a new record instead.
  f->Siguiente();
  EXPECT_EQ(f->oKeyField->text(), "??????");
  f->close();
  addDriver("000001", "UNO");
  addDriver("000002", "DOS");
  f = open();
  f->Ultimo();
  EXPECT_EQ(f->oKeyField->text(), "000002");
  // On the last record Siguiente stays put and keeps its data.
  f->Siguiente();
  EXPECT_EQ(f->oKeyField->text(), "000002");
  EXPECT_EQ(f->oNombre->text(), "DOS");
  press(Qt::Key_PageUp);
  EXPECT_EQ(f->oKeyField->text(), "000001");
  press(Qt::Key_PageUp, Qt::ControlModifier);
  EXPECT_EQ(f->oKeyField->text(), "000001");
  press(Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_EQ(f->oKeyField->text(), "000002");
}

TEST_F(StdFormTest, EscInADataControlDiscardsAndInTheKeyFieldAsksAndCloses) {
  addDriver("000003", "TRES");
  TConducForm* f = open();
  f->oKeyField->clear();
  type(f->oKeyField, "3");
  press(Qt::Key_Return);
  press(Qt::Key_Return);
  ASSERT_EQ(focused(), f->oNombre);
  type(f->oNombre, " CAMBIADO");
  // Esc in a data control discards the typed text, reloads "TRES", unlocks and returns to the key
  // field.
  press(Qt::Key_Escape);
  EXPECT_EQ(f->oNombre->text(), "TRES");
  EXPECT_EQ(focused(), f->oKeyField);
  EXPECT_FALSE(f->lLocked);

  // Going back to the key field with changes asks to save; Esc there closes.
  press(Qt::Key_Return);
  type(f->oNombre, "X");
  ui_.expectYesNo("¿Desea guardar los cambios?", false);
  // Going back to the key field with unsaved changes asks whether to save. No reloads the stored
  // name.
  press(Qt::Key_Backtab, Qt::ShiftModifier);
  ui_.verify();
  EXPECT_EQ(focused(), f->oKeyField);
  EXPECT_EQ(f->oNombre->text(), "TRES");
  QPointer<TConducForm> alive(f);
  press(Qt::Key_Escape);
  settle();
  EXPECT_TRUE(alive.isNull()) << "the window closed";
  auto t = emp_->GetConductor();
  ASSERT_TRUE(t->Seek("000003"));
  EXPECT_EQ(trimmed(t->GetText("NOMBRE")), "TRES");
}

TEST_F(StdFormTest, DeletingAsksTwiceAndAnyNoKeepsTheRecord) {
  addDriver("000001", "UNO");
  addDriver("000002", "DOS");
  TConducForm* f = open();
  f->Primero();
  struct Case {
    bool first, second;
    std::vector<std::string> left;
  };
  // F4 asks twice. The record goes only when both answers are Yes, and afterwards the form shows
  // the next record, "000002".
  for (const Case& c : {Case{false, false, {"000001", "000002"}}, Case{true, false, {"000001", "000002"}},
                        Case{true, true, {"000002"}}}) {
    ui_.expectNoYes("¿ Desea eliminar este registro ?", c.first);
    if (c.first) ui_.expectNoYes("¿ Está seguro ?", c.second);
    press(Qt::Key_F4);
    ui_.verify();
    EXPECT_EQ(codes(), c.left);
  }
  EXPECT_EQ(f->oKeyField->text(), "000002") << "after deleting, the next record";
}

TEST_F(StdFormTest, ANumberWiderThanItsPictureIsNeverStoredAsZero) {
  {
    auto t = emp_->GetClone("CONCEP", "CODIGO");
    addRecord(*t, {{"CODIGO", "000001"}, {"NOMBRE", "GASOIL"}});
    ASSERT_TRUE(t->Seek("000001"));
    ASSERT_TRUE(t->RegLock());
    t->PutNumber("PREULCOM", Decimal(120000));
    t->Commit();
    t->RegUnlock();
  }
  auto price = [this] {
    auto t = emp_->GetClone("CONCEP", "CODIGO");
    EXPECT_TRUE(t->Seek("000001"));
    return t->GetNumber("PREULCOM");
  };
  auto* f = new TConceptoForm(emp_);
  ASSERT_TRUE(f->Show());
  settle();
  f->oKeyField->clear();
  type(f->oKeyField, "1");
  press(Qt::Key_Return);
  press(Qt::Key_Return);
  ASSERT_EQ(focused(), f->oNombre);
  // 120000 doesn't fit "99,999.999", so the control shows asterisks instead of a number.
  EXPECT_EQ(f->oPrecio->text(), "******,***");

  // Another field changed, the price passed over: the price stays what it was.
  type(f->oNombre, "GASOLINA");
  press(Qt::Key_Tab);
  ASSERT_EQ(focused(), f->oPrecio);
  // The price was only passed over, so saving keeps the stored 120000 and does not write back what
  // the control shows.
  f->Aceptar();
  EXPECT_EQ(price(), Decimal(120000));

  // Typed: the sixth whole digit is not taken, and what is kept is what was typed.
  press(Qt::Key_Return);
  f->oPrecio->setFocus();
  f->oPrecio->selectAll();
  // The sixth whole digit is refused while typing, so "120000" becomes "12000", and that is the
  // value stored.
  type(f->oPrecio, "120000");
  EXPECT_EQ(f->oPrecio->text(), "12000");
  f->Aceptar();
  EXPECT_EQ(price(), Decimal(12000));
}

TEST_F(StdFormTest, WindowWithoutTheViewRightNeverShows) {
  host_.rights['C'] = false;
  auto* f = new TConducForm(emp_);
  QPointer<TConducForm> alive(f);
  ui_.expectAlert("Acceso no autorizado");
  EXPECT_FALSE(f->Show());
  settle();
  EXPECT_TRUE(alive.isNull() || !alive->isVisible());
}

TEST_F(StdFormTest, WithoutTheModifyRightTheRecordIsOnlyShown) {
  addDriver("000005", "CINCO");
  host_.rights['M'] = false;
  TConducForm* f = open();
  f->oKeyField->clear();
  type(f->oKeyField, "5");
  press(Qt::Key_Return);
  // Without right 'M' the second Enter shows the alert and does not start editing, so focus stays
  // on the key field and nothing is locked.
  ui_.expectAlert("Acceso no autorizado");
  press(Qt::Key_Return);
  EXPECT_EQ(focused(), f->oKeyField);
  EXPECT_FALSE(f->lLocked);
}

}  // namespace
}  // namespace korvex::forms::test
