/*
 * Implements the kit's data controls over Qt widgets. Each constructor links the widget's own
 * change signal to changed(), and each SetValue raises lQuiet around its programmatic update. Text
 * crosses the boundary as Windows-1252 through fromCp/toCp, and trailing blanks are trimmed on the
 * way in and on the way out. The number and date edits add exit checks that alert the user and
 * refuse to let the focus leave. KNumEdit also keeps a shadow number for values its picture cannot
 * show.
 */
#include "kit/controls.h"

#include <QAction>
#include <QCalendarWidget>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QStyle>
#include <QTabBar>
#include <QTimer>

#include "core/codepage.h"
#include "core/picture.h"
#include "core/ui.h"

namespace korvex::kit {

namespace {

QString fromCp(std::string_view cp1252) { return QString::fromStdString(cp1252::toUtf8(cp1252)); }
std::string toCp(const QString& s) { return cp1252::fromUtf8(s.toStdString()); }

// Drops trailing blanks and NULs, so "AB \0\0" becomes "AB"; a value of only blanks becomes empty.
std::string rtrim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

// The colour of masked edits (light yellow), as the program's windows have always had it.
void paintMasked(QWidget* w) {
  QPalette p = w->palette();
  p.setColor(QPalette::Base, QColor(255, 255, 192));
  w->setPalette(p);
}

}  // namespace

// ---- KEdit -----------------------------------------------------------------------------

KEdit::KEdit(QWidget* parent, int width, std::string picture) : QLineEdit(parent) {
  installFocusControl();
  // SetPicture runs while nWidth is still 0, so the template's length sets the limit first; a
  // positive width then replaces it.
  SetPicture(std::move(picture));
  SetWidth(width);
  connect(this, &QLineEdit::textEdited, this, &KEdit::textEditedByUser);
}

void KEdit::SetWidth(int width) {
  nWidth = width;
  // A zero width leaves the current limit alone, so the picture's template length stays in force.
  if (width > 0) setMaxLength(width);
}

void KEdit::SetPicture(std::string picture) {
  cPicture = std::move(picture);
  const korvex::Picture p = korvex::Picture::parse(cPicture);
  lUpper = p.has('!');
  lSelectOnEntry = p.has('K');
  if (!p.templ.empty() && nWidth == 0) setMaxLength(static_cast<int>(p.templ.size()));
}

std::string KEdit::Value() const { return rtrim(toCp(text())); }

void KEdit::SetValue(std::string_view cp1252) {
  lQuiet = true;
  setText(fromCp(rtrim(std::string(cp1252))));
  // A value put by the program is read from its start (a long name in a narrow
  // display would otherwise show only its end).
  setCursorPosition(0);
  lQuiet = false;
}

// Trims blanks on both sides, then pads digits only: " 12 " with width 6 gives "000012", while
// "12A" or a blank text is returned untouched, padding included.
std::string KEdit::zeroFill(std::string_view text, int width) {
  size_t b = 0, e = text.size();
  while (b < e && text[b] == ' ') ++b;
  while (e > b && text[e - 1] == ' ') --e;
  std::string_view t = text.substr(b, e - b);
  if (t.empty() || width <= 0) return std::string(text);
  for (char c : t)
    if (c < '0' || c > '9') return std::string(text);
  // A digit string as long as the width or longer comes back trimmed but never cut, so "1234567"
  // with width 6 stays "1234567".
  if (static_cast<int>(t.size()) >= width) return std::string(t);
  return std::string(static_cast<size_t>(width) - t.size(), '0') + std::string(t);
}

bool KEdit::ownExitCheck() {
  if (lZeroFill) {
    const std::string v = Value();
    const std::string z = zeroFill(v, nWidth);
    // setText does not emit textEdited, so the padded value has to announce itself through
    // changed(); when nothing changed, no event is raised.
    if (z != v) {
      setText(fromCp(z));
      changed();
    }
  }
  return true;
}

void KEdit::focusInEvent(QFocusEvent* e) {
  QLineEdit::focusInEvent(e);
  // Qt selects on Tab itself; a click would place the caret, so select afterwards.
  if (lSelectOnEntry) QTimer::singleShot(0, this, [this] { if (hasFocus()) selectAll(); });
}

void KEdit::keyPressEvent(QKeyEvent* e) { QLineEdit::keyPressEvent(e); }

void KEdit::textEditedByUser(const QString& text) {
  if (lUpper) {
    // Upper-casing goes through the code page so its letters follow its rules. The caret is
    // restored because setText moves it to the end.
    const QString up = fromCp(cp1252::upper(toCp(text)));
    if (up != text) {
      const int pos = cursorPosition();
      setText(up);
      setCursorPosition(pos);
    }
  }
  changed();
}

// ---- KNumEdit --------------------------------------------------------------------------

KNumEdit::KNumEdit(QWidget* parent, std::string picture) : KEdit(parent, 0, std::move(picture)) {
  setAlignment(Qt::AlignRight);
  // Lifts the limit that the picture template set; the validator counts digits instead of
  // characters.
  setMaxLength(32767);
  setValidator(new NumberValidator(Picture(), this));
  paintMasked(this);
  // Any other change of the text, by the user or by code, makes the text the value.
  connect(this, &QLineEdit::textChanged, this, [this] {
    // Any text change that SetNumber did not make drops the shadow number, so Number() parses the
    // text again.
    if (!lSettingNumber_) lShown_ = false;
  });
}

Decimal KNumEdit::Number() const {
  // An unparsable text yields a default Decimal rather than an error.
  if (lShown_) return nShown_;
  auto r = parseNumber(Value(), Picture());
  return r ? *r : Decimal();
}

void KNumEdit::SetNumber(const Decimal& n) {
  lSettingNumber_ = true;
  SetValue(transform(n, Picture()));
  lSettingNumber_ = false;
  // What fits is read back from the text, rounded as shown; what does not is kept.
  nShown_ = n;
  lShown_ = !fitsPicture(n, Picture());
}

bool KNumEdit::ownExitCheck() {
  // Asterisks the program showed, left alone, are not the user's to correct (a stored
  // number wider than the picture stays as it is).
  if (lShown_) return true;
  auto r = parseNumber(Value(), Picture());
  if (!r) {
    ui().alert("El valor introducido no es un número válido.");
    return false;
  }
  if (!fitsPicture(*r, Picture())) {
    const NumberPlaces places = numberPlaces(Picture());
    ui().alert("El número es demasiado grande para este campo: admite como mucho " +
               std::to_string(places.whole) + " cifras enteras" +
               (places.decimals > 0 ? " y " + std::to_string(places.decimals) + " decimales" : std::string()) +
               ".");
    return false;
  }
  // Redraws the accepted number through the picture, so the text reads formatted again when the
  // user leaves.
  SetNumber(*r);
  return true;
}

QValidator::State NumberValidator::validate(QString& input, int&) const {
  // Invalid, never Intermediate, so Qt rejects the keystroke that would exceed the picture.
  return typedDigitsFit(toCp(input), cPicture) ? Acceptable : Invalid;
}

// ---- KDateEdit -------------------------------------------------------------------------

KDateEdit::KDateEdit(QWidget* parent) : KEdit(parent, 0, "@K") {
  // '9' lets each digit stay blank, and the blank character is a space; GetDate still maps '_' to
  // a space before parsing.
  setInputMask(QStringLiteral("99/99/9999; "));
  paintMasked(this);
}

Date KDateEdit::GetDate() const {
  // The current year is passed to Date::parse with the text; a text that does not parse gives the
  // empty Date.
  auto r = Date::parse(cp1252::fromUtf8(text().replace('_', ' ').toStdString()), Date::today().year());
  return r ? *r : Date();
}

void KDateEdit::SetDate(const Date& d) {
  lQuiet = true;
  setText(d.isEmpty() ? QString() : QString::fromStdString(d.toText()));
  lQuiet = false;
}

bool KDateEdit::ownExitCheck() {
  auto r = Date::parse(cp1252::fromUtf8(text().replace('_', ' ').toStdString()), Date::today().year());
  if (!r) {
    ui().alert("La fecha introducida no es correcta.");
    return false;
  }
  return true;
}

void KDateEdit::keyPressEvent(QKeyEvent* e) {
  // Both keys are consumed here and never reach the line edit.
  if (e->key() == Qt::Key_F4 || e->key() == Qt::Key_F2) {
    OpenCalendar();
    return;
  }
  KEdit::keyPressEvent(e);
}

void KDateEdit::OpenCalendar() {
  // The calendar is built once and reused, so its connections are made only once.
  if (calendar_ == nullptr) {
    calendar_ = new QCalendarWidget(this);
    calendar_->setWindowFlags(Qt::Popup);
    calendar_->setFirstDayOfWeek(Qt::Monday);
    connect(calendar_, &QCalendarWidget::activated, this, [this](QDate q) {
      auto d = Date::fromYmd(q.year(), q.month(), q.day());
      if (d) {
        SetDate(*d);
        changed();
      }
      calendar_->hide();
      setFocus();
    });
    // A single click counts as a choice, just like a double click or Enter.
    connect(calendar_, &QCalendarWidget::clicked, calendar_, &QCalendarWidget::activated);
  }
  // Opens on the shown date, or on today's when the edit is blank or holds no date.
  const Date d = GetDate().isEmpty() ? Date::today() : GetDate();
  calendar_->setSelectedDate(QDate(d.year(), d.month(), d.day()));
  // Placed just below the edit's left edge.
  calendar_->move(mapToGlobal(QPoint(0, height())));
  calendar_->show();
  calendar_->setFocus();
}

// ---- KButtonEdit -----------------------------------------------------------------------

KButtonEdit::KButtonEdit(QWidget* parent, int width, std::string picture)
    : KEdit(parent, width, std::move(picture)) {
  button_ = addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView),
                      QLineEdit::TrailingPosition);
  button_->setToolTip(QStringLiteral("Buscar"));
  connect(button_, &QAction::triggered, this, &KButtonEdit::ClickButton);
}

