// libFuzzer target for the expression language. The input is an expression text, then
// optionally a NUL byte and bytes that fill the current record (so damaged dates,
// numbers and deletion flags are exercised too). Compiling must either fail with a
// positioned message or give an expression whose evaluation is safe, and whose flat
// key copies agree with the general evaluator.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/expr.h"
#include "engine/record.h"

namespace {

using korvex::engine::AliasResolver;
using korvex::engine::Expression;
using korvex::engine::FieldDesc;
using korvex::engine::RecordSource;
using korvex::engine::ValueType;

class FuzzTable : public RecordSource {
 public:
  FuzzTable(std::initializer_list<FieldDesc> fields) : fields_(fields) {
    uint32_t off = 1;
    for (FieldDesc& f : fields_) {
      f.offset = off;
      off += f.width;
    }
    record_.assign(off, ' ');
  }
  const std::vector<FieldDesc>& fieldDescs() const override { return fields_; }
  const char* recordData() const override { return record_.data(); }
  uint32_t recordLength() const override { return static_cast<uint32_t>(record_.size()); }
  std::string memoText(int field) const override { return field >= 0 ? memo_ : std::string(); }

  std::vector<FieldDesc> fields_;
  std::string record_;
  std::string memo_ = "memo text";
};

FieldDesc fd(const char* name, char type, uint16_t width, uint8_t dec = 0) {
  FieldDesc f;
  f.name = name;
  f.type = type;
  f.width = width;
  f.decimals = dec;
  return f;
}

class FuzzAliases : public AliasResolver {
 public:
  explicit FuzzAliases(const RecordSource* t) : t_(t) {}
  const RecordSource* resolve(std::string_view alias) const override {
    return alias.size() == 3 && (alias[0] | 0x20) == 'c' && (alias[1] | 0x20) == 'l' &&
                   (alias[2] | 0x20) == 'i'
               ? t_
               : nullptr;
  }

 private:
  const RecordSource* t_;
};

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzTable table{fd("CODIGO", 'C', 6),  fd("NOMBRE", 'C', 20), fd("FECHA", 'D', 8),
                         fd("IMPORTE", 'N', 10, 2), fd("CANT", 'N', 5), fd("OK", 'L', 1),
                         fd("NOTAS", 'M', 10),  fd("ENTERO", 'I', 4), fd("CUOTA", 'Y', 8),
                         fd("RARO", 'T', 8)};
  static FuzzTable other{fd("CODIGO", 'C', 6), fd("NOMBRE", 'C', 30), fd("ALTA", 'D', 8)};
  static FuzzAliases aliases(&other);

  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const size_t nul = in.find('\0');
  const std::string_view text = in.substr(0, nul);
  std::string& rec = table.record_;
  rec.assign(rec.size(), ' ');
  rec.replace(1, 8, "000123  ");
  if (nul != std::string_view::npos) {
    const std::string_view bytes = in.substr(nul + 1);
    for (size_t i = 0; i < bytes.size() && i < rec.size(); ++i) rec[i] = bytes[i];
  }

  auto e = Expression::compile(text, table, &aliases);
  if (!e) {
    check(e.message().rfind("Expresión incorrecta en la posición ", 0) == 0);
    return 0;
  }
  std::string out;
  e->evalText(rec.data(), out);
  if (e->hasFixedWidth()) check(out.size() == e->width());
  const auto v = e->eval(rec.data());
  check(v.type() == e->type());
  if (e->type() == ValueType::Character && e->hasFixedWidth()) {
    std::string padded = v.asText();
    padded.resize(e->width(), ' ');
    check(padded == out);
  }
  if (e->type() == ValueType::Logical) check(e->evalBool(rec.data()) == v.asLogical());
  Expression copy = *e;
  std::string again;
  copy.evalText(rec.data(), again);
  check(again == out);
  return 0;
}
