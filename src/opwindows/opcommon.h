// Small helpers shared by the operations windows: texts between the tables' code page
// and Qt, read-only displays, names of codes, numbers typed in grid cells.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/date.h"
#include "core/decimal.h"
#include "data/empresa.h"
#include "engine/tdbf.h"
#include "forms/dbf_source.h"
#include "kit/controls.h"

namespace korvex::opwindows {

// Windows-1252 bytes to Qt text and back.
QString Q(const std::string& cp1252);
std::string Cp(const QString& text);

// A single-line display the user cannot type into nor tab onto.
kit::KEdit* Display(QWidget* parent, int chars, bool rightAligned = false);
kit::KNumEdit* NumDisplay(QWidget* parent, const std::string& picture);

// A code edit: zero-filled to its width when left, its whole text selected on entry.
void CodeField(kit::KEdit* e, int width);

// The trimmed text of `field` of the record `key` of a company table (Windows-1252);
// "" when there is no such record.
std::string Campo(data::TEmpresa& e, const char* table, const char* tag, const std::string& key,
                  const char* field);
bool Existe(data::TEmpresa& e, const char* table, const char* tag, const std::string& key);

// A grid cell's text as a number (pictures with thousands points and decimal comma
// allowed; blank is 0) and as a date (blank or not a date: the empty date).
Decimal CellNumber(const std::string& text);
Date CellDate(const std::string& text);

// A grid column over a field.
forms::DbfColumn Col(const QString& header, std::string field, std::string picture, bool editable, int width = 0);

// The edit lock of the document a window shows: taken at the user's first change and
// held until the document is saved, undone or left, so that two workstations never
// edit one document at once. The cursor is the window's own; the document rules take
// their locks on it when they save (record locks are counted), so the window's lock
// and the save's never refuse each other.
class EditLock {
 public:
  // How a window puts itself right when the document cannot be edited now.
  struct Outcomes {
    std::string gone;                  // "el parte 000012/26": deleted elsewhere (told so)
    std::string changed;               // "este parte": saved elsewhere since shown (told so)
    std::function<void()> onRefused;   // locked elsewhere and the user gave up
    std::function<void()> onGone;      // after telling of the deletion
    std::function<void()> onChanged;   // show what is stored (then the user is told)
  };
  void Open(std::unique_ptr<engine::TDbf> cursor) { cursor_ = std::move(cursor); }
  engine::TDbf* cursor() const { return cursor_.get(); }
  bool held() const { return held_; }
  // The first change to the document shown: seeks `key` on the cursor's order and locks
  // the record; `unchanged` compares the record as read under the lock with the one
  // shown. True when it may be edited; otherwise the matching outcome has run. After a
  // change elsewhere the lock is kept: the next keystroke edits what is stored.
  bool Edit(const std::string& key, const std::function<bool(engine::TDbf&)>& unchanged, const Outcomes& o);
  void Release();

 private:
  std::unique_ptr<engine::TDbf> cursor_;
  uint32_t recno_ = 0;
  bool held_ = false;
};

// The navigation buttons of a document window on a cursor: `how` 0 first, 1 previous,
// 2 next, 3 last, from the document whose key (on the cursor's order) is `key` ("" when
// none is shown: previous then means the last). False, the cursor anywhere, when there
// is no such document.
bool MoverCursor(engine::TDbf& t, int how, const std::string& key);

// A small modal dialog for a free text (observations): several lines, Tab typed into
// the text, Aceptar / Cancelar (and Esc). The text as accepted (Windows-1252), or
// nullopt when cancelled.
std::optional<std::string> PedirTexto(QWidget* parent, const QString& titulo, const std::string& texto);

std::string Trimmed(std::string s);
std::string PadTo(const std::string& s, size_t width);
// The two last digits of today's year.
std::string PeriodoActual();

}  // namespace korvex::opwindows
