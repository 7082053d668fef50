// The kit's data controls and its focus control, driven by keys and clicks.
#include "kit/controls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "core/decimal_print.h"
#include "core/scripted_ui_gtest.h"
#include "kit/browse.h"

namespace korvex::kit {
namespace {

class KitTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (QApplication::instance() != nullptr) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "kit_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
  }
  void SetUp() override {
    setUi(&ui_);
    window_ = new QWidget;
    auto* lay = new QVBoxLayout(window_);
    a_ = new KEdit(window_, 6);
    b_ = new KEdit(window_, 10);
    check_ = new KCheck(QStringLiteral("Marcar"), window_);
    button_ = new QPushButton(QStringLiteral("Botón"), window_);
    lay->addWidget(a_);
    lay->addWidget(b_);
    lay->addWidget(check_);
    lay->addWidget(button_);
    window_->show();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
    a_->setFocus();
  }
  void TearDown() override {
    delete window_;
    ui_.verify();
    setUi(nullptr);
  }

  // A click as the window system delivers it (through the window, where the focus
  // control decides before Qt moves the focus).
  void click(QWidget* w) {
    QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      w->mapTo(window_, w->rect().center()));
  }

  ScriptedUi ui_;
  QWidget* window_ = nullptr;
  KEdit* a_ = nullptr;
  KEdit* b_ = nullptr;
  KCheck* check_ = nullptr;
  QPushButton* button_ = nullptr;
};

TEST_F(KitTest, ARefusingExitHandlerKeepsTheFocusWhateverTheUserDoes) {
  std::vector<QWidget*> asked;
  a_->onExit = [&](QWidget* next) {
    asked.push_back(next);
    return a_->text() != "X";
  };
  int clicks = 0;
  QObject::connect(button_, &QPushButton::clicked, [&] { ++clicks; });
  QTest::keyClicks(a_, "X");

  QTest::keyClick(a_, Qt::Key_Tab);
  QTest::keyClick(a_, Qt::Key_Return);
  QTest::keyClick(a_, Qt::Key_Backtab, Qt::ShiftModifier);
  click(check_);
  click(button_);
  EXPECT_EQ(QApplication::focusWidget(), a_);
  EXPECT_FALSE(check_->isChecked()) << "a click on a check box does not act";
  EXPECT_EQ(clicks, 0) << "nor on a button";
  ASSERT_EQ(asked.size(), 5u);
  EXPECT_EQ(asked[0], b_) << "the handler knows where the focus is going";
  EXPECT_EQ(asked[1], b_);
  EXPECT_EQ(asked[3], check_);
  EXPECT_EQ(asked[4], button_);

  // Accepted: Enter moves on like Tab, a click acts.
  a_->setText("Y");
  QTest::keyClick(a_, Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), b_);
  a_->setFocus();
  QTest::qWait(QApplication::doubleClickInterval() + 20);  // not a double click
  click(check_);
  EXPECT_EQ(QApplication::focusWidget(), check_) << "an accepted click moves the focus";
}

TEST_F(KitTest, EnterHandlerKnowsWhereTheFocusCameFrom) {
  QWidget* from = nullptr;
  b_->onEnter = [&](QWidget* previous) { from = previous; };
  QTest::keyClick(a_, Qt::Key_Tab);
  EXPECT_EQ(from, a_);
}

TEST_F(KitTest, ZeroFillPicturesAndChangeEvents) {
  a_->SetZeroFill(true);
  int changes = 0;
  a_->onChange = [&] { ++changes; };
  struct Case {
    const char* typed;
    const char* left;
  };
  for (const Case& c : {Case{"12", "000012"}, Case{"AB", "AB"}, Case{"", ""}, Case{"123456", "123456"}}) {
    a_->setFocus();
    a_->clear();
    QTest::keyClicks(a_, c.typed);
    QTest::keyClick(a_, Qt::Key_Tab);
    EXPECT_EQ(a_->text(), c.left) << c.typed;
  }
  EXPECT_GT(changes, 0);
  changes = 0;
  a_->SetValue("999");
  EXPECT_EQ(changes, 0) << "values set by code are quiet";

  b_->SetPicture("@!K");
  b_->setFocus();
  b_->clear();
  QTest::keyClicks(b_, "pena");
  EXPECT_EQ(b_->text(), QStringLiteral("PENA"));
}

