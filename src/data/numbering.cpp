#include "data/numbering.h"

#include <chrono>
#include <thread>

#include "core/ui.h"
#include "engine/file.h"

namespace korvex::data {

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

struct TableByteLock::Impl {
  std::unique_ptr<engine::File> file;
};

TableByteLock::TableByteLock(const engine::TDbf& table, unsigned long long offset,
                             std::string busyMessage)
    : impl_(std::make_unique<Impl>()), offset_(offset) {
  auto& fs = engine::FileSystem::get();
  std::string name = table.cFileName;
  const auto slash = name.find_last_of("/\\");
  if (name.find('.', slash == std::string::npos ? 0 : slash) == std::string::npos) name += ".DBF";
  auto f = fs.open(engine::findFileAnyCase(fs, name), engine::OpenMode::ReadWrite);
  if (!f) {
    ui().stop("No se puede bloquear \"" + table.cFileName + "\": " + f.message());
    return;
  }
  impl_->file = std::move(*f);
  for (;;) {
    // Holders keep it for a few writes; half a second covers another workstation's
    // turn before the user is bothered.
    for (int attempt = 0; attempt < 50; ++attempt) {
      auto r = impl_->file->tryLock(offset_, 1, engine::LockKind::Exclusive);
      if (!r) {
        ui().stop("No se puede bloquear \"" + table.cFileName + "\": " + r.message());
        return;
      }
      if (*r) {
        held_ = true;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ui().retry(busyMessage)) return;
  }
}

TableByteLock::~TableByteLock() {
  if (held_) (void)impl_->file->unlock(offset_, 1);
}

GapQuestion AskGapSearch() {
  return [] {
    return ui().yesNo(
        "No se puede asignar un número automáticamente.\r\n\r\n¿Desea buscar automáticamente un "
        "hueco en la\r\nnumeración?\r\n\r\nNota: Si no lo hace, el registro se eliminará.");
  };
}

NumberingResult DrawNumber(engine::TDbf& table, const NumberGroup& g, const GapQuestion& askGap) {
  NumberingResult out;
  TableByteLock lock(table, kNumberingOffset,
                     "Otro usuario está numerando en el fichero \"" + table.cFileName +
                         "\".\r\n¿Desea reintentarlo?");
  if (!lock.held()) return out;

  const uint32_t rec = table.Recno();
  // What this cursor read before the lock may be older than another workstation's
  // last number (unlocked reads may be a refresh interval old): write the new record
  // out, then read the files afresh.
  table.Commit();
  table.Refresh();
  // The marker sorts after every digit: the soft seek lands on the group's first record
  // still being numbered (ours or another workstation's) and the one before it holds
  // the group's highest code.
  table.Seek(g.group + NewMarker(g.width), true);
  table.Skip(-1);
  long long highest = 0;
  if (!table.Bof() && !table.Eof() && table.OrdKeyVal().substr(0, g.group.size()) == g.group)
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

}  // namespace korvex::data
