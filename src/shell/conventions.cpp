#include "shell/conventions.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QTextEdit>
#include <QVBoxLayout>

#include "core/decimal.h"

// The help pages live in the shell library's resources, which a static library must
// register by hand.
static void initShellResources() {
  static const bool done = [] {
    Q_INIT_RESOURCE(shell);
    return true;
  }();
  (void)done;
}

namespace korvex::shell {

namespace {

// Keyword -> page. Keywords are the windows' captions (or help ids) in upper case.
struct HelpPage {
  const char* keyword;
  const char* page;
};
constexpr HelpPage kPages[] = {
    {"KORVEX", "principal"},
    {"CONTENIDO", "index"},
    {"ABRIR EMPRESA", "abrir_empresa"},
    {"BORRAR EMPRESA", "borrar_empresa"},
    {"CREAR EMPRESA", "crear_empresa"},
    {"CAMBIAR CÓDIGO", "cambiar_codigo"},
    {"CREANDO FICHEROS...", "creando_ficheros"},
    {"INDEXAR FICHEROS", "indexar"},
    {"COMPACTAR FICHEROS", "compactar"},
    {"IDENTIFICACIÓN", "identificacion"},
    {"USUARIOS", "usuarios"},
    {"CAMBIAR CLAVE DE ACCESO", "usuarios"},
    {"PRIVILEGIOS DE ACCESO DEL USUARIO", "privilegios"},
    {"PRIVILEGIOS DE ACCESO DEL GRUPO", "privilegios"},
    {"CONFIGURACIÓN DEL PUESTO DE TRABAJO", "configuracion_puesto"},
    {"VARIOS", "configuracion_puesto"},
    {"IMPRESIÓN", "configuracion_puesto"},
    {"EMPCONFIG", "configuracion_empresa"},
    {"CALCULADORA", "calculadora"},
    {"ACERCA DE", "acercade"},
    {"ACERCA DE KORVEX", "acercade"},
    {"AYUDA", "index"},
};

QString pageOf(const QString& keyword) {
  const QString k = keyword.trimmed().toUpper();
  for (const auto& p : kPages)
    if (k == QString::fromUtf8(p.keyword)) return QString(":/help/%1.html").arg(p.page);
  return {};
}

class Conventions : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* obj, QEvent* ev) override {
    if (ev->type() == QEvent::Show) {
      if (auto* w = qobject_cast<QWidget*>(obj); w && w->isWindow() && qobject_cast<QDialog*>(w))
        keepOnMonitor(w);
      return false;
    }
    if (ev->type() != QEvent::KeyPress) return false;
    auto* w = qobject_cast<QWidget*>(obj);
    if (!w || w != QApplication::focusWidget()) return false;
    auto* k = static_cast<QKeyEvent*>(ev);
    if (k->key() == Qt::Key_F1 && k->modifiers() == Qt::NoModifier) {
      openHelp(helpKeywordFor(w));
      return true;
    }
    if (k->key() == Qt::Key_C && k->modifiers() == Qt::AltModifier) {
      openCalculator();
      return true;
    }
    if (k->key() == Qt::Key_F2 && k->modifiers() == Qt::NoModifier) {
      if (auto* d = qobject_cast<QDateTimeEdit*>(w->inherits("QDateTimeEdit") ? w : w->parentWidget());
          d && d->calendarPopup()) {
        QKeyEvent f4(QEvent::KeyPress, Qt::Key_F4, Qt::NoModifier);
        QApplication::sendEvent(d, &f4);
        return true;
      }
    }
    if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && k->modifiers() == Qt::NoModifier) {
      // A grid's cell editor: the grid moves on by itself.
      for (QWidget* p = w->parentWidget(); p != nullptr && !p->isWindow(); p = p->parentWidget())
        if (qobject_cast<QAbstractItemView*>(p) != nullptr) return false;
      QWidget* field = w;
      // The line edit inside a spin box or an editable combo stands for its owner.
      if (qobject_cast<QLineEdit*>(w) && w->parentWidget() &&
          (qobject_cast<QAbstractSpinBox*>(w->parentWidget()) || qobject_cast<QComboBox*>(w->parentWidget())))
        field = w->parentWidget();
      const bool isField = qobject_cast<QLineEdit*>(field) || qobject_cast<QAbstractSpinBox*>(field) ||
                           qobject_cast<QComboBox*>(field) || qobject_cast<QCheckBox*>(field);
      if (isField && !field->property("enterKeepsFocus").toBool()) {
        if (auto* combo = qobject_cast<QComboBox*>(field); combo && combo->view() && combo->view()->isVisible())
          return false;
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(w, &tab);
        return true;
      }
    }
    return false;
  }
};

