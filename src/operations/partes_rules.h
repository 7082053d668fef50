// Trip sheets (PARTES): what saving and deleting a sheet does to the tables, for the
// trip-sheet window and for any other writer (the demo company, imports).
//
// A save or delete either completes or leaves every table as it was: the sheet and
// every freight note it will touch are locked, and a new sheet is numbered, before the
// first posting; the postings (sheet kilometres and kilometre pay, the income of its
// notes, its linked expense lines, the driver costs of its drivers' months) are
// removed with the values as stored and added back with the new ones under the
// settlement lock.
#pragma once

#include <optional>
#include <string>

#include "core/date.h"
#include "core/decimal.h"
#include "data/empresa.h"
#include "data/numbering.h"
#include "engine/tdbf.h"

namespace korvex::operations {

using data::TEmpresa;
using engine::TDbf;

struct ParteDatos {
  std::string cNumero = "??????";  // "??????": numbered on saving
  std::string cPeriodo;            // two-digit year
  Date dFecha;
  std::string cRemolque;
  Decimal nHoras;
  std::string cCamion;
  Decimal nKmSal, nKmLleg;
  std::string cCamion2;
  Decimal nKmSal2, nKmLleg2;
  Decimal nPorRem = 25, nPorCam = 75;
  std::string cConductor;
  Decimal nKmcSal, nKmcLleg, nKmCond, nEurKm;
  std::string cConducto2;
  Decimal nKmcSal2, nKmcLleg2, nKmCond2, nEurKm2;
  bool operator==(const ParteDatos&) const = default;
};

ParteDatos LeerParteDatos(TDbf& partes);  // the current record
std::optional<ParteDatos> BuscarParte(TEmpresa& e, const std::string& periodo, const std::string& numero);

// Driver kilometres of a pair of readings (CalcKmCon): arrival - departure with the
// odometer roll-over; nullopt when they are equal (the typed kilometres stay).
std::optional<Decimal> KmConductor(const Decimal& salida, const Decimal& llegada);

// The trailer pre-fill of a new sheet: the trailer's latest sheet, when there is one.
std::optional<ParteDatos> UltimoParteRemolque(TEmpresa& e, const std::string& remolque);

// The kilometre check (company setting REVISARKM "S"): the latest arrival reading of
// the truck on a sheet dated up to `fecha`, as first truck or as second truck (a later
// date wins; on equal dates the first-truck sheet), other than the sheet
// `excluirPeriodo` + `excluirNumero`. 0 when none. nullopt when the check is off.
std::optional<Decimal> REVISARKM(TEmpresa& e, const std::string& camion, const Date& fecha,
                                 const std::string& excluirPeriodo = "",
                                 const std::string& excluirNumero = "");
// The departure reading to show after leaving a truck field, given the reading shown
// and whether the user changed the code in this visit; nullopt: keep it.
std::optional<Decimal> KmSalidaRevisado(TEmpresa& e, const ParteDatos& p, bool segundo, bool codigoCambiado);

// Saves the sheet: a new one when its key is not stored ("??????" draws the next number
// of the period and writes it back into p.cNumero). Copies the vehicles and drivers
// into every note of the sheet. False, with every table unchanged, when a lock is
// refused or numbering fails.
//
// `propio`: the caller's own PARTES cursor, when it holds the sheet locked (a window
// keeps the sheet it edits locked). The save takes its lock there, counted, so the
// caller's lock stays; a second cursor would be refused by the caller's own lock.
bool GuardarParte(TEmpresa& e, ParteDatos& p,
                  const data::GapQuestion& askGap = data::AskGapSearch(), TDbf* propio = nullptr);

// Deletes the sheet with its freight notes and their other charges. Refused (the user
// is told) while one of its notes is invoiced. lPreguntar asks the two questions.
bool BorrarParte(TEmpresa& e, const std::string& periodo, const std::string& numero, bool lPreguntar = true);

}  // namespace korvex::operations