void KButtonEdit::ClickButton() {
  if (onButtonClick) onButtonClick();
}

// ---- KMemo -----------------------------------------------------------------------------

KMemo::KMemo(QWidget* parent) : QPlainTextEdit(parent) {
  installFocusControl();
  setTabChangesFocus(true);
  connect(this, &QPlainTextEdit::textChanged, this, [this] { changed(); });
}

std::string KMemo::Value() const {
  // Each "\n" becomes "\r\n", so a text holding "a", a line break and "b" reads back as "a\r\nb".
  std::string s = toCp(toPlainText());
  std::string out;
  for (char c : s) {
    if (c == '\n') out += "\r\n";
    else out += c;
  }
  return out;
}

void KMemo::SetValue(std::string_view cp1252) {
  std::string s;
  for (char c : cp1252)
    if (c != '\r') s += c;
  lQuiet = true;
  setPlainText(fromCp(rtrim(s)));
  lQuiet = false;
}

// ---- KCombo ----------------------------------------------------------------------------

KCombo::KCombo(QWidget* parent) : QComboBox(parent) {
  installFocusControl();
  connect(this, &QComboBox::currentIndexChanged, this, [this] { changed(); });
}

void KCombo::SetItems(const std::vector<std::string>& captions, const std::vector<std::string>& codes) {
  lQuiet = true;
  clear();
  for (size_t i = 0; i < captions.size(); ++i) {
    // When there are fewer codes than captions, the remaining items use their captions as codes.
    const std::string& code = i < codes.size() ? codes[i] : captions[i];
    addItem(fromCp(captions[i]), fromCp(code));
  }
  lQuiet = false;
}