TEST_F(KitTest, DateEditAllowsTheEmptyDateRefusesBadOnesAndOpensTheCalendar) {
  auto* d = new KDateEdit(window_);
  window_->layout()->addWidget(d);
  d->show();
  d->setFocus();
  EXPECT_TRUE(d->GetDate().isEmpty());
  QTest::keyClick(d, Qt::Key_Tab);
  EXPECT_NE(QApplication::focusWidget(), d) << "an empty date may be left";

  d->setFocus();
  d->setText("31/02/2025");
  ui_.expectAlert("fecha");
  QTest::keyClick(d, Qt::Key_Tab);
  ui_.verify();
  EXPECT_EQ(QApplication::focusWidget(), d);

  d->SetDate(*Date::fromYmd(2025, 3, 14));
  QTest::keyClick(d, Qt::Key_F2);
  ASSERT_NE(d->Calendar(), nullptr);
  EXPECT_TRUE(d->Calendar()->isVisible());
  EXPECT_EQ(d->Calendar()->selectedDate(), QDate(2025, 3, 14));
  emit d->Calendar()->activated(QDate(2025, 4, 1));
  EXPECT_EQ(d->GetDate(), *Date::fromYmd(2025, 4, 1));
}

TEST_F(KitTest, NumberEditTakesNoMoreDigitsThanItsPictureAndRefusesWhatItCannotShow) {
  auto* n = new KNumEdit(window_, "@EZ 99,999.999");
  window_->layout()->addWidget(n);
  n->show();

  // Typed: the digits past the picture's places are not taken.
  struct Typed {
    const char* keys;
    const char* held;
    const char* left;  // shown once left
  };
  for (const Typed& c : {Typed{"120000", "12000", "12.000,000"}, Typed{"1234,56789", "1234,567", " 1.234,567"},
                         Typed{"99999,999", "99999,999", "99.999,999"}}) {
    n->setFocus();
    n->clear();
    QTest::keyClicks(n, c.keys);
    EXPECT_EQ(n->text(), c.held) << c.keys;
    QTest::keyClick(n, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), n) << c.keys;
    EXPECT_EQ(n->text(), c.left) << c.keys;
  }
  EXPECT_EQ(n->Number(), Decimal::parse("99999.999").value());

  // Put there some other way (pasted, set): what cannot be read or shown keeps the focus.
  struct Put {
    const char* text;
    const char* message;
  };
  for (const Put& c : {Put{"-99999", "demasiado grande para este campo: admite como mucho 5 cifras enteras y 3 decimales"},
                       Put{"99999,9996", "demasiado grande"}, Put{"12a", "no es un número válido"}}) {
    n->setFocus();
    n->setText(c.text);
    ui_.expectAlert(c.message);
    QTest::keyClick(n, Qt::Key_Tab);
    ui_.verify();
    EXPECT_EQ(QApplication::focusWidget(), n) << c.text;
    EXPECT_EQ(n->text(), c.text) << "left as it was for the user to put right";
  }

  // A number the program shows that the picture cannot hold: asterisks, but the number
  // is still the one given, and the edit may be left as it is.
  n->SetNumber(Decimal(120000));
  EXPECT_EQ(n->text(), "******,***");
  EXPECT_EQ(n->Number(), Decimal(120000));
  n->setFocus();
  QTest::keyClick(n, Qt::Key_Tab);
  EXPECT_NE(QApplication::focusWidget(), n);
  EXPECT_EQ(n->Number(), Decimal(120000));
}

TEST_F(KitTest, AValueSetByTheProgramIsShownFromItsStart) {
  auto* e = new KEdit(window_);
  window_->layout()->addWidget(e);
  e->setMaximumWidth(60);
  e->SetValue("ESTACION DE SERVICIO LA CARTUJA, S.L.");
  EXPECT_EQ(e->cursorPosition(), 0);
}

TEST_F(KitTest, BrowseRowCycleSavesOnceWithTheRowKind) {
  ArraySource src({"A", "B"}, {{"1", "x"}, {"2", "y"}});
  src.aEditable = {true, true};
  auto* g = new KBrowse(window_);
  window_->layout()->addWidget(g);
  g->lEditable = true;
  std::vector<std::pair<int, QString>> saves;
  g->onSave = [&](KBrowse& grid, int kind) {
    saves.emplace_back(kind, grid.Value(0));
    if (kind == 1) src.aRows.push_back({grid.Value(0), grid.Value(1)});
    return true;
  };
  int noData = 0;
  g->onNoData = [&](KBrowse&) { ++noData; };
  g->SetSource(&src);
  g->show();
  g->setFocus();
  EXPECT_EQ(g->RowCount(), 2);

  g->SetValue(0, "1b");
  EXPECT_TRUE(g->IsEditingRow());
  EXPECT_TRUE(g->CommitRow());
  QTest::keyClick(g, Qt::Key_Down);  // to the last row
  QTest::keyClick(g, Qt::Key_Down);  // past it: a new row
  EXPECT_EQ(g->EditKind(), 1) << "a row appended after the last";
  g->SetValue(0, "3");
  EXPECT_TRUE(g->CommitRow());
  ASSERT_EQ(saves.size(), 2u);
  EXPECT_EQ(saves[0], std::make_pair(0, QString("1b")));
  EXPECT_EQ(saves[1], std::make_pair(1, QString("3")));
  EXPECT_EQ(g->RowCount(), 3);

  // Esc drops the edits of a row.
  g->SetValue(1, "zzz");
  QTest::keyClick(g, Qt::Key_Escape);
  EXPECT_FALSE(g->IsEditingRow());
  EXPECT_EQ(saves.size(), 2u);

  src.aRows.clear();
  g->Refresh();
  EXPECT_EQ(noData, 1);
}

