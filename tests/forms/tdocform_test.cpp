// The document form on purchase delivery notes (COMPRA "AL" with LINEAS "AL" lines),
// the search dialog, and what happens when other processes hold locks or number too.
#include "forms/tdocform.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>

#include <set>

#include "core/decimal_print.h"
#include "engine/aliases.h"
#include "forms/busca.h"
#include "forms/forms_fixture.h"
#include "forms/numbering.h"
#include "forms/tbuscar.h"

namespace korvex::forms::test {
namespace {

// Purchase delivery-note form: headers in COMPRA under TIPO "AL", their lines in LINEAS under the
// same prefix, which both the numbering and the line scope use.
class TEntradaForm : public TDocForm {
 public:
  using TDocForm::TDocForm;
  kit::KEdit* oCodpro = nullptr;

 protected:
  void Initialize() override {
    nHelp = 21;
    setWindowTitle(QStringLiteral("Albaranes de compra"));
    oTable = oEmpresa->GetCompras();
    cPrefix = "AL";
    // Every header the form writes gets TIPO "AL", and documents are numbered only among headers
    // of that type.
    Fixed("TIPO", "AL");
    oTable2 = oEmpresa->GetLineas();
    cLinePrefix = "AL";
    DocKey(QStringLiteral("Número"));
    DateField(QStringLiteral("Fecha"), "FECHA");
    oCodpro = Edit(QStringLiteral("Proveedor"), "CODPRO", 6);
    // The quantity picture "@E 99,999.99" lets the column hold at most five integer digits, which
    // the overflow test relies on.
    Lines({{"Concepto", "CONCEPTO", "", true},
           {"Descripción", "DESCRI", "", true},
           {"Cantidad", "CANTIDAD", "@E 99,999.99", true}});
    // Called last, after the tables, key, fields and grid columns have been declared.
    TDocForm::Initialize();
  }
};

// Key-and-name form on the drivers' table; the key's button opens the search dialog over the
// company's shared oConductor cursor.
class TConducLookup : public TStdForm {
 public:
  using TStdForm::TStdForm;
  kit::KEdit* oNombre = nullptr;

