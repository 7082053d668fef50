// Evaluation by result type: the compiler has typed every node, so each function below
// handles only the operations that produce its type. Texts are appended to a caller's
// buffer, and operands are evaluated into the node's own scratch strings, so that a
// filter over character fields allocates nothing once the scratch has grown.
#include "engine/expr_eval.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "core/codepage.h"
#include "core/picture.h"
#include "engine/expr.h"

namespace korvex::engine::expr {

namespace {

constexpr int64_t kMaxText = Expression::kMaxTextLength;

const Node& at(const Program& p, int i) { return p.nodes[static_cast<size_t>(i)]; }

const char* recordOf(const Node& n, const char* record) {
  return n.source ? n.source->recordData() : record;
}

std::string_view fieldBytes(const Node& n, const char* record) {
  return std::string_view(recordOf(n, record) + n.offset, n.fieldWidth);
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

int64_t intArg(const Program& p, int i, const char* record, int64_t lo, int64_t hi) {
  return std::clamp<int64_t>(evalNumber(p, i, record).toInt64(), lo, hi);
}

uint32_t readLe32(const char* b) {
  uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(b[k]);
  return v;
}

uint64_t readLe64(const char* b) {
  uint64_t v = 0;
  for (int k = 7; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(b[k]);
  return v;
}

// Texts compare byte by byte over the right operand's length: a left text that begins
// with the right one is equal to it, a shorter one that is a prefix of it is less.
int compareText(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  const int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
  if (c != 0) return c < 0 ? -1 : 1;
  return a.size() >= b.size() ? 0 : -1;
}

bool applyCmp(Cmp cmp, int c) {
  switch (cmp) {
    case Cmp::Prefix:
    case Cmp::Exact: return c == 0;
    case Cmp::NotEqual: return c != 0;
    case Cmp::Less: return c < 0;
    case Cmp::LessEq: return c <= 0;
    case Cmp::Greater: return c > 0;
    case Cmp::GreaterEq: return c >= 0;
  }
  return false;
}

template <typename T>
int order(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

void upperInPlace(std::string& s, size_t from) {
  for (size_t i = from; i < s.size(); ++i)
    s[i] = static_cast<char>(cp1252::upper(static_cast<unsigned char>(s[i])));
}

void lowerInPlace(std::string& s, size_t from) {
  for (size_t i = from; i < s.size(); ++i)
    s[i] = static_cast<char>(cp1252::lower(static_cast<unsigned char>(s[i])));
}

Value neutral(ValueType t) {
  switch (t) {
    case ValueType::Numeric: return Value::number(Decimal());
    case ValueType::Date: return Value::date(Date());
    case ValueType::Logical: return Value::logical(false);
    default: return Value::text(std::string());
  }
}

// A published value, list element or registered function's result as it is now. A value
// of another type than the one compiled reads as that type's neutral value.
Value callerValue(const Program& p, const Node& n, const char* record) {
  Value v;
  switch (n.op) {
    case Op::Published:
      v = n.slot->value;
      break;
    case Op::Element: {
      const int64_t k = evalNumber(p, n.kid[0], record).toInt64();
      const auto& items = n.slot->items;
      if (k < 1 || static_cast<uint64_t>(k) > items.size()) return neutral(n.type);
      v = items[static_cast<size_t>(k - 1)];
      break;
    }
    case Op::Call: {
      std::vector<Value>& args = n.scratchArgs;
      args.clear();
      for (int k = 0; k < n.nkids; ++k) args.push_back(evalValue(p, n.kid[k], record));
      v = n.fn->call(args);
      break;
    }
    default:
      return neutral(n.type);
  }
  if (v.type() != n.type) return neutral(n.type);
  return v;
}

// PADL and its sisters take any value as the text it reads as.
std::string asText(const Value& v) {
  switch (v.type()) {
    case ValueType::Numeric: return v.asNumber().toString();
    case ValueType::Date: return v.asDate().toText();
    case ValueType::Logical: return v.asLogical() ? "T" : "F";
    default: return v.asText();
  }
}

// Which operand MAX (or MIN) keeps: the comparison is done on the operands' type.
int compareValues(const Value& a, const Value& b) {
  switch (a.type()) {
    case ValueType::Numeric: return order(a.asNumber(), b.asNumber());
    case ValueType::Date: return order(a.asDate(), b.asDate());
    default: {
      const int c = a.asText().compare(b.asText());
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
  }
}

int pickedOperand(const Program& p, const Node& n, const char* record) {
  if (n.op == Op::Iif) return evalLogical(p, n.kid[0], record) ? n.kid[1] : n.kid[2];
  const Value a = evalValue(p, n.kid[0], record);
  const Value b = evalValue(p, n.kid[1], record);
  const int c = compareValues(a, b);
  if (n.op == Op::Max) return c >= 0 ? n.kid[0] : n.kid[1];
  return c <= 0 ? n.kid[0] : n.kid[1];
}

}  // namespace

int currentYear() {
  static const int year = Date::today().year();
  return year;
}

void appendNumber(const Decimal& n, uint32_t width, int decimals, std::string& out) {
  decimals = std::clamp(decimals, 0, Decimal::kMaxScale);
  auto text = n.toField(static_cast<int>(width), decimals);
  if (text) {
    out += *text;
  } else {
    out.append(width, '*');
  }
}

void appendText(const Program& p, int i, const char* record, std::string& out) {
  const Node& n = at(p, i);
  const size_t start = out.size();
  switch (n.op) {
    case Op::Const:
      out += n.constant.asText();
      return;
    case Op::Field:
      if (n.fieldType == 'M') {
        out += n.memoSource->memoText(n.field);
      } else {
        out += fieldBytes(n, record);
      }
      return;
    case Op::Concat:
      appendText(p, n.kid[0], record, out);
      appendText(p, n.kid[1], record, out);
      return;
    case Op::ConcatTrim: {
      // The left operand's trailing blanks move to the end of the result.
      appendText(p, n.kid[0], record, out);
      size_t end = out.size();
      while (end > start && out[end - 1] == ' ') --end;
      const size_t blanks = out.size() - end;
      out.resize(end);
      appendText(p, n.kid[1], record, out);
      out.append(blanks, ' ');
      return;
    }
    case Op::Upper:
      appendText(p, n.kid[0], record, out);
      upperInPlace(out, start);
      return;
    case Op::Lower:
      appendText(p, n.kid[0], record, out);
      lowerInPlace(out, start);
      return;
    case Op::Left: {
      appendText(p, n.kid[0], record, out);
      const int64_t k = intArg(p, n.kid[1], record, 0, kMaxText);
      out.resize(start + std::min<size_t>(static_cast<size_t>(k), out.size() - start));
      return;
    }
    case Op::Right: {
      appendText(p, n.kid[0], record, out);
      const size_t len = out.size() - start;
      const size_t k = std::min<size_t>(static_cast<size_t>(intArg(p, n.kid[1], record, 0, kMaxText)), len);
      out.erase(start, len - k);
      return;
    }
    case Op::Substr: {
      appendText(p, n.kid[0], record, out);
      const size_t len = out.size() - start;
      // Positions count from 1; a start before the text begins at its first character.
      const size_t from = static_cast<size_t>(intArg(p, n.kid[1], record, 1, kMaxText + 1) - 1);
      if (from >= len) {
        out.resize(start);
        return;
      }
      size_t count = len - from;
      if (n.nkids > 2) count = std::min<size_t>(count, static_cast<size_t>(intArg(p, n.kid[2], record, 0, kMaxText)));
      out.erase(start, from);
      out.resize(start + count);
      return;
    }
    case Op::Space:
      out.append(static_cast<size_t>(intArg(p, n.kid[0], record, 0, kMaxText)), ' ');
      return;
    case Op::Trim:
    case Op::LTrim:
    case Op::AllTrim: {
      appendText(p, n.kid[0], record, out);
      if (n.op != Op::LTrim) {
        size_t end = out.size();
        while (end > start && out[end - 1] == ' ') --end;
        out.resize(end);
      }
      if (n.op != Op::Trim) {
        size_t b = start;
        while (b < out.size() && out[b] == ' ') ++b;
        out.erase(start, b - start);
      }
      return;
    }
    case Op::Dtos: {
      const Node& d = at(p, n.kid[0]);
      // A date field's stored bytes are its DTOS form; copying them keeps the general
      // path and the flat key path byte-identical even for damaged dates.
      if (d.op == Op::Field) {
        out += fieldBytes(d, record);
      } else {
        out += evalDate(p, n.kid[0], record).dtos();
      }
      return;
    }
    case Op::Dtoc:
      out += evalDate(p, n.kid[0], record).toText();
      return;
    case Op::Str: {
      const Decimal v = evalNumber(p, n.kid[0], record);
      const uint32_t width = n.nkids > 1 ? static_cast<uint32_t>(intArg(p, n.kid[1], record, 1, kMaxText)) : 10;
      const int dec = n.nkids > 2 ? static_cast<int>(intArg(p, n.kid[2], record, 0, Decimal::kMaxScale)) : 0;
      appendNumber(v, width, dec, out);
      return;
    }
    case Op::Iif:
    case Op::Max:
    case Op::Min:
      appendText(p, pickedOperand(p, n, record), record, out);
      return;
    case Op::Published:
    case Op::Element:
    case Op::Call:
      out += callerValue(p, n, record).asText();
      return;
    case Op::Transform: {
      const Value v = evalValue(p, n.kid[0], record);
      std::string& pic = n.scratchA;
      pic.clear();
      appendText(p, n.kid[1], record, pic);
      switch (v.type()) {
        case ValueType::Numeric: out += transform(v.asNumber(), pic); break;
        case ValueType::Date: out += transform(v.asDate(), pic); break;
        case ValueType::Logical: out += transformLogical(v.asLogical()); break;
        default: out += transform(std::string_view(v.asText()), pic); break;
      }
      if (out.size() - start > static_cast<size_t>(kMaxText)) out.resize(start + static_cast<size_t>(kMaxText));
      return;
    }
    case Op::PadL:
    case Op::PadR:
    case Op::PadC: {
      std::string text = asText(evalValue(p, n.kid[0], record));
      const size_t width = static_cast<size_t>(intArg(p, n.kid[1], record, 0, kMaxText));
      char fill = ' ';
      if (n.nkids > 2) {
        std::string& f = n.scratchA;
        f.clear();
        appendText(p, n.kid[2], record, f);
        if (!f.empty()) fill = f[0];
      }
      if (text.size() >= width) {
        // Too long: PADL keeps the right end, the others the left.
        out += n.op == Op::PadL ? text.substr(text.size() - width) : text.substr(0, width);
        return;
      }
      const size_t pad = width - text.size();
      const size_t before = n.op == Op::PadL ? pad : (n.op == Op::PadC ? pad / 2 : 0);
      out.append(before, fill);
      out += text;
      out.append(pad - before, fill);
      return;
    }
    case Op::Replicate: {
      std::string& unit = n.scratchA;
      unit.clear();
      appendText(p, n.kid[0], record, unit);
      const int64_t times = intArg(p, n.kid[1], record, 0, kMaxText);
      if (unit.empty()) return;
      const size_t fit = static_cast<size_t>(kMaxText) / unit.size();
      for (size_t k = 0; k < std::min<size_t>(static_cast<size_t>(times), fit); ++k) out += unit;
      return;
    }
    case Op::StrZero: {
      const Decimal v = evalNumber(p, n.kid[0], record);
      const uint32_t width = n.nkids > 1 ? static_cast<uint32_t>(intArg(p, n.kid[1], record, 1, kMaxText)) : 10;
      const int dec = n.nkids > 2 ? static_cast<int>(intArg(p, n.kid[2], record, 0, Decimal::kMaxScale)) : 0;
      appendNumber(v, width, dec, out);
      // Leading blanks become zeros, with a minus sign moved in front of them.
      bool negative = false;
      for (size_t k = start; k < out.size() && (out[k] == ' ' || out[k] == '-'); ++k) {
        if (out[k] == '-') negative = true;
        out[k] = '0';
      }
      if (negative) out[start] = '-';
      return;
    }
    case Op::Chr:
      out += static_cast<char>(static_cast<unsigned char>(evalNumber(p, n.kid[0], record).toInt64() & 0xFF));
      return;
    case Op::CMes: {
      const Node& a = at(p, n.kid[0]);
      const int month = a.type == ValueType::Date ? evalDate(p, n.kid[0], record).month()
                                                   : static_cast<int>(intArg(p, n.kid[0], record, 0, 13));
      out += Date::monthName(month);
      return;
    }
    default:
      return;  // not a character node: precondition broken, nothing to add
  }
}

Decimal evalNumber(const Program& p, int i, const char* record) {
  const Node& n = at(p, i);
  switch (n.op) {
    case Op::Const:
      return n.constant.asNumber();
    case Op::Field: {
      const std::string_view b = fieldBytes(n, record);
      if (n.fieldType == 'I') return Decimal(static_cast<int32_t>(readLe32(b.data())));
      if (n.fieldType == 'Y') return Decimal::fromScaled(static_cast<int64_t>(readLe64(b.data())), 4);
      auto d = Decimal::fromField(b);
      return d ? *d : Decimal();  // damaged numeric text reads as zero
    }
    case Op::Add: return evalNumber(p, n.kid[0], record) + evalNumber(p, n.kid[1], record);
    case Op::Sub: return evalNumber(p, n.kid[0], record) - evalNumber(p, n.kid[1], record);
    case Op::Mul: return evalNumber(p, n.kid[0], record) * evalNumber(p, n.kid[1], record);
    case Op::Div: return evalNumber(p, n.kid[0], record) / evalNumber(p, n.kid[1], record);
    case Op::Neg: return -evalNumber(p, n.kid[0], record);
    case Op::DateDiff:
      return Decimal(evalDate(p, n.kid[0], record) - evalDate(p, n.kid[1], record));
    case Op::Iif:
    case Op::Max:
    case Op::Min:
      return evalNumber(p, pickedOperand(p, n, record), record);
    case Op::Published:
    case Op::Element:
    case Op::Call:
      return callerValue(p, n, record).asNumber();
    case Op::Round:
      return evalNumber(p, n.kid[0], record).round(static_cast<int>(intArg(p, n.kid[1], record, 0, 18)));
    case Op::Int:
      return evalNumber(p, n.kid[0], record).truncate(0);
    case Op::Abs:
      return evalNumber(p, n.kid[0], record).abs();
    case Op::Len: {
      std::string& s = n.scratchA;
      s.clear();
      appendText(p, n.kid[0], record, s);
      return Decimal(static_cast<int64_t>(s.size()));
    }
    case Op::At: {
      std::string& needle = n.scratchA;
      std::string& hay = n.scratchB;
      needle.clear();
      hay.clear();
      appendText(p, n.kid[0], record, needle);
      appendText(p, n.kid[1], record, hay);
      if (needle.empty()) return Decimal();
      const size_t k = hay.find(needle);
      return k == std::string::npos ? Decimal() : Decimal(static_cast<int64_t>(k + 1));
    }
    case Op::Year:
    case Op::Month:
    case Op::Day: {
      const Date d = evalDate(p, n.kid[0], record);
      if (d.isEmpty()) return Decimal();
      return Decimal(n.op == Op::Year ? d.year() : (n.op == Op::Month ? d.month() : d.day()));
    }
    case Op::Val: {
      std::string& s = n.scratchA;
      s.clear();
      appendText(p, n.kid[0], record, s);
      // The leading number of the text; what follows it is ignored, none is zero.
      size_t b = 0;
      while (b < s.size() && isBlank(s[b])) ++b;
      size_t e = b;
      if (e < s.size() && (s[e] == '-' || s[e] == '+')) ++e;
      bool dot = false;
      while (e < s.size() && ((s[e] >= '0' && s[e] <= '9') || (s[e] == '.' && !dot))) {
        dot = dot || s[e] == '.';
        ++e;
      }
      auto d = Decimal::parse(std::string_view(s).substr(b, e - b));
      return d ? *d : Decimal();
    }
    default:
      return Decimal();
  }
}

Date evalDate(const Program& p, int i, const char* record) {
  const Node& n = at(p, i);
  switch (n.op) {
    case Op::Const:
      return n.constant.asDate();
    case Op::Field: {
      auto d = Date::fromDtos(fieldBytes(n, record));
      return d ? *d : Date();
    }
    case Op::DateAdd:
    case Op::DateSub: {
      const Date d = evalDate(p, n.kid[0], record);
      // Beyond a few thousand years every result leaves 1..9999 and is empty anyway.
      int64_t days = std::clamp<int64_t>(evalNumber(p, n.kid[1], record).toInt64(), -4000000, 4000000);
      if (n.op == Op::DateSub) days = -days;
      return d.addDays(static_cast<int>(days));
    }
    case Op::Today:
      return Date::today();
    case Op::Iif:
    case Op::Max:
    case Op::Min:
      return evalDate(p, pickedOperand(p, n, record), record);
    case Op::Published:
    case Op::Element:
    case Op::Call:
      return callerValue(p, n, record).asDate();
    case Op::Ctod: {
      std::string& s = n.scratchA;
      s.clear();
      appendText(p, n.kid[0], record, s);
      auto d = Date::parse(s, currentYear());
      return d ? *d : Date();  // an impossible date is the empty date
    }
    default:
      return Date();
  }
}

bool evalLogical(const Program& p, int i, const char* record) {
  const Node& n = at(p, i);
  switch (n.op) {
    case Op::Const:
      return n.constant.asLogical();
    case Op::Field: {
      const char c = recordOf(n, record)[n.offset];
      return c == 'T' || c == 't' || c == 'Y' || c == 'y';
    }
    case Op::Deleted:
      return record != nullptr && record[0] == '*';
    case Op::Iif:
      return evalLogical(p, pickedOperand(p, n, record), record);
    case Op::Published:
    case Op::Element:
    case Op::Call:
      return callerValue(p, n, record).asLogical();
    case Op::And:
      return evalLogical(p, n.kid[0], record) && evalLogical(p, n.kid[1], record);
    case Op::Or:
      return evalLogical(p, n.kid[0], record) || evalLogical(p, n.kid[1], record);
    case Op::Not:
      return !evalLogical(p, n.kid[0], record);
    case Op::Contains: {
      std::string& a = n.scratchA;
      std::string& b = n.scratchB;
      a.clear();
      b.clear();
      appendText(p, n.kid[0], record, a);
      appendText(p, n.kid[1], record, b);
      return b.find(a) != std::string::npos;
    }
    case Op::Empty: {
      const int k = n.kid[0];
      switch (at(p, k).type) {
        case ValueType::Character: {
          std::string& a = n.scratchA;
          a.clear();
          appendText(p, k, record, a);
          return std::all_of(a.begin(), a.end(), isBlank);
        }
        case ValueType::Numeric: return evalNumber(p, k, record).isZero();
        case ValueType::Date: return evalDate(p, k, record).isEmpty();
        case ValueType::Logical: return !evalLogical(p, k, record);
      }
      return false;
    }
    case Op::Compare: {
      const int l = n.kid[0], r = n.kid[1];
      switch (at(p, l).type) {
        case ValueType::Character: {
          std::string& a = n.scratchA;
          std::string& b = n.scratchB;
          a.clear();
          b.clear();
          appendText(p, l, record, a);
          appendText(p, r, record, b);
          if (n.cmp == Cmp::Exact) return a == b;
          return applyCmp(n.cmp, compareText(a, b));
        }
        case ValueType::Numeric:
          return applyCmp(n.cmp, order(evalNumber(p, l, record), evalNumber(p, r, record)));
        case ValueType::Date:
          return applyCmp(n.cmp, order(evalDate(p, l, record), evalDate(p, r, record)));
        case ValueType::Logical:
          return applyCmp(n.cmp, order(evalLogical(p, l, record), evalLogical(p, r, record)));
      }
      return false;
    }
    default:
      return false;
  }
}

Value evalValue(const Program& p, int i, const char* record) {
  switch (at(p, i).type) {
    case ValueType::Character: {
      std::string s;
      appendText(p, i, record, s);
      return Value::text(std::move(s));
    }
    case ValueType::Numeric: return Value::number(evalNumber(p, i, record));
    case ValueType::Date: return Value::date(evalDate(p, i, record));
    case ValueType::Logical: return Value::logical(evalLogical(p, i, record));
  }
  return Value();
}

}  // namespace korvex::engine::expr
