#include "data/sql_functions.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "core/date.h"

namespace korvex::data {
namespace {

// ---- Collation ----------------------------------------------------------------

struct Weights {
  int primary;    // letter family / digit / symbol
  int secondary;  // 0 unaccented, else the accented upper-case byte
  int tertiary;   // 0 lower case (or no case), 1 upper case
};

// Base letter ('A'..'Z', or 'N'+1 standing for Ñ) of an upper-case Windows-1252 byte,
// 0 when it is not a letter; *accent gets the byte itself when it carries an accent.
int baseLetter(unsigned char u, int* accent) {
  *accent = 0;
  if (u >= 'A' && u <= 'Z') return u;
  int base = 0;
  switch (u) {
    case 0xC0: case 0xC1: case 0xC2: case 0xC3: case 0xC4: case 0xC5: case 0xC6: base = 'A'; break;
    case 0xC7: base = 'C'; break;
    case 0xC8: case 0xC9: case 0xCA: case 0xCB: base = 'E'; break;
    case 0xCC: case 0xCD: case 0xCE: case 0xCF: base = 'I'; break;
    case 0xD0: base = 'D'; break;
    case 0xD1: return 'N' + 1000;  // Ñ: a letter of its own
    case 0xD2: case 0xD3: case 0xD4: case 0xD5: case 0xD6: case 0xD8: case 0x8C: base = 'O'; break;
    case 0xD9: case 0xDA: case 0xDB: case 0xDC: base = 'U'; break;
    case 0xDD: case 0x9F: base = 'Y'; break;
    case 0xDF: case 0x8A: base = 'S'; break;
    case 0x8E: base = 'Z'; break;
    default: return 0;
  }
  *accent = u;
  return base;
}

// Upper-case partner of a Windows-1252 byte, and whether the byte was lower case.
unsigned char upperOf(unsigned char c, bool* wasLower) {
  *wasLower = false;
  unsigned char u = c;
  if (c >= 'a' && c <= 'z') u = static_cast<unsigned char>(c - 32);
  else if (c >= 0xE0 && c <= 0xFE && c != 0xF7) u = static_cast<unsigned char>(c - 32);
  else if (c == 0x9A || c == 0x9C || c == 0x9E) u = static_cast<unsigned char>(c - 16);
  else if (c == 0xFF) u = 0x9F;
  if (u != c) *wasLower = true;
  return u;
}

Weights weigh(unsigned char c) {
  bool lower = false;
  const unsigned char u = upperOf(c, &lower);
  int accent = 0;
  const int letter = baseLetter(u, &accent);
  if (letter != 0) {
    // Ñ sorts between N and O.
    const int rank = letter == 'N' + 1000 ? ('N' - 'A') * 2 + 1 : (letter - 'A') * 2;
    return {0x300 + rank, letter == 'N' + 1000 ? 0 : accent, lower ? 0 : 1};
  }
  if (c >= '0' && c <= '9') return {0x200 + (c - '0'), 0, 0};
  return {c, 0, 0};
}

int compareLevel(std::string_view a, std::string_view b, int level) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const Weights wa = weigh(static_cast<unsigned char>(a[i]));
    const Weights wb = weigh(static_cast<unsigned char>(b[i]));
    const int x = level == 1 ? wa.primary : level == 2 ? wa.secondary : wa.tertiary;
    const int y = level == 1 ? wb.primary : level == 2 ? wb.secondary : wb.tertiary;
    if (x != y) return x < y ? -1 : 1;
  }
  if (level == 1 && a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return 0;
}

int collateNoCase(void*, int na, const void* a, int nb, const void* b) {
  return winLocaleCompare({static_cast<const char*>(a), static_cast<size_t>(na)},
                          {static_cast<const char*>(b), static_cast<size_t>(nb)}, false);
}

int collateCase(void*, int na, const void* a, int nb, const void* b) {
  return winLocaleCompare({static_cast<const char*>(a), static_cast<size_t>(na)},
                          {static_cast<const char*>(b), static_cast<size_t>(nb)}, true);
}

// ---- Values -------------------------------------------------------------------

std::string_view textOf(sqlite3_value* v) {
  const unsigned char* p = sqlite3_value_text(v);
  return p ? std::string_view(reinterpret_cast<const char*>(p), sqlite3_value_bytes(v))
           : std::string_view();
}

void resultText(sqlite3_context* ctx, std::string_view s) {
  sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// "YYYY-MM-DD..." or "YYYYMMDD"; false for anything else, including the empty date.
bool parseDate(sqlite3_value* v, Date* out) {
  if (sqlite3_value_type(v) == SQLITE_NULL) return false;
  const std::string_view s = textOf(v);
  auto digits = [&](size_t from, size_t n, int* value) {
    if (from + n > s.size()) return false;
    int r = 0;
    for (size_t i = from; i < from + n; ++i) {
      if (s[i] < '0' || s[i] > '9') return false;
      r = r * 10 + (s[i] - '0');
    }
    *value = r;
    return true;
  };
  int y = 0, m = 0, d = 0;
  bool ok = false;
  if (s.size() >= 10 && s[4] == '-' && s[7] == '-')
    ok = digits(0, 4, &y) && digits(5, 2, &m) && digits(8, 2, &d) && (s.size() == 10 || s[10] == ' ' || s[10] == 'T');
  else if (s.size() == 8)
    ok = digits(0, 4, &y) && digits(4, 2, &m) && digits(6, 2, &d);
  if (!ok) return false;
  auto date = Date::fromYmd(y, m, d);
  if (!date) return false;
  *out = *date;
  return true;
}

std::string isoDate(const Date& d) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year(), d.month(), d.day());
  return buf;
}

