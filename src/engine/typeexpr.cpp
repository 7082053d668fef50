#include "engine/typeexpr.h"

#include <string>

#include "core/codepage.h"
#include "core/ui.h"
#include "engine/aliases.h"
#include "engine/expr.h"
#include "engine/tdbf.h"

namespace korvex::engine {

namespace {

class NoTable : public RecordSource {
 public:
  const std::vector<FieldDesc>& fieldDescs() const override { return fields_; }
  const char* recordData() const override { return " "; }
  uint32_t recordLength() const override { return 1; }
  std::string memoText(int) const override { return {}; }

 private:
  std::vector<FieldDesc> fields_;
};

}  // namespace

char TypeOfExpression(std::string_view text, const RecordSource& table, const ExprScope* scope,
                      bool showError) {
  auto e = Expression::compile(text, table, &Aliases(), scope);
  if (!e) {
    if (showError)
      ui().stop("Hay un error en la expresión.\r\n\r\n" + e.status().message() + "\r\n" +
                cp1252::toUtf8(text));
    return 'U';
  }
  if (e->isMemo()) return 'M';
  switch (e->type()) {
    case ValueType::Numeric: return 'N';
    case ValueType::Date: return 'D';
    case ValueType::Logical: return 'L';
    default: return 'C';
  }
}

char TYPEEXPR(std::string_view text, bool showError, const ExprScope* scope) {
  static const NoTable none;
  const TDbf* t = CurrentTable();
  if (t) return TypeOfExpression(text, *t, scope, showError);
  return TypeOfExpression(text, none, scope, showError);
}

}  // namespace korvex::engine
