#include "core/checkdigits.h"

#include <algorithm>

namespace korvex {

namespace {

// Weights of the ten digits, from the Spanish banking standard for the account code.
constexpr std::string_view kCccWeights = "01020408051009070306";

bool allDigits(std::string_view s) {
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string twoDigits(int v) {
  return std::string{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
}

// Remainder modulo 97 of a digit string, folded six digits at a time onto the
// previous remainder so that no intermediate exceeds eight digits.
int mod97(std::string_view digits) {
  int r = 0;
  for (size_t i = 0; i < digits.size(); i += 6) {
    const std::string_view chunk = digits.substr(i, 6);
    long value = r;
    for (char c : chunk) value = value * 10 + (c - '0');
    r = static_cast<int>(value % 97);
  }
  return r;
}

// Letters as two-digit numbers (A = 10 ... Z = 35); other non-digits dropped.
std::string numericForm(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c >= '0' && c <= '9') {
      digits += c;
    } else if (c >= 'A' && c <= 'Z') {
      digits += twoDigits(c - 'A' + 10);
    }
  }
  return digits;
}

}  // namespace

Result<std::string> CALCULARDC(std::string_view c10) {
  if (c10.size() != 10 || !allDigits(c10)) {
    return Status::error("Para calcular el dígito de control hacen falta 10 cifras.");
  }
  int sum = 0;
  for (size_t i = 0; i < 10; ++i) {
    const int weight = (kCccWeights[2 * i] - '0') * 10 + (kCccWeights[2 * i + 1] - '0');
    sum += (c10[i] - '0') * weight;
  }
  int dc = 11 - sum % 11;
  if (dc == 10) dc = 1;
  if (dc == 11) dc = 0;
  return std::string(1, static_cast<char>('0' + dc));
}

Result<std::string> CALCULARIBANDC(std::string_view c20) {
  if (c20.size() != 20 || !allDigits(c20)) {
    return Status::error("Una cuenta bancaria española tiene 20 cifras.");
  }
  // Account, then "ES" as 14 28, then "00".
  const int r = mod97(std::string(c20) + "142800");
  return twoDigits(98 - r);
}

std::string MOD9710(std::string_view text) { return twoDigits(98 - mod97(numericForm(text))); }

bool isValidCcc(std::string_view c20) {
  if (c20.size() != 20 || !allDigits(c20)) return false;
  const Result<std::string> first = CALCULARDC("00" + std::string(c20.substr(0, 8)));
  const Result<std::string> second = CALCULARDC(c20.substr(10, 10));
  return first.isOk() && second.isOk() && c20.substr(8, 2) == first.value() + second.value();
}

Result<std::string> ibanFromAccount(std::string_view c20) {
  Result<std::string> dc = CALCULARIBANDC(c20);
  if (!dc.isOk()) return dc.status();
  return "ES" + dc.value() + std::string(c20);
}

bool isValidIban(std::string_view iban) {
  std::string s;
  for (char c : iban) {
    if (c == ' ') continue;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
    if (!alnum) return false;
    s += c;
  }
  if (s.size() < 15 || s.size() > 34) return false;
  const bool countryOk = s[0] >= 'A' && s[0] <= 'Z' && s[1] >= 'A' && s[1] <= 'Z';
  const bool digitsOk = s[2] >= '0' && s[2] <= '9' && s[3] >= '0' && s[3] <= '9';
  if (!countryOk || !digitsOk) return false;
  return mod97(numericForm(s.substr(4) + s.substr(0, 4))) == 1;
}

std::string CHECKCCC(std::string_view a) {
  while (!a.empty() && a.front() == ' ') a.remove_prefix(1);
  while (!a.empty() && a.back() == ' ') a.remove_suffix(1);
  if (a.size() != 20) return "El C.C.C. está incompleto.";
  auto agrees = [](std::string_view digits, char dc) {
    if (!allDigits(digits)) return false;
    if (dc == '*' || dc == '.') return true;
    const Result<std::string> want = CALCULARDC(digits);
    return want.isOk() && want.value()[0] == dc;
  };
  if (!agrees("00" + std::string(a.substr(0, 8)), a[8])) return "Hay un error en los dígitos de ENTIDAD/OFICINA.";
  if (!agrees(a.substr(10, 10), a[9])) return "Hay un error en el número de cuenta.";
  return "";
}

std::string CHECKIBAN(std::string_view a) {
  while (!a.empty() && a.front() == ' ') a.remove_prefix(1);
  while (!a.empty() && a.back() == ' ') a.remove_suffix(1);
  if (a.size() != 24) return "El IBAN está incompleto.";
  const std::string_view ccc = a.substr(4);
  if (std::string r = CHECKCCC(ccc); !r.empty()) return r;
  const std::string_view country = a.substr(0, 2);
  const bool countryOk = std::all_of(country.begin(), country.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  if (!countryOk || a.substr(2, 2) != MOD9710(std::string(ccc) + std::string(country) + "00"))
    return "Hay un error en los dígitos de control del IBAN.";
  return "";
}

std::string IdentificadorAcreedor(std::string_view nif9, std::string_view sufijo) {
  return "ES" + MOD9710(std::string(nif9) + "ES00") + std::string(sufijo) + std::string(nif9);
}

}  // namespace korvex