void fnLocalTimestamp(sqlite3_context* ctx, int, sqlite3_value**) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[80];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  resultText(ctx, buf);
}

void fnDtoc(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  Date d;
  parseDate(argv[0], &d);  // unreadable stays the empty date
  resultText(ctx, d.toText());
}

void fnCtod(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  auto d = Date::parse(textOf(argv[0]), tm.tm_year + 1900);
  if (!d) return sqlite3_result_null(ctx);
  resultText(ctx, d->isEmpty() ? std::string() : isoDate(*d));
}

template <int Part>
void fnDatePart(sqlite3_context* ctx, int, sqlite3_value** argv) {
  Date d;
  if (!parseDate(argv[0], &d)) return sqlite3_result_null(ctx);
  int v = Part == 0 ? d.year() : Part == 1 ? d.month() : Part == 2 ? d.day() : (d.month() - 1) / 3 + 1;
  sqlite3_result_int(ctx, v);
}

void fnDatediff(sqlite3_context* ctx, int, sqlite3_value** argv) {
  Date a, b;
  if (!parseDate(argv[0], &a) || !parseDate(argv[1], &b)) return sqlite3_result_null(ctx);
  sqlite3_result_int(ctx, a - b);
}

void fnConcat(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  std::string s;
  for (int i = 0; i < argc; ++i)
    if (sqlite3_value_type(argv[i]) != SQLITE_NULL) s += textOf(argv[i]);
  resultText(ctx, s);
}

template <bool Left>
void fnPad(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
    return sqlite3_result_null(ctx);
  std::string s(textOf(argv[0]));
  const int64_t n64 = sqlite3_value_int64(argv[1]);
  const size_t n = n64 < 0 ? 0 : static_cast<size_t>(n64 > 1000000 ? 1000000 : n64);
  std::string pad = argc > 2 && sqlite3_value_type(argv[2]) != SQLITE_NULL ? std::string(textOf(argv[2])) : " ";
  if (s.size() >= n) {
    s.resize(n);
    return resultText(ctx, s);
  }
  if (pad.empty()) return resultText(ctx, s);
  std::string fill;
  while (fill.size() < n - s.size()) fill += pad;
  fill.resize(n - s.size());
  resultText(ctx, Left ? fill + s : s + fill);
}

bool isNumber(sqlite3_value* v) {
  const int t = sqlite3_value_type(v);
  return t == SQLITE_INTEGER || t == SQLITE_FLOAT;
}