QPointer<TCalculadora> gCalculator;
QPointer<QDialog> gHelp;

}  // namespace

void installWindowConventions() {
  static Conventions* filter = nullptr;
  if (filter || !qApp) return;
  filter = new Conventions(qApp);
  qApp->installEventFilter(filter);
}

QRect keptOnMonitor(QRect window, QRect monitor) {
  QRect r = window;
  if (r.right() > monitor.right()) r.moveRight(monitor.right());
  if (r.bottom() > monitor.bottom()) r.moveBottom(monitor.bottom());
  if (r.left() < monitor.left()) r.moveLeft(monitor.left());
  if (r.top() < monitor.top()) r.moveTop(monitor.top());
  return r;
}

void keepOnMonitor(QWidget* w) {
  QScreen* s = nullptr;
  if (QWidget* p = w->parentWidget()) s = p->window()->screen();
  if (!s) s = w->screen();
  if (!s) s = QGuiApplication::primaryScreen();
  if (!s) return;
  QRect frame = w->frameGeometry();
  QRect kept = keptOnMonitor(frame, s->availableGeometry());
  if (kept.topLeft() != frame.topLeft()) w->move(w->pos() + (kept.topLeft() - frame.topLeft()));
}

QString helpKeywordFor(const QWidget* w) {
  for (const QWidget* c = w; c; c = c->parentWidget()) {
    QString id = c->property("helpId").toString();
    if (!id.isEmpty() && helpPageExists(id)) return id.toUpper();
    if (c->isWindow()) {
      if (!id.isEmpty()) return id.toUpper();
      return c->windowTitle().toUpper();
    }
  }
  return {};
}

bool helpPageExists(const QString& keyword) {
  initShellResources();
  QString p = pageOf(keyword);
  return !p.isEmpty() && QFile::exists(p);
}

QString helpPageFor(const QString& keyword) {
  if (helpPageExists(keyword)) return pageOf(keyword);
  return ":/help/index.html";
}

QWidget* openHelp(const QString& keyword) {
  if (!gHelp) {
    auto* dlg = new QDialog(nullptr, Qt::Window);
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->setWindowTitle("Ayuda de Korvex");
    dlg->setObjectName("oAyuda");
    auto* lay = new QVBoxLayout(dlg);
    auto* browser = new QTextBrowser(dlg);
    browser->setObjectName("oBrowser");
    browser->setOpenLinks(true);
    lay->addWidget(browser);
    dlg->resize(640, 480);
    gHelp = dlg;
  }
  auto* browser = gHelp->findChild<QTextBrowser*>("oBrowser");
  browser->setSource(QUrl("qrc" + helpPageFor(keyword)));
  gHelp->show();
  gHelp->raise();
  gHelp->activateWindow();
  return gHelp;
}

// ---------------------------------------------------------------------------------------
// Calculator

namespace {

struct Parser {
  std::string s;
  size_t i = 0;
  bool ok = true;

  void blanks() {
    while (i < s.size() && s[i] == ' ') ++i;
  }
  Decimal number() {
    blanks();
    size_t b = i;
    while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == '.' || s[i] == ',')) ++i;
    std::string t = s.substr(b, i - b);
    for (char& c : t)
      if (c == ',') c = '.';
    auto d = Decimal::parse(t);
    if (t.empty() || !d) {
      ok = false;
      return {};
    }
    return *d;
  }
  Decimal factor() {
    blanks();
    if (i < s.size() && s[i] == '-') {
      ++i;
      return -factor();
    }
    if (i < s.size() && s[i] == '+') {
      ++i;
      return factor();
    }
    if (i < s.size() && s[i] == '(') {
      ++i;
      Decimal v = expr();
      blanks();
      if (i < s.size() && s[i] == ')')
        ++i;
      else
        ok = false;
      return v;
    }
    return number();
  }
  Decimal term() {
    Decimal v = factor();
    for (;;) {
      blanks();
      if (i < s.size() && (s[i] == '*' || s[i] == 'x' || s[i] == 'X')) {
        ++i;
        v = v * factor();
      } else if (i < s.size() && s[i] == '/') {
        ++i;
        v = v / factor();
      } else {
        return v;
      }
    }
  }
  Decimal expr() {
    Decimal v = term();
    for (;;) {
      blanks();
      if (i < s.size() && s[i] == '+') {
        ++i;
        v = v + term();
      } else if (i < s.size() && s[i] == '-') {
        ++i;
        v = v - term();
      } else {
        return v;
      }
    }
  }
};

