// How a listing runs, whatever listing it is: where its pages go (the print dialog, a
// PDF file or a workbook named by the caller), how a format-driven listing narrows its
// table and gives it back, and the checks every dialog's ranges share.
//
// A format-driven listing hands over a Seleccion: the table, its order, the record
// condition (a predicate over the stored texts, never an expression built from what
// was typed), the relations its formats read, where the run starts and stops. The run
// always gives the company's shared tables back as the record windows expect them:
// filter cleared, relations cleared, orders as they were, the workstation's printer
// current again; after a cancel, an error or an exception alike.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/date.h"
#include "core/status.h"
#include "data/progress.h"
#include "engine/expr_scope.h"
#include "engine/tdbf.h"

namespace korvex::data {
class TEmpresa;
}
namespace korvex::reports {
class TListado;
}

namespace korvex::listados {

// Where the pages go. Preguntar: the format chooser (format-driven listings) or the
// print dialog with its spreadsheet choice, as at the screen. Pdf and Xlsx: into that
// file without a question, written under a temporary name in the same folder and
// renamed once complete, so a reader never sees half a file.
struct Salida {
  enum class Destino { Preguntar, Pdf, Xlsx };
  Destino destino = Destino::Preguntar;
  std::string fichero;            // Pdf, Xlsx: the file to write
  std::string formato;            // format-driven: the format to run ("" asks)
  data::ProgressSink* progreso = nullptr;  // fixed listings: progress and "Cancelar"
};

// What came of a run: listed, or nothing printed (a cancelled dialog or chooser); an
// error carries its Spanish message.
using Resultado = Result<bool>;

// "Desde" after "Hasta" (both given) is refused; an empty "Hasta" sets no bound.
Status ComprobarFechas(const Date& desde, const Date& hasta, const std::string& nombre = "fecha");

// A typed code as stored: digits zero-filled to the width; blank stays blank.
std::string Cero(const std::string& code, int width);

// The last two digits of the current year: the default period of document ranges.
std::string PeriodoActual();

// A relation a listing sets: when `padre` moves, `hijo` seeks `clave` in `ordenHijo`.
struct Relacion {
  engine::TDbf* padre = nullptr;
  engine::TDbf* hijo = nullptr;
  std::string ordenHijo;
  engine::KeyFunction clave;
};

struct Seleccion {
  engine::TDbf* tabla = nullptr;
  std::string orden;                  // "" keeps the table's
  engine::RecordPredicate filtro;     // the record condition
  std::vector<Relacion> relaciones;
  std::string inicio;                 // soft seek before the run; "" from the top
  engine::RecordPredicate mientras;   // the run stops at the first record failing it
  engine::RecordPredicate condicion;  // records failing it are skipped (after the filter)
  std::string mascara;                // "PARTES*.FRN"
  std::shared_ptr<engine::ExprScope> scope;  // values the formats read (MBASE...)
  std::function<void()> alEmpezar;    // resets what a run keeps (the summary's key)
};

// Narrows, runs the format (chosen or given) over the selection, gives the tables back.
Resultado EjecutarSeleccion(data::TEmpresa& empresa, const Seleccion& s, const Salida& salida);

// A fixed-layout listing: opens the listing object for the destination, lets `cuerpo`
// declare its columns and feed it, then ends it (also when `cuerpo` throws).
// `conCabecera`: the company's listing heading and date on every page.
Resultado EjecutarFijo(data::TEmpresa& empresa, const std::string& titulo, bool conCabecera, const Salida& salida,
                       const std::function<void(reports::TListado&)>& cuerpo);

// Whether a format file of that name exists in the data folder (any case of the name).
std::optional<std::string> BuscarFormato(const std::string& nombre);

}  // namespace korvex::listados
