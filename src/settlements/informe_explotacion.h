// The profitability analyses as listings: trucks, trailers, trucks with their
// trailers, drivers and the company summary, each built in memory from the
// profitability rows (explotacion.h) into a description of a listing (columns, group
// headings, rows, totals) that the listing engine prints or writes to a spreadsheet,
// and that tests read directly. Nothing is stored: every run starts from the documents.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/date.h"
#include "core/status.h"
#include "data/empresa.h"
#include "data/progress.h"
#include "engine/value.h"

namespace korvex::settlements {

enum class Analisis { Camiones, Remolques, CamionesRemolques, Conductores, Resumen };

struct PeticionExplotacion {
  Analisis tipo = Analisis::Camiones;
  std::string desde, hasta = "9999";         // trucks, trailers or drivers (codes)
  std::string desdeRem, hastaRem = "9999";   // trailers of the combined analysis
  Date dDesde, dHasta;                       // an empty "Hasta" is no upper bound
  bool detallado = false;                    // "Detallado" or "Resumido"
  bool reducir = true;                       // "Reducir el tamaño de las columnas"
  bool porRemolque = false;                  // combined analysis grouped by trailer
  bool incluirFacturas = true;               // summary: purchase-invoice lines without vehicle
  bool liquidacion = true;                   // drivers: "Liquidación" (payroll per month) or by sheet
};

struct ColumnaInforme {
  std::string cabecera;  // Windows-1252
  char tipo = 'N';
  int ancho = 0;  // 0: from the picture
  std::string picture;
};

struct LineaInforme {
  enum class Clase { Grupo, Fila, Total };
  Clase clase = Clase::Fila;
  std::vector<std::string> textos;  // group lines, or the total's label lines
  std::vector<std::optional<engine::Value>> celdas;
};

struct Informe {
  std::string titulo;  // Windows-1252
  std::vector<ColumnaInforme> columnas;
  std::vector<LineaInforme> lineas;
  bool cancelado = false;  // the user stopped it: what was built so far
};

// Months "YYYYMM" of the request's period: "Desde" moved to its month's first day (the
// beginning of time when empty), "Hasta" to its month's last (no bound when empty).
// An error with a Spanish message when "Desde" is after "Hasta".
Result<std::pair<std::string, std::string>> MesesPeticion(const PeticionExplotacion& p);

// The listing's title: "Explotación de camiones  (Del 01/03/2025 al 31/05/2025)"...
std::string TituloExplotacion(const PeticionExplotacion& p);

// Builds the analysis. Progress per vehicle or driver; `progress.cancelled()` stops it
// with what was built (Informe::cancelado).
Result<Informe> InformeExplotacion(data::TEmpresa& e, const PeticionExplotacion& p, data::ProgressSink& progress);

}  // namespace korvex::settlements
