#include "core/letra.h"

#include <array>

#include "core/codepage.h"

namespace korvex {

namespace {

constexpr long long kMaximo = 999999999999LL;

constexpr std::array<const char*, 10> kUnidades = {"",     "uno",  "dos",  "tres",  "cuatro",
                                                   "cinco", "seis", "siete", "ocho", "nueve"};
constexpr std::array<const char*, 10> kDiez = {"diez",      "once",       "doce",      "trece",     "catorce",
                                               "quince",    "dieciseis",  "diecisiete", "dieciocho", "diecinueve"};
constexpr std::array<const char*, 10> kDecenas = {"",          "",         "veinti",  "treinta", "cuarenta",
                                                  "cincuenta", "sesenta",  "setenta", "ochenta", "noventa"};
constexpr std::array<const char*, 10> kCentenas = {"",           "ciento",      "doscientos",  "trescientos",
                                                   "cuatrocientos", "quinientos", "seiscientos", "setecientos",
                                                   "ochocientos",   "novecientos"};

// A unit that ends a group before "millones" takes its short form: "un", "veintiún".
std::string unidad(int d, bool corta) { return d == 1 && corta ? "un" : kUnidades[d]; }

// The words of 1..999. `corta`: the group is followed by "millones".
std::string grupo(int g, bool corta) {
  const int h = g / 100, r = g % 100;
  std::string out;
  if (h > 0) out = (h == 1 && r == 0) ? "cien" : kCentenas[h];
  std::string resto;
  if (r == 0) {
  } else if (r < 10) {
    resto = unidad(r, corta);
  } else if (r < 20) {
    resto = kDiez[r - 10];
  } else if (r == 20) {
    resto = "veinte";
  } else if (r < 30) {
    resto = std::string("veinti") + (r == 21 && corta ? "\xfa" "n" : kUnidades[r - 20]);
  } else {
    resto = kDecenas[r / 10];
    if (r % 10 != 0) resto += " y " + unidad(r % 10, corta);
  }
  if (!resto.empty()) out += (out.empty() ? "" : " ") + resto;
  return out;
}

void anadir(std::string& out, const std::string& words) {
  if (words.empty()) return;
  if (!out.empty()) out += ' ';
  out += words;
}

std::string primeraMayuscula(std::string s) {
  if (!s.empty()) s[0] = static_cast<char>(cp1252::upper(static_cast<unsigned char>(s[0])));
  return s;
}
std::string primeraMinuscula(std::string s) {
  if (!s.empty()) s[0] = static_cast<char>(cp1252::lower(static_cast<unsigned char>(s[0])));
  return s;
}

std::string trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  return std::string(s.substr(b, e - b));
}

}  // namespace

Result<std::string> NROLETRA(long long v) {
  if (v > kMaximo || v < -kMaximo) return Status::error(kLetraDemasiadoGrande);
  if (v == 0) return std::string("Cero");
  std::string out;
  if (v < 0) {
    out = "menos";
    v = -v;
  }
  const int milMillones = static_cast<int>(v / 1000000000LL);
  const int millones = static_cast<int>(v / 1000000LL % 1000);
  const int miles = static_cast<int>(v / 1000 % 1000);
  const int unidades = static_cast<int>(v % 1000);
  if (milMillones > 0) {
    // A thousand millions is "mil millones"; "millones" is said once, after the millions.
    anadir(out, milMillones == 1 ? "mil" : grupo(milMillones, false) + " mil");
    if (millones == 0) anadir(out, "millones");
  }
  if (millones > 0) {
    if (millones == 1 && milMillones == 0)
      anadir(out, "un mill\xf3" "n");
    else
      anadir(out, grupo(millones, true) + " millones");
  }
  if (miles > 0) anadir(out, miles == 1 ? "mil" : grupo(miles, false) + " mil");
  anadir(out, grupo(unidades, false));
  return primeraMayuscula(out);
}

Result<std::string> EUROSLETRA(const Decimal& x) {
  const Decimal r = x.round(2);
  if (r.isOverflow() || r.abs() > Decimal::fromScaled(kMaximo * 100 + 99, 2))
    return Status::error(kLetraDemasiadoGrande);
  const Decimal a = r.abs();
  const long long enteros = a.truncate(0).toInt64();
  const long long centimos = ((a - Decimal(enteros)) * Decimal(100)).round(0).toInt64();
  Result<std::string> w = NROLETRA(enteros);
  if (!w) return w.status();
  std::string out = r.sign() < 0 ? "Menos " + primeraMinuscula(*w) : *w;
  out += " Euros";
  if (centimos != 0) out += " y " + primeraMinuscula(*NROLETRA(centimos)) + " c\xe9" "ntimos";
  return out;
}

LetraPartida PartirLetra(std::string_view text, size_t width) {
  const std::string t = trim(text);
  LetraPartida out;
  size_t corte = 0;
  if (t.size() <= width) {
    corte = t.size();
  } else {
    // The longest beginning followed by a blank.
    for (size_t i = width; i > 0; --i) {
      if (t[i] == ' ') {
        corte = i;
        break;
      }
    }
    if (corte == 0) corte = width;
  }
  out.cLetra1 = trim(t.substr(0, corte));
  out.cLetra2 = trim(std::string_view(t).substr(corte));
  return out;
}

Result<LetraPartida> XLETRAS(const Decimal& x) {
  Result<std::string> w = EUROSLETRA(x);
  if (!w) return w.status();
  return PartirLetra(cp1252::upper(trim(*w)) + ".");
}

}  // namespace korvex
