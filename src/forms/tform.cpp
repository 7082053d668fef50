#include "forms/tform.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/codepage.h"
#include "data/empresa.h"
#include "forms/form_host.h"

namespace korvex::forms {

QIcon ButtonIcon(const QString& name) {
  QStyle* s = QApplication::style();
  static const struct {
    const char* name;
    QStyle::StandardPixmap pix;
  } kIcons[] = {
      {"BNEW", QStyle::SP_FileIcon},          {"BBORRAR", QStyle::SP_TrashIcon},
      {"BFIRST", QStyle::SP_MediaSkipBackward}, {"BPRIOR", QStyle::SP_MediaSeekBackward},
      {"BNEXT", QStyle::SP_MediaSeekForward}, {"BLAST", QStyle::SP_MediaSkipForward},
      {"OK", QStyle::SP_DialogApplyButton},   {"CANCEL", QStyle::SP_DialogCancelButton},
      {"Extracto", QStyle::SP_FileDialogDetailedView}, {"BLIST", QStyle::SP_FileDialogListView},
  };
  for (const auto& i : kIcons)
    if (name == QLatin1String(i.name)) return s->standardIcon(i.pix);
  return s->standardIcon(QStyle::SP_CustomBase);
}

TForm::TForm(data::TEmpresa* empresa, QWidget* parent) : QWidget(parent), oEmpresa(empresa) {
  setProperty("korvexForm", true);
  setAttribute(Qt::WA_DeleteOnClose);
  main_ = new QVBoxLayout(this);
  main_->setContentsMargins(0, 0, 0, 0);
  main_->setSpacing(0);
  oToolbar = new QToolBar(this);
  oToolbar->setIconSize(QSize(32, 32));
  oToolbar->setFocusPolicy(Qt::NoFocus);
  oToolbar->setMinimumHeight(48);
  main_->addWidget(oToolbar);
  oBody = new QWidget(this);
  grid_ = new QGridLayout(oBody);
  grid_->setColumnStretch(1, 1);
  main_->addWidget(oBody, 1);
  if (oEmpresa != nullptr) {
    oStatusBar = new QLabel(this);
    oStatusBar->setFixedHeight(18);
    oStatusBar->setAutoFillBackground(true);
    QPalette p = oStatusBar->palette();
    p.setColor(QPalette::Window, p.color(QPalette::Highlight));
    p.setColor(QPalette::WindowText, p.color(QPalette::HighlightedText));
    oStatusBar->setPalette(p);
    oStatusBar->setText(QString::fromStdString(oEmpresa->cCodigo + "  -  " +
                                               cp1252::toUtf8(oEmpresa->cNombre)));
    main_->addWidget(oStatusBar);
  }
}

TForm::~TForm() = default;

bool TForm::Acceder(char right, bool message) {
  return formHost().Acceder(oEmpresa, nHelp, right, message);
}

bool TForm::Show() {
  if (!lInitialized) {
    lInitialized = true;
    Initialize();
  }
  if (!Acceder('C', true)) {
    close();
    return false;
  }
  formHost().ShowWindow(this, oEmpresa);
  return true;
}

bool TForm::ShowModal() {
  if (!lInitialized) {
    lInitialized = true;
    Initialize();
  }
  if (!Acceder('C', true)) {
    close();
    return false;
  }
  setWindowModality(Qt::ApplicationModal);
  show();
  return true;
}

// ---- builders --------------------------------------------------------------------------

QWidget* TForm::container() { return grid_->parentWidget(); }

void TForm::Place(const QString& label, QWidget* w, bool stretch) {
  if (rowBox_ != nullptr) {
    if (!label.isEmpty()) rowBox_->addWidget(new QLabel(label, container()));
    rowBox_->addWidget(w, stretch ? 1 : 0);
    return;
  }
  if (!label.isEmpty()) grid_->addWidget(new QLabel(label, container()), row_, 0, Qt::AlignLeft | Qt::AlignVCenter);
  if (stretch) {
    grid_->addWidget(w, row_, label.isEmpty() ? 0 : 1, 1, label.isEmpty() ? 2 : 1);
    grid_->setRowStretch(row_, 1);
  } else {
    grid_->addWidget(w, row_, 1, Qt::AlignLeft);
  }
  ++row_;
}

void TForm::Row(const QString& label) {
  EndRow();
  if (!label.isEmpty()) grid_->addWidget(new QLabel(label, container()), row_, 0);
  auto* holder = new QWidget(container());
  rowBox_ = new QHBoxLayout(holder);
  rowBox_->setContentsMargins(0, 0, 0, 0);
  grid_->addWidget(holder, row_, 1);
  ++row_;
}

void TForm::EndRow() {
  if (rowBox_ != nullptr) {
    rowBox_->addStretch(1);
    rowBox_ = nullptr;
  }
}

void TForm::Bind(kit::KControl* control, std::string field) {
  if (!field.empty()) aBindings.push_back({control, std::move(field)});
}

namespace {
void sizeToChars(QWidget* w, int chars) {
  if (chars <= 0) return;
  const int c = std::min(chars, 50);
  w->setFixedWidth(w->fontMetrics().horizontalAdvance(QString(c, '0')) + 16);
}
}  // namespace

kit::KEdit* TForm::Edit(const QString& label, std::string field, int width, std::string picture) {
  auto* e = new kit::KEdit(container(), width, std::move(picture));
  sizeToChars(e, width);
  Place(label, e);
  Bind(e, std::move(field));
  return e;
}

kit::KButtonEdit* TForm::Lookup(const QString& label, std::string field, int width,
                                std::function<void(kit::KButtonEdit*)> search, std::string picture) {
  auto* e = new kit::KButtonEdit(container(), width, std::move(picture));
  sizeToChars(e, width + 3);
  if (search) e->onButtonClick = [e, search] { search(e); };
  Place(label, e);
  Bind(e, std::move(field));
  return e;
}

kit::KNumEdit* TForm::Number(const QString& label, std::string field, std::string picture) {
  auto* e = new kit::KNumEdit(container(), std::move(picture));
  sizeToChars(e, static_cast<int>(e->Picture().size()));
  Place(label, e);
  Bind(e, std::move(field));
  return e;
}

kit::KDateEdit* TForm::DateField(const QString& label, std::string field) {
  auto* e = new kit::KDateEdit(container());
  sizeToChars(e, 11);
  Place(label, e);
  Bind(e, std::move(field));
  return e;
}

kit::KMemo* TForm::Memo(const QString& label, std::string field) {
  auto* e = new kit::KMemo(container());
  e->setMinimumHeight(60);
  Place(label, e, true);
  Bind(e, std::move(field));
  return e;
}

kit::KCheck* TForm::Check(const QString& caption, std::string field) {
  auto* e = new kit::KCheck(caption, container());
  Place(QString(), e);
  Bind(e, std::move(field));
  return e;
}

kit::KCombo* TForm::Combo(const QString& label, std::string field,
                          const std::vector<std::string>& captions,
                          const std::vector<std::string>& codes) {
  auto* e = new kit::KCombo(container());
  e->SetItems(captions, codes);
  Place(label, e);
  Bind(e, std::move(field));
  return e;
}

kit::KBrowse* TForm::Grid(int heightRows) {
  EndRow();
  auto* g = new kit::KBrowse(container());
  g->setMinimumHeight(g->verticalHeader()->defaultSectionSize() * (heightRows + 1));
  Place(QString(), g, true);
  return g;
}

kit::KFolder* TForm::Folder() {
  EndRow();
  folder_ = new kit::KFolder(container());
  Place(QString(), folder_, true);
  return folder_;
}

QWidget* TForm::Page(const QString& title) {
  EndRow();
  if (folder_ == nullptr) Folder();
  QWidget* page = folder_->AddPage(title);
  grid_ = new QGridLayout(page);
  grid_->setColumnStretch(1, 1);
  row_ = 0;
  return page;
}

// ---- toolbar ---------------------------------------------------------------------------

QAction* TForm::AddButton(const QString& image, const QString& tooltip, std::function<void()> action) {
  QAction* a = oToolbar->addAction(ButtonIcon(image), tooltip);
  a->setToolTip(tooltip);
  connect(a, &QAction::triggered, this, [action] {
    if (action) action();
  });
  if (QWidget* b = oToolbar->widgetForAction(a)) b->setFocusPolicy(Qt::NoFocus);
  return a;
}

void TForm::AddSeparator() { oToolbar->addSeparator(); }

QAction* TForm::AddExtractos(const std::vector<Extracto>& entries) {
  if (entries.empty()) return nullptr;
  AddSeparator();
  if (entries.size() == 1) return AddButton("Extracto", entries[0].caption, entries[0].action);
  auto* menu = new QMenu(this);
  menus_.push_back(menu);
  for (const Extracto& e : entries) {
    if (e.caption.isEmpty()) {
      menu->addSeparator();
      continue;
    }
    QAction* item = menu->addAction(e.caption);
    auto act = e.action;
    connect(item, &QAction::triggered, this, [act] {
      if (act) act();
    });
  }
  QAction* a = oToolbar->addAction(ButtonIcon("Extracto"), QStringLiteral("Extractos"));
  a->setMenu(menu);
  if (auto* b = qobject_cast<QToolButton*>(oToolbar->widgetForAction(a))) {
    b->setPopupMode(QToolButton::InstantPopup);
    b->setFocusPolicy(Qt::NoFocus);
  }
  return a;
}

// ---- keys and closing ------------------------------------------------------------------

void TForm::wireKeys() {
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

bool TForm::eventFilter(QObject* obj, QEvent* ev) {
  if (ev->type() == QEvent::KeyPress && obj == QApplication::focusWidget()) {
    // Grids keep their keys; what they leave comes up through keyPressEvent.
    QWidget* w = static_cast<QWidget*>(obj);
    for (QWidget* p = w; p != nullptr && p != this; p = p->parentWidget())
      if (qobject_cast<kit::KBrowse*>(p) != nullptr) return QWidget::eventFilter(obj, ev);
    auto* ke = static_cast<QKeyEvent*>(ev);
    if (WMKeyDown(ke->key(), ke->modifiers())) return true;
  }
  return QWidget::eventFilter(obj, ev);
}

void TForm::keyPressEvent(QKeyEvent* e) {
  QWidget* f = QApplication::focusWidget();
  bool fromGrid = false;
  for (QWidget* p = f; p != nullptr && p != this; p = p->parentWidget())
    if (qobject_cast<kit::KBrowse*>(p) != nullptr) fromGrid = true;
  if ((fromGrid || f == this || f == nullptr) && WMKeyDown(e->key(), e->modifiers())) return;
  QWidget::keyPressEvent(e);
}

void TForm::closeEvent(QCloseEvent* e) {
  if (lInitialized && !lFilesClosed && !CanClose()) {
    e->ignore();
    return;
  }
  if (!lFilesClosed) {
    lFilesClosed = true;
    CloseFiles();
  }
  e->accept();
}

}  // namespace korvex::forms
