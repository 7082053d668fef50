#include "reports/listar.h"

#include "data/empresa.h"
#include "engine/tdbf.h"
#include "shell/parametros.h"

namespace korvex::reports {

namespace {
ListarFrn& runner() {
  static ListarFrn r;
  return r;
}
}  // namespace

void SetListarFrn(ListarFrn r) { runner() = std::move(r); }
bool HayListarFrn() { return static_cast<bool>(runner()); }

bool LISTARFRN(data::TEmpresa& empresa, engine::TDbf& table, const std::string& mask) {
  if (!runner()) return false;
  shell::SELECTPRINTER();
  // The printer comes back whatever the run did, an error included.
  struct Restore {
    ~Restore() { shell::RESTOREPRINTER(); }
  } restore;
  table.GoTop();
  runner()(table, mask, empresa.LstHeading().value_or(std::string()), empresa.LstDate());
  return true;
}

}  // namespace korvex::reports
