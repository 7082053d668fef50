#include "core/date.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvex {
namespace {

Date ymd(int y, int m, int d) {
  Result<Date> r = Date::fromYmd(y, m, d);
  EXPECT_TRUE(r.isOk()) << r.message();
  return r.isOk() ? r.value() : Date();
}

TEST(Date, EmptyDate) {
  const Date empty;
  EXPECT_TRUE(empty.isEmpty());
  EXPECT_EQ(empty.dtos(), "        ");
  EXPECT_EQ(empty.toText(), "  /  /    ");
  EXPECT_EQ(empty.year(), 0);
  EXPECT_EQ(empty.dayOfWeek(), 0);
  EXPECT_TRUE(empty.addDays(5).isEmpty());
  EXPECT_TRUE(empty.addMonths(1).isEmpty());
  EXPECT_TRUE(empty.lastDayOfMonth().isEmpty());
  EXPECT_LT(empty, ymd(1, 1, 1));  // sorts first
  EXPECT_EQ(ymd(2025, 1, 1) - empty, 0);
}

TEST(Date, ValidityAndCalendar) {
  struct Case {
    int y, m, d;
    bool valid;
  };
  const std::vector<Case> cases = {
      {2024, 2, 29, true},  {2025, 2, 29, false}, {1900, 2, 29, false}, {2000, 2, 29, true},
      {2025, 2, 31, false}, {2025, 4, 31, false}, {2025, 12, 31, true}, {2025, 13, 1, false},
      {2025, 0, 1, false},  {2025, 1, 0, false},  {0, 1, 1, false},     {9999, 12, 31, true},
      {10000, 1, 1, false}, {1, 1, 1, true},
  };
  for (const Case& c : cases) {
    Result<Date> r = Date::fromYmd(c.y, c.m, c.d);
    EXPECT_EQ(r.isOk(), c.valid) << c.d << "/" << c.m << "/" << c.y;
    if (r.isOk()) {
      EXPECT_EQ(r->year(), c.y);
      EXPECT_EQ(r->month(), c.m);
      EXPECT_EQ(r->day(), c.d);
    } else {
      EXPECT_FALSE(r.message().empty());
    }
  }
  EXPECT_EQ(Date::daysInMonth(2024, 2), 29);
  EXPECT_EQ(Date::daysInMonth(2023, 2), 28);
  EXPECT_EQ(Date::daysInMonth(2023, 11), 30);
  EXPECT_EQ(Date::daysInMonth(2023, 13), 0);
}

TEST(Date, DayOfWeekMondayIsOne) {
  struct Case {
    int y, m, d, dow;
    const char* name;
  };
  const std::vector<Case> cases = {
      {2024, 1, 1, 1, "Lunes"},     {2025, 1, 1, 3, "Miércoles"}, {2000, 1, 1, 6, "Sábado"},
      {2026, 3, 1, 7, "Domingo"},   {1970, 1, 1, 4, "Jueves"},    {1, 1, 1, 1, "Lunes"},
  };
  for (const Case& c : cases) {
    const Date d = ymd(c.y, c.m, c.d);
    EXPECT_EQ(d.dayOfWeek(), c.dow) << d.toText();
    EXPECT_EQ(Date::dayName(d.dayOfWeek()), c.name) << d.toText();
  }
}

TEST(Date, DtosRoundTripAndErrors) {
  EXPECT_EQ(ymd(2025, 3, 7).dtos(), "20250307");
  EXPECT_EQ(ymd(5, 1, 9).dtos(), "00050109");
  EXPECT_EQ(Date::fromDtos("20240229").value(), ymd(2024, 2, 29));
  EXPECT_TRUE(Date::fromDtos("        ").value().isEmpty());
  EXPECT_TRUE(Date::fromDtos("").value().isEmpty());
  for (const char* bad : {"20250229", "2025030", "202503071", "2025-3-7", "20251301", "abcdefgh",
                          "00000000", "    0307"}) {
    EXPECT_FALSE(Date::fromDtos(bad).isOk()) << bad;
  }
  // Every day of a leap year comes back from its text.
  for (Date d = ymd(2024, 1, 1); d.year() == 2024; d = d.addDays(1)) {
    ASSERT_EQ(Date::fromDtos(d.dtos()).value(), d) << d.dtos();
    ASSERT_EQ(Date::parse(d.toText(), 2026).value(), d) << d.toText();
  }
}

TEST(Date, ParseTypedText) {
  struct Case {
    const char* text;
    int currentYear;
    const char* expected;  // dtos, or nullptr for an error
  };
  const std::vector<Case> cases = {
      {"07/03/2025", 2026, "20250307"},
      {"7/3/2025", 2026, "20250307"},
      {" 7-3-2025 ", 2026, "20250307"},
      {"7.3.25", 2026, "20250307"},
      {"1/1/76", 2026, "19760101"},   // first year of the window
      {"1/1/75", 2026, "20750101"},   // last year of the window
      {"1/1/77", 2026, "19770101"},
      {"1/1/00", 2026, "20000101"},
      {"1/1/50", 2000, "19500101"},
      {"1/1/49", 2000, "20490101"},
      {"", 2026, "        "},
      {"   ", 2026, "        "},
      {"  /  /    ", 2026, "        "},
      {"31/02/2025", 2026, nullptr},
      {"29/02/2025", 2026, nullptr},
      {"29/02/2024", 2026, "20240229"},
      {"32/01/2025", 2026, nullptr},
      {"01/13/2025", 2026, nullptr},
      {"1/1/202", 2026, nullptr},
      {"1/1/20255", 2026, nullptr},
      {"1/1", 2026, nullptr},
      {"1//2025", 2026, nullptr},
      {"001/1/2025", 2026, nullptr},
      {"a1/1/2025", 2026, nullptr},
      {"1/1/2025x", 2026, nullptr},
      {"20250101", 2026, nullptr},
  };
  for (const Case& c : cases) {
    Result<Date> r = Date::parse(c.text, c.currentYear);
    if (c.expected == nullptr) {
      EXPECT_FALSE(r.isOk()) << "'" << c.text << "'";
      EXPECT_FALSE(r.message().empty());
    } else {
      ASSERT_TRUE(r.isOk()) << "'" << c.text << "': " << r.message();
      EXPECT_EQ(r->dtos(), c.expected) << "'" << c.text << "'";
    }
  }
}

TEST(Date, Arithmetic) {
  struct Case {
    Date from;
    int months;
    Date expected;
  };
  const std::vector<Case> months = {
      {ymd(2025, 1, 31), 1, ymd(2025, 2, 28)},  {ymd(2024, 1, 31), 1, ymd(2024, 2, 29)},
      {ymd(2024, 3, 31), -1, ymd(2024, 2, 29)}, {ymd(2024, 12, 15), 1, ymd(2025, 1, 15)},
      {ymd(2025, 1, 15), -13, ymd(2023, 12, 15)}, {ymd(2024, 2, 29), 12, ymd(2025, 2, 28)},
      {ymd(2025, 5, 31), 0, ymd(2025, 5, 31)},  {ymd(9999, 12, 1), 1, Date()},
  };
  for (const Case& c : months) {
    EXPECT_EQ(c.from.addMonths(c.months), c.expected)
        << c.from.toText() << " + " << c.months << " -> " << c.from.addMonths(c.months).toText();
  }
  EXPECT_EQ(ymd(2024, 12, 31).addDays(1), ymd(2025, 1, 1));
  EXPECT_EQ(ymd(2024, 3, 1).addDays(-1), ymd(2024, 2, 29));
  EXPECT_EQ(ymd(2025, 3, 1) - ymd(2024, 3, 1), 365);
  EXPECT_EQ(ymd(2024, 3, 1) - ymd(2023, 3, 1), 366);
  EXPECT_EQ(ymd(2023, 3, 1) - ymd(2024, 3, 1), -366);
  EXPECT_TRUE(ymd(9999, 12, 31).addDays(1).isEmpty());
  EXPECT_TRUE(ymd(1, 1, 1).addDays(-1).isEmpty());
  EXPECT_EQ(ymd(2024, 2, 10).lastDayOfMonth(), ymd(2024, 2, 29));
  EXPECT_EQ(ymd(2023, 12, 10).lastDayOfMonth(), ymd(2023, 12, 31));
  EXPECT_EQ(ymd(2023, 12, 10).firstDayOfMonth(), ymd(2023, 12, 1));
  EXPECT_LT(ymd(2023, 12, 31), ymd(2024, 1, 1));
}

TEST(Date, SpanishNames) {
  const std::vector<std::string> names = {"Enero", "Febrero", "Marzo", "Abril", "Mayo", "Junio",
                                          "Julio", "Agosto", "Septiembre", "Octubre",
                                          "Noviembre", "Diciembre"};
  for (int m = 1; m <= 12; ++m) EXPECT_EQ(Date::monthName(m), names[m - 1]);
  EXPECT_EQ(Date::monthName(0), "");
  EXPECT_EQ(Date::monthName(13), "");
  EXPECT_EQ(Date::dayName(0), "");
  EXPECT_EQ(Date::dayName(8), "");
}

TEST(Date, TodayIsAPlausibleDay) {
  const Date t = Date::today();
  EXPECT_FALSE(t.isEmpty());
  EXPECT_GE(t.year(), 2024);
}

}  // namespace
}  // namespace korvex
