#include "data/sql_historial.h"

namespace korvex::data {

namespace {

constexpr const char* kColumnasLinea =
    "L.Id, L.NPorte, L.PPorte, L.Serief, L.NFactura, L.PFactura, L.FFactura, L.Borrar, L.CodCli, H.Deshecho";

LineaHistorial leerLinea(const SqlRow& r) {
  LineaHistorial l;
  l.nId = r[0].toInt();
  l.cNPorte = r[1].toText();
  l.cPPorte = r[2].toText();
  l.cSerief = r[3].toText();
  l.cNFactura = r[4].toText();
  l.cPFactura = r[5].toText();
  l.dFFactura = FechaDeSql(r[6].toText());
  l.lBorrar = r[7].toInt() != 0;
  l.cCodCli = r[8].toText();
  l.lDeshecho = r[9].toInt() != 0;
  return l;
}

}  // namespace

std::string FechaSql(const Date& d) {
  if (d.isEmpty()) return "";
  const std::string s = d.dtos();
  return s.substr(0, 4) + "-" + s.substr(4, 2) + "-" + s.substr(6, 2);
}

Date FechaDeSql(const std::string& s) {
  if (s.size() < 10) return Date();
  auto d = Date::fromDtos(s.substr(0, 4) + s.substr(5, 2) + s.substr(8, 2));
  return d ? *d : Date();
}

std::string FechaHoraHistorial(const std::string& s) {
  if (s.size() < 19) return s;
  return s.substr(8, 2) + "/" + s.substr(5, 2) + "/" + s.substr(0, 4) + "   " + s.substr(11, 8);
}

Status HistorialFacturas::Preparar() {
  auto cols = db_.Query("PRAGMA table_info(LineasHistorialFact)");
  if (!cols) return cols.status();
  const int name = cols->column("name");
  for (const SqlRow& r : cols->rows)
    if (name >= 0 && r[name].toText() == "CodCli") return Status::ok();
  return db_.Execute("ALTER TABLE LineasHistorialFact ADD COLUMN CodCli VARCHAR(6) DEFAULT ''");
}

Result<int64_t> HistorialFacturas::NuevoProceso(const std::string& descripcion, bool marcador) {
  if (Status s = db_.Execute("INSERT INTO HistorialFact(Fecha, Descripcion, Facturas, Deshacer, Deshecho) "
                             "VALUES(local_timestamp(), ?, 0, ?, 0)",
                             {descripcion, marcador});
      !s)
    return s;
  return db_.LastInsertId();
}

Status HistorialFacturas::AnadirLinea(int64_t id, const LineaHistorial& l) {
  return db_.Execute(
      "INSERT INTO LineasHistorialFact(Id, NPorte, PPorte, Serief, NFactura, PFactura, FFactura, Borrar, CodCli) "
      "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {id, l.cNPorte, l.cPPorte, l.cSerief, l.cNFactura, l.cPFactura, FechaSql(l.dFFactura), l.lBorrar, l.cCodCli});
}

Status HistorialFacturas::SumarFacturas(int64_t id, int64_t n) {
  return db_.Execute("UPDATE HistorialFact SET Facturas = ifnull(Facturas, 0) + ? WHERE Id = ?", {n, id});
}

Status HistorialFacturas::FijarFacturas(int64_t id, int64_t n) {
  return db_.Execute("UPDATE HistorialFact SET Facturas = ? WHERE Id = ?", {n, id});
}

Status HistorialFacturas::MarcarDeshecho(int64_t id, bool deshecho) {
  return db_.Execute("UPDATE HistorialFact SET Deshecho = ? WHERE Id = ?", {deshecho, id});
}

Result<std::vector<ProcesoHistorial>> HistorialFacturas::Procesos() {
  auto rows = db_.QueryArray(
      "SELECT Id, Fecha, Descripcion, ifnull(Facturas, 0), ifnull(Deshecho, 0), ifnull(Deshacer, 0) "
      "FROM HistorialFact ORDER BY Id");
  if (!rows) return rows.status();
  std::vector<ProcesoHistorial> out;
  for (const SqlRow& r : *rows)
    out.push_back({r[0].toInt(), r[1].toText(), r[2].toText(), r[3].toInt(), r[4].toInt() != 0, r[5].toInt() != 0});
  return out;
}

Result<ProcesoHistorial> HistorialFacturas::Proceso(int64_t id) {
  auto rows = db_.QueryArray(
      "SELECT Id, Fecha, Descripcion, ifnull(Facturas, 0), ifnull(Deshecho, 0), ifnull(Deshacer, 0) "
      "FROM HistorialFact WHERE Id = ?",
      {id});
  if (!rows) return rows.status();
  if (rows->empty()) return Status::error("No existe el proceso " + std::to_string(id) + " del historial.");
  const SqlRow& r = rows->front();
  return ProcesoHistorial{r[0].toInt(), r[1].toText(),     r[2].toText(),
                          r[3].toInt(), r[4].toInt() != 0, r[5].toInt() != 0};
}

Result<std::vector<LineaHistorial>> HistorialFacturas::lineas(const std::string& where, const std::string& order,
                                                              int64_t id) {
  auto rows = db_.QueryArray(std::string("SELECT ") + kColumnasLinea +
                                 " FROM LineasHistorialFact L JOIN HistorialFact H ON H.Id = L.Id WHERE " + where +
                                 " ORDER BY " + order,
                             {id});
  if (!rows) return rows.status();
  std::vector<LineaHistorial> out;
  out.reserve(rows->size());
  for (const SqlRow& r : *rows) out.push_back(leerLinea(r));
  return out;
}

Result<std::vector<LineaHistorial>> HistorialFacturas::Lineas(int64_t id) { return lineas("L.Id = ?", "L.rowid", id); }

Result<std::vector<LineaHistorial>> HistorialFacturas::LineasDesde(int64_t desde) {
  return lineas("L.Id >= ? AND ifnull(H.Deshacer, 0) = 0",
                "L.Id DESC, L.Serief DESC, L.PFactura DESC, L.NFactura DESC, L.rowid DESC", desde);
}

Result<std::vector<LineaHistorial>> HistorialFacturas::LineasHasta(int64_t hasta) {
  return lineas("L.Id <= ? AND ifnull(H.Deshacer, 0) = 0", "L.Id, L.Serief, L.PFactura, L.NFactura, L.rowid", hasta);
}

}  // namespace korvex::data
