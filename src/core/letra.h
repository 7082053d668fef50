// Amounts in Spanish words, as cheques and receipts print them: "Mil doscientos treinta
// y cuatro Euros y cincuenta céntimos", upper-cased with a final point and split over
// two lines of at most 45 characters.
//
// The style is the one the printed forms have always had: "Dieciseis" without accent,
// "Veintiuno mil", "Uno Euros". Up to 999,999,999,999.99; a larger amount is refused
// rather than written wrongly (a cheque whose words disagree with its figure is void).
// Texts are Windows-1252 bytes.
#pragma once

#include <string>
#include <string_view>

#include "core/decimal.h"
#include "core/status.h"

namespace korvex {

inline constexpr const char* kLetraDemasiadoGrande = "Importe demasiado grande para escribirlo con letra.";

// The words of a whole number, first letter upper-cased ("Cero", "Menos cinco",
// "Un millón", "Mil un millones"). Beyond 999,999,999,999 either way: the refusal above.
Result<std::string> NROLETRA(long long v);

// An amount in words with its currency: "Uno Euros", "Cero Euros y cinco céntimos",
// "Menos cinco Euros y veinticinco céntimos" (the sign once, for the whole amount).
// The amount is first rounded to cents, half away from zero.
Result<std::string> EUROSLETRA(const Decimal& x);

// The two print lines of a text: the first is the longest beginning of at most `width`
// characters followed by a blank (or the whole text), or the first `width` characters
// of a longer first word; the second is the rest. Both without surrounding blanks; the
// second may be longer than `width`.
struct LetraPartida {
  std::string cLetra1, cLetra2;
};
LetraPartida PartirLetra(std::string_view text, size_t width = 45);

// What a cheque or receipt prints as XLETRA1 and XLETRA2: EUROSLETRA trimmed,
// upper-cased, with a final ".", split at 45.
Result<LetraPartida> XLETRAS(const Decimal& x);

}  // namespace korvex
