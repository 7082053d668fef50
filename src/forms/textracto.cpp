#include "forms/textracto.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>

#include "core/picture.h"
#include "core/ui.h"

namespace korvex::forms {

TExtracto::TExtracto(data::TEmpresa* empresa, QWidget* parent) : TForm(empresa, parent) {}

TExtracto::~TExtracto() {
  if (!lFilesClosed) {
    lFilesClosed = true;
    TExtracto::CloseFiles();
  }
}

kit::KBrowse* TExtracto::Columns(std::vector<DbfColumn> columns, int rows) {
  columns_ = std::move(columns);
  oLineas = Grid(rows);
  return oLineas;
}

void TExtracto::Initialize() {
  if (lNavigate) {
    AddButton("BFIRST", "Primero", [this] { Primero(); });
    AddButton("BPRIOR", "Anterior  (Re.Pag)", [this] { Anterior(); });
    AddButton("BNEXT", "Siguiente  (Av.Pag)", [this] { Siguiente(); });
    AddButton("BLAST", "Ultimo", [this] { Ultimo(); });
    AddSeparator();
  }
  AddButton("BLIST", "Listado  (F9)", [this] { ClickListado(); });
  SetChange(oBody);
  wireKeys();
  Reset();
  if (!cPrefix.empty() && !bPrefix) {
    const size_t n = cPrefix.size();
    bPrefix = [this, n] { return oTable ? oTable->OrdKeyVal().substr(0, n) : std::string(); };
  }
  if (oLineas != nullptr) {
    oSource = std::make_unique<DbfSource>(oTable.get(), columns_);
    oLineas->onEnter = [this](QWidget* prev) { LineasEnter(prev); };
    oLineas->onKey = [this](int key, Qt::KeyboardModifiers) { return LineasKeyDown(key); };
    oLineas->onEditRequest = [this](kit::KBrowse&) { EditLin(); };
    oLineas->SetSource(oSource.get());
  }
}

void TExtracto::SetChange(QWidget* control) {
  kit::KControl* k = dynamic_cast<kit::KControl*>(control);
  if (auto* e = dynamic_cast<kit::KEdit*>(control)) {
    if (e == oKeyField) e->onEnter = [this](QWidget* prev) { CodigoEnter(prev); };
    e->onExit = [this](QWidget*) {
      LineasRefresh();
      return true;
    };
    return;
  }
  if (qobject_cast<QCheckBox*>(control) || qobject_cast<QComboBox*>(control)) {
    if (k != nullptr) k->onChange = [this] { LineasRefresh(); };
    return;
  }
  if (k != nullptr) return;
  for (QObject* child : control->children())
    if (auto* w = qobject_cast<QWidget*>(child)) SetChange(w);
}

void TExtracto::CodigoEnter(QWidget* previous) {
  if (previous != nullptr && previous != oKeyField) Reset();
}

void TExtracto::Reset() {
  if (oKeyField != nullptr) {
    oKeyField->setFocus(Qt::OtherFocusReason);
    oKeyField->selectAll();
  }
}

void TExtracto::LineasRefresh() {
  if (oLineas != nullptr) oLineas->Refresh();
}

void TExtracto::LineasEnter(QWidget*) {}

void TExtracto::changeEvent(QEvent* e) {
  TForm::changeEvent(e);
  // Back from another window (where a row may have been edited): the grid is re-read.
  // The window gives the focus back to the grid only after this event, so what counts
  // is that the grid is the window's focus widget, not that it already has the focus.
  if (e->type() == QEvent::ActivationChange && isActiveWindow() && oLineas != nullptr &&
      focusWidget() == oLineas && !oLineas->IsEditingRow())
    LineasRefresh();
}

bool TExtracto::LineasKeyDown(int key) {
  if (key == Qt::Key_F9) {
    Listado();
    return true;
  }
  return false;
}

bool TExtracto::WMKeyDown(int key, Qt::KeyboardModifiers mods) {
  QWidget* f = QApplication::focusWidget();
  const bool ctrl = mods & Qt::ControlModifier;
  if (oKeyField == nullptr || f == oKeyField) {
    switch (key) {
      case Qt::Key_Escape:
        close();
        return true;
      case Qt::Key_PageUp:
        ctrl ? Primero() : Anterior();
        return true;
      case Qt::Key_PageDown:
        ctrl ? Ultimo() : Siguiente();
        return true;
      case Qt::Key_F9:
        ClickListado();
        return true;
      default:
        return false;
    }
  }
  if (key == Qt::Key_Escape) {
    if (oLineas != nullptr && oLineas->IsEditingRow()) return false;
    Reset();
    return true;
  }
  return false;
}

void TExtracto::CloseFiles() {
  if (oLineas != nullptr) oLineas->SetSource(nullptr);
  if (oTable) {
    oTable->End();
    oTable.reset();
  }
}

// ---- TExtractoEdit ---------------------------------------------------------------------

void TExtractoEdit::Initialize() {
  TExtracto::Initialize();
  if (oLineas == nullptr) return;
  oLineas->lEditable = true;
  oLineas->lAllowAppend = oLineas->lAllowInsert = Acceder('A', false);
  oLineas->lAllowModify = Acceder('M', false);
  oLineas->lAllowDelete = Acceder('B', false);
  oLineas->onSave = [this](kit::KBrowse& g, int kind) { return Save(g, kind); };
  oLineas->onDelete = [this](kit::KBrowse&) { return DeleteLin(); };
  if (oLineas->RowCount() == 0) Reset();
}

bool TExtractoEdit::ShowEdit() {
  if (!Show()) return false;
  setFocus();
  Init();
  return true;
}

bool TExtractoEdit::DeleteLin() {
  if (!Acceder('B', true)) return false;
  if (!ui().noYes("¿ Desea eliminar esta línea ?")) return false;
  if (!oTable->RegLock(true)) return false;
  Delete();
  oTable->RegUnlock(true);
  return true;
}

bool TExtractoEdit::Save(kit::KBrowse& grid, int nNewRecord) {
  engine::TDbf& t = *oTable;
  // Read before anything is written: a refused cell leaves the record as it was and
  // the row as the user typed it.
  Result<std::vector<CellValue>> row = ReadRow(grid, oSource->Columns(), t, nNewRecord != 0);
  if (!row) {
    ui().alert(row.message());
    return false;
  }
  if (nNewRecord != 0) {
    if (!t.Append(true)) return false;
    Append();
  } else if (!t.RegLock(true)) {
    return false;
  }
  PutRow(t, *row);
  t.Commit();
  t.RegUnlock(true);
  return true;
}

}  // namespace korvex::forms
