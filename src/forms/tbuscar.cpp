#include "forms/tbuscar.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "core/codepage.h"
#include "engine/aliases.h"
#include "engine/expr.h"

namespace korvex::forms {

namespace {

std::string rtrim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

QString q(const std::string& cp) { return QString::fromStdString(cp1252::toUtf8(cp)); }

}  // namespace

TBuscar::TBuscar(engine::TDbf& table, SearchArgs args, QWidget* parent)
    : QDialog(parent), borrowed_(table), a_(std::move(args)) {
  const std::string savedAlias = engine::CurrentAlias();
  setWindowTitle(QStringLiteral("Buscar"));

  std::string alias;
  for (int n = 1; n < 10000; ++n) {
    alias = "BUSCAR" + std::to_string(n);
    if (engine::FindAlias(alias) == nullptr) break;
  }
  oTable = std::make_unique<engine::TDbf>();
  oTable->New(borrowed_.cFileName, alias, false, borrowed_.OrdSetFocus());
  if (borrowed_.lOpened && oTable->Open(false, true)) borrowed_.CopyViewTo(*oTable);

  if (a_.aTags.empty()) {
    for (int n = 1;; ++n) {
      const std::string name = borrowed_.OrdName(n);
      if (name.empty()) break;
      if (name == "DELETE") continue;
      a_.aTags.push_back(name);
    }
  }

  auto* lay = new QGridLayout(this);
  lay->addWidget(new QLabel(QStringLiteral("Buscar"), this), 0, 0);
  oTexto = new QLineEdit(this);
  oTexto->setReadOnly(true);
  oTexto->setFocusPolicy(Qt::NoFocus);
  QPalette p = oTexto->palette();
  p.setColor(QPalette::Base, p.color(QPalette::Window).lighter(104));
  oTexto->setPalette(p);
  lay->addWidget(oTexto, 0, 1);
  lay->addWidget(new QLabel(QStringLiteral("Orden"), this), 0, 2);
  oOrden = new QComboBox(this);
  for (const std::string& t : a_.aTags) oOrden->addItem(q(t));
  oOrden->setEnabled(a_.aTags.size() >= 2);
  lay->addWidget(oOrden, 0, 3);

  std::vector<DbfColumn> cols;
  if (a_.aFields.empty() && oTable->lOpened) {
    cols = DbfSource::AllFields(*oTable);
  } else {
    for (size_t i = 0; i < a_.aFields.size(); ++i) {
      DbfColumn c;
      c.field = a_.aFields[i];
      c.header = i < a_.aHeaders.size() ? a_.aHeaders[i] : q(a_.aFields[i]);
      cols.push_back(std::move(c));
    }
  }
  source_ = std::make_unique<DbfSource>(oTable.get(), std::move(cols));
  oGrid = new kit::KBrowse(this);
  oGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  oGrid->setMinimumSize(560, 300);
  oGrid->onKeyEvent = [this](QKeyEvent* e) { return gridKey(e->key(), e->text()); };
  oGrid->onEditRequest = [this](kit::KBrowse&) { OkOnClick(); };
  lay->addWidget(oGrid, 1, 0, 1, 4);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* ok = new QPushButton(QStringLiteral("Aceptar"), this);
  auto* cancel = new QPushButton(QStringLiteral("Cancelar"), this);
  ok->setDefault(true);
  ok->setAutoDefault(true);
  cancel->setAutoDefault(false);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  lay->addLayout(buttons, 2, 0, 1, 4);
  connect(ok, &QPushButton::clicked, this, &TBuscar::OkOnClick);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(oOrden, &QComboBox::activated, this, [this](int i) {
    SetTag(a_.aTags[static_cast<size_t>(i)]);
    oGrid->setFocus();
  });

  const int start = a_.aTags.size() >= 2 ? 1 : 0;
  if (!a_.aTags.empty()) {
    oOrden->setCurrentIndex(start);
    oTable->OrdSetFocus(a_.aTags[static_cast<size_t>(start)]);
  }
  oGrid->SetSource(source_.get());
  if (!a_.aTags.empty()) SetTag(a_.aTags[static_cast<size_t>(start)]);
  oGrid->setFocus();
  engine::SelectAlias(savedAlias);
}

TBuscar::~TBuscar() {
  const std::string savedAlias = engine::CurrentAlias();
  oGrid->SetSource(nullptr);
  oTable->Close();
  engine::SelectAlias(savedAlias);
}

QString TBuscar::SearchText() const { return oTexto->text(); }

void TBuscar::SetTag(const std::string& tag) {
  oTable->OrdSetFocus(tag);
  if (!a_.cScope1.empty()) {
    oTable->SetScope(a_.cScope1, a_.cScope2.empty() ? a_.cScope1 : a_.cScope2);
    cPrefix = a_.cScope2.empty() ? a_.cScope1 : std::string();
  } else {
    // The order keeps the scope it had on the table handed in; a scope on one key
    // prefix is also where typing searches.
    const auto top = oTable->ScopeBound(0);
    const auto bottom = oTable->ScopeBound(1);
    cPrefix = top && bottom && *top == *bottom ? *top : std::string();
  }
  GoTop();
  oGrid->Refresh();
}

void TBuscar::GoTop() {
  if (cPrefix.empty()) oTable->GoTop();
  else oTable->Seek(cPrefix, true);
}

void TBuscar::Seek(const std::string& text, bool soft) {
  if (cPrefix.empty() && text.empty()) {
    oTable->GoTop();
    return;
  }
  oTable->Seek(cPrefix + text, soft);
}

void TBuscar::refreshGrid() { oGrid->SyncToCursor(); }

bool TBuscar::gridKey(int key, const QString& text) {
  switch (key) {
    case Qt::Key_Escape:
      reject();
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      OkOnClick();
      return true;
    case Qt::Key_Delete:
      search_.clear();
      oTexto->clear();
      GoTop();
      refreshGrid();
      return true;
    case Qt::Key_F2:
      if (oOrden->isEnabled()) {
        oOrden->setFocus();
        oOrden->showPopup();
      }
      return true;
    case Qt::Key_Backspace:
      if (!search_.empty()) search_.pop_back();
      break;
    default:
      if (text.isEmpty() || text.at(0).unicode() < 32 || text.at(0) == QChar(127)) return false;
      search_ += cp1252::fromUtf8(text.toStdString());
  }
  oTexto->setText(q(search_));
  Seek(cp1252::upper(search_), true);
  refreshGrid();
  return true;
}

void TBuscar::OkOnClick() {
  if (a_.oEdit != nullptr && !a_.cField.empty() && oTable->lOpened && !oTable->Eof()) {
    std::string value;
    if (oTable->FieldPos(a_.cField) > 0) {
      value = oTable->GetText(a_.cField);
    } else {
      auto e = engine::Expression::compile(a_.cField, *oTable, &engine::Aliases());
      if (e) {
        try {
          e->evalText(oTable->recordData(), value);
        } catch (...) {
          value.clear();
        }
      }
    }
    value = rtrim(value);
    if (!value.empty()) {
      cReturn = value;
      if (a_.oEdit2 != nullptr && !a_.cField2.empty() && oTable->FieldPos(a_.cField2) > 0) {
        std::string v2 = rtrim(oTable->GetText(a_.cField2));
        if (!v2.empty()) cReturn2 = v2;
      }
    }
  }
  accept();
}

bool TBuscar::Run() {
  GoTop();
  oGrid->SyncToCursor();
  const bool ok = exec() == QDialog::Accepted;
  if (!ok || cReturn.empty() || a_.oEdit == nullptr) return false;
  a_.oEdit->SetValue(cReturn);
  a_.oEdit->changed();
  if (a_.oEdit2 != nullptr && !cReturn2.empty()) {
    a_.oEdit2->SetValue(cReturn2);
    a_.oEdit2->changed();
  }
  a_.oEdit->setFocus();
  (void)a_.oEdit->validate(nullptr);
  return true;
}

bool Search(engine::TDbf& table, kit::KEdit* oEdit, std::string cField, std::string cScope1,
            std::string cScope2, std::vector<std::string> aFields, std::vector<QString> aHeaders,
            std::vector<std::string> aTags) {
  SearchArgs a;
  a.oEdit = oEdit;
  a.cField = std::move(cField);
  a.cScope1 = std::move(cScope1);
  a.cScope2 = std::move(cScope2);
  a.aFields = std::move(aFields);
  a.aHeaders = std::move(aHeaders);
  a.aTags = std::move(aTags);
  TBuscar dlg(table, std::move(a), oEdit != nullptr ? oEdit->window() : nullptr);
  return dlg.Run();
}

bool Search2(engine::TDbf& table, kit::KEdit* oEdit, kit::KEdit* oEdit2, std::string cField,
             std::string cField2, std::string cScope1, std::string cScope2,
             std::vector<std::string> aFields, std::vector<QString> aHeaders,
             std::optional<std::vector<std::string>> aTags) {
  SearchArgs a;
  a.oEdit = oEdit;
  a.oEdit2 = oEdit2;
  a.cField = std::move(cField);
  a.cField2 = std::move(cField2);
  a.cScope1 = std::move(cScope1);
  a.cScope2 = std::move(cScope2);
  a.aFields = std::move(aFields);
  a.aHeaders = std::move(aHeaders);
  if (aTags) a.aTags = std::move(*aTags);
  else if (!table.OrdName(1).empty()) a.aTags = {table.OrdName(1)};
  TBuscar dlg(table, std::move(a), oEdit != nullptr ? oEdit->window() : nullptr);
  return dlg.Run();
}

}  // namespace korvex::forms
