#include "forms/numbering.h"

#include <chrono>
#include <memory>
#include <thread>

#include "core/ui.h"
#include "engine/file.h"

namespace korvex::forms {

bool IsNewMarker(std::string_view code) {
  size_t e = code.size();
  while (e > 0 && code[e - 1] == ' ') --e;
  if (e == 0) return false;
  for (size_t i = 0; i < e; ++i)
    if (code[i] != '?') return false;
  return true;
}

std::string NewMarker(int width) { return std::string(static_cast<size_t>(width), '?'); }

long long CodeValue(std::string_view code) {
  size_t i = 0;
  while (i < code.size() && code[i] == ' ') ++i;
  long long v = 0;
  for (; i < code.size() && code[i] >= '0' && code[i] <= '9'; ++i) {
    if (v > 100000000000000000LL) return v;
    v = v * 10 + (code[i] - '0');
  }
  return v;
}

std::string ZeroFilled(long long n, int width) {
  if (n <= 0) return {};
  std::string s = std::to_string(n);
  if (static_cast<int>(s.size()) > width) return {};
  return std::string(static_cast<size_t>(width) - s.size(), '0') + s;
}

// ---- the lock --------------------------------------------------------------------------

struct NumberingLock::Impl {
  std::unique_ptr<engine::File> file;
};

NumberingLock::NumberingLock(const engine::TDbf& table) : impl_(new Impl) {
  auto& fs = engine::FileSystem::get();
  std::string name = table.cFileName;
  const auto slash = name.find_last_of("/\\");
  if (name.find('.', slash == std::string::npos ? 0 : slash) == std::string::npos) name += ".DBF";
  const std::string path = engine::findFileAnyCase(fs, name);
  auto f = fs.open(path, engine::OpenMode::ReadWrite);
  if (!f) {
    ui().stop("No se puede numerar en \"" + table.cFileName + "\": " + f.message());
    return;
  }
  impl_->file = std::move(*f);
  for (;;) {
    // The lock is held for a seek and a write; half a second of waiting covers any
    // other workstation's turn before the user is bothered.
    for (int attempt = 0; attempt < 50; ++attempt) {
      auto r = impl_->file->tryLock(kOffset, 1, engine::LockKind::Exclusive);
      if (!r) {
        ui().stop("No se puede numerar en \"" + table.cFileName + "\": " + r.message());
        return;
      }
      if (*r) {
        held_ = true;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ui().retry("Otro usuario está numerando en el fichero \"" + table.cFileName +
                    "\".\r\n¿Desea reintentarlo?"))
      return;
  }
}

NumberingLock::~NumberingLock() {
  if (held_) (void)impl_->file->unlock(kOffset, 1);
  delete impl_;
}

// ---- drawing a number ------------------------------------------------------------------

GapQuestion AskGapSearch() {
  return [] {
    return ui().yesNo(
        "No se puede asignar un número automáticamente.\r\n\r\n¿Desea buscar automáticamente un "
        "hueco en la\r\nnumeración?\r\n\r\nNota: Si no lo hace, el registro se eliminará.");
  };
}

namespace {

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

}  // namespace

NumberingResult DrawNumber(engine::TDbf& table, const NumberGroup& g, const GapQuestion& askGap) {
  NumberingResult out;
  NumberingLock lock(table);
  if (!lock.held()) return out;

  const uint32_t rec = table.Recno();
  // What this cursor read before the lock may be older than another workstation's
  // last number: write the new record out, then read the files afresh.
  table.Commit();
  table.Refresh();
  // The marker sorts after every digit, so the soft seek lands on the first record
  // being numbered in the group (ours, or another workstation's not yet numbered) and
  // the one before it holds the group's highest code.
  table.Seek(g.group + NewMarker(g.width), true);
  table.Skip(-1);
  long long highest = 0;
  if (!table.Bof() && !table.Eof() && startsWith(table.OrdKeyVal(), g.group))
    highest = CodeValue(table.GetText(g.keyField));
  std::string code = ZeroFilled(highest + 1, g.width);

  if (code.empty()) {
    bool searched = false;
    if (askGap()) {
      searched = true;
      long long top = 1;
      for (int i = 0; i < g.width; ++i) top *= 10;
      for (long long n = top - 1; n >= 1; --n) {
        const std::string c = ZeroFilled(n, g.width);
        if (!table.Seek(g.group + c)) {
          code = c;
          break;
        }
      }
    }
    if (code.empty()) {
      if (searched)
        ui().alert("No se ha encontrado ningún hueco en la numeración.\r\nEl registro será eliminado.");
      table.Goto(rec);
      table.Delete();
      table.Commit();
      out.outcome = Numbering::kDiscarded;
      return out;
    }
  }
  table.Goto(rec);
  table.PutText(g.keyField, code);
  table.Commit();
  out.outcome = Numbering::kNumbered;
  out.code = code;
  return out;
}

}  // namespace korvex::forms
