// A hand-built table for the expression tests: field descriptors laid out as a DBF
// record (byte 0 the deletion flag) and one current record that the tests fill in.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/record.h"

namespace korvex::engine::testing {

struct FieldSpec {
  const char* name;
  char type;
  uint16_t width;
  uint8_t decimals = 0;
};

class FakeTable : public RecordSource {
 public:
  FakeTable(std::initializer_list<FieldSpec> specs) {
    uint32_t off = 1;
    for (const FieldSpec& s : specs) {
      FieldDesc f;
      f.name = s.name;
      f.type = s.type;
      f.width = s.width;
      f.decimals = s.decimals;
      f.offset = off;
      off += s.width;
      fields_.push_back(f);
    }
    record_.assign(off, ' ');
  }

  const std::vector<FieldDesc>& fieldDescs() const override { return fields_; }
  const char* recordData() const override { return record_.data(); }
  uint32_t recordLength() const override { return static_cast<uint32_t>(record_.size()); }
  std::string memoText(int field) const override {
    auto it = memos_.find(field);
    return it == memos_.end() ? std::string() : it->second;
  }

  void blank() {
    std::fill(record_.begin(), record_.end(), ' ');
    memos_.clear();
  }
  void setDeleted(bool d) { record_[0] = d ? '*' : ' '; }

  // Character values are blank-padded on the right, numeric ones right-aligned, dates
  // given as their eight stored characters; a memo's text goes to the memo store.
  FakeTable& set(std::string_view name, std::string_view value) {
    const int i = findField(fields_, name);
    if (i < 0) throw std::invalid_argument("no field " + std::string(name));
    const FieldDesc& f = fields_[static_cast<size_t>(i)];
    if (f.type == 'M') {
      memos_[i] = std::string(value);
      return *this;
    }
    std::string v(value.substr(0, f.width));
    if (f.type == 'N')
      v.insert(0, f.width - v.size(), ' ');
    else
      v.append(f.width - v.size(), ' ');
    std::copy(v.begin(), v.end(), record_.begin() + f.offset);
    return *this;
  }

  // Raw bytes at a field (binary integer or currency fields).
  void setRaw(std::string_view name, std::string_view bytes) {
    const FieldDesc& f = fields_[static_cast<size_t>(findField(fields_, name))];
    std::copy(bytes.begin(), bytes.end(), record_.begin() + f.offset);
  }

  std::string& record() { return record_; }

 private:
  std::vector<FieldDesc> fields_;
  std::string record_;
  std::map<int, std::string> memos_;
};

class FakeAliases : public AliasResolver {
 public:
  void bind(std::string alias, const RecordSource* table) { map_[upper(alias)] = table; }
  const RecordSource* resolve(std::string_view alias) const override {
    auto it = map_.find(upper(alias));
    return it == map_.end() ? nullptr : it->second;
  }

 private:
  static std::string upper(std::string_view s) {
    std::string r(s);
    for (char& c : r)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return r;
  }
  std::map<std::string, const RecordSource*> map_;
};

// The freight-note table's fields in their stored order.
inline FakeTable portesTable() {
  return FakeTable{{"NUMERO", 'C', 6},    {"PERIODO", 'C', 2},   {"NALBARAN", 'C', 6},
                   {"PALBARAN", 'C', 2},  {"CMR", 'C', 10},      {"FALBARAN", 'D', 8},
                   {"SERIEF", 'C', 3},    {"NFACTURA", 'C', 6},  {"PFACTURA", 'C', 2},
                   {"FFACTURA", 'D', 8},  {"REMOLQUE", 'C', 4},  {"CAMION", 'C', 4},
                   {"CAMION2", 'C', 4},   {"CONDUCTOR", 'C', 6}, {"CONDUCTO2", 'C', 6},
                   {"CODCLI", 'C', 6},    {"ORIGEN", 'C', 6},    {"DESTINO", 'C', 6},
                   {"MATERIAL", 'C', 50}, {"FPAGO", 'C', 3},     {"KMS", 'N', 9, 2},
                   {"TARIFA", 'C', 1},    {"NUND", 'C', 5},      {"UNDS", 'N', 14, 4},
                   {"PRECIO", 'N', 14, 4}, {"DTO", 'N', 6, 2},   {"OTROS", 'N', 14, 4},
                   {"BASE", 'N', 14, 4},  {"TIPOIVA", 'N', 6, 2}, {"IVA", 'N', 14, 4},
                   {"TIPOIRPF", 'N', 6, 2}, {"IRPF", 'N', 14, 4}, {"TOTAL", 'N', 14, 2},
                   {"CAMBIO", 'N', 14, 6}, {"MONEDA", 'C', 3},   {"FMONEDA", 'C', 3},
                   {"CONTA", 'C', 1},     {"CARTERA", 'C', 1},   {"TIPOALBA", 'C', 1},
                   {"NORIGEN", 'C', 40},  {"NDESTINO", 'C', 40}, {"OBSERVA", 'M', 10}};
}

// The lines table (document lines, expenses, advances).
inline FakeTable lineasTable() {
  return FakeTable{{"TIPO", 'C', 2},      {"NUMERO", 'C', 6},    {"PERIODO", 'C', 2},
                   {"NLINEA", 'C', 6},    {"NPARTE", 'C', 6},    {"PPARTE", 'C', 2},
                   {"PAIS", 'C', 3},      {"CAMBIO", 'N', 11, 6}, {"EUROS", 'N', 12, 6},
                   {"FECHA", 'D', 8},     {"C_R", 'C', 1},       {"CAMION", 'C', 4},
                   {"CONDUCTOR", 'C', 6}, {"NFACTURA", 'C', 6},  {"PFACTURA", 'C', 2},
                   {"FFACTURA", 'D', 8},  {"FLINEA", 'C', 6},    {"FPAGO", 'C', 3},
                   {"CONCEPTO", 'C', 6},  {"CONTADO", 'C', 1},   {"DESCRI", 'C', 35},
                   {"CODPRO", 'C', 6},    {"CANTIDAD", 'N', 14, 4}, {"PRECIO", 'N', 14, 4},
                   {"DTO", 'N', 6, 2},    {"IMPORTE", 'N', 13, 2}};
}

}  // namespace korvex::engine::testing