// A refused save keeps the row as typed (the user was told why): moving off it is held
// back, CommitRow says so, and Esc is how he gives it up.
TEST_F(KitTest, BrowseKeepsARowWhoseSaveWasRefused) {
  ArraySource src({"A", "B"}, {{"1", "x"}});
  src.aEditable = {true, true};
  auto* g = new KBrowse(window_);
  window_->layout()->addWidget(g);
  g->lEditable = true;
  bool accept = false;
  int calls = 0;
  g->onSave = [&](KBrowse& grid, int) {
    ++calls;
    if (accept) src.aRows.push_back({grid.Value(0), grid.Value(1)});
    return accept;
  };
  g->SetSource(&src);
  g->show();
  g->setFocus();
  g->AppendRow();
  g->SetValue(0, "2");
  g->SetValue(1, "y");
  EXPECT_FALSE(g->CommitRow());
  EXPECT_TRUE(g->IsEditingRow());
  EXPECT_EQ(g->EditKind(), 1);
  EXPECT_EQ(g->Value(1), "y");
  EXPECT_EQ(g->currentIndex().row(), 1);
  QTest::keyClick(g, Qt::Key_Up);  // leaving the row tries again, and stays
  QTest::qWait(5);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(g->currentIndex().row(), 1);
  EXPECT_TRUE(g->IsEditingRow());
  accept = true;
  EXPECT_TRUE(g->CommitRow());
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(g->RowCount(), 2);

  accept = false;
  g->AppendRow();
  g->SetValue(0, "3");
  EXPECT_FALSE(g->CommitRow());
  // The box telling why, or any other window, taking the focus is not leaving the row:
  // no second attempt (that would tell the user again, and again).
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
  g->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return g->hasFocus(); }));
  const int before = calls;
  QWidget box;
  box.show();
  box.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
  QTest::qWait(20);
  EXPECT_EQ(calls, before);
  box.close();
  // Enter on the last cell tries once, and stays on the row.
  g->setFocus();
  g->setCurrentIndex(g->model()->index(g->currentIndex().row(), 1));
  QTest::keyClick(g, Qt::Key_Return);
  QTest::qWait(10);
  EXPECT_EQ(calls, before + 1);
  EXPECT_TRUE(g->IsEditingRow());
  QTest::keyClick(g, Qt::Key_Escape);
  EXPECT_FALSE(g->IsEditingRow());
  EXPECT_EQ(g->RowCount(), 2);
}

// The clerk's way: type a cell, Enter, the next editable cell; the read-only column
// is passed over, Enter on the last cell saves the row and opens the next.
TEST_F(KitTest, BrowseTypedByKeyboardFillsEachCellInTurn) {
  ArraySource src({"A", "Nombre", "B", "C"}, {});
  src.aEditable = {true, false, true, true};
  auto* g = new KBrowse(window_);
  window_->layout()->addWidget(g);
  g->lEditable = true;
  std::vector<std::vector<QString>> saved;
  g->onSave = [&](KBrowse& grid, int kind) {
    EXPECT_EQ(kind, 1);
    saved.push_back({grid.Value(0), grid.Value(2), grid.Value(3)});
    src.aRows.push_back({grid.Value(0), "", grid.Value(2), grid.Value(3)});
    return true;
  };
  g->SetSource(&src);
  g->show();
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
  g->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == g; }));
  for (const char* t : {"1", "22", "333"}) {
    // Key by key to whatever has the focus: the first key opens the cell's editor.
    for (const char* c = t; *c; ++c) QTest::keyClick(QApplication::focusWidget(), *c);
    // The grid moves on once the editor has closed: wait for it, as a typist does.
    const QModelIndex before = g->currentIndex();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return g->currentIndex() != before; }));
  }
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0], (std::vector<QString>{"1", "22", "333"}));
  EXPECT_EQ(g->EditKind(), 1) << "the next row is open";
  EXPECT_EQ(g->currentIndex().column(), 0);
}

}  // namespace
}  // namespace korvex::kit
