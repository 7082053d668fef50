// The portfolio company of cartera_fixture.h with the Qt application (offscreen), a
// form host whose rights the test sets, and the user's gestures on a window: typing
// into a control and leaving it with Tab, as the focus machinery sees it.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <vector>

#include "forms/forms_fixture.h"
#include "kit/controls.h"
#include "portfolio/cartera_fixture.h"

namespace korvex::testfix {

class VentanaCarteraTest : public CarteraTest {
 protected:
  static void SetUpTestSuite() { forms::test::ensureApp(); }
  void SetUp() override {
    CarteraTest::SetUp();
    forms::setFormHost(&host_);
    cliente("000001", "5");
    cliente("000002", "5");
    proveedor("000001");
    conductor("000007");
    banco("C", "000001", "000001", "CAJA DEL CLIENTE UNO");
    banco("B", "", "000003", "BANCO DE LA EMPRESA");
  }
  void TearDown() override {
    std::vector<QPointer<QWidget>> forms;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->property("korvexForm").toBool()) forms.emplace_back(w);
    for (auto& w : forms) delete w.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    forms::setFormHost(nullptr);
    CarteraTest::TearDown();
  }
  // Types into an edit (replacing its text) and leaves it with Tab; true when the
  // focus left it.
  static bool teclear(kit::KEdit* e, const QString& texto) {
    e->setFocus(Qt::OtherFocusReason);
    e->selectAll();
    if (texto.isEmpty()) QTest::keyClick(e, Qt::Key_Delete);
    else QTest::keyClicks(e, texto);
    QTest::keyClick(e, Qt::Key_Tab);
    return QApplication::focusWidget() != e;
  }
  static QString texto(const std::string& cp1252) { return QString::fromStdString(cp1252::toUtf8(cp1252)); }
  forms::test::TestHost host_;
};

}  // namespace korvex::testfix
