#include "engine/expr.h"

#include <cstring>

#include "engine/expr_eval.h"
#include "engine/expr_flatkey.h"
#include "engine/expr_parser.h"
#include "engine/expr_program.h"

namespace korvex::engine {

using expr::KeyStep;
using expr::Node;
using expr::Program;

Result<Expression> Expression::compile(std::string_view text, const RecordSource& table,
                                       const AliasResolver* aliases, const ExprScope* scope) {
  auto program = expr::parseProgram(text, table, aliases, scope);
  if (!program) return program.status();
  auto p = std::make_unique<Program>(std::move(*program));
  expr::buildFlatKey(*p);
  return Expression(std::move(p));
}

Expression::Expression(std::unique_ptr<Program> program) : program_(std::move(program)) {}
Expression::Expression(const Expression& other) : program_(std::make_unique<Program>(*other.program_)) {}
Expression& Expression::operator=(const Expression& other) {
  if (this != &other) program_ = std::make_unique<Program>(*other.program_);
  return *this;
}
Expression::Expression(Expression&&) noexcept = default;
Expression& Expression::operator=(Expression&&) noexcept = default;
Expression::~Expression() = default;

namespace {
const Node& rootOf(const Program& p) { return p.nodes[static_cast<size_t>(p.root)]; }
}  // namespace

ValueType Expression::type() const { return rootOf(*program_).type; }

uint32_t Expression::width() const {
  const Node& r = rootOf(*program_);
  switch (r.type) {
    case ValueType::Character: return r.bounded ? r.width : 0;
    case ValueType::Date: return 8;
    case ValueType::Logical: return 1;
    case ValueType::Numeric: return r.width;
  }
  return 0;
}

bool Expression::hasFixedWidth() const { return rootOf(*program_).bounded; }
int Expression::decimals() const { return rootOf(*program_).decimals; }
bool Expression::isMemo() const {
  const Node& r = rootOf(*program_);
  return r.op == expr::Op::Field && r.fieldType == 'M';
}
bool Expression::isFlatKey() const { return program_->flat; }
const std::string& Expression::source() const { return program_->source; }

void Expression::evalText(const char* record, std::string& out) const {
  const Program& p = *program_;
  const Node& r = rootOf(p);
  if (p.flat) {
    out.resize(r.width);
    char* d = out.data();
    const unsigned char* up = expr::upperTable();
    for (const KeyStep& s : p.steps) {
      switch (s.kind) {
        case KeyStep::Copy:
          std::memcpy(d, record + s.from, s.len);
          break;
        case KeyStep::CopyUpper:
          for (uint32_t k = 0; k < s.len; ++k)
            d[k] = static_cast<char>(up[static_cast<unsigned char>(record[s.from + k])]);
          break;
        case KeyStep::Literal:
          std::memcpy(d, p.literals.data() + s.from, s.len);
          break;
      }
      d += s.len;
    }
    return;
  }
  out.clear();
  switch (r.type) {
    case ValueType::Character:
      expr::appendText(p, p.root, record, out);
      if (r.bounded) out.resize(r.width, ' ');
      return;
    case ValueType::Date:
      out += expr::evalDate(p, p.root, record).dtos();
      return;
    case ValueType::Logical:
      out += expr::evalLogical(p, p.root, record) ? 'T' : 'F';
      return;
    case ValueType::Numeric:
      expr::appendNumber(expr::evalNumber(p, p.root, record), r.width, r.decimals, out);
      return;
  }
}

bool Expression::evalBool(const char* record) const {
  const Program& p = *program_;
  if (rootOf(p).type != ValueType::Logical) return false;
  return expr::evalLogical(p, p.root, record);
}

Value Expression::eval(const char* record) const {
  return expr::evalValue(*program_, program_->root, record);
}

}  // namespace korvex::engine
