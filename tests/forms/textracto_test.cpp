// The statement forms on the lines of purchase delivery notes (LINEAS "AL"): a header
// with the note's number and period, a grid of its lines; read-only (TExtracto) and
// editable in place (TExtractoEdit).
#include "forms/textracto.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "core/decimal_print.h"
#include "forms/forms_fixture.h"

namespace korvex::forms::test {
namespace {

// What both windows declare; T is TExtracto or TExtractoEdit.
template <typename T>
class TLineasNota : public T {
 public:
  using T::T;
  // oPeriodo is the period part of the note's key, between "AL" and the number. It starts as "26",
  // the period of every fixture line, and Append copies it into PERIODO.
  kit::KEdit* oPeriodo = nullptr;
  // Only the five overrides below append to calls, so a test can clear it, press one key and
  // compare against a single expected name.
  std::vector<std::string> calls;  // the navigation and listing hooks, in order

  // Scopes the table from the header before handing over to the base refresh, which the tests show
  // refilling oLineas. Period "26" and note "000001" give "AL26000001", which covers the fixture's
  // two lines of note 1. An empty number falls back to ".", which matches nothing, so the grid
  // stays empty.
  void LineasRefresh() override {
    const std::string numero = this->oKeyField->Value();
    this->oTable->SetScope(numero.empty() ? std::string(".") : "AL" + oPeriodo->Value() + numero);
    // The scope is set before this call so that the reread uses the new key. Otherwise the grid
    // would keep showing the previous note.
    T::LineasRefresh();
  }
  // These only record their name and never move, so the key tests check which hook a key reached
  // and not what it did.
  void Primero() override { calls.push_back("Primero"); }
  void Anterior() override { calls.push_back("Anterior"); }
  void Siguiente() override { calls.push_back("Siguiente"); }
  void Ultimo() override { calls.push_back("Ultimo"); }
  void Listado() override { calls.push_back("Listado"); }

 protected:
  // oTable and the controls are declared before the base Initialize runs. oKeyField is the first
  // edit, and the first test checks that focus starts there.
  void Initialize() override {
    this->nHelp = 52;
    this->setWindowTitle(QStringLiteral("Líneas de un albarán"));
    // The NUMERO order is what the scope prefixes match. The locked key "AL26000001000002" in the
    // deletion test shows it runs TIPO, PERIODO, NUMERO, NLINEA.
    this->oTable = this->oEmpresa->GetClone("LINEAS", "NUMERO");
    // SetScope(".") keeps the grid empty until LineasRefresh narrows the scope to a note.
    this->oTable->SetScope(".");  // nothing until a note is chosen
    // Six wide with zero fill, so typing "1" and leaving shows "000001", the form the scope key
    // needs.
    this->oKeyField = this->Edit(QStringLiteral("Albarán"), "", 6);
    this->oKeyField->SetZeroFill(true);
    oPeriodo = this->Edit(QStringLiteral("Periodo"), "", 2);
    oPeriodo->SetValue("26");
    // Columns 1 and 2 (CONCEPTO and CANTIDAD) are the ones the edit tests write with SetValue(1,
    // …) and SetValue(2, …). The "@E 99,999.99" picture takes "1.234,5" as 1234.50 and refuses six
    // whole digits.
    this->Columns({{"Línea", "NLINEA"},
                   {"Concepto", "CONCEPTO", "", true},
                   {"Cantidad", "CANTIDAD", "@E 99,999.99", true}});
    T::Initialize();
  }
};

// Editable window over the same header and grid. Append gives each new row the header's key
// fields, so after CommitRow the row shows up in that note's scope.
class TLineasEdit : public TLineasNota<TExtractoEdit> {
 public:
  using TLineasNota<TExtractoEdit>::TLineasNota;
  // nNext is the next line number for an appended row. Each new window starts again at 10, which
  // is why the edit test expects "000010".
  int nNext = 10;

