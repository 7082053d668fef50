// Small helpers shared by the operations windows: texts between the tables' code page
// and Qt, read-only displays, names of codes, numbers typed in grid cells.
#pragma once

#include <QString>

#include <string>

#include "core/date.h"
#include "core/decimal.h"
#include "data/empresa.h"
#include "forms/dbf_source.h"
#include "kit/controls.h"

namespace korvex::opwindows {

// Windows-1252 bytes to Qt text and back.
QString Q(const std::string& cp1252);
std::string Cp(const QString& text);

// A single-line display the user cannot type into nor tab onto.
kit::KEdit* Display(QWidget* parent, int chars, bool rightAligned = false);
kit::KNumEdit* NumDisplay(QWidget* parent, const std::string& picture);

// A code edit: zero-filled to its width when left, its whole text selected on entry.
void CodeField(kit::KEdit* e, int width);

// The trimmed text of `field` of the record `key` of a company table (Windows-1252);
// "" when there is no such record.
std::string Campo(data::TEmpresa& e, const char* table, const char* tag, const std::string& key,
                  const char* field);
bool Existe(data::TEmpresa& e, const char* table, const char* tag, const std::string& key);

// A grid cell's text as a number (pictures with thousands points and decimal comma
// allowed; blank is 0) and as a date (blank or not a date: the empty date).
Decimal CellNumber(const std::string& text);
Date CellDate(const std::string& text);

// A grid column over a field.
forms::DbfColumn Col(const QString& header, std::string field, std::string picture, bool editable, int width = 0);

std::string Trimmed(std::string s);
std::string PadTo(const std::string& s, size_t width);
// The two last digits of today's year.
std::string PeriodoActual();

}  // namespace korvex::opwindows
