// Typed values in and out of a record buffer.
//
//   C  text, blank-padded on the right; a longer text is refused, never cut
//   N F right-aligned decimal text of the field's width and decimals; a value that
//       does not fit is refused (never starred or cut)
//   D  YYYYMMDD, eight blanks for the empty date
//   L  'T' / 'F'; blank, '?' and anything else read as false ('Y'/'y' as true)
//   M  text in the memo file; the record holds the reference (through DbfFile)
//   I B Y T (Visual FoxPro) are read: integer, double (as a number rounded to the
//       field's decimals), currency (4 decimals), date-time (its date); not written.
//
// Record text is Windows-1252 bytes; the returned text keeps the field's full width.
#pragma once

#include "core/status.h"
#include "engine/record.h"
#include "engine/value.h"

namespace korvex::engine {

class DbfFile;

// Precondition: record holds at least f.offset + f.width bytes. Memo fields are
// refused here (they need the memo file): use the DbfFile overloads.
Result<Value> readField(const FieldDesc& f, const char* record);
Status writeField(const FieldDesc& f, char* record, const Value& value);

// Any field of the table, memo fields included. `field` indexes table.fields().
Result<Value> readField(DbfFile& table, const char* record, int field);
// The memo text goes to the memo file at once; the caller then writes the record.
Status writeField(DbfFile& table, char* record, int field, const Value& value);

inline bool isDeleted(const char* record) { return record[0] == '*'; }
inline void setDeleted(char* record, bool deleted) { record[0] = deleted ? '*' : ' '; }

}  // namespace korvex::engine