  // A new row belongs to the note of the header.
  void Append() override {
    oTable->PutText("TIPO", "AL");
    oTable->PutText("PERIODO", oPeriodo->Value());
    oTable->PutText("NUMERO", oKeyField->Value());
    // Post-increment: this row gets the current nNext (10 gives "000010") and the next append gets
    // 11.
    oTable->PutText("NLINEA", ZeroFilledLine(nNext++));
  }
  // Left-pads with zeros to six characters, so 10 becomes "000010", the width NLINEA keys use.
  static std::string ZeroFilledLine(int n) {
    std::string s = std::to_string(n);
    return std::string(6 - s.size(), '0') + s;
  }
};

// Every test starts with two lines for note 000001 (000002 "A" 1 and 000004 "B" 2) and one for
// note 000002, all in period 26.
class StatementTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    addLine("000001", "000002", "A", "1");
    addLine("000001", "000004", "B", "2");
    addLine("000002", "000002", "C", "3");
  }
  void addLine(const std::string& number, const std::string& line, const std::string& concepto,
               const std::string& cantidad) {
    // addRecord stores the text fields. CANTIDAD is numeric, so it is written on its own under a
    // record lock, then committed and unlocked.
    auto t = emp_->GetLineas();
    addRecord(*t, {{"TIPO", "AL"}, {"PERIODO", "26"}, {"NUMERO", number}, {"NLINEA", line},
                   {"CONCEPTO", concepto}});
    ASSERT_TRUE(t->RegLock());
    t->PutNumber("CANTIDAD", Decimal::parse(cantidad).value());
    t->Commit();
    t->RegUnlock();
  }
  // "NLINEA:CONCEPTO:CANTIDAD" of a note's lines.
  std::vector<std::string> lines(const std::string& number) {
    // Reads through a table from emp_ rather than the window's grid, so the result is what was
    // committed. For example, "000004:B:2.00" has the concept trimmed and the quantity at two
    // decimals.
    auto t = emp_->GetLineas();
    std::vector<std::string> out;
    t->SetScope("AL26" + number);
    for (t->GoTop(); !t->Eof(); t->Skip())
      out.push_back(t->GetText("NLINEA") + ":" + trimmed(t->GetText("CONCEPTO")) + ":" +
                    t->GetNumber("CANTIDAD").toString(2));
    return out;
  }
  static QWidget* focused() { return QApplication::focusWidget(); }
  // The key goes to whatever widget has focus now, so a sequence of presses follows the focus
  // moves each key causes.
  static void press(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { key(focused(), k, m); }
  template <typename F>
  F* open() {
    auto* f = new F(emp_);
    EXPECT_TRUE(f->Show());
    settle();
    return f;
  }
  TLineasEdit* openEdit() {
    auto* f = new TLineasEdit(emp_);
    EXPECT_TRUE(f->ShowEdit());
    settle();
    return f;
  }
  // Types a note's number into the subject field and leaves it.
  template <typename F>
  void choose(F* f, const QString& number) {
    f->oKeyField->setFocus();
    f->oKeyField->selectAll();
    type(f->oKeyField, number);
    press(Qt::Key_Tab);
  }
};

using TLineas = TLineasNota<TExtracto>;

TEST_F(StatementTest, LeavingAHeaderControlReadsTheGridAgain) {
  auto* f = open<TLineas>();
  EXPECT_EQ(focused(), f->oKeyField);
  EXPECT_EQ(f->oLineas->RowCount(), 0) << "empty until a subject is chosen";
  choose(f, "1");
  EXPECT_EQ(f->oKeyField->text(), "000001");
  EXPECT_EQ(focused(), f->oPeriodo);
  EXPECT_EQ(f->oLineas->RowCount(), 2);
  choose(f, "2");
  EXPECT_EQ(f->oLineas->RowCount(), 1);
  f->oPeriodo->setFocus();
  f->oPeriodo->selectAll();
  type(f->oPeriodo, "25");
  press(Qt::Key_Tab);
  // "AL25000002" matches no fixture line, so the grid empties.
  EXPECT_EQ(f->oLineas->RowCount(), 0);
}

TEST_F(StatementTest, KeysInTheSubjectFieldNavigateAndElsewhereEscGoesBackToIt) {
  auto* f = open<TLineas>();
  choose(f, "1");
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    const char* call;
  };
  for (const Case& c : {Case{Qt::Key_PageUp, Qt::NoModifier, "Anterior"},
                        Case{Qt::Key_PageUp, Qt::ControlModifier, "Primero"},
                        Case{Qt::Key_PageDown, Qt::NoModifier, "Siguiente"},
                        Case{Qt::Key_PageDown, Qt::ControlModifier, "Ultimo"},
                        Case{Qt::Key_F9, Qt::NoModifier, "Listado"}}) {
    f->calls.clear();
    f->oKeyField->setFocus();
    // Focus goes back to oKeyField before each press, because navigation only answers there.
    press(c.key, c.mods);
    EXPECT_EQ(f->calls, std::vector<std::string>{c.call}) << c.call;
  }

