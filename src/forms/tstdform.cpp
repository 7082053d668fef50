#include "forms/tstdform.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "core/codepage.h"
#include "core/ui.h"
#include "data/empresa.h"
#include "forms/numbering.h"

namespace korvex::forms {

engine::TDbf& TEmptyTable() {
  static engine::TDbf empty;
  return empty;
}

namespace {

std::string rtrim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

// The byte that sorts after every other in index keys (a soft seek on prefix + it
// lands past the whole group).
char highestKeyByte() {
  for (int b = 0; b < 256; ++b)
    if (cp1252::kSpanishWeight[b] == 255) return static_cast<char>(b);
  return '\xFF';
}

}  // namespace

TStdForm::TStdForm(data::TEmpresa* empresa, QWidget* parent) : TForm(empresa, parent) {
  oBtnNuevo = AddButton("BNEW", "Nuevo", [this] { ClickNuevo(); });
  AddSeparator();
  oBtnBorrar = AddButton("BBORRAR", "Eliminar  (F4)", [this] { Borrar(); });
  AddSeparator();
  AddButton("BFIRST", "Primero", [this] { Primero(); });
  AddButton("BPRIOR", "Anterior  (Re.Pag)", [this] { Anterior(); });
  AddButton("BNEXT", "Siguiente  (Av.Pag)", [this] { Siguiente(); });
  AddButton("BLAST", "Ultimo", [this] { Ultimo(); });
  AddSeparator();
  oBtnAceptar = AddButton("OK", "Aceptar", [this] { Aceptar(); });
  oBtnCancelar = AddButton("CANCEL", "Cancelar  (Esc)", [this] { Cancelar(); });
  SetButtons(false);
}

TStdForm::~TStdForm() {
  if (!lFilesClosed) {
    lFilesClosed = true;
    TStdForm::CloseFiles();
  }
}

kit::KButtonEdit* TStdForm::Key(const QString& label, std::string field, int width,
                                std::function<void(kit::KButtonEdit*)> search) {
  kit::KButtonEdit* e = Lookup(label, field, width, std::move(search));
  oKeyField = e;
  cKeyField = std::move(field);
  return e;
}

void TStdForm::SetButtons(bool on) {
  oBtnAceptar->setEnabled(on);
  oBtnCancelar->setEnabled(on);
}

int TStdForm::KeyWidth() const {
  if (oKeyField == nullptr) return 0;
  return oKeyField->Width() > 0 ? oKeyField->Width() : oKeyField->maxLength();
}

std::string TStdForm::KeyValue() const { return oKeyField ? oKeyField->Value() : std::string(); }

std::string TStdForm::PadKey(const std::string& v) const {
  std::string s = v;
  const int w = KeyWidth();
  if (w > 0 && static_cast<int>(s.size()) < w) s.resize(static_cast<size_t>(w), ' ');
  return s;
}

bool TStdForm::InGroup() {
  if (cPrefix.empty()) return true;
  if (Table().Eof()) return false;
  return bPrefix ? bPrefix() == cPrefix : true;
}

// ---- initialisation --------------------------------------------------------------------

void TStdForm::Initialize() {
  if (!aExtractos.empty()) AddExtractos(aExtractos);
  AddSeparator();
  oBtnListado = AddButton("BLIST", "Listado  (F9)", [this] { ClickListado(); });
  SetChange(oBody);
  wireKeys();
  Reset();
  if (!cPrefix.empty()) {
    BuildPrefix();
    Table().Seek(cPrefix);
  }
}

void TStdForm::BuildPrefix() {
  if (bPrefix) return;
  // The leading part of the active tag's key of the current record, as long as the
  // prefix: the key's leading terms are the fields the prefix stands for.
  const size_t n = cPrefix.size();
  bPrefix = [this, n] { return Table().OrdKeyVal().substr(0, n); };
}

bool TStdForm::SetChange(QWidget* control) {
  kit::KControl* k = dynamic_cast<kit::KControl*>(control);
  const bool data = k != nullptr && k->routesFocusKeys() &&
                    (qobject_cast<QLineEdit*>(control) || qobject_cast<QCheckBox*>(control) ||
                     qobject_cast<QComboBox*>(control));
  if (data || dynamic_cast<kit::KMemo*>(control) != nullptr) {
    if (control == oKeyField) {
      k->onEnter = [this](QWidget* prev) { CodigoEnter(prev); };
      k->onExit = [this](QWidget* next) { return Buscar(next); };
    } else if (!k->onChange) {
      k->onChange = [this] { ControlChange(); };
    }
    return true;
  }
  if (k != nullptr) return false;  // grids wire themselves
  for (QObject* child : control->children())
    if (auto* w = qobject_cast<QWidget*>(child)) SetChange(w);
  return false;
}

// ---- the key field ---------------------------------------------------------------------

void TStdForm::CodigoEnter(QWidget* previous) {
  if (previous == nullptr || previous == oKeyField) return;
  CheckSave();
  Unlock();
  Reset(false);
}

bool TStdForm::Buscar(QWidget*) {
  if (oKeyField == nullptr) return true;
  lModificado = false;
  std::string v = KeyValue();
  if (v.empty()) {
    Nuevo();
    return false;
  }
  if (IsNewMarker(v)) {
    Init();
    if (!Acceder('A', true)) return false;
    lEditing = true;
    return true;
  }
  if (v != cOldValue) {
    const int w = KeyWidth();
    if (w > 0 && static_cast<int>(v.size()) < w) v = std::string(static_cast<size_t>(w) - v.size(), '0') + v;
    oKeyField->SetValue(v);
    if (!Table().Seek(cPrefix + PadKey(v))) {
      TStdForm::Nuevo(false);
      oKeyField->SetValue(v);
      SetOldValue();
    } else {
      Load();
    }
    oKeyField->selectAll();
    return false;
  }
  if (!Table().Seek(cPrefix + PadKey(v))) {
    Init();
    if (!Acceder('A', true)) return false;
    lEditing = true;
    return true;
  }
  Load();
  if (!Acceder('M', true)) return false;
  lEditing = true;
  if (!Lock()) {
    Reset();
    return false;
  }
  // The lock read the record afresh: show what another workstation may just have saved.
  LoadBindings();
  return true;
}

void TStdForm::ControlChange() {
  if (!lModificado && lEditing) {
    lModificado = true;
    SetButtons(true);
  }
}

void TStdForm::Reset(bool lFocus) {
  SetOldValue();
  lModificado = false;
  lEditing = false;
  SetButtons(false);
  if (lFocus && oKeyField != nullptr) {
    oKeyField->setFocus(Qt::OtherFocusReason);
    oKeyField->selectAll();
  }
}

void TStdForm::SetOldValue() {
  if (oKeyField != nullptr) cOldValue = CurrentKey();
}

bool TStdForm::Lock() {
  if (!lLocked) lLocked = Table().RegLock(true);
  return lLocked;
}

void TStdForm::Unlock() {
  if (lLocked) {
    Table().RegUnlock(true);
    lLocked = false;
  }
}

void TStdForm::Delete() { Table().Delete(); }

// ---- bindings --------------------------------------------------------------------------

void TStdForm::LoadBindings() {
  engine::TDbf& t = Table();
  if (!t.lOpened) return;
  for (const Binding& b : aBindings) {
    if (t.FieldPos(b.field) == 0) continue;
    kit::KControl* c = b.control;
    if (auto* d = dynamic_cast<kit::KDateEdit*>(c)) d->SetDate(t.GetDate(b.field));
    else if (auto* n = dynamic_cast<kit::KNumEdit*>(c)) n->SetNumber(t.GetNumber(b.field));
    else if (auto* e = dynamic_cast<kit::KEdit*>(c)) e->SetValue(t.GetText(b.field));
    else if (auto* m = dynamic_cast<kit::KMemo*>(c)) m->SetValue(t.GetText(b.field));
    else if (auto* k = dynamic_cast<kit::KCheck*>(c)) {
      const engine::Value v = t.Get(b.field);
      k->SetValue(v.isLogical() ? v.asLogical() : rtrim(v.asText()) == "S");
    } else if (auto* cb = dynamic_cast<kit::KCombo*>(c)) cb->SetValue(t.GetText(b.field));
  }
}

void TStdForm::InitBindings() {
  for (const Binding& b : aBindings) {
    kit::KControl* c = b.control;
    if (c == oKeyField || (oKeyField2 != nullptr && c == oKeyField2)) continue;
    if (auto* d = dynamic_cast<kit::KDateEdit*>(c)) d->SetDate(Date());
    else if (auto* n = dynamic_cast<kit::KNumEdit*>(c)) n->SetNumber(Decimal());
    else if (auto* e = dynamic_cast<kit::KEdit*>(c)) e->SetValue("");
    else if (auto* m = dynamic_cast<kit::KMemo*>(c)) m->SetValue("");
    else if (auto* k = dynamic_cast<kit::KCheck*>(c)) k->SetValue(false);
    else if (auto* cb = dynamic_cast<kit::KCombo*>(c)) cb->SetValue("");
  }
}

void TStdForm::SaveBindings() {
  engine::TDbf& t = Table();
  for (const Binding& b : aBindings) {
    const int pos = t.FieldPos(b.field);
    if (pos == 0) continue;
    kit::KControl* c = b.control;
    if (auto* d = dynamic_cast<kit::KDateEdit*>(c)) t.PutDate(b.field, d->GetDate());
    else if (auto* n = dynamic_cast<kit::KNumEdit*>(c)) t.PutNumber(b.field, n->Number());
    else if (auto* e = dynamic_cast<kit::KEdit*>(c)) t.PutText(b.field, e->Value());
    else if (auto* m = dynamic_cast<kit::KMemo*>(c)) t.PutText(b.field, m->Value());
    else if (auto* k = dynamic_cast<kit::KCheck*>(c)) {
      if (t.fieldDescs()[static_cast<size_t>(pos - 1)].type == 'L') t.PutBool(b.field, k->Value());
      else t.PutText(b.field, k->Value() ? "S" : "N");
    } else if (auto* cb = dynamic_cast<kit::KCombo*>(c)) t.PutText(b.field, cb->Value());
  }
}

// ---- hooks -----------------------------------------------------------------------------

void TStdForm::Init() {
  InitBindings();
  lModificado = false;
}

void TStdForm::Load() {
  LoadBindings();
  Unlock();
  Reset(false);
}

bool TStdForm::Save() {
  SaveBindings();
  SetOldValue();
  engine::TDbf& t = Table();
  if (!cKeyField.empty() && t.FieldPos(cKeyField) > 0) {
    const size_t n = cOldValue.size();
    const std::string k = t.GetText(cKeyField).substr(0, n);
    if (IsNewMarker(k) && k == cOldValue) {
      const NumberingResult r = DrawNumber(t, {cPrefix, cKeyField, static_cast<int>(n)});
      if (r.outcome != Numbering::kNumbered) {
        if (r.outcome == Numbering::kLockRefused) {
          t.Delete();
          t.Commit();
        }
        Unlock();
        Load();
        Reset();
        return false;
      }
    }
  }
  t.Commit();
  Load();
  Reset();
  return true;
}

void TStdForm::Nuevo(bool lReset) {
  CheckSave();
  Unlock();
  if (oKeyField != nullptr && lReset) oKeyField->SetValue(NewMarker(KeyWidth()));
  Init();
  SetOldValue();
  if (lReset) {
    Reset();
    (void)Acceder('A', true);
  }
}

void TStdForm::ClickNuevo() {
  CheckSave();
  Nuevo();
}

void TStdForm::ClickListado() {
  CheckSave();
  Listado();
}

void TStdForm::Borrar() {
  engine::TDbf& t = Table();
  if (!t.lOpened || t.Eof()) return;
  if (!cPrefix.empty() && !InGroup()) return;
  if (!cKeyField.empty() && t.FieldPos(cKeyField) > 0 &&
      t.GetText(cKeyField).compare(0, cOldValue.size(), cOldValue) != 0)
    return;
  if (!Acceder('B', true)) return;
  Unlock();
  Reset();
  if (ui().noYes("¿ Desea eliminar este registro ?") && ui().noYes("¿ Está seguro ?") &&
      t.RegLock(true)) {
    Delete();
    t.RegUnlock(true);
    Siguiente();
    return;
  }
  Load();
}

bool TStdForm::ValidateFocused() {
  QWidget* f = QApplication::focusWidget();
  kit::KControl* c = kit::controlOf(f);
  if (c == nullptr || c == oKeyField || f == nullptr || !isAncestorOf(f)) return true;
  if (dynamic_cast<kit::KEdit*>(c) == nullptr) return true;
  return c->validate(nullptr);
}

void TStdForm::Aceptar() {
  if (!ValidateFocused()) return;
  engine::TDbf& t = Table();
  if (lModificado && KeyValue() == cOldValue && t.lOpened) {
    bool record = true;
    if (IsNewMarker(cOldValue) || !t.Seek(cPrefix + PadKey(cOldValue))) {
      lLocked = t.Append(true);
      record = lLocked;
    } else if (!lLocked) {
      record = Lock();
    }
    if (record) {
      if (!Save()) {
        Siguiente();
        return;
      }
    }
  }
  Load();
  Reset();
}

void TStdForm::Cancelar() {
  Load();
  Reset();
}

void TStdForm::CheckSave() {
  if (!lEditing || !lModificado || CurrentKey() != cOldValue) return;
  if (ui().yesNo("¿Desea guardar los cambios?")) Aceptar();
  else Load();
}

// ---- navigation ------------------------------------------------------------------------

void TStdForm::Primero() {
  CheckSave();
  Unlock();
  if (cPrefix.empty()) Table().GoTop();
  else Table().Seek(cPrefix);
  Load();
  Reset();
}

void TStdForm::Anterior() {
  CheckSave();
  Unlock();
  Table().Skip(-1);
  if (!cPrefix.empty() && !InGroup()) {
    Siguiente();
    return;
  }
  Load();
  Reset();
}

void TStdForm::GoLast() {
  engine::TDbf& t = Table();
  if (cPrefix.empty()) {
    t.GoBottom();
    return;
  }
  t.Seek(cPrefix + std::string(1, highestKeyByte()), true);
  t.Skip(-1);
  if (!InGroup()) {
    t.GoBottom();
    t.Skip();
  }
}

void TStdForm::Siguiente() {
  CheckSave();
  Unlock();
  engine::TDbf& t = Table();
  t.Skip();
  if (!cPrefix.empty() && !t.Eof() && !InGroup()) {
    t.Skip(-1);
    if (!InGroup()) {
      Ultimo();
      return;
    }
  }
  if (t.Eof()) {
    GoLast();
    if (t.Eof()) {
      Nuevo();
      return;
    }
  }
  Load();
  Reset();
}

void TStdForm::Ultimo() {
  CheckSave();
  Unlock();
  GoLast();
  Load();
  Reset();
}

// ---- keys and closing ------------------------------------------------------------------

bool TStdForm::WMKeyDown(int key, Qt::KeyboardModifiers mods) {
  QWidget* f = QApplication::focusWidget();
  const bool inKey = oKeyField != nullptr && f == oKeyField;
  if (inKey) {
    const bool ctrl = mods & Qt::ControlModifier;
    switch (key) {
      case Qt::Key_Escape:
        CheckSave();
        lFilesClosed = false;
        close();
        return true;
      case Qt::Key_PageUp:
        ctrl ? Primero() : Anterior();
        return true;
      case Qt::Key_PageDown:
        ctrl ? Ultimo() : Siguiente();
        return true;
      case Qt::Key_F4:
        Borrar();
        return true;
      case Qt::Key_F9:
        ClickListado();
        return true;
      case Qt::Key_F12:
        if (HasSGD) {
          SGD();
          return true;
        }
        return false;
      default:
        for (const Extracto& e : aExtractos) {
          if (!e.caption.isEmpty() && e.key == key && e.action) {
            e.action();
            break;
          }
        }
        return false;
    }
  }
  if (key == Qt::Key_Escape && f != nullptr && isAncestorOf(f)) {
    Cancelar();
    return true;
  }
  return false;
}

bool TStdForm::CanClose() {
  CheckSave();
  return true;
}

void TStdForm::CloseFiles() {
  Unlock();
  if (oTable) {
    oTable->End();
    oTable.reset();
  }
}

}  // namespace korvex::forms