 protected:
  void Initialize() override {
    oTable = oEmpresa->GetConductor();
    Key(QStringLiteral("Código"), "CODIGO", 6,
        [this](kit::KButtonEdit* e) { BUSCACONDUCTOR(e, oEmpresa->oConductor.get()); });
    oNombre = Edit(QStringLiteral("Nombre"), "NOMBRE", 40);
    TStdForm::Initialize();
  }
};

class DocFormTest : public FormsTest {
 protected:
  static QWidget* focused() { return QApplication::focusWidget(); }
  // Sends the key to whatever has focus, so a run of presses follows the form as it moves focus.
  static void press(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { key(focused(), k, m); }

  void addDoc(const std::string& tipo, const std::string& period, const std::string& number) {
    auto t = emp_->GetCompras();
    addRecord(*t, {{"TIPO", tipo}, {"PERIODO", period}, {"NUMERO", number}});
  }
  void addLine(const std::string& period, const std::string& number, const std::string& line,
               const std::string& concepto) {
    auto t = emp_->GetLineas();
    addRecord(*t, {{"TIPO", "AL"}, {"PERIODO", period}, {"NUMERO", number}, {"NLINEA", line},
                   {"CONCEPTO", concepto}});
  }
  // "NLINEA:CONCEPTO" of a document's lines in line order.
  std::vector<std::string> lines(const std::string& period, const std::string& number) {
    auto t = emp_->GetLineas();
    std::vector<std::string> out;
    // Scoping on "AL" + period + number keeps only that document's lines; e.g. "AL26000001" for
    // document 000001 of period 26.
    t->SetScope("AL" + period + number);
    for (t->GoTop(); !t->Eof(); t->Skip())
      out.push_back(t->GetText("NLINEA") + ":" + trimmed(t->GetText("CONCEPTO")));
    return out;
  }
  // Each header as TIPO + PERIODO + NUMERO, e.g. "AL26000001", in the table's current order.
  std::vector<std::string> docs() {
    auto t = emp_->GetCompras();
    std::vector<std::string> out;
    for (t->GoTop(); !t->Eof(); t->Skip())
      out.push_back(t->GetText("TIPO") + t->GetText("PERIODO") + t->GetText("NUMERO"));
    return out;
  }
  TEntradaForm* open() {
    auto* f = new TEntradaForm(emp_);
    EXPECT_TRUE(f->Show());
    settle();
    return f;
  }
  // Types a number and shows the document (first Enter), then starts editing.
  void showDoc(TEntradaForm* f, const QString& number, bool edit) {
    // The number field is cleared first so that a number typed earlier does not stick to the new
    // one.
    f->oNumero->setFocus();
    f->oNumero->clear();
    type(f->oNumero, number);
    press(Qt::Key_Return);
    if (edit) {
      press(Qt::Key_Return);  // to the period
      press(Qt::Key_Return);  // to the data
    }
  }
};

// A new document's number counts only headers of its own type and period.
TEST_F(DocFormTest, NumberingRestartsEveryPeriodAndKeepsToItsGroup) {
  const std::string now = CurrentPeriod();
  // The previous period, e.g. "26" gives "25", with "00" wrapping to "99".
  const std::string before = now == "00" ? "99" : std::string{now[0], static_cast<char>(now[1] - 1)};
  // Neither the older period's 000007 nor the FA header's 000050 may push the new number past
  // 000001.
  addDoc("AL", before, "000007");
  addDoc("FA", now, "000050");
  TEntradaForm* f = open();
  press(Qt::Key_Return);
  EXPECT_EQ(f->oNumero->text(), "??????");
  EXPECT_EQ(f->oPeriodo->Value(), now);
  press(Qt::Key_Return);
  press(Qt::Key_Return);
  ASSERT_TRUE(f->lEditing);
  f->oCodpro->setFocus();
  type(f->oCodpro, "000001");
  // Accepting saves the header and only then draws its number.
  f->Aceptar();
  EXPECT_EQ(f->oNumero->text(), "000001");
  EXPECT_EQ(docs(), (std::vector<std::string>{"AL" + before + "000007", "AL" + now + "000001",
                                              "FA" + now + "000050"}));
}

TEST_F(DocFormTest, TypingANumberWithAnEmptyPeriodFillsTheYearAndWaits) {
  TEntradaForm* f = open();
  f->oPeriodo->SetValue("");
  f->oNumero->setFocus();
  type(f->oNumero, "5");
  press(Qt::Key_Return);
  EXPECT_EQ(f->oPeriodo->Value(), CurrentPeriod());
  EXPECT_EQ(focused(), f->oNumero);
}

// Moving into the grid of an unsaved document has to save and number its header first, so that the
// lines have a document to belong to.
TEST_F(DocFormTest, EnteringTheGridOfANewDocumentSavesAndNumbersTheHeader) {
  TEntradaForm* f = open();
  press(Qt::Key_Return);
  press(Qt::Key_Return);
  press(Qt::Key_Return);
  f->oLineas->setFocus();
  settle();
  EXPECT_EQ(f->oNumero->text(), "000001");
  EXPECT_EQ(docs(), (std::vector<std::string>{"AL" + CurrentPeriod() + "000001"}));
  // A first line typed into the empty grid.
  f->oLineas->AppendRow();
  // Column 0 is Concepto and column 2 Cantidad; the quantity is typed with a decimal comma.
  f->oLineas->SetValue(0, "GASOIL");
  f->oLineas->SetValue(2, "12,5");
  EXPECT_TRUE(f->oLineas->CommitRow());
  // The first line of an empty document is numbered 000002.
  EXPECT_EQ(lines(CurrentPeriod(), "000001"), (std::vector<std::string>{"000002:GASOIL"}));
  // Esc in the grid keeps the header.
  press(Qt::Key_Escape);
  EXPECT_EQ(focused(), f->oNumero);
  EXPECT_EQ(docs().size(), 1u);
}

// An inserted line takes the number of the row it is put before, and the lines behind it that
// would clash move up one; an appended line goes two past the last.
TEST_F(DocFormTest, InsertedAndAppendedLinesAreRenumbered) {
  addDoc("AL", "26", "000001");
  addLine("26", "000001", "000002", "A");
  addLine("26", "000001", "000004", "B");
  addLine("26", "000001", "000005", "C");
  TEntradaForm* f = open();
  f->oPeriodo->SetValue("26");
  showDoc(f, "1", true);
  ASSERT_EQ(f->oLineas->RowCount(), 3);
  f->oLineas->setFocus();
  settle();
  f->oLineas->setCurrentIndex(f->oLineas->model()->index(1, 0));  // line 000004
  key(f->oLineas, Qt::Key_Insert);
  f->oLineas->SetValue(0, "NUEVA");
  ASSERT_TRUE(f->oLineas->CommitRow());
  // 000004 and 000005 were consecutive, so B and C both move: B to 000005, C to 000006.
  EXPECT_EQ(lines("26", "000001"),
            (std::vector<std::string>{"000002:A", "000004:NUEVA", "000005:B", "000006:C"}));

  f->oLineas->setCurrentIndex(f->oLineas->model()->index(3, 0));
  key(f->oLineas, Qt::Key_Down);  // past the last row: a new one
  f->oLineas->SetValue(0, "FINAL");
  ASSERT_TRUE(f->oLineas->CommitRow());
  // Appended after 000006, so two on: 000008.
  EXPECT_EQ(lines("26", "000001").back(), "000008:FINAL");
}

// Inserting before 000004 has to move 000005 first; if that line cannot be locked, no line is
// moved or written.
TEST_F(DocFormTest, InsertingBeforeALineLockedElsewhereLeavesTheLinesAsTheyWere) {
  addDoc("AL", "26", "000001");
  addLine("26", "000001", "000002", "A");
  addLine("26", "000001", "000004", "B");
  addLine("26", "000001", "000005", "C");
  TEntradaForm* f = open();
  f->oPeriodo->SetValue("26");
  showDoc(f, "1", true);
  f->oLineas->setFocus();
  settle();
  f->oLineas->setCurrentIndex(f->oLineas->model()->index(1, 0));  // line 000004
  key(f->oLineas, Qt::Key_Insert);
  f->oLineas->SetValue(0, "NUEVA");
  {
    // The last line of the run that has to move up is held by another workstation.
    LockHolder holder(std::string("LINEAS01.DBF"), "NUMERO", "AL26000001000005");
    // Declining the retry makes the commit give up.
    ui_.expectYesNo("bloqueado por otro usuario", false);
    EXPECT_FALSE(f->oLineas->CommitRow());
    ui_.verify();
  }
  EXPECT_EQ(lines("26", "000001"), (std::vector<std::string>{"000002:A", "000004:B", "000005:C"}));
  EXPECT_TRUE(f->oLineas->IsEditingRow()) << "the row stays as typed";
  EXPECT_EQ(f->oLineas->Value(0), "NUEVA");

  // Once the line is free the same row goes in.
  ASSERT_TRUE(f->oLineas->CommitRow());
  EXPECT_EQ(lines("26", "000001"),
            (std::vector<std::string>{"000002:A", "000004:NUEVA", "000005:B", "000006:C"}));
}

// A stored value wider than the column's picture is shown as stars and never rewritten unless the
// user types a new value.
TEST_F(DocFormTest, ANumberCellThatCannotBeStoredRefusesTheRowAndIsNeverSavedAsZero) {
  addDoc("AL", "26", "000001");
  addLine("26", "000001", "000002", "A");
  {
    // A quantity wider than the column's picture "@E 99,999.99" shows.
    auto t = emp_->GetLineas();
    ASSERT_TRUE(t->Seek("AL26000001000002"));
    ASSERT_TRUE(t->RegLock());
    t->PutNumber("CANTIDAD", Decimal(120000));
    t->Commit();
    t->RegUnlock();
  }
  TEntradaForm* f = open();
  f->oPeriodo->SetValue("26");
  showDoc(f, "1", true);
  f->oLineas->setFocus();
  settle();
  ASSERT_EQ(f->oLineas->RowCount(), 1);
  // 120000 needs six integer digits, more than the picture's five, so the cell shows stars.
  EXPECT_EQ(f->oLineas->Value(2), "******,**");

  // Another cell of the row changed: the quantity only shown is left as it is.
  f->oLineas->SetValue(1, "OTRA");
  ASSERT_TRUE(f->oLineas->CommitRow());
  auto quantity = [this] {
    auto t = emp_->GetLineas();
    EXPECT_TRUE(t->Seek("AL26000001000002"));
    return t->GetNumber("CANTIDAD");
  };
  // Saving the row after a change to another cell kept the stored quantity, instead of parsing the
  // stars.
  EXPECT_EQ(quantity(), Decimal(120000));

  struct Case {
    const char* typed;
    const char* message;
  };
  // Each bad value is tried both on the existing row and on a newly inserted one; "-99999" is
  // refused as too large, like the six-digit value.
  for (const Case& c : {Case{"12a", "El valor de \"Cantidad\" no es un número válido."},
                        Case{"120000", "El valor de \"Cantidad\" es demasiado grande: admite como mucho 5 cifras enteras."},
                        Case{"-99999", "El valor de \"Cantidad\" es demasiado grande"}}) {
    for (bool newRow : {false, true}) {
      f->oLineas->setCurrentIndex(f->oLineas->model()->index(0, 2));
      if (newRow) key(f->oLineas, Qt::Key_Insert);
      f->oLineas->SetValue(2, c.typed);
      ui_.expectAlert(c.message);
      EXPECT_FALSE(f->oLineas->CommitRow()) << c.typed;
      ui_.verify();
      EXPECT_EQ(f->oLineas->Value(2), c.typed) << "the row stays as typed";
      // CancelRow drops the refused edit, so the next case starts from the stored row.
      f->oLineas->CancelRow();
      EXPECT_EQ(lines("26", "000001"), (std::vector<std::string>{"000002:A"})) << c.typed;
      EXPECT_EQ(quantity(), Decimal(120000)) << c.typed;
    }
  }
}

// Deleting a document removes its lines in order and stops at one it cannot lock; the header is
// kept while lines remain.
TEST_F(DocFormTest, DeletingADocumentStopsAtALineLockedElsewhere) {
  addDoc("AL", "26", "000001");
  addLine("26", "000001", "000002", "A");
  addLine("26", "000001", "000004", "B");
  addLine("26", "000001", "000005", "C");
  TEntradaForm* f = open();
  f->oPeriodo->SetValue("26");
  showDoc(f, "1", false);
  {
    LockHolder holder(std::string("LINEAS01.DBF"), "NUMERO", "AL26000001000004");
    ui_.expectNoYes("¿ Desea eliminar este documento ?", true);
    ui_.expectNoYes("¿ Está seguro ?", true);
    // Declining the retry ends the deletion with 000002 already gone, and 000004 and 000005 left
    // in place.
    ui_.expectYesNo("bloqueado por otro usuario", false);
    press(Qt::Key_F4);
    ui_.verify();
  }
  EXPECT_EQ(docs(), (std::vector<std::string>{"AL26000001"})) << "the header stays";
  EXPECT_EQ(lines("26", "000001"), (std::vector<std::string>{"000004:B", "000005:C"}));
}

// A lock held elsewhere, declined at the retry question, leaves the form browsing, holding no
// lock, with focus back on the key.
TEST_F(DocFormTest, ARecordLockedElsewhereMakesEditingFallBackToBrowsing) {
  auto t = emp_->GetConductor();
  addRecord(*t, {{"CODIGO", "000012"}, {"NOMBRE", "PEREZ"}});
  auto* f = new TConducLookup(emp_);
  ASSERT_TRUE(f->Show());
  settle();
  LockHolder holder(std::string("CONDUC01.DBF"), "CODIGO", "000012");
  f->oKeyField->clear();
  // The form zero-fills "12" to the stored key 000012.
  type(f->oKeyField, "12");
  press(Qt::Key_Return);
  ui_.expectYesNo("El registro está bloqueado por otro usuario", false);
  press(Qt::Key_Return);
  ui_.verify();
  EXPECT_EQ(focused(), f->oKeyField);
  EXPECT_FALSE(f->lEditing);
  EXPECT_FALSE(f->lLocked);
}

// Runs `act` on the search dialog as soon as it is up.
void onSearchDialog(std::function<void(TBuscar*)> act) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    if (auto* d = qobject_cast<TBuscar*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      act(d);
    }
  });
  timer->start();
}