  // F9 in the grid prints too; Esc in the grid or another header control goes back
  // to the subject; Esc there closes the window.
  f->calls.clear();
  f->oLineas->setFocus();
  settle();
  press(Qt::Key_F9);
  EXPECT_EQ(f->calls, std::vector<std::string>{"Listado"});
  press(Qt::Key_Escape);
  EXPECT_EQ(focused(), f->oKeyField);
  f->oPeriodo->setFocus();
  press(Qt::Key_PageDown);
  EXPECT_EQ(f->calls, std::vector<std::string>{"Listado"}) << "navigation only from the subject";
  press(Qt::Key_Escape);
  EXPECT_EQ(focused(), f->oKeyField);
  // QPointer turns null when the window is deleted, which is how the closing Esc is detected.
  QPointer<TLineas> alive(f);
  press(Qt::Key_Escape);
  settle();
  EXPECT_TRUE(alive.isNull());
}

TEST_F(StatementTest, ComingBackFromAnotherWindowReadsTheGridAgain) {
  auto* f = open<TLineas>();
  choose(f, "1");
  f->oLineas->setFocus();
  settle();
  ASSERT_EQ(f->oLineas->RowCount(), 2);

  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  // Written while f is inactive. Activating f again must reread the grid, taking it from 2 rows to
  // 3.
  addLine("000001", "000006", "D", "4");  // as the other window would
  f->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(f));
  settle();
  EXPECT_EQ(f->oLineas->RowCount(), 3);
}

TEST_F(StatementTest, WithoutTheViewRightTheWindowNeverShows) {
  // Without right 'C' Show shows the alert and returns false. The window may be deleted or just
  // left hidden, so both count.
  host_.rights['C'] = false;
  auto* f = new TLineas(emp_);
  QPointer<TLineas> alive(f);
  ui_.expectAlert("Acceso no autorizado");
  EXPECT_FALSE(f->Show());
  settle();
  EXPECT_TRUE(alive.isNull() || !alive->isVisible());
}

