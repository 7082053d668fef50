// Date: a calendar day as a value, or the empty date (a date field left blank).
//
// Held as a Julian day number, 0 meaning empty, so that dates compare and subtract as
// integers and the empty date sorts before every other one. Years 1..9999 (what the
// eight-character YYYYMMDD text of the tables can hold); arithmetic that leaves that
// range gives the empty date.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/status.h"

namespace korvex {

class Date {
 public:
  Date() = default;  // the empty date

  static bool isValidYmd(int year, int month, int day);
  static Result<Date> fromYmd(int year, int month, int day);
  // Precondition: jd is 0 (empty) or a day of years 1..9999.
  static Date fromJulian(int32_t jd);
  int32_t julian() const { return jd_; }

  // The local calendar day of this workstation.
  static Date today();

  bool isEmpty() const { return jd_ == 0; }
  // 0 for the empty date.
  int year() const;
  int month() const;
  int day() const;
  // 1 = Monday .. 7 = Sunday; 0 for the empty date.
  int dayOfWeek() const;

  // "YYYYMMDD" as in index keys and table fields; eight blanks when empty.
  std::string dtos() const;
  // Eight digits, eight blanks or nothing; anything else is an error.
  static Result<Date> fromDtos(std::string_view text);

  // "dd/mm/yyyy"; "  /  /    " when empty.
  std::string toText() const;
  // d/m/yyyy or d/m/yy with '/', '-' or '.' between the parts, blanks around. A
  // two-digit year is taken in [currentYear - 50, currentYear + 49]: with 2026, "76" is
  // 1976 and "75" is 2075. Blank text (or the blank mask "  /  /    ") is the empty
  // date; an impossible date such as 31/02/2025 is an error.
  static Result<Date> parse(std::string_view text, int currentYear);

  // The empty date stays empty.
  Date addDays(int n) const;
  // Same day n months later (or earlier), clamped to the month's last day:
  // 31/01/2024 + 1 = 29/02/2024.
  Date addMonths(int n) const;
  Date firstDayOfMonth() const;
  Date lastDayOfMonth() const;

  static bool isLeapYear(int year);
  // 0 for a month outside 1..12.
  static int daysInMonth(int year, int month);

  // Days from b to a (a - b). 0 when either is empty.
  friend int operator-(const Date& a, const Date& b) {
    return a.isEmpty() || b.isEmpty() ? 0 : a.jd_ - b.jd_;
  }
  friend std::strong_ordering operator<=>(const Date& a, const Date& b) { return a.jd_ <=> b.jd_; }
  friend bool operator==(const Date& a, const Date& b) { return a.jd_ == b.jd_; }

  // Spanish names, UTF-8: "Enero".."Diciembre", "Lunes".."Domingo" (1 = Monday).
  // Empty text outside the range.
  static std::string monthName(int month);
  static std::string dayName(int dayOfWeek);

 private:
  void toYmd(int* year, int* month, int* day) const;

  int32_t jd_ = 0;
};

}  // namespace korvex