// The dialog works on the shared cursor but must leave its order, scope, record and the current
// alias as it found them.
TEST_F(DocFormTest, SearchDialogChoosesByNameAndLeavesTheSharedCursorAsItWas) {
  auto t = emp_->GetConductor();
  addRecord(*t, {{"CODIGO", "000001"}, {"NOMBRE", "LOPEZ"}});
  addRecord(*t, {{"CODIGO", "000002"}, {"NOMBRE", "PEREZ"}});
  addRecord(*t, {{"CODIGO", "000003"}, {"NOMBRE", "ALONSO"}});
  engine::TDbf& shared = *emp_->oConductor;
  shared.OrdSetFocus("CODIGO");
  shared.SetScope("000002", "000003");
  shared.Seek("000003");
  // Another alias is made current so that the test can check it is current again after the dialog.
  engine::SelectAlias("OTRA");
  const uint32_t recno = shared.Recno();

  auto* f = new TConducLookup(emp_);
  ASSERT_TRUE(f->Show());
  settle();
  int exits = 0;
  // The key field's exit handler is wrapped to count calls: cancelling must not run it, and
  // choosing must run it once.
  auto buscar = f->oKeyField->onExit;
  f->oKeyField->onExit = [&exits, buscar](QWidget* next) {
    ++exits;
    return buscar(next);
  };

  // Cancelling: nothing changes, no exit handler.
  onSearchDialog([](TBuscar* d) {
    EXPECT_EQ(d->Orders()->currentText(), "NOMBRE") << "the second order first";
    // The scope was set on the CODIGO order, and the dialog lists by NOMBRE, so all three drivers
    // appear.
    EXPECT_EQ(d->Grid()->RowCount(), 3);
    key(d->Grid(), Qt::Key_Escape);
  });
  static_cast<kit::KButtonEdit*>(f->oKeyField)->ClickButton();
  EXPECT_EQ(exits, 0);
  EXPECT_EQ(f->oKeyField->text(), "");

  // Typing jumps by name; Enter chooses and the form loads the record.
  onSearchDialog([](TBuscar* d) {
    // Typed letters search by name: "pe" lands on PEREZ.
    QTest::keyClicks(d->Grid(), "pe");
    EXPECT_EQ(d->SearchText(), "pe");
    EXPECT_EQ(trimmed(d->Cursor().GetText("NOMBRE")), "PEREZ");
    key(d->Grid(), Qt::Key_Return);
  });
  static_cast<kit::KButtonEdit*>(f->oKeyField)->ClickButton();
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(f->oKeyField->text(), "000002");
  EXPECT_EQ(f->oNombre->text(), "PEREZ");

  EXPECT_EQ(shared.OrdSetFocus(), "CODIGO");
  EXPECT_EQ(shared.Recno(), recno);
  EXPECT_EQ(engine::CurrentAlias(), "OTRA");
  shared.GoTop();
  EXPECT_EQ(shared.GetText("CODIGO"), "000002") << "the scope is still in force";
}

