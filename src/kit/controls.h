// Data controls of the kit: edits with pictures, numbers, dates and search buttons,
// memos, combo boxes, check boxes and folders. Each is a Qt widget and a KControl (see
// kcontrol.h for the enter/exit/change handlers).
//
// Text crosses these controls as Windows-1252 bytes (what the tables hold); the widgets
// show it converted to Unicode. Values read back never carry the blank padding of the
// field: writing them into a field pads them again.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QValidator>

#include <string>
#include <vector>

#include "core/date.h"
#include "core/decimal.h"
#include "kit/kcontrol.h"

class QAction;
class QCalendarWidget;

namespace korvex::kit {

// A single-line text edit. `picture` as in core/picture.h: "@!" upper-cases what is
// typed, "@K" selects the whole text when the control is entered; the template's
// length (or `width`) limits the input. With zero-fill, a value of digits only is
// right-aligned and filled with zeros to the width when the user leaves the control
// ("12" becomes "000012" in a six-character code).
class KEdit : public QLineEdit, public KControl {
  Q_OBJECT
 public:
  explicit KEdit(QWidget* parent = nullptr, int width = 0, std::string picture = {});

  QWidget* widget() override { return this; }
  bool ownExitCheck() override;

  int Width() const { return nWidth; }
  void SetWidth(int width);
  const std::string& Picture() const { return cPicture; }
  void SetPicture(std::string picture);
  void SetZeroFill(bool on) { lZeroFill = on; }
  bool ZeroFill() const { return lZeroFill; }

  // Windows-1252 text without trailing blanks.
  std::string Value() const;
  // Shows the text (trailing blanks dropped) without firing onChange.
  void SetValue(std::string_view cp1252);

  // `text` right-aligned and zero-filled to `width` when it is made of digits (after
  // trimming); otherwise unchanged. Blank text stays blank.
  static std::string zeroFill(std::string_view text, int width);

 protected:
  void focusInEvent(QFocusEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void textEditedByUser(const QString& text);
  int nWidth = 0;
  std::string cPicture;
  bool lZeroFill = false;
  bool lUpper = false;
  bool lSelectOnEntry = false;
};

// A number shown through a picture ("@E 9,999.99"); typed as the person likes it and
// shown formatted again when left. The edit takes no more digits than the picture
// holds (before and after the decimal separator); a value that is not a number, or
// that the picture cannot show (a sign with no place left, a rounding that adds a
// digit), keeps the focus with a message.
//
// A number the program puts that the picture cannot show appears as asterisks, and
// Number() still gives that number as long as the user leaves the text alone: a
// record loaded and saved again never loses a value to its display.
class KNumEdit : public KEdit {
  Q_OBJECT
 public:
  explicit KNumEdit(QWidget* parent = nullptr, std::string picture = "@E 999,999,999.99");
  Decimal Number() const;
  void SetNumber(const Decimal& n);
  bool ownExitCheck() override;

 private:
  Decimal nShown_;              // the number SetNumber showed as asterisks...
  bool lShown_ = false;          // ...while the text is still the one it put
  bool lSettingNumber_ = false;
};

// Refuses, as the user types, a text with more digits than a number picture holds.
class NumberValidator : public QValidator {
 public:
  NumberValidator(std::string picture, QObject* parent) : QValidator(parent), cPicture(std::move(picture)) {}
  State validate(QString& input, int& pos) const override;

 private:
  std::string cPicture;
};

// A date, typed as dd/mm/yyyy; the empty date is allowed (blank mask). F4 or F2 open
// the calendar drop-down; choosing a day writes it and fires onChange.
class KDateEdit : public KEdit {
  Q_OBJECT
 public:
  explicit KDateEdit(QWidget* parent = nullptr);
  Date GetDate() const;  // the empty date when blank or not a date
  void SetDate(const Date& d);
  bool ownExitCheck() override;
  void OpenCalendar();
  QCalendarWidget* Calendar() const { return calendar_; }

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  QCalendarWidget* calendar_ = nullptr;
};

// An edit with a search button at its right end (the lookups of codes); the button
// fires onButtonClick.
class KButtonEdit : public KEdit {
  Q_OBJECT
 public:
  explicit KButtonEdit(QWidget* parent = nullptr, int width = 0, std::string picture = {});
  std::function<void()> onButtonClick;
  QAction* Button() const { return button_; }
  void ClickButton();

 private:
  QAction* button_;
};

// Multi-line text (memo fields). Tab leaves it; Enter makes a new line.
class KMemo : public QPlainTextEdit, public KControl {
  Q_OBJECT
 public:
  explicit KMemo(QWidget* parent = nullptr);
  QWidget* widget() override { return this; }
  bool routesFocusKeys() const override { return false; }
  std::string Value() const;  // Windows-1252, lines separated by "\r\n"
  void SetValue(std::string_view cp1252);
};

// A drop-down list; each item may carry a code (the value stored in the field).
class KCombo : public QComboBox, public KControl {
  Q_OBJECT
 public:
  explicit KCombo(QWidget* parent = nullptr);
  QWidget* widget() override { return this; }
  // Items as Windows-1252 captions; codes default to the captions.
  void SetItems(const std::vector<std::string>& captions, const std::vector<std::string>& codes = {});
  std::string Value() const;  // the code of the chosen item ("" when none)
  void SetValue(std::string_view code);  // an unknown code selects nothing
};

// A check box bound to a logical or "S"/"N" field.
class KCheck : public QCheckBox, public KControl {
  Q_OBJECT
 public:
  explicit KCheck(const QString& caption, QWidget* parent = nullptr);
  QWidget* widget() override { return this; }
  bool Value() const { return isChecked(); }
  void SetValue(bool on);
};

// A folder with pages. onPageChange(newIndex, oldIndex) runs after the page changed.
class KFolder : public QTabWidget {
  Q_OBJECT
 public:
  explicit KFolder(QWidget* parent = nullptr);
  QWidget* AddPage(const QString& title);
  std::function<void(int index, int from)> onPageChange;

 private:
  int last_ = -1;
};

}  // namespace korvex::kit
