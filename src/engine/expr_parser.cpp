// Recursive descent over the token list, lowest precedence first:
//   or      := and { .OR. and }
//   and     := not { .AND. not }
//   not     := { .NOT. | ! } compare
//   compare := sum { (= == != <> # < <= > >= $) sum }
//   sum     := product { (+ | -) product }
//   product := unary { (* | /) unary }
//   unary   := { - | + } primary
//   primary := number | 'text' | .T. | .F. | ( or ) | NAME | ALIAS->NAME | NAME( args )
// Every node is typed as it is built, so a type error names the operand that is wrong.
#include "engine/expr_parser.h"

#include <algorithm>
#include <string>

#include "engine/expr.h"
#include "engine/expr_eval.h"
#include "engine/expr_lexer.h"

namespace korvex::engine::expr {

namespace {

constexpr uint32_t kMaxText = Expression::kMaxTextLength;
constexpr int kMaxDepth = Expression::kMaxDepth;
constexpr uint32_t kComputedNumberWidth = 20;

const char* wanted(ValueType t) {
  switch (t) {
    case ValueType::Character: return "se esperaba un texto";
    case ValueType::Numeric: return "se esperaba un número";
    case ValueType::Date: return "se esperaba una fecha";
    case ValueType::Logical: return "se esperaba una condición (valor lógico)";
  }
  return "se esperaba un valor";
}

std::string upperAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

// Signatures of the built-ins: one letter per argument, C N D L for that type, X for
// any. The list is closed: a name not here (nor registered by the caller) is refused.
struct FunctionSpec {
  const char* name;
  Op op;
  int minArgs;
  const char* args;
  ValueType result;  // IIF, MAX and MIN take their operands' type instead
};

using VT = ValueType;
const FunctionSpec kFunctions[] = {
    {"DTOS", Op::Dtos, 1, "D", VT::Character},
    {"DTOC", Op::Dtoc, 1, "D", VT::Character},
    {"CTOD", Op::Ctod, 1, "C", VT::Date},
    {"LEFT", Op::Left, 2, "CN", VT::Character},
    {"RIGHT", Op::Right, 2, "CN", VT::Character},
    {"SUBSTR", Op::Substr, 2, "CNN", VT::Character},
    {"UPPER", Op::Upper, 1, "C", VT::Character},
    {"LOWER", Op::Lower, 1, "C", VT::Character},
    {"TRIM", Op::Trim, 1, "C", VT::Character},
    {"RTRIM", Op::Trim, 1, "C", VT::Character},
    {"LTRIM", Op::LTrim, 1, "C", VT::Character},
    {"ALLTRIM", Op::AllTrim, 1, "C", VT::Character},
    {"SPACE", Op::Space, 1, "N", VT::Character},
    {"STR", Op::Str, 1, "NNN", VT::Character},
    {"VAL", Op::Val, 1, "C", VT::Numeric},
    {"EMPTY", Op::Empty, 1, "X", VT::Logical},
    {"DELETED", Op::Deleted, 0, "", VT::Logical},
    {"IIF", Op::Iif, 3, "LXX", VT::Character},
    {"TRANSFORM", Op::Transform, 2, "XC", VT::Character},
    {"ROUND", Op::Round, 2, "NN", VT::Numeric},
    {"INT", Op::Int, 1, "N", VT::Numeric},
    {"ABS", Op::Abs, 1, "N", VT::Numeric},
    {"MAX", Op::Max, 2, "XX", VT::Numeric},
    {"MIN", Op::Min, 2, "XX", VT::Numeric},
    {"LEN", Op::Len, 1, "C", VT::Numeric},
    {"AT", Op::At, 2, "CC", VT::Numeric},
    {"PADL", Op::PadL, 2, "XNC", VT::Character},
    {"PADR", Op::PadR, 2, "XNC", VT::Character},
    {"PADC", Op::PadC, 2, "XNC", VT::Character},
    {"REPLICATE", Op::Replicate, 2, "CN", VT::Character},
    {"STRZERO", Op::StrZero, 1, "NNN", VT::Character},
    {"CHR", Op::Chr, 1, "N", VT::Character},
    {"YEAR", Op::Year, 1, "D", VT::Numeric},
    {"MONTH", Op::Month, 1, "D", VT::Numeric},
    {"DAY", Op::Day, 1, "D", VT::Numeric},
    {"DATE", Op::Today, 0, "", VT::Date},
    {"CMES", Op::CMes, 1, "X", VT::Character},
};

const FunctionSpec* findFunction(std::string_view name) {
  const std::string up = upperAscii(name);
  for (const FunctionSpec& f : kFunctions)
    if (up == f.name) return &f;
  return nullptr;
}

bool typeFits(char letter, VT t) {
  switch (letter) {
    case 'C': return t == VT::Character;
    case 'N': return t == VT::Numeric;
    case 'D': return t == VT::Date;
    case 'L': return t == VT::Logical;
    default: return true;
  }
}

VT typeOf(char letter) {
  switch (letter) {
    case 'N': return VT::Numeric;
    case 'D': return VT::Date;
    case 'L': return VT::Logical;
    default: return VT::Character;
  }
}

char letterOf(VT t) {
  switch (t) {
    case VT::Numeric: return 'N';
    case VT::Date: return 'D';
    case VT::Logical: return 'L';
    default: return 'C';
  }
}

#define KX_TRY(var, expr)                   \
  int var;                                  \
  {                                         \
    auto var##_r = (expr);                  \
    if (!var##_r) return var##_r.status();  \
    var = *var##_r;                         \
  }

class Parser {
 public:
  Parser(std::vector<Token> toks, const RecordSource& table, const AliasResolver* aliases,
         const ExprScope* scope, Program& p)
      : toks_(std::move(toks)), table_(table), aliases_(aliases), scope_(scope), p_(p) {}

  Result<int> parseWhole() {
    KX_TRY(root, parseOr());
    if (peek().kind != Tok::End) {
      if (peek().kind == Tok::RParen) return syntaxError(peek().pos, "sobra ')'");
      return syntaxError(peek().pos, "se esperaba el final de la expresión");
    }
    return root;
  }

 private:
  const Token& peek() const { return toks_[i_]; }
  const Token& take() { return toks_[i_ < toks_.size() - 1 ? i_++ : i_]; }
  Node& node(int i) { return p_.nodes[static_cast<size_t>(i)]; }

  // Nested sub-expressions (parentheses, arguments) recurse; the count keeps the stack
  // bounded whatever the input.
  struct NestGuard {
    int& n;
    explicit NestGuard(int& c) : n(c) { ++n; }
    ~NestGuard() { --n; }
  };

  Result<int> parseOr() {
    NestGuard g(nesting_);
    if (nesting_ > kMaxDepth) return syntaxError(peek().pos, "expresión demasiado anidada");
    KX_TRY(left, parseAnd());
    while (peek().kind == Tok::Or) {
      const Token op = take();
      KX_TRY(right, parseAnd());
      KX_TRY(n, logical(Op::Or, left, right, op.pos));
      left = n;
    }
    return left;
  }

  Result<int> parseAnd() {
    KX_TRY(left, parseNot());
    while (peek().kind == Tok::And) {
      const Token op = take();
      KX_TRY(right, parseNot());
      KX_TRY(n, logical(Op::And, left, right, op.pos));
      left = n;
    }
    return left;
  }

  Result<int> parseNot() {
    std::vector<uint32_t> nots;
    while (peek().kind == Tok::Not) {
      nots.push_back(take().pos);
      if (nots.size() > static_cast<size_t>(kMaxDepth))
        return syntaxError(nots.back(), "expresión demasiado anidada");
    }
    KX_TRY(operand, parseCompare());
    for (size_t k = nots.size(); k-- > 0;) {
      if (node(operand).type != VT::Logical) return syntaxError(node(operand).pos, wanted(VT::Logical));
      Node n;
      n.op = Op::Not;
      n.type = VT::Logical;
      n.pos = nots[k];
      KX_TRY(r, add(std::move(n), {operand}));
      operand = r;
    }
    return operand;
  }

  Result<int> parseCompare() {
    KX_TRY(left, parseSum());
    for (;;) {
      const Tok k = peek().kind;
      Cmp cmp;
      switch (k) {
        case Tok::Eq: cmp = Cmp::Prefix; break;
        case Tok::EqEq: cmp = Cmp::Exact; break;
        case Tok::Ne: cmp = Cmp::NotEqual; break;
        case Tok::Lt: cmp = Cmp::Less; break;
        case Tok::Le: cmp = Cmp::LessEq; break;
        case Tok::Gt: cmp = Cmp::Greater; break;
        case Tok::Ge: cmp = Cmp::GreaterEq; break;
        case Tok::Dollar: cmp = Cmp::Exact; break;
        default: return left;
      }
      const Token op = take();
      KX_TRY(right, parseSum());
      const VT lt = node(left).type, rt = node(right).type;
      Node n;
      n.type = VT::Logical;
      n.pos = node(left).pos;
      if (k == Tok::Dollar) {
        if (lt != VT::Character) return syntaxError(node(left).pos, wanted(VT::Character));
        if (rt != VT::Character) return syntaxError(node(right).pos, wanted(VT::Character));
        n.op = Op::Contains;
      } else {
        const bool ordering = cmp == Cmp::Less || cmp == Cmp::LessEq || cmp == Cmp::Greater ||
                              cmp == Cmp::GreaterEq;
        if (lt == VT::Logical && ordering)
          return syntaxError(op.pos, "los valores lógicos no se pueden ordenar");
        if (rt != lt) return syntaxError(node(right).pos, wanted(lt));
        n.op = Op::Compare;
        n.cmp = cmp;
      }
      KX_TRY(r, add(std::move(n), {left, right}));
      left = r;
    }
  }

  Result<int> parseSum() {
    KX_TRY(left, parseProduct());
    while (peek().kind == Tok::Plus || peek().kind == Tok::Minus) {
      const Token op = take();
      KX_TRY(right, parseProduct());
      KX_TRY(n, sum(op, left, right));
      left = n;
    }
    return left;
  }

  Result<int> parseProduct() {
    KX_TRY(left, parseUnary());
    while (peek().kind == Tok::Star || peek().kind == Tok::Slash) {
      const Token op = take();
      KX_TRY(right, parseUnary());
      if (node(left).type != VT::Numeric) return syntaxError(node(left).pos, wanted(VT::Numeric));
      if (node(right).type != VT::Numeric) return syntaxError(node(right).pos, wanted(VT::Numeric));
      Node n;
      n.op = op.kind == Tok::Star ? Op::Mul : Op::Div;
      n.type = VT::Numeric;
      n.pos = node(left).pos;
      n.width = kComputedNumberWidth;
      n.decimals = op.kind == Tok::Star ? std::min(node(left).decimals + node(right).decimals, 18)
                                        : std::max(node(left).decimals, node(right).decimals);
      KX_TRY(r, add(std::move(n), {left, right}));
      left = r;
    }
    return left;
  }

  Result<int> parseUnary() {
    std::vector<uint32_t> negs;
    while (peek().kind == Tok::Minus || peek().kind == Tok::Plus) {
      const Token t = take();
      if (t.kind == Tok::Minus) negs.push_back(t.pos);
      if (negs.size() > static_cast<size_t>(kMaxDepth))
        return syntaxError(t.pos, "expresión demasiado anidada");
    }
    KX_TRY(operand, parsePrimary());
    for (size_t k = negs.size(); k-- > 0;) {
      if (node(operand).type != VT::Numeric) return syntaxError(node(operand).pos, wanted(VT::Numeric));
      Node n;
      n.op = Op::Neg;
      n.type = VT::Numeric;
      n.pos = negs[k];
      n.width = kComputedNumberWidth;
      n.decimals = node(operand).decimals;
      KX_TRY(r, add(std::move(n), {operand}));
      operand = r;
    }
    return operand;
  }

  Result<int> parsePrimary() {
    const Token t = take();
    Node n;
    n.op = Op::Const;
    n.pos = t.pos;
    switch (t.kind) {
      case Tok::Number: {
        auto d = Decimal::parse(t.text);
        if (!d) return syntaxError(t.pos, "número mal escrito");
        n.type = VT::Numeric;
        n.width = kComputedNumberWidth;
        n.decimals = d->scale();
        n.constant = Value::number(*d);
        return add(std::move(n), {});
      }
      case Tok::String:
        if (t.text.size() > kMaxText) return syntaxError(t.pos, "texto demasiado largo");
        n.type = VT::Character;
        n.width = static_cast<uint32_t>(t.text.size());
        n.constant = Value::text(std::string(t.text));
        return add(std::move(n), {});
      case Tok::True:
      case Tok::False:
        n.type = VT::Logical;
        n.constant = Value::logical(t.kind == Tok::True);
        return add(std::move(n), {});
      case Tok::LParen: {
        KX_TRY(inner, parseOr());
        if (peek().kind != Tok::RParen) return syntaxError(peek().pos, "se esperaba ')'");
        take();
        return inner;
      }
      case Tok::Ident:
        if (peek().kind == Tok::LParen) return parseCall(t);
        if (peek().kind == Tok::LBracket && findField(table_.fieldDescs(), t.text) < 0)
          return parseElement(t);
        if (peek().kind == Tok::Arrow) {
          take();
          const Token f = take();
          if (f.kind != Tok::Ident) return syntaxError(f.pos, "se esperaba el nombre de un campo");
          return fieldNode(&t, f);
        }
        return fieldNode(nullptr, t);
      case Tok::End:
        return syntaxError(t.pos, "se esperaba un valor");
      default:
        return syntaxError(t.pos, std::string("se esperaba un valor en lugar de ") + tokenName(t.kind));
    }
  }

  Result<int> fieldNode(const Token* alias, const Token& name) {
    const RecordSource* src = &table_;
    bool external = false;
    if (alias && upperAscii(alias->text) != "FIELD") {
      src = aliases_ ? aliases_->resolve(alias->text) : nullptr;
      if (!src) return syntaxError(alias->pos, "alias desconocido '" + std::string(alias->text) + "'");
      external = true;
    }
    const auto& fields = src->fieldDescs();
    const int fi = findField(fields, name.text);
    if (fi < 0 && !alias && scope_) {
      if (auto slot = scope_->findValue(name.text)) {
        if (slot->isList) return syntaxError(name.pos, "se esperaba '[' tras '" + std::string(name.text) + "'");
        Node n;
        n.op = Op::Published;
        n.pos = name.pos;
        n.type = slot->type;
        n.bounded = slot->type != VT::Character;
        n.width = publishedWidth(slot->type);
        n.decimals = slot->type == VT::Numeric ? slot->value.asNumber().scale() : 0;
        n.slot = std::move(slot);
        return add(std::move(n), {});
      }
    }
    if (fi < 0) {
      std::string shown = alias ? std::string(alias->text) + "->" : std::string();
      shown += name.text;
      return syntaxError(alias ? alias->pos : name.pos, "campo desconocido '" + shown + "'");
    }
    const FieldDesc& fd = fields[static_cast<size_t>(fi)];
    if (static_cast<uint64_t>(fd.offset) + fd.width > src->recordLength() || fd.offset == 0)
      return syntaxError(name.pos, "el campo '" + std::string(name.text) + "' no cabe en el registro");
    Node n;
    n.op = Op::Field;
    n.pos = alias ? alias->pos : name.pos;
    n.source = external ? src : nullptr;
    n.memoSource = src;
    n.field = fi;
    n.fieldType = fd.type;
    n.offset = fd.offset;
    n.fieldWidth = fd.width;
    switch (fd.type) {
      case 'N':
      case 'F':
        n.type = VT::Numeric;
        n.width = fd.width;
        n.decimals = fd.decimals;
        break;
      case 'I':
        if (fd.width != 4) return syntaxError(name.pos, "el campo '" + std::string(name.text) + "' no es legible");
        n.type = VT::Numeric;
        n.width = 11;
        break;
      case 'Y':
        if (fd.width != 8) return syntaxError(name.pos, "el campo '" + std::string(name.text) + "' no es legible");
        n.type = VT::Numeric;
        n.width = kComputedNumberWidth;
        n.decimals = 4;
        break;
      case 'D':
        if (fd.width != 8) return syntaxError(name.pos, "el campo '" + std::string(name.text) + "' no es legible");
        n.type = VT::Date;
        n.width = 8;
        break;
      case 'L':
        n.type = VT::Logical;
        n.width = 1;
        break;
      case 'M':
        n.type = VT::Character;
        n.bounded = false;
        break;
      default:  // character, and the raw bytes of types the language has no value for
        n.type = VT::Character;
        n.width = fd.width;
        break;
    }
    return add(std::move(n), {});
  }

  static uint32_t publishedWidth(VT t) {
    switch (t) {
      case VT::Numeric: return kComputedNumberWidth;
      case VT::Date: return 8;
      case VT::Logical: return 1;
      default: return 0;
    }
  }

  // NAME[n]: an element of a list the caller published.
  Result<int> parseElement(const Token& name) {
    auto slot = scope_ ? scope_->findValue(name.text) : nullptr;
    if (!slot || !slot->isList)
      return syntaxError(name.pos, "campo desconocido '" + std::string(name.text) + "'");
    take();  // [
    KX_TRY(index, parseOr());
    if (node(index).type != VT::Numeric) return syntaxError(node(index).pos, wanted(VT::Numeric));
    if (peek().kind != Tok::RBracket) return syntaxError(peek().pos, "se esperaba ']'");
    take();
    Node n;
    n.op = Op::Element;
    n.pos = name.pos;
    n.type = slot->type;
    n.bounded = slot->type != VT::Character;
    n.width = publishedWidth(slot->type);
    n.decimals = slot->type == VT::Numeric ? 2 : 0;
    n.slot = std::move(slot);
    return add(std::move(n), {index});
  }

  Result<int> parseArgs(std::string_view fname, std::string_view sig, int minArgs,
                        std::vector<int>& args) {
    const int maxArgs = static_cast<int>(sig.size());
    if (peek().kind != Tok::RParen) {
      for (;;) {
        if (static_cast<int>(args.size()) == maxArgs)
          return syntaxError(peek().pos, maxArgs == 0 ? "se esperaba ')'" : "sobran argumentos; se esperaba ')'");
        KX_TRY(a, parseOr());
        const size_t k = args.size();
        if (!typeFits(sig[k], node(a).type)) return syntaxError(node(a).pos, wanted(typeOf(sig[k])));
        args.push_back(a);
        if (peek().kind == Tok::Comma) {
          take();
          continue;
        }
        break;
      }
    }
    if (static_cast<int>(args.size()) < minArgs) {
      if (peek().kind == Tok::RParen || peek().kind == Tok::End)
        return syntaxError(peek().pos, "faltan argumentos de " + std::string(fname));
      return syntaxError(peek().pos, "se esperaba ','");
    }
    if (peek().kind != Tok::RParen) return syntaxError(peek().pos, "se esperaba ')'");
    take();
    return 0;
  }

  Result<int> parseCall(const Token& name) {
    take();  // (
    const FunctionSpec* f = findFunction(name.text);
    std::vector<int> args;
    if (f) {
      KX_TRY(ok, parseArgs(f->name, f->args, f->minArgs, args));
      (void)ok;
      return call(*f, name.pos, args);
    }
    auto fn = scope_ ? scope_->findFunction(name.text) : nullptr;
    if (!fn) return syntaxError(name.pos, "función desconocida '" + std::string(name.text) + "'");
    std::string sig;
    for (VT t : fn->args) sig += letterOf(t);
    KX_TRY(ok, parseArgs(fn->name, sig, fn->minArgs, args));
    (void)ok;
    Node n;
    n.op = Op::Call;
    n.type = fn->result;
    n.pos = name.pos;
    n.bounded = fn->result != VT::Character;
    n.width = publishedWidth(fn->result);
    n.fn = std::move(fn);
    return add(std::move(n), args);
  }

  // An integer argument known at compile time.
  bool constInt(int i, int64_t* v) {
    if (i < 0 || node(i).op != Op::Const) return false;
    *v = node(i).constant.asNumber().toInt64();
    return true;
  }

  Result<int> call(const FunctionSpec& f, uint32_t pos, const std::vector<int>& args) {
    Node n;
    n.op = f.op;
    n.type = f.result;
    n.pos = pos;
    const Node* a0 = args.empty() ? nullptr : &node(args[0]);
    int64_t v = 0;
    switch (f.op) {
      case Op::Dtos: n.width = 8; break;
      case Op::Dtoc: n.width = 10; break;
      case Op::Upper:
      case Op::Lower:
      case Op::Trim:
      case Op::LTrim:
      case Op::AllTrim:
        n.width = a0->width;
        n.bounded = a0->bounded;
        break;
      case Op::Left:
      case Op::Right:
        n.bounded = a0->bounded;
        n.width = a0->width;
        if (constInt(args[1], &v)) {
          const uint32_t k = static_cast<uint32_t>(std::clamp<int64_t>(v, 0, kMaxText));
          n.width = a0->bounded ? std::min(k, a0->width) : k;
          n.bounded = true;
        }
        break;
      case Op::Substr:
        n.bounded = a0->bounded;
        n.width = a0->width;
        if (args.size() > 2 && constInt(args[2], &v)) {
          const uint32_t k = static_cast<uint32_t>(std::clamp<int64_t>(v, 0, kMaxText));
          n.width = a0->bounded ? std::min(k, a0->width) : k;
          n.bounded = true;
        }
        break;
      case Op::Space:
        if (constInt(args[0], &v)) {
          if (v > kMaxText) return syntaxError(a0->pos, "se esperaba un número entre 0 y 65535");
          n.width = static_cast<uint32_t>(std::max<int64_t>(v, 0));
        } else {
          n.bounded = false;
        }
        break;
      case Op::Str:
        n.width = 10;
        if (args.size() > 1) {
          if (constInt(args[1], &v)) {
            if (v > kMaxText) return syntaxError(node(args[1]).pos, "se esperaba un número entre 1 y 65535");
            n.width = static_cast<uint32_t>(std::max<int64_t>(v, 1));
          } else {
            n.bounded = false;
          }
        }
        break;
      case Op::Val:
        n.width = kComputedNumberWidth;
        n.decimals = 2;
        break;
      case Op::Ctod: n.width = 8; break;
      case Op::Today: n.width = 8; break;
      case Op::Iif:
      case Op::Max:
      case Op::Min: {
        const int x = f.op == Op::Iif ? 1 : 0;
        const Node& a = node(args[static_cast<size_t>(x)]);
        const Node& b = node(args[static_cast<size_t>(x + 1)]);
        if (b.type != a.type) return syntaxError(b.pos, wanted(a.type));
        if (f.op != Op::Iif && a.type == VT::Logical)
          return syntaxError(a.pos, "los valores lógicos no se pueden ordenar");
        n.type = a.type;
        n.bounded = a.bounded && b.bounded;
        n.width = std::max(a.width, b.width);
        n.decimals = std::max(a.decimals, b.decimals);
        break;
      }
      case Op::Transform:
        n.bounded = false;
        break;
      case Op::PadL:
      case Op::PadR:
      case Op::PadC:
        if (constInt(args[1], &v)) {
          if (v > kMaxText) return syntaxError(node(args[1]).pos, "se esperaba un número entre 0 y 65535");
          n.width = static_cast<uint32_t>(std::max<int64_t>(v, 0));
        } else {
          n.bounded = false;
        }
        break;
      case Op::Replicate:
        if (a0->bounded && constInt(args[1], &v)) {
          const uint64_t w = static_cast<uint64_t>(a0->width) * static_cast<uint64_t>(std::max<int64_t>(v, 0));
          if (v > kMaxText || w > kMaxText) return syntaxError(pos, "texto demasiado largo");
          n.width = static_cast<uint32_t>(w);
        } else {
          n.bounded = false;
        }
        break;
      case Op::StrZero:
        n.width = 10;
        if (args.size() > 1) {
          if (constInt(args[1], &v)) {
            if (v > kMaxText) return syntaxError(node(args[1]).pos, "se esperaba un número entre 1 y 65535");
            n.width = static_cast<uint32_t>(std::max<int64_t>(v, 1));
          } else {
            n.bounded = false;
          }
        }
        break;
      case Op::Chr: n.width = 1; break;
      case Op::CMes:
        if (a0->type != VT::Numeric && a0->type != VT::Date)
          return syntaxError(a0->pos, "se esperaba un número o una fecha");
        n.bounded = false;
        break;
      case Op::Round:
        n.width = kComputedNumberWidth;
        n.decimals = constInt(args[1], &v) ? static_cast<int>(std::clamp<int64_t>(v, 0, 18)) : a0->decimals;
        break;
      case Op::Abs:
        n.width = kComputedNumberWidth;
        n.decimals = a0->decimals;
        break;
      case Op::Int:
      case Op::Len:
      case Op::At:
      case Op::Year:
      case Op::Month:
      case Op::Day:
        n.width = kComputedNumberWidth;
        break;
      default: break;
    }
    std::vector<int> kids(args.begin(), args.end());
    return add(std::move(n), kids);
  }

  Result<int> sum(const Token& op, int left, int right) {
    const VT lt = node(left).type, rt = node(right).type;
    const bool plus = op.kind == Tok::Plus;
    Node n;
    n.pos = node(left).pos;
    std::vector<int> kids{left, right};
    if (lt == VT::Character) {
      if (rt != VT::Character) return syntaxError(node(right).pos, wanted(VT::Character));
      n.op = plus ? Op::Concat : Op::ConcatTrim;
      n.type = VT::Character;
      n.bounded = node(left).bounded && node(right).bounded;
      const uint64_t w = static_cast<uint64_t>(node(left).width) + node(right).width;
      if (n.bounded && w > kMaxText) return syntaxError(n.pos, "texto demasiado largo");
      n.width = static_cast<uint32_t>(std::min<uint64_t>(w, kMaxText));
    } else if (lt == VT::Numeric) {
      if (rt == VT::Date && plus) {
        n.op = Op::DateAdd;
        n.type = VT::Date;
        n.width = 8;
        kids = {right, left};
      } else if (rt == VT::Numeric) {
        n.op = plus ? Op::Add : Op::Sub;
        n.type = VT::Numeric;
        n.width = kComputedNumberWidth;
        n.decimals = std::max(node(left).decimals, node(right).decimals);
      } else {
        return syntaxError(node(right).pos, plus ? "se esperaba un número o una fecha" : wanted(VT::Numeric));
      }
    } else if (lt == VT::Date) {
      if (rt == VT::Numeric) {
        n.op = plus ? Op::DateAdd : Op::DateSub;
        n.type = VT::Date;
        n.width = 8;
      } else if (rt == VT::Date && !plus) {
        n.op = Op::DateDiff;
        n.type = VT::Numeric;
        n.width = kComputedNumberWidth;
      } else {
        return syntaxError(node(right).pos, plus ? wanted(VT::Numeric) : "se esperaba un número o una fecha");
      }
    } else {
      return syntaxError(node(left).pos, "se esperaba un texto, un número o una fecha");
    }
    return add(std::move(n), kids);
  }

  Result<int> logical(Op op, int left, int right, uint32_t opPos) {
    (void)opPos;
    if (node(left).type != VT::Logical) return syntaxError(node(left).pos, wanted(VT::Logical));
    if (node(right).type != VT::Logical) return syntaxError(node(right).pos, wanted(VT::Logical));
    Node n;
    n.op = op;
    n.type = VT::Logical;
    n.pos = node(left).pos;
    return add(std::move(n), {left, right});
  }

  // Appends a node over its operands, bounding the tree's depth and folding operations
  // whose operands are all constants.
  Result<int> add(Node n, std::initializer_list<int> kids) {
    return add(std::move(n), std::vector<int>(kids));
  }
  Result<int> add(Node n, const std::vector<int>& kids) {
    bool allConst = !kids.empty();
    int depth = 0;
    n.nkids = static_cast<int>(kids.size());
    for (size_t k = 0; k < kids.size(); ++k) {
      n.kid[k] = kids[k];
      depth = std::max(depth, node(kids[k]).depth);
      allConst = allConst && node(kids[k]).op == Op::Const;
    }
    // A list element or a registered function is read when evaluated, never at compile time.
    if (n.op == Op::Element || n.op == Op::Call) allConst = false;
    n.depth = depth + 1;
    if (n.depth > kMaxDepth) return syntaxError(n.pos, "expresión demasiado compleja");
    if (n.type == VT::Character && n.bounded && n.width > kMaxText)
      return syntaxError(n.pos, "texto demasiado largo");
    p_.nodes.push_back(std::move(n));
    const int idx = static_cast<int>(p_.nodes.size() - 1);
    if (allConst) {
      Node& folded = node(idx);
      folded.constant = evalValue(p_, idx, nullptr);
      if (folded.type == VT::Character) {
        folded.width = static_cast<uint32_t>(folded.constant.asText().size());
        folded.bounded = true;
      }
      folded.op = Op::Const;
      folded.nkids = 0;
      folded.depth = 1;
    }
    return idx;
  }

  std::vector<Token> toks_;
  size_t i_ = 0;
  int nesting_ = 0;
  const RecordSource& table_;
  const AliasResolver* aliases_;
  const ExprScope* scope_;
  Program& p_;
};

}  // namespace

Result<Program> parseProgram(std::string_view text, const RecordSource& table,
                             const AliasResolver* aliases, const ExprScope* scope) {
  auto toks = tokenize(text);
  if (!toks) return toks.status();
  Program p;
  p.source = std::string(text);
  p.table = &table;
  Parser parser(std::move(*toks), table, aliases, scope, p);
  auto root = parser.parseWhole();
  if (!root) return root.status();
  p.root = *root;
  return p;
}

}  // namespace korvex::engine::expr