TEST_F(StatementTest, EditedRowsAreWrittenAndACellThatCannotBeStoredIsRefused) {
  auto* f = openEdit();
  choose(f, "1");
  ASSERT_EQ(f->oLineas->RowCount(), 2);
  f->oLineas->setFocus();
  settle();

  // An existing row, then a new one after the last.
  f->oLineas->setCurrentIndex(f->oLineas->model()->index(1, 2));
  f->oLineas->SetValue(2, "1.234,5");
  ASSERT_TRUE(f->oLineas->CommitRow());
  f->oLineas->AppendRow();
  f->oLineas->SetValue(1, "NUEVO");
  f->oLineas->SetValue(2, "7");
  ASSERT_TRUE(f->oLineas->CommitRow());
  const std::vector<std::string> saved = {"000002:A:1.00", "000004:B:1234.50", "000010:NUEVO:7.00"};
  EXPECT_EQ(lines("000001"), saved);

  struct Case {
    const char* typed;
    const char* message;
  };
  // "7x" is not a number, and "100.000" (100000) has six whole digits where the picture allows
  // five. Each is tried on an existing row and on a new one. A refused commit leaves the row in
  // edit with the typed text, and CancelRow drops it without a write.
  for (const Case& c : {Case{"7x", "El valor de \"Cantidad\" no es un número válido."},
                        Case{"100.000", "El valor de \"Cantidad\" es demasiado grande"}}) {
    for (bool newRow : {false, true}) {
      f->oLineas->setCurrentIndex(f->oLineas->model()->index(0, 2));
      if (newRow) f->oLineas->AppendRow();
      f->oLineas->SetValue(2, c.typed);
      ui_.expectAlert(c.message);
      EXPECT_FALSE(f->oLineas->CommitRow()) << c.typed;
      ui_.verify();
      EXPECT_TRUE(f->oLineas->IsEditingRow()) << "the row stays as typed";
      EXPECT_EQ(f->oLineas->Value(2), c.typed);
      f->oLineas->CancelRow();
      EXPECT_EQ(lines("000001"), saved) << c.typed << (newRow ? " in a new row" : "");
    }
  }
}

TEST_F(StatementTest, TheUsersRightsLimitWhatTheGridAllows) {
  struct Case {
    char missing;
    bool modify, append, remove;
  };
  // Each case takes away one right: 'M' blocks editing cells, 'A' blocks the new row that Down
  // opens past the last row, 'B' blocks deleting. clear() makes sure only that one right is
  // missing.
  for (const Case& c : {Case{'M', false, true, true}, Case{'A', true, false, true}, Case{'B', true, true, false}}) {
    host_.rights.clear();
    host_.rights[c.missing] = false;
    auto* f = openEdit();
    choose(f, "1");
    kit::KBrowse* g = f->oLineas;
    g->setFocus();
    settle();
    ASSERT_EQ(g->RowCount(), 2);
    const QModelIndex cell = g->model()->index(0, 1);
    EXPECT_EQ(bool(g->model()->flags(cell) & Qt::ItemIsEditable), c.modify) << c.missing;

    g->setCurrentIndex(g->model()->index(1, 1));
    key(g, Qt::Key_Down);
    EXPECT_EQ(g->IsEditingRow(), c.append) << c.missing << ": a new row after the last";
    g->CancelRow();

    g->setCurrentIndex(g->model()->index(0, 1));
    // The deletion question only comes up with the 'B' right. Answering No keeps both lines in
    // every case.
    if (c.remove) ui_.expectNoYes("¿ Desea eliminar esta línea ?", false);
    key(g, Qt::Key_Delete);
    ui_.verify();
    EXPECT_EQ(lines("000001").size(), 2u) << c.missing;
    f->close();
    settle();
  }
}

TEST_F(StatementTest, DeletingARowAsksAndALineLockedElsewhereStays) {
  auto* f = openEdit();
  choose(f, "1");
  kit::KBrowse* g = f->oLineas;
  g->setFocus();
  settle();
  g->setCurrentIndex(g->model()->index(0, 1));
  {
    LockHolder holder(std::string("LINEAS01.DBF"), "NUMERO", "AL26000001000002");
    ui_.expectNoYes("¿ Desea eliminar esta línea ?", true);
    ui_.expectYesNo("bloqueado por otro usuario", false);
    key(g, Qt::Key_Delete);
    ui_.verify();
  }
  EXPECT_EQ(lines("000001"), (std::vector<std::string>{"000002:A:1.00", "000004:B:2.00"}));

  // The holder went out of scope at the closing brace, so the lock is gone and the same deletion
  // now removes the line from the table and the grid.
  ui_.expectNoYes("¿ Desea eliminar esta línea ?", true);
  key(g, Qt::Key_Delete);
  ui_.verify();
  EXPECT_EQ(lines("000001"), (std::vector<std::string>{"000004:B:2.00"}));
  EXPECT_EQ(g->RowCount(), 1);
}

}  // namespace
}  // namespace korvex::forms::test
