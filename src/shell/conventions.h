// The conventions every window of the program follows, installed once on the
// application as an event filter so that windows need not do anything for them:
//
// - F1 opens the help at the keyword of the focused control (its "helpId" property),
//   else of its window ("helpId", else the caption upper-cased); a keyword without a
//   page opens the contents.
// - Enter in an edit, combo, spin or date field moves to the next field as Tab does.
// - F2 in a date field opens its calendar (as F4 does).
// - Alt+C opens the desk calculator from anywhere; its "Pegar" button types the result
//   into the field that had the focus.
// - A dialog or top-level window that is shown is pulled left and up until it lies
//   inside its monitor.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QRect>
#include <QString>
#include <optional>
#include <string>

class QLineEdit;
class QLabel;

namespace korvex::shell {

void installWindowConventions();

// A window placed at `window` pulled into `monitor` (right and bottom edges first, then
// never past the top-left corner).
QRect keptOnMonitor(QRect window, QRect monitor);
void keepOnMonitor(QWidget* w);

// The help keyword F1 uses for a widget.
QString helpKeywordFor(const QWidget* w);
// The help page (a resource path) of a keyword, or the contents page when it has none.
QString helpPageFor(const QString& keyword);
bool helpPageExists(const QString& keyword);
// Opens the help viewer at the keyword (empty: the contents). Returns the viewer.
QWidget* openHelp(const QString& keyword);

// The desk calculator's arithmetic: + - * / and brackets over numbers written with a
// decimal point or comma. Nothing when the text is not an expression.
std::optional<std::string> calculate(const std::string& expression);

class TCalculadora : public QDialog {
  Q_OBJECT
 public:
  // `target`: the field that had the focus, where "Pegar" puts the result.
  TCalculadora(QWidget* target, QWidget* parent);
  QLineEdit* expression() const { return oExpr; }
  QString result() const;
  // Types the result into the target field; false when there is none or no result.
  bool paste();

 private:
  void evaluate();
  QPointer<QWidget> target_;
  QLineEdit* oExpr = nullptr;
  QLabel* oResult = nullptr;
};

// Opens (or raises) the calculator for the focused field.
TCalculadora* openCalculator();

}  // namespace korvex::shell
