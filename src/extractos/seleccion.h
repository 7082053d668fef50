// The selection of a statement's listing: the ranges typed in its dialog become the
// bounds of a scope on the listed tag (prefix + subject + date, the subjects running
// in key order) and a record condition over the stored texts for what the key does
// not order (the dates of the subjects between the first and the last, the concepts,
// clients or trucks). What was typed is compared as characters and never becomes
// part of an expression.
//
// The run works on the company's shared table and leaves it as it found it, after a
// cancel or an error too: no scope, filter or relation of its own, order NUMERO, on
// the record it was.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/date.h"
#include "engine/expr_scope.h"
#include "engine/tdbf.h"

namespace korvex::data {
class TEmpresa;
}

namespace korvex::extractos {

extern const char* const kDesdeTrasHasta;

struct RangosExtracto {
  std::string cClave;  // key prefix before the subject ("GAC", "GA", "")
  int nLen = 6;
  std::string cSujetoDesde, cSujetoHasta;  // as typed; zero-filled here
  std::string cCampoExtra;                 // "" when the dialog has no extra range
  int nLenExtra = 6;
  std::string cExtraDesde, cExtraHasta;
  std::string cCampoFecha = "FECHA";
  Date dDesde, dHasta;  // the empty date: no bound
};

struct Seleccion {
  std::string cDesde, cHasta;  // scope bounds (key prefixes)
  engine::RecordPredicate bFiltro;
};

// A blank "Desde" subject starts at the first subject that is not blank.
Seleccion SeleccionDe(const RangosExtracto& r);

struct Relacion {
  engine::TDbf* oHija = nullptr;
  std::string cTag;
  engine::KeyFunction bClave;
};

// Runs a listing format over the selected records of a table (tests replace it): the
// table stands on the first selected record and `scope` holds PARCIAL when asked.
using EjecutorListado =
    std::function<void(data::TEmpresa& empresa, engine::TDbf& table, const std::string& mask, engine::ExprScope& scope)>;
EjecutorListado& EjecutorListadoHook();

// Binds the company's aliases, selects on `tag`, relates, and runs the listing of
// `mask` (with PARCIAL over the lines when `parcial`); then the clean-up.
void ListarExtracto(data::TEmpresa& empresa, engine::TDbf& table, const std::string& tag, const Seleccion& s,
                    const std::vector<Relacion>& relaciones, const std::string& mask, bool parcial);

}  // namespace korvex::extractos