// Here the scope is set on the NOMBRE order and a filter drops 000003, so the dialog, opening on
// NOMBRE, lists only PERALTA and PEREZ, even though the table's order was moved back to CODIGO.
TEST_F(DocFormTest, SearchDialogOffersOnlyWhatTheScopeAndFilterOfItsTableLetThrough) {
  auto t = emp_->GetConductor();
  addRecord(*t, {{"CODIGO", "000001"}, {"NOMBRE", "LOPEZ"}});
  addRecord(*t, {{"CODIGO", "000002"}, {"NOMBRE", "PEREZ"}});
  addRecord(*t, {{"CODIGO", "000003"}, {"NOMBRE", "PEREDA"}});
  addRecord(*t, {{"CODIGO", "000004"}, {"NOMBRE", "PERALTA"}});
  addRecord(*t, {{"CODIGO", "000005"}, {"NOMBRE", "ALONSO"}});
  engine::TDbf& shared = *emp_->oConductor;
  shared.OrdSetFocus("NOMBRE");
  shared.SetScope("PE");
  ASSERT_TRUE(shared.SetFilter("CODIGO <> '000003'"));
  shared.OrdSetFocus("CODIGO");

  auto* f = new TConducLookup(emp_);
  ASSERT_TRUE(f->Show());
  settle();
  onSearchDialog([this](TBuscar* d) {
    ASSERT_EQ(d->Orders()->currentText(), "NOMBRE");
    std::vector<std::string> names;
    for (int r = 0; r < d->Grid()->RowCount(); ++r)
      names.push_back(trimmed(d->Grid()->model()->index(r, 1).data().toString().toStdString()));
    EXPECT_EQ(names, (std::vector<std::string>{"PERALTA", "PEREZ"}));
    // The scope's "PE" is already implied, so "rez" finds PEREZ.
    QTest::keyClicks(d->Grid(), "rez");  // typed after the scope's prefix
    EXPECT_EQ(trimmed(d->Cursor().GetText("NOMBRE")), "PEREZ");
    key(d->Grid(), Qt::Key_Return);
  });
  static_cast<kit::KButtonEdit*>(f->oKeyField)->ClickButton();
  EXPECT_EQ(f->oKeyField->text(), "000002");

  // The table keeps its own scope and filter.
  shared.OrdSetFocus("NOMBRE");
  std::vector<std::string> codes;
  for (shared.GoTop(); !shared.Eof(); shared.Skip()) codes.push_back(shared.GetText("CODIGO"));
  // Still scoped to "PE" and filtered: PERALTA (000004) then PEREZ (000002), in name order.
  EXPECT_EQ(codes, (std::vector<std::string>{"000004", "000002"}));
}

