// The invoicing history in the company SQL data base: one process row per invoicing,
// deletion, undo or redo, and one line per freight note a process touched.
//
// Every statement the invoicing rules run against the history is here, with values
// always bound. Writers group the rows of one invoice in one transaction
// (Begin/Commit/Rollback), so a failed invoice leaves no line behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/date.h"
#include "core/status.h"
#include "data/sql_datasource.h"

namespace korvex::data {

struct LineaHistorial {
  int64_t nId = 0;
  std::string cNPorte, cPPorte, cSerief, cNFactura, cPFactura;
  Date dFFactura;
  bool lBorrar = false;
  // The note's client when the line was written: a note re-created under the same
  // number for someone else is not the note the line speaks of.
  std::string cCodCli;
  bool lDeshecho = false;  // of the line's process (undo/redo queries only)
};

struct ProcesoHistorial {
  int64_t nId = 0;
  std::string cFecha;  // "YYYY-MM-DD HH:MM:SS" as stored
  std::string cDescripcion;
  int64_t nFacturas = 0;
  bool lDeshecho = false, lDeshacer = false;
};

class HistorialFacturas {
 public:
  // Precondition: db connected.
  explicit HistorialFacturas(TSQLiteDataSource& db) : db_(db) {}

  // Adds the columns a data base made by an older release lacks (its rows get the
  // defaults). Run once before writing lines.
  Status Preparar();

  Status Begin() { return db_.BeginTransaction(); }
  Status Commit() { return db_.Commit(); }
  Status Rollback() { return db_.InTransaction() ? db_.Rollback() : Status::ok(); }

  // A process row (marcador: an undo or redo) dated now; its Id.
  Result<int64_t> NuevoProceso(const std::string& descripcion, bool marcador = false);
  Status AnadirLinea(int64_t id, const LineaHistorial& l);
  Status SumarFacturas(int64_t id, int64_t n = 1);
  Status FijarFacturas(int64_t id, int64_t n);
  Status MarcarDeshecho(int64_t id, bool deshecho);

  // Every row, ascending Id.
  Result<std::vector<ProcesoHistorial>> Procesos();
  Result<ProcesoHistorial> Proceso(int64_t id);
  // A process's lines in the order they were written.
  Result<std::vector<LineaHistorial>> Lineas(int64_t id);
  // Lines of the processes from Id `desde` on (markers have none), newest process
  // first, then series, period and number descending: the order an undo walks.
  Result<std::vector<LineaHistorial>> LineasDesde(int64_t desde);
  // Lines of the processes up to Id `hasta`, oldest first, ascending: a redo's order.
  Result<std::vector<LineaHistorial>> LineasHasta(int64_t hasta);

 private:
  Result<std::vector<LineaHistorial>> lineas(const std::string& where, const std::string& order, int64_t id);
  TSQLiteDataSource& db_;
};

// "dd/mm/yyyy   hh:mm:ss" of a stored "YYYY-MM-DD HH:MM:SS".
std::string FechaHoraHistorial(const std::string& stored);
// "YYYY-MM-DD" for a date ("" when empty) and back.
std::string FechaSql(const Date& d);
Date FechaDeSql(const std::string& s);

}  // namespace korvex::data
