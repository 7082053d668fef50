#include "forms/tdocform.h"

#include <QApplication>

#include <algorithm>

#include "core/codepage.h"
#include "core/picture.h"
#include "core/ui.h"
#include "forms/numbering.h"

namespace korvex::forms {

std::string CurrentPeriod() {
  const int y = Date::today().year() % 100;
  return std::string{static_cast<char>('0' + y / 10), static_cast<char>('0' + y % 10)};
}

namespace {

std::string padRight(std::string s, size_t n) {
  if (s.size() < n) s.resize(n, ' ');
  return s;
}

}  // namespace

TDocForm::TDocForm(data::TEmpresa* empresa, QWidget* parent) : TStdForm(empresa, parent) {}

TDocForm::~TDocForm() {
  if (!lFilesClosed) {
    lFilesClosed = true;
    TDocForm::CloseFiles();
  }
}

void TDocForm::DocKey(const QString& label, std::function<void(kit::KButtonEdit*)> search) {
  Row(label);
  oNumero = new kit::KButtonEdit(oBody, 6);
  oNumero->setFixedWidth(oNumero->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 40);
  if (search) oNumero->onButtonClick = [this, search] { search(oNumero); };
  Place(QString(), oNumero);
  Bind(oNumero, "NUMERO");
  oPeriodo = new kit::KEdit(oBody, 2);
  oPeriodo->setFixedWidth(oPeriodo->fontMetrics().horizontalAdvance(QStringLiteral("00")) + 16);
  Place(QStringLiteral("/"), oPeriodo);
  Bind(oPeriodo, "PERIODO");
  EndRow();
  oKeyField = oNumero;
  oKeyField2 = oPeriodo;
  cKeyField = "NUMERO";
}

kit::KBrowse* TDocForm::Lines(std::vector<DbfColumn> columns, int rows) {
  lineColumns_ = std::move(columns);
  oLineas = Grid(rows);
  return oLineas;
}

std::string TDocForm::Periodo() const { return padRight(oPeriodo ? oPeriodo->Value() : "", 2); }
std::string TDocForm::Numero() const { return padRight(KeyValue(), 6); }
std::string TDocForm::CurrentKey() const { return Periodo() + Numero(); }
std::string TDocForm::LinesKey() const { return cLinePrefix + padRight(Periodo() + Numero(), 8); }

void TDocForm::Initialize() {
  oKeyField = oNumero;
  cKeyField = "NUMERO";
  TStdForm::Initialize();
  if (oPeriodo != nullptr) {
    oPeriodo->onExit = [this](QWidget* next) { return Buscar(next); };
    oPeriodo->onChange = nullptr;
  }
  if (oLineas != nullptr && oTable2) {
    oLinesSource = std::make_unique<DbfSource>(oTable2.get(), lineColumns_);
    oLineas->lEditable = true;
    oLineas->onEnter = [this](QWidget* prev) { LineasEnter(prev); };
    oLineas->onKey = [this](int key, Qt::KeyboardModifiers) { return LineasKeyDown(key); };
    oLineas->onSave = [this](kit::KBrowse& g, int kind) { return SaveLin(g, kind); };
    oLineas->onDelete = [this](kit::KBrowse&) { return DeleteLin(); };
    SetFilter();
    oLineas->SetSource(oLinesSource.get());
    if (oLineas->RowCount() == 0) {
      Unlock();
      Reset();
    }
  }
}

void TDocForm::CloseFiles() {
  if (oLineas != nullptr) oLineas->SetSource(nullptr);
  if (oTable2) {
    oTable2->End();
    oTable2.reset();
  }
  TStdForm::CloseFiles();
}

// ---- the key ---------------------------------------------------------------------------

bool TDocForm::Buscar(QWidget* next) {
  const bool movingOn = next != nullptr && next != oNumero && next != oPeriodo;
  lModificado = false;
  std::string number = KeyValue();
  if (number.empty()) {
    Nuevo();
    Reset();
    return false;
  }
  if (oPeriodo->Value().empty()) {
    oPeriodo->SetValue(CurrentPeriod());
    Unlock();
    Reset();
    return false;
  }
  if (IsNewMarker(number)) {
    SetOldValue();
    Init();
    if (movingOn && !Acceder('A', true)) return false;
    lEditing = true;
    return true;
  }
  if (CurrentKey() != cOldValue) {
    Unlock();
    if (number.size() < 6) number = std::string(6 - number.size(), '0') + number;
    oNumero->SetValue(number);
    const std::string period = oPeriodo->Value();
    if (!Table().Seek(cPrefix + CurrentKey())) {
      TStdForm::Nuevo(false);
      oNumero->SetValue(number);
      oPeriodo->SetValue(period);
    } else {
      Load();
    }
    Reset(false);
    if (auto* e = dynamic_cast<kit::KEdit*>(QApplication::focusWidget())) e->selectAll();
    return false;
  }
  if (!Table().Seek(cPrefix + CurrentKey())) {
    Init();
    if (movingOn && !Acceder('A', true)) return false;
    lEditing = true;
    return true;
  }
  Load();
  if (movingOn && !Acceder('M', true)) return false;
  lEditing = true;
  if (!Lock()) {
    Reset();
    return false;
  }
  // The lock read the record afresh: show what another workstation may just have saved.
  LoadBindings();
  return true;
}

void TDocForm::Nuevo(bool lReset) {
  if (lReset) {
    oNumero->SetValue(NewMarker(6));
    oPeriodo->SetValue(CurrentPeriod());
  }
  TStdForm::Nuevo(lReset);
}

void TDocForm::Load() {
  lNewDoc = false;
  TStdForm::Load();
}

void TDocForm::SetFilter() {
  if (!oTable2) return;
  if (oPeriodo != nullptr && oPeriodo->Value().empty() && KeyValue().empty())
    oTable2->SetScope(cLinePrefix + "ZZ");
  else
    oTable2->SetScope(LinesKey());
}

void TDocForm::Reset(bool lFocus) {
  if (oLineas != nullptr && oTable2 && oLineas->Source() != nullptr) {
    SetFilter();
    GetTotales();
    oTable2->GoTop();
    oLineas->Refresh();
  }
  TStdForm::Reset(lFocus);
}

// ---- saving ----------------------------------------------------------------------------

void TDocForm::SaveCab() {
  SaveBindings();
  for (const auto& [field, value] : aFixed) Table().PutText(field, value);
}

bool TDocForm::Save() {
  engine::TDbf& t = Table();
  if (!t.lOpened) return false;
  bool appended = false;
  if (!t.Seek(cPrefix + CurrentKey()) || IsNewMarker(KeyValue())) {
    if (!t.Append(true)) {
      Load();
      return false;
    }
    lLocked = true;
    appended = true;
  } else if (!Lock()) {
    Load();
    return false;
  }
  SaveCab();
  SetOldValue();
  if (t.FieldPos(cKeyField) > 0 && t.FieldPos("PERIODO") > 0) {
    const std::string stored = t.GetText(cKeyField);
    if (IsNewMarker(stored) && t.GetText("PERIODO") + stored == cOldValue) {
      const NumberingResult r = DrawNumber(t, {cPrefix + t.GetText("PERIODO"), cKeyField, 6});
      if (r.outcome != Numbering::kNumbered) {
        if (r.outcome == Numbering::kLockRefused) {
          t.Delete();
          t.Commit();
        }
        Unlock();
        lNewDoc = false;
        Load();
        Reset();
        return false;
      }
    }
  }
  oNumero->SetValue(t.GetText(cKeyField));
  Reset(false);
  t.Commit();
  UpdateLines();
  lNewDoc = appended;
  return true;
}

void TDocForm::Aceptar() {
  if (!ValidateFocused()) return;
  if (oLineas != nullptr && oLineas->IsEditingRow()) oLineas->CommitRow();
  if (lModificado && CurrentKey() == cOldValue) {
    if (!Save()) {
      Siguiente();
      return;
    }
  }
  Load();
  Reset();
}

void TDocForm::CheckSave() {
  if (oLineas != nullptr && oLineas->IsEditingRow()) oLineas->CancelRow();
  TStdForm::CheckSave();
}

// ---- lines -----------------------------------------------------------------------------

void TDocForm::LineasEnter(QWidget* previous) {
  if (previous == nullptr) return;
  if (oLineas->RowCount() == 0 || lModificado) {
    if (!Save()) return;
    SetFilter();
    oTable2->GoTop();
    oLineas->Refresh();
  }
  lModificado = false;
  lEditing = true;
  SetButtons(false);
}

bool TDocForm::LineasKeyDown(int key) {
  switch (key) {
    case Qt::Key_Delete:
      if (oLineas->IsEditingRow()) return false;  // the grid drops the new row
      if (oLineas->RowCount() > 0 && DeleteLin()) oLineas->Refresh();
      return true;
    case Qt::Key_Escape:
      if (oLineas->IsEditingRow()) return false;  // the grid drops the row's edits
      Unlock();
      Reset();
      return true;
    case Qt::Key_F4:
      Borrar();
      return true;
    default:
      return false;
  }
}

void TDocForm::BorraLin() { oTable2->Delete(); }

bool TDocForm::DeleteLin() {
  if (!ui().noYes("¿ Desea eliminar esta línea ?")) return false;
  if (!oTable2->RegLock(true)) return false;
  BorraLin();
  oTable2->RegUnlock(true);
  return true;
}

bool TDocForm::BeginLine(kit::KBrowse& grid, int nNewRecord) {
  engine::TDbf& l = *oTable2;
  if (nNewRecord == 0) return l.RegLock(true);
  anchorLine_ = "000000";
  if (grid.AnchorRow() >= 0 && !l.Eof()) anchorLine_ = l.GetText("NLINEA");
  // An inserted row moves the lines from its place on up by one: they are all locked
  // before anything is written, so that a line held elsewhere refuses the row cleanly.
  if (nNewRecord == 2 && !LockRun(anchorLine_, runLocks_)) return false;
  if (!l.Append(true)) {
    UnlockRun(runLocks_);
    return false;
  }
  const std::string key = padRight(Periodo() + Numero(), 8);
  l.PutText("TIPO", cLinePrefix);
  l.PutText("PERIODO", key.substr(0, 2));
  l.PutText("NUMERO", key.substr(2, 6));
  l.PutText("NLINEA", "??????");
  return true;
}

bool TDocForm::EndLine(int nNewRecord) {
  engine::TDbf& l = *oTable2;
  bool ok = true;
  if (nNewRecord != 0 && !Renumerar(anchorLine_, nNewRecord)) {
    // The new line could not take its place: it goes, the others stay as they were.
    l.Delete();
    ok = false;
  }
  l.Commit();
  l.RegUnlock(true);
  UnlockRun(runLocks_);
  return ok;
}

Result<std::vector<CellValue>> TDocForm::ReadLineColumns(kit::KBrowse& grid, int nNewRecord) {
  return ReadRow(grid, lineColumns_, *oTable2, nNewRecord != 0);
}

bool TDocForm::SaveLin(kit::KBrowse& grid, int nNewRecord) {
  // Read before anything is written: a refused cell leaves the lines as they were and
  // the row as the user typed it.
  Result<std::vector<CellValue>> row = ReadLineColumns(grid, nNewRecord);
  if (!row) {
    ui().alert(row.message());
    return false;
  }
  if (!BeginLine(grid, nNewRecord)) return false;
  PutRow(*oTable2, *row);
  return EndLine(nNewRecord);
}

bool TDocForm::LockRun(const std::string& cLinea, std::vector<uint32_t>& locked) {
  engine::TDbf& l = *oTable2;
  const uint32_t from = l.Recno();
  const bool atEof = l.Eof();
  const std::string docKey = LinesKey();
  std::vector<uint32_t> run;
  for (long long n = CodeValue(cLinea); n > 0 && l.Seek(docKey + ZeroFilled(n, 6)); ++n)
    run.push_back(l.Recno());
  bool ok = true;
  for (uint32_t r : run) {
    l.Goto(r);
    if (!l.RegLock(true)) {
      ok = false;
      break;
    }
    locked.push_back(r);
  }
  if (!ok) UnlockRun(locked);
  if (!atEof) l.Goto(from);
  return ok;
}

void TDocForm::UnlockRun(std::vector<uint32_t>& locked) {
  engine::TDbf& l = *oTable2;
  if (locked.empty()) return;
  const uint32_t from = l.Recno();
  const bool atEof = l.Eof();
  for (uint32_t r : locked) {
    l.Goto(r);
    l.RegUnlock(true);
  }
  locked.clear();
  if (!atEof) l.Goto(from);
}

bool TDocForm::Renumerar(const std::string& cLinea, int nNewRecord) {
  engine::TDbf& l = *oTable2;
  const long long base = CodeValue(cLinea);
  const uint32_t newRec = l.Recno();
  if (nNewRecord == 1) {
    l.PutText("NLINEA", ZeroFilled(base + 2, 6));
    l.Commit();
    return true;
  }
  l.Commit();
  // The run of consecutive numbers from cLinea on moves up by one, from its end back,
  // so that no two lines meet on one number on the way; the new line, still without a
  // number, then takes cLinea. Every line of the run is locked first: one held
  // elsewhere stops the renumbering before any line has moved.
  std::vector<uint32_t> run;
  if (!LockRun(cLinea, run)) {
    l.Goto(newRec);
    return false;
  }
  for (auto it = run.rbegin(); it != run.rend(); ++it) {
    l.Goto(*it);
    l.PutText("NLINEA", ZeroFilled(CodeValue(l.GetText("NLINEA")) + 1, 6));
    l.Commit();
  }
  UnlockRun(run);
  l.Goto(newRec);
  l.PutText("NLINEA", ZeroFilled(std::max<long long>(base, 1), 6));
  l.Commit();
  return true;
}

// ---- deleting --------------------------------------------------------------------------

void TDocForm::Borrar(bool lSilent) {
  engine::TDbf& t = Table();
  if (!t.lOpened || t.Eof()) return;
  if (!cPrefix.empty() && !InGroup()) return;
  if ((t.GetText("PERIODO") + t.GetText(cKeyField)).compare(0, cOldValue.size(), cOldValue) != 0) return;
  if (!Acceder('B', true)) return;
  if (!lSilent && !(ui().noYes("¿ Desea eliminar este documento ?") && ui().noYes("¿ Está seguro ?")))
    return;
  Unlock();
  if (!t.RegLock(true)) return;
  bool all = true;
  if (oTable2) {
    oTable2->SetScope(LinesKey());
    for (oTable2->GoTop(); !oTable2->Eof(); oTable2->GoTop()) {
      if (!oTable2->RegLock(true)) {
        all = false;
        break;
      }
      BorraLin();
      oTable2->RegUnlock(true);
    }
  }
  if (all) t.Delete();
  t.RegUnlock(true);
  if (all) {
    Siguiente();
    return;
  }
  Reset();
}

}  // namespace korvex::forms