// Two processes draw document numbers of one period at the same moment.
TEST_F(DocFormTest, ConcurrentNumberingNeverRepeatsANumber) {
  constexpr int kChildren = 3, kEach = 12;
  std::vector<pid_t> kids;
  int go[2];
  // The children block reading `go` until the parent closes its write end, which releases them all
  // at once with end-of-file.
  ASSERT_EQ(pipe(go), 0);
  for (int c = 0; c < kChildren; ++c) {
    pid_t pid = fork();
    if (pid == 0) {
      // Always answers retry, so a child waits out another's lock instead of failing.
      struct PatientUi : StderrUi {
        bool retry(const std::string&, const std::string&) override { return true; }
      } patient;
      setUi(&patient);
      // Each child closes its own copy of the write end; otherwise end-of-file would never come
      // and its read would block for good.
      close(go[1]);
      char x;
      (void)!read(go[0], &x, 1);  // all start together
      engine::TDbf t;
      // Each child opens the table under its own alias.
      t.New("COMPRA01.DBF", "NUM" + std::to_string(c), false, "NUMERO");
      if (!t.Open(false, false)) _exit(2);
      for (int i = 0; i < kEach; ++i) {
        if (!t.Append()) _exit(3);
        t.PutText("TIPO", "AL");
        t.PutText("PERIODO", "26");
        // The placeholder stands in the number field until DrawNumber replaces it.
        t.PutText("NUMERO", "??????");
        if (DrawNumber(t, {"AL26", "NUMERO", 6}).outcome != Numbering::kNumbered) _exit(4);
        t.RegUnlock();
      }
      _exit(0);
    }
    kids.push_back(pid);
  }
  close(go[0]);
  close(go[1]);  // releases every child at once
  for (pid_t k : kids) {
    int status = 0;
    waitpid(k, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  std::set<std::string> seen;
  for (const std::string& d : docs()) EXPECT_TRUE(seen.insert(d).second) << "repeated " << d;
  EXPECT_EQ(seen.size(), static_cast<size_t>(kChildren * kEach));
  // 36 distinct numbers whose highest is 000036 means 000001 to 000036 were each used once, with
  // no gaps.
  EXPECT_EQ(*seen.rbegin(), "AL26" + ZeroFilled(kChildren * kEach, 6));
}

}  // namespace
}  // namespace korvex::forms::test