int compareValues(sqlite3_value* a, sqlite3_value* b) {
  if (isNumber(a) && isNumber(b)) {
    if (sqlite3_value_type(a) == SQLITE_INTEGER && sqlite3_value_type(b) == SQLITE_INTEGER) {
      const auto x = sqlite3_value_int64(a), y = sqlite3_value_int64(b);
      return x < y ? -1 : x > y ? 1 : 0;
    }
    const double x = sqlite3_value_double(a), y = sqlite3_value_double(b);
    return x < y ? -1 : x > y ? 1 : 0;
  }
  if (isNumber(a) != isNumber(b)) return isNumber(a) ? -1 : 1;  // numbers before text, as SQLite
  const std::string_view x = textOf(a), y = textOf(b);
  const int c = std::memcmp(x.data(), y.data(), x.size() < y.size() ? x.size() : y.size());
  if (c != 0) return c < 0 ? -1 : 1;
  return x.size() < y.size() ? -1 : x.size() > y.size() ? 1 : 0;
}

template <int Sign>
void fnExtreme(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (argc == 0) return sqlite3_result_null(ctx);
  int best = 0;
  for (int i = 0; i < argc; ++i) {
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    if (i > 0 && compareValues(argv[i], argv[best]) * Sign > 0) best = i;
  }
  sqlite3_result_value(ctx, argv[best]);
}

void fnFloor(sqlite3_context* ctx, int, sqlite3_value** argv) {
  switch (sqlite3_value_numeric_type(argv[0])) {
    case SQLITE_NULL: return sqlite3_result_null(ctx);
    case SQLITE_INTEGER: return sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]));
    default: {
      const double x = std::floor(sqlite3_value_double(argv[0]));
      if (x >= -9.2e18 && x <= 9.2e18) return sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(x));
      return sqlite3_result_double(ctx, x);
    }
  }
}

struct Fn {
  const char* name;
  int args;  // -1: any number
  void (*call)(sqlite3_context*, int, sqlite3_value**);
  bool deterministic;
};

}  // namespace

int winLocaleCompare(std::string_view a, std::string_view b, bool caseSensitive) {
  int c = compareLevel(a, b, 1);
  if (c == 0) c = compareLevel(a, b, 2);
  if (c == 0 && caseSensitive) {
    c = compareLevel(a, b, 3);
    if (c == 0) {
      const int r = std::memcmp(a.data(), b.data(), a.size());  // sizes are equal here
      c = r < 0 ? -1 : r > 0 ? 1 : 0;
    }
  }
  return c;
}

Status registerSqlFunctions(sqlite3* db) {
  static const Fn fns[] = {
      {"local_timestamp", 0, fnLocalTimestamp, false},
      {"dtoc", 1, fnDtoc, true},
      {"ctod", 1, fnCtod, false},  // two-digit years depend on today
      {"year", 1, fnDatePart<0>, true},
      {"month", 1, fnDatePart<1>, true},
      {"day", 1, fnDatePart<2>, true},
      {"quarter", 1, fnDatePart<3>, true},
      {"datediff", 2, fnDatediff, true},
      {"concat", -1, fnConcat, true},
      {"lpad", 2, fnPad<true>, true},
      {"lpad", 3, fnPad<true>, true},
      {"rpad", 2, fnPad<false>, true},
      {"rpad", 3, fnPad<false>, true},
      {"greatest", -1, fnExtreme<1>, true},
      {"least", -1, fnExtreme<-1>, true},
      {"floor", 1, fnFloor, true},
  };
  for (const Fn& f : fns) {
    const int flags = SQLITE_UTF8 | (f.deterministic ? SQLITE_DETERMINISTIC : 0);
    if (sqlite3_create_function(db, f.name, f.args, flags, nullptr, f.call, nullptr, nullptr) != SQLITE_OK)
      return Status::error(std::string("No se puede registrar la función SQL ") + f.name + ": " + sqlite3_errmsg(db));
  }
  if (sqlite3_create_collation(db, "WinLocaleAnsiNoCase", SQLITE_UTF8, nullptr, collateNoCase) != SQLITE_OK ||
      sqlite3_create_collation(db, "WinLocaleAnsiCase", SQLITE_UTF8, nullptr, collateCase) != SQLITE_OK)
    return Status::error(std::string("No se puede registrar el orden alfabético SQL: ") + sqlite3_errmsg(db));
  return Status::ok();
}

}  // namespace korvex::data