std::string tidy(const Decimal& d) {
  std::string t = d.round(8).toString(8);
  if (t.find('.') != std::string::npos) {
    while (!t.empty() && t.back() == '0') t.pop_back();
    if (!t.empty() && t.back() == '.') t.pop_back();
  }
  return t == "-0" ? "0" : t;
}

}  // namespace

std::optional<std::string> calculate(const std::string& expression) {
  Parser p{expression};
  Decimal v = p.expr();
  p.blanks();
  if (!p.ok || p.i != p.s.size() || v.isOverflow()) return std::nullopt;
  return tidy(v);
}

TCalculadora::TCalculadora(QWidget* target, QWidget* parent)
    : QDialog(parent, Qt::Tool), target_(target) {
  setWindowTitle("Calculadora");
  setObjectName("TCalculadora");
  setAttribute(Qt::WA_DeleteOnClose);
  auto* lay = new QVBoxLayout(this);
  oExpr = new QLineEdit(this);
  oExpr->setObjectName("oExpr");
  oExpr->setPlaceholderText("Operación, p.ej. 12,5 * 3 + 4");
  oExpr->setProperty("enterKeepsFocus", true);
  lay->addWidget(oExpr);
  oResult = new QLabel("0", this);
  oResult->setObjectName("oResult");
  oResult->setAlignment(Qt::AlignRight);
  QFont f = oResult->font();
  f.setPointSize(f.pointSize() + 4);
  f.setBold(true);
  oResult->setFont(f);
  lay->addWidget(oResult);
  auto* row = new QHBoxLayout;
  auto* paste = new QPushButton("&Pegar", this);
  paste->setEnabled(target_ != nullptr);
  auto* close = new QPushButton("Cerrar", this);
  row->addStretch();
  row->addWidget(paste);
  row->addWidget(close);
  lay->addLayout(row);
  connect(oExpr, &QLineEdit::textChanged, this, [this] { evaluate(); });
  connect(oExpr, &QLineEdit::returnPressed, this, [this] { evaluate(); });
  connect(paste, &QPushButton::clicked, this, [this] {
    if (this->paste()) QDialog::close();
  });
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  resize(280, sizeHint().height());
}

void TCalculadora::evaluate() {
  auto r = calculate(oExpr->text().toStdString());
  oResult->setText(r ? QString::fromStdString(*r) : QString("?"));
}

QString TCalculadora::result() const {
  auto r = calculate(oExpr->text().toStdString());
  return r ? QString::fromStdString(*r) : QString();
}

bool TCalculadora::paste() {
  QString r = result();
  if (!target_ || r.isEmpty()) return false;
  if (auto* e = qobject_cast<QLineEdit*>(target_)) {
    if (e->isReadOnly()) return false;
    e->selectAll();
    e->insert(r);
  } else if (auto* sb = qobject_cast<QAbstractSpinBox*>(target_)) {
    QString t = r;
    if (auto* le = sb->findChild<QLineEdit*>()) {
      le->selectAll();
      le->insert(t);
      sb->interpretText();
    }
  } else if (auto* pt = qobject_cast<QPlainTextEdit*>(target_)) {
    pt->insertPlainText(r);
  } else if (auto* te = qobject_cast<QTextEdit*>(target_)) {
    te->insertPlainText(r);
  } else {
    return false;
  }
  target_->window()->activateWindow();
  target_->setFocus();
  return true;
}

TCalculadora* openCalculator() {
  QWidget* focus = QApplication::focusWidget();
  if (focus && focus->window() == gCalculator) focus = nullptr;
  if (gCalculator) gCalculator->close();
  QWidget* owner = focus ? focus->window() : QApplication::activeWindow();
  gCalculator = new TCalculadora(focus, owner);
  gCalculator->show();
  gCalculator->expression()->setFocus();
  return gCalculator;
}

}  // namespace korvex::shell
