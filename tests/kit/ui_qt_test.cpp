/*
 * Drives the dialogs that QtUi opens with no person at the screen. whenModal arms a polling timer
 * before each blocking QtUi call; once a modal window is visible, the test's callback records what
 * it shows and answers it by a click or a key, so the call returns. Each test then compares the
 * recorded title, text, sorted buttons, default button and icon with the expected Spanish wording,
 * and checks the answer returned. qtFileFilter is checked on its own, on pairs of a description
 * and its patterns.
 */
#include "kit/ui_qt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace korvex {
namespace {

class QtUiTest : public ::testing::Test {
 protected:
  // The application is made once per process and shared by every suite. The offscreen platform is
  // chosen only when no platform is already set, so the tests run without a display.
  static void SetUpTestSuite() {
    if (QApplication::instance() != nullptr) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "kit_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);  // lives until the test program ends
  }

  // Runs `act` on the next modal window as soon as it shows; records whether it ran.
  void whenModal(std::function<void(QWidget*)> act) {
    // Reset here so that a true left by an earlier dialog cannot pass the check that follows the
    // next call.
    acted_ = false;
    // The timer has no parent and deletes itself once it finds the modal window. It must be
    // started before the QtUi call, because that call blocks until the box is answered; the timer
    // then fires inside the dialog's own event loop.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [this, timer, act]() {
      QWidget* modal = QApplication::activeModalWidget();
      // Polled every 5 ms. A modal widget that exists but is not yet visible is passed over, so
      // act never runs on a box that is still being built.
      if (modal == nullptr || !modal->isVisible()) return;
      timer->stop();
      timer->deleteLater();
      acted_ = true;
      // The QPointer becomes null if answering the dialog destroys it, so the delayed reject below
      // never reaches a deleted widget.
      const QPointer<QWidget> guard(modal);
      act(modal);
      // A failed check inside `act` must not leave the box open and hang the test.
      QTimer::singleShot(200, [guard]() {
        auto* dialog = qobject_cast<QDialog*>(guard.data());
        if (dialog != nullptr && dialog->isVisible()) dialog->reject();
      });
    });
    timer->start();
  }

  static std::vector<QString> buttonTexts(QMessageBox* box) {
    std::vector<QString> texts;
    // Mnemonic ampersands are stripped and the texts are sorted, so the comparison ignores both
    // accelerators and the order the style lays the buttons out in.
    for (QAbstractButton* b : box->buttons()) texts.push_back(b->text().remove('&'));
    std::sort(texts.begin(), texts.end());
    return texts;
  }

  static QAbstractButton* buttonNamed(QMessageBox* box, const QString& text) {
    for (QAbstractButton* b : box->buttons()) {
      // Matched without ampersands, as in buttonTexts; returns nullptr when no button has that
      // text.
      if (b->text().remove('&') == text) return b;
    }
    return nullptr;
  }

  QtUi ui_;
  bool acted_ = false;
};

TEST_F(QtUiTest, QuestionsHaveSpanishButtonsAndTheRightDefault) {
  struct Case {
    const char* kind;
    std::vector<QString> buttons;  // sorted
    QString defaultButton;
    QString pressed;               // "" = Escape; "tecla x": the letter x
    bool expected;
  };
  // Example: noYes answered with the key s returns true although No is the default, and Escape
  // counts as false for every kind.
  const std::vector<Case> cases = {
      {"yesNo", {"No", "Sí"}, "Sí", "Sí", true},
      {"yesNo", {"No", "Sí"}, "Sí", "No", false},
      {"yesNo", {"No", "Sí"}, "Sí", "", false},
      {"noYes", {"No", "Sí"}, "No", "Sí", true},
      {"noYes", {"No", "Sí"}, "No", "No", false},
      {"noYes", {"No", "Sí"}, "No", "tecla s", true},
      {"yesNo", {"No", "Sí"}, "Sí", "tecla n", false},
      {"retry", {"Cancelar", "Reintentar"}, "Reintentar", "Reintentar", true},
      {"retry", {"Cancelar", "Reintentar"}, "Reintentar", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " pressing " + c.pressed.toStdString());
    QString title;
    QString text;
    std::vector<QString> buttons;
    QString defaultButton;
    whenModal([&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(box, nullptr);
      title = box->windowTitle();
      text = box->text();
      buttons = buttonTexts(box);
      defaultButton = box->defaultButton() ? box->defaultButton()->text().remove('&') : QString();
      if (c.pressed.isEmpty()) {
        QTest::keyClick(box, Qt::Key_Escape);
      } else if (c.pressed.startsWith("tecla ")) {
        // back() is the last character, so "tecla s" sends the key s.
        QTest::keyClick(box, c.pressed.back().toLatin1());
      } else {
        buttonNamed(box, c.pressed)->click();
      }
    });
    // The kind picks which of the three QtUi calls is made; any kind other than yesNo or noYes
    // goes to retry.
    const std::string kind = c.kind;
    bool answer;
    if (kind == "yesNo") {
      answer = ui_.yesNo("¿Borrar el albarán?", "Albaranes");
    } else if (kind == "noYes") {
      answer = ui_.noYes("¿Borrar el albarán?", "Albaranes");
    } else {
      answer = ui_.retry("¿Borrar el albarán?", "Albaranes");
    }
    // Asserted because, if no modal box was seen, the recorded fields are still empty and the
    // checks below would only repeat that failure.
    ASSERT_TRUE(acted_);
    EXPECT_EQ(answer, c.expected);
    EXPECT_EQ(title, QString("Albaranes"));
    EXPECT_EQ(text, QString("¿Borrar el albarán?"));
    EXPECT_EQ(buttons, c.buttons);
    EXPECT_EQ(defaultButton, c.defaultButton);
  }
}

