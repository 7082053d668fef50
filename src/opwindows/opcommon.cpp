#include "opwindows/opcommon.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/codepage.h"
#include "core/picture.h"
#include "core/ui.h"

namespace korvex::opwindows {

QString Q(const std::string& cp1252) { return QString::fromUtf8(cp1252::toUtf8(cp1252).c_str()); }
std::string Cp(const QString& text) { return cp1252::fromUtf8(text.toUtf8().toStdString()); }

kit::KEdit* Display(QWidget* parent, int chars, bool rightAligned) {
  auto* e = new kit::KEdit(parent);
  e->setReadOnly(true);
  e->setFocusPolicy(Qt::NoFocus);
  e->setMinimumWidth(QFontMetrics(e->font()).averageCharWidth() * chars + 12);
  if (rightAligned) e->setAlignment(Qt::AlignRight);
  e->setStyleSheet("QLineEdit { background: palette(window); }");
  return e;
}

kit::KNumEdit* NumDisplay(QWidget* parent, const std::string& picture) {
  auto* e = new kit::KNumEdit(parent, picture);
  e->setReadOnly(true);
  e->setFocusPolicy(Qt::NoFocus);
  e->setAlignment(Qt::AlignRight);
  e->setMinimumWidth(QFontMetrics(e->font()).horizontalAdvance(QString(14, QLatin1Char('9'))));
  e->setStyleSheet("QLineEdit { background: palette(window); }");
  return e;
}

void CodeField(kit::KEdit* e, int width) {
  e->SetWidth(width);
  e->SetZeroFill(true);
  e->SetPicture("@K");
}

forms::DbfColumn Col(const QString& header, std::string field, std::string picture, bool editable, int width) {
  forms::DbfColumn c;
  c.header = header;
  c.field = std::move(field);
  c.picture = std::move(picture);
  c.editable = editable;
  c.width = width;
  return c;
}

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return s.substr(i);
}

std::string PadTo(const std::string& s, size_t width) {
  std::string out = s.substr(0, std::min(s.size(), width));
  out.resize(width, ' ');
  return out;
}

std::string PeriodoActual() {
  const int y = Date::today().year() % 100;
  return std::string(1, static_cast<char>('0' + y / 10)) + static_cast<char>('0' + y % 10);
}

std::string Campo(data::TEmpresa& e, const char* table, const char* tag, const std::string& key,
                  const char* field) {
  if (Trimmed(key).empty()) return "";
  auto t = e.GetClone(table, tag);
  if (!t || !t->Seek(key)) return "";
  return Trimmed(t->GetText(field));
}

bool Existe(data::TEmpresa& e, const char* table, const char* tag, const std::string& key) {
  auto t = e.GetClone(table, tag);
  return t && t->Seek(key);
}

Decimal CellNumber(const std::string& text) {
  if (Trimmed(text).empty()) return Decimal();
  if (auto r = parseNumber(text, "@E 999,999,999,999.9999")) return *r;
  if (auto r = Decimal::parse(text)) return *r;
  return Decimal();
}

Date CellDate(const std::string& text) {
  auto r = Date::parse(text, Date::today().year());
  return r ? *r : Date();
}

bool EditLock::Edit(const std::string& key, const std::function<bool(engine::TDbf&)>& unchanged,
                    const Outcomes& o) {
  if (held_) return true;
  bool gone = !cursor_->Seek(key);
  if (!gone) {
    if (!cursor_->RegLock(true)) {
      o.onRefused();
      return false;
    }
    held_ = true;
    recno_ = cursor_->Recno();
    gone = cursor_->Deleted();  // deleted between the seek and the lock
    if (gone) Release();
  }
  if (gone) {
    std::string text = o.gone + " ya no existe: lo ha eliminado otro puesto.";
    if (text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    ui().alert(text);
    o.onGone();
    return false;
  }
  if (unchanged(*cursor_)) return true;
  o.onChanged();
  ui().alert("Otro puesto ha modificado " + o.changed + " mientras lo consultaba.\r\nSe muestran sus datos actuales.");
  return false;
}

void EditLock::Release() {
  if (!held_) return;
  cursor_->Goto(recno_);
  if (!cursor_->Eof()) cursor_->RegUnlock(true);
  held_ = false;
}

std::optional<std::string> PedirTexto(QWidget* parent, const QString& titulo, const std::string& texto) {
  QDialog dlg(parent);
  dlg.setWindowTitle(titulo);
  // Closed with its buttons only: a stray click on the frame never loses the text.
  dlg.setWindowFlags((dlg.windowFlags() | Qt::CustomizeWindowHint) & ~Qt::WindowCloseButtonHint);
  auto* layout = new QVBoxLayout(&dlg);
  auto* edit = new QPlainTextEdit(&dlg);
  edit->setTabChangesFocus(false);
  edit->setPlainText(Q(texto));
  edit->setMinimumSize(460, 220);
  layout->addWidget(edit);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
  buttons->button(QDialogButtonBox::Ok)->setText("&Aceptar");
  buttons->button(QDialogButtonBox::Cancel)->setText("Cancelar");
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  layout->addWidget(buttons);
  edit->setFocus();
  if (dlg.exec() != QDialog::Accepted) return std::nullopt;
  return Cp(edit->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
}

bool MoverCursor(engine::TDbf& t, int how, const std::string& key) {
  switch (how) {
    case 0: t.GoTop(); break;
    case 3: t.GoBottom(); break;
    case 1:
      if (key.empty()) {
        t.GoBottom();
      } else {
        t.Seek(key, true);
        t.Eof() ? t.GoBottom() : t.Skip(-1);
      }
      break;
    default:
      if (key.empty()) return false;
      t.Seek(key, true);
      if (!t.Eof() && t.Found()) t.Skip(1);
  }
  return !t.Eof() && !t.Bof();
}

}  // namespace korvex::opwindows
