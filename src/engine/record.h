// Field descriptors and the view of a current record that expressions read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::engine {

struct FieldDesc {
  std::string name;       // upper case, at most 10 characters
  char type = 'C';        // 'C', 'N', 'D', 'L', 'M' (others read where the format allows)
  uint16_t width = 0;     // bytes in the record
  uint8_t decimals = 0;
  uint32_t offset = 0;    // from the start of the record; byte 0 is the deletion flag
};

// Case-insensitive lookup; -1 when the table has no such field.
int findField(const std::vector<FieldDesc>& fields, std::string_view name);

// What an expression reads: one cursor's current record. At end of file the record is
// the blank record, as the table engine shows it.
class RecordSource {
 public:
  virtual ~RecordSource() = default;
  virtual const std::vector<FieldDesc>& fieldDescs() const = 0;
  virtual const char* recordData() const = 0;  // record length bytes, byte 0 = '*' when deleted
  virtual uint32_t recordLength() const = 0;
  // Memo text of a memo field of the current record (empty when none).
  virtual std::string memoText(int field) const = 0;
};

// Logical aliases (the names processes give the company's tables). An expression naming
// ALIAS->FIELD resolves the alias when it is compiled; the bound cursor must outlive it.
class AliasResolver {
 public:
  virtual ~AliasResolver() = default;
  virtual const RecordSource* resolve(std::string_view alias) const = 0;
};

}  // namespace korvex::engine