TEST_F(QtUiTest, MessagesHaveOneAceptarAndTheirIcon) {
  struct Case {
    std::function<void(QtUi&)> call;
    QMessageBox::Icon icon;
    QString title;
  };
  // alert and info supply their own titles, Atención and Información, while stop shows the title
  // it is given.
  const std::vector<Case> cases = {
      {[](QtUi& u) { u.alert("Atención al dato"); }, QMessageBox::Warning, "Atención"},
      {[](QtUi& u) { u.stop("No se pudo", "Empresas"); }, QMessageBox::Critical, "Empresas"},
      {[](QtUi& u) { u.info("Hecho"); }, QMessageBox::Information, "Información"},
  };
  for (const Case& c : cases) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    std::vector<QString> buttons;
    whenModal([&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(box, nullptr);
      icon = box->icon();
      title = box->windowTitle();
      buttons = buttonTexts(box);
      // Return presses the default button, which is the single Aceptar.
      QTest::keyClick(box, Qt::Key_Return);
    });
    c.call(ui_);
    ASSERT_TRUE(acted_);
    EXPECT_EQ(icon, c.icon);
    EXPECT_EQ(title, c.title);
    EXPECT_EQ(buttons, std::vector<QString>{"Aceptar"});
  }
}

TEST_F(QtUiTest, BoxesBelongToTheActiveWindow) {
  QWidget main;
  main.show();
  // The window is made active explicitly, since on the offscreen platform showing a window need
  // not activate it; the box's parent is then compared with it.
  QApplication::setActiveWindow(&main);
  ASSERT_EQ(QApplication::activeWindow(), &main);
  QWidget* parent = nullptr;
  whenModal([&](QWidget* w) {
    parent = w->parentWidget();
    QTest::keyClick(w, Qt::Key_Escape);
  });
  // Escape on a noYes box answers false.
  EXPECT_FALSE(ui_.noYes("¿Seguro?"));
  ASSERT_TRUE(acted_);
  EXPECT_EQ(parent, &main);
}

TEST_F(QtUiTest, InputReturnsUtf8TextOrNothing) {
  QStringList buttons;
  whenModal([&](QWidget* w) {
    auto* dialog = qobject_cast<QInputDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    // The third argument of input is the text the dialog opens with.
    EXPECT_EQ(dialog->textValue(), QString("01"));
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) buttons << b->text();
    // Accented letters check that the text comes back as a UTF-8 std::string.
    dialog->setTextValue(QString("Peña Ñandú"));
    dialog->accept();
  });
  EXPECT_EQ(ui_.input("Nombre", "Empresa", "01"), std::optional<std::string>("Peña Ñandú"));
  ASSERT_TRUE(acted_);
  buttons.sort();
  EXPECT_EQ(buttons, QStringList({"Aceptar", "Cancelar"}));

  // A rejected dialog gives nullopt, not an empty string.
  whenModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
  EXPECT_EQ(ui_.input("Nombre"), std::nullopt);
  ASSERT_TRUE(acted_);
}

TEST_F(QtUiTest, ChooseFileCancelled) {
  QString filter;
  whenModal([&](QWidget* w) {
    auto* dialog = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    filter = dialog->nameFilters().join(";;");
    dialog->reject();
  });
  // The filter of description|patterns pairs is converted before the dialog shows it; *.* becomes
  // *.
  EXPECT_EQ(ui_.chooseFile("Seleccionar imagen", "Imágenes|*.bmp;*.jpg|Todos|*.*"),
            std::nullopt);
  ASSERT_TRUE(acted_);
  EXPECT_EQ(filter, QString("Imágenes (*.bmp *.jpg);;Todos (*)"));
}

TEST(QtFileFilter, ConvertsPairs) {
  struct Case {
    const char* filter;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"Ficheros de imágenes|*.bmp;*.jpg;*.jpeg;*.gif|Todos los ficheros|*.*",
       "Ficheros de imágenes (*.bmp *.jpg *.jpeg *.gif);;Todos los ficheros (*)"},
      {"Formatos|*.FRN", "Formatos (*.FRN)"},
      {"", ""},
      {"Sin patrones", ""},  // an unpaired description is dropped
  };
  // Each description|patterns pair becomes "description (p1 p2)": semicolons between patterns
  // become spaces, *.* becomes *, and pairs are joined by ";;". A description with no patterns
  // after it is dropped, so "Sin patrones" gives an empty filter.
  for (const Case& c : cases) EXPECT_EQ(qtFileFilter(c.filter), QString(c.expected)) << c.filter;
}

}  // namespace
}  // namespace korvex