std::string KCombo::Value() const {
  return currentIndex() < 0 ? std::string() : toCp(currentData().toString());
}

void KCombo::SetValue(std::string_view code) {
  lQuiet = true;
  // An unknown code finds index -1, which leaves nothing selected; Value() then returns "".
  setCurrentIndex(findData(fromCp(rtrim(std::string(code)))));
  lQuiet = false;
}

// ---- KCheck ----------------------------------------------------------------------------

KCheck::KCheck(const QString& caption, QWidget* parent) : QCheckBox(caption, parent) {
  installFocusControl();
  connect(this, &QCheckBox::toggled, this, [this] { changed(); });
}

void KCheck::SetValue(bool on) {
  lQuiet = true;
  setChecked(on);
  lQuiet = false;
}

// ---- KFolder ---------------------------------------------------------------------------

KFolder::KFolder(QWidget* parent) : QTabWidget(parent) {
  tabBar()->setFocusPolicy(Qt::NoFocus);
  connect(this, &QTabWidget::currentChanged, this, [this](int index) {
    // The old index is read before last_ is updated. While it is still -1, with no page shown yet,
    // no onPageChange is raised.
    const int from = last_;
    last_ = index;
    if (onPageChange && from >= 0) onPageChange(index, from);
  });
}

QWidget* KFolder::AddPage(const QString& title) {
  auto* page = new QWidget;
  addTab(page, title);
  if (last_ < 0) last_ = 0;
  return page;
}

}  // namespace korvex::kit
