#include "core/date.h"

#include <array>
#include <ctime>

namespace korvex {

namespace {

// Julian day number of 1 January 1970.
constexpr int32_t kUnixEpochJd = 2440588;

// Days since 1970-01-01 of a proleptic Gregorian date (the classic era algorithm:
// years counted from March so that the leap day falls at the end of the year).
int64_t daysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int* year, int* month, int* day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *year = static_cast<int>(yoe + era * 400 + (m <= 2));
  *month = m;
  *day = d;
}

const int32_t kMinJd = static_cast<int32_t>(daysFromCivil(1, 1, 1) + kUnixEpochJd);
const int32_t kMaxJd = static_cast<int32_t>(daysFromCivil(9999, 12, 31) + kUnixEpochJd);

Date dateOrEmpty(int64_t jd) {
  if (jd < kMinJd || jd > kMaxJd) return Date();
  return Date::fromJulian(static_cast<int32_t>(jd));
}

std::string twoDigits(int v) {
  return std::string{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
}

bool isBlankOrSeparator(char c) {
  return c == ' ' || c == '\t' || c == '/' || c == '-' || c == '.';
}

}  // namespace

bool Date::isLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int Date::daysInMonth(int year, int month) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

bool Date::isValidYmd(int year, int month, int day) {
  return year >= 1 && year <= 9999 && day >= 1 && day <= daysInMonth(year, month);
}

Result<Date> Date::fromYmd(int year, int month, int day) {
  if (!isValidYmd(year, month, day)) {
    return Status::error("La fecha " + std::to_string(day) + "/" + std::to_string(month) + "/" +
                         std::to_string(year) + " no existe.");
  }
  Date d;
  d.jd_ = static_cast<int32_t>(daysFromCivil(year, month, day) + kUnixEpochJd);
  return d;
}

Date Date::fromJulian(int32_t jd) {
  Date d;
  d.jd_ = jd;
  return d;
}

Date Date::today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  Result<Date> d = fromYmd(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return d.isOk() ? d.value() : Date();
}

void Date::toYmd(int* year, int* month, int* day) const {
  if (isEmpty()) {
    *year = *month = *day = 0;
    return;
  }
  civilFromDays(static_cast<int64_t>(jd_) - kUnixEpochJd, year, month, day);
}

int Date::year() const {
  int y, m, d;
  toYmd(&y, &m, &d);
  return y;
}

int Date::month() const {
  int y, m, d;
  toYmd(&y, &m, &d);
  return m;
}

int Date::day() const {
  int y, m, d;
  toYmd(&y, &m, &d);
  return d;
}

int Date::dayOfWeek() const {
  if (isEmpty()) return 0;
  // A Julian day number modulo 7 is 0 on Mondays.
  return jd_ % 7 + 1;
}

std::string Date::dtos() const {
  if (isEmpty()) return std::string(8, ' ');
  int y, m, d;
  toYmd(&y, &m, &d);
  return twoDigits(y / 100) + twoDigits(y % 100) + twoDigits(m) + twoDigits(d);
}

Result<Date> Date::fromDtos(std::string_view text) {
  if (text.empty() || text == "        ") return Date();
  auto bad = [&]() {
    std::string shown;
    for (char c : text.substr(0, 20)) shown += (c >= 0x20 && c < 0x7F) ? c : '?';
    return Status::error("«" + shown + "» no es una fecha AAAAMMDD válida.");
  };
  if (text.size() != 8) return bad();
  int v[8];
  for (int i = 0; i < 8; ++i) {
    if (text[i] < '0' || text[i] > '9') return bad();
    v[i] = text[i] - '0';
  }
  const int y = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
  const int m = v[4] * 10 + v[5];
  const int d = v[6] * 10 + v[7];
  if (!isValidYmd(y, m, d)) return bad();
  return fromYmd(y, m, d);
}

std::string Date::toText() const {
  if (isEmpty()) return "  /  /    ";
  int y, m, d;
  toYmd(&y, &m, &d);
  return twoDigits(d) + "/" + twoDigits(m) + "/" + twoDigits(y / 100) + twoDigits(y % 100);
}

Result<Date> Date::parse(std::string_view text, int currentYear) {
  bool blank = true;
  for (char c : text) blank = blank && isBlankOrSeparator(c);
  if (blank) return Date();

  std::string shown;
  for (char c : text.substr(0, 20)) shown += (c >= 0x20 && c < 0x7F) ? c : '?';
  const Status bad = Status::error("«" + shown + "» no es una fecha válida (día/mes/año).");

  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  int parts[3] = {0, 0, 0};
  int digits[3] = {0, 0, 0};
  for (int p = 0; p < 3; ++p) {
    if (p > 0) {
      if (i >= text.size() || (text[i] != '/' && text[i] != '-' && text[i] != '.')) return bad;
      ++i;
    }
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      if (++digits[p] > 4) return bad;
      parts[p] = parts[p] * 10 + (text[i] - '0');
      ++i;
    }
  }
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i != text.size()) return bad;
  if (digits[0] < 1 || digits[0] > 2 || digits[1] < 1 || digits[1] > 2) return bad;
  if (digits[2] != 2 && digits[2] != 4) return bad;

  int year = parts[2];
  if (digits[2] == 2) {
    const int low = currentYear - 50;  // first year of the window
    year = low + ((parts[2] - low % 100) % 100 + 100) % 100;
  }
  if (!isValidYmd(year, parts[1], parts[0])) {
    return Status::error("La fecha " + shown + " no existe.");
  }
  return fromYmd(year, parts[1], parts[0]);
}

Date Date::addDays(int n) const {
  if (isEmpty()) return *this;
  return dateOrEmpty(static_cast<int64_t>(jd_) + n);
}

Date Date::addMonths(int n) const {
  if (isEmpty()) return *this;
  int y, m, d;
  toYmd(&y, &m, &d);
  const int64_t index = static_cast<int64_t>(y) * 12 + (m - 1) + n;
  if (index < 12 || index > 9999 * 12 + 11) return Date();
  const int ny = static_cast<int>(index / 12);
  const int nm = static_cast<int>(index % 12) + 1;
  const int nd = d < daysInMonth(ny, nm) ? d : daysInMonth(ny, nm);
  return fromYmd(ny, nm, nd).value();
}

Date Date::firstDayOfMonth() const {
  if (isEmpty()) return *this;
  return addDays(1 - day());
}

Date Date::lastDayOfMonth() const {
  if (isEmpty()) return *this;
  int y, m, d;
  toYmd(&y, &m, &d);
  return addDays(daysInMonth(y, m) - d);
}

std::string Date::monthName(int month) {
  static const char* const kNames[12] = {"Enero",      "Febrero", "Marzo",     "Abril",
                                         "Mayo",       "Junio",   "Julio",     "Agosto",
                                         "Septiembre", "Octubre", "Noviembre", "Diciembre"};
  if (month < 1 || month > 12) return "";
  return kNames[month - 1];
}

std::string Date::dayName(int dayOfWeek) {
  static const char* const kNames[7] = {"Lunes",   "Martes", "Miércoles", "Jueves",
                                        "Viernes", "Sábado", "Domingo"};
  if (dayOfWeek < 1 || dayOfWeek > 7) return "";
  return kNames[dayOfWeek - 1];
}

}  // namespace korvex
