#include "engine/expr_flatkey.h"

#include <algorithm>

#include "core/codepage.h"

namespace korvex::engine::expr {

namespace {

using Pieces = std::vector<KeyStep>;

size_t totalLength(const Pieces& ps) {
  size_t n = 0;
  for (const KeyStep& s : ps) n += s.len;
  return n;
}

// Keeps bytes [from, from + count) of the concatenated pieces.
Pieces window(const Pieces& ps, size_t from, size_t count) {
  Pieces out;
  size_t pos = 0;
  const size_t end = from + count;
  for (const KeyStep& s : ps) {
    const size_t b = std::max(pos, from), e = std::min(pos + s.len, end);
    if (b < e) {
      KeyStep cut = s;
      cut.from = static_cast<uint32_t>(s.from + (b - pos));
      cut.len = static_cast<uint32_t>(e - b);
      out.push_back(cut);
    }
    pos += s.len;
  }
  return out;
}

bool constInt(const Program& p, int i, int64_t* v) {
  const Node& n = p.nodes[static_cast<size_t>(i)];
  if (n.op != Op::Const) return false;
  *v = n.constant.asNumber().toInt64();
  return true;
}

bool emit(Program& p, int i, Pieces& out) {
  const Node& n = p.nodes[static_cast<size_t>(i)];
  if (n.type != ValueType::Character) return false;
  switch (n.op) {
    case Op::Const: {
      const std::string& t = n.constant.asText();
      if (t.empty()) return true;
      out.push_back(KeyStep{KeyStep::Literal, static_cast<uint32_t>(p.literals.size()),
                            static_cast<uint32_t>(t.size())});
      p.literals += t;
      return true;
    }
    case Op::Field:
      if (n.source != nullptr || n.fieldType == 'M') return false;
      out.push_back(KeyStep{KeyStep::Copy, n.offset, n.fieldWidth});
      return true;
    case Op::Dtos: {
      const Node& d = p.nodes[static_cast<size_t>(n.kid[0])];
      if (d.op != Op::Field || d.source != nullptr) return false;
      out.push_back(KeyStep{KeyStep::Copy, d.offset, d.fieldWidth});
      return true;
    }
    case Op::Concat:
      return emit(p, n.kid[0], out) && emit(p, n.kid[1], out);
    case Op::Upper: {
      Pieces inner;
      if (!emit(p, n.kid[0], inner)) return false;
      for (KeyStep& s : inner) {
        if (s.kind == KeyStep::Copy) {
          s.kind = KeyStep::CopyUpper;
        } else if (s.kind == KeyStep::Literal) {
          // Each literal piece owns its bytes, so they can be rewritten in place.
          for (uint32_t k = 0; k < s.len; ++k) {
            char& c = p.literals[s.from + k];
            c = static_cast<char>(cp1252::upper(static_cast<unsigned char>(c)));
          }
        }
      }
      out.insert(out.end(), inner.begin(), inner.end());
      return true;
    }
    case Op::Left:
    case Op::Right:
    case Op::Substr: {
      int64_t a = 0, b = -1;
      if (!constInt(p, n.kid[1], &a)) return false;
      if (n.nkids > 2 && !constInt(p, n.kid[2], &b)) return false;
      Pieces inner;
      if (!emit(p, n.kid[0], inner)) return false;
      const int64_t len = static_cast<int64_t>(totalLength(inner));
      int64_t from = 0, count = 0;
      if (n.op == Op::Left) {
        count = std::clamp<int64_t>(a, 0, len);
      } else if (n.op == Op::Right) {
        count = std::clamp<int64_t>(a, 0, len);
        from = len - count;
      } else {
        from = std::max<int64_t>(a, 1) - 1;
        if (from >= len) {
          from = len;
        }
        count = len - from;
        if (n.nkids > 2) count = std::min(count, std::max<int64_t>(b, 0));
      }
      Pieces cut = window(inner, static_cast<size_t>(from), static_cast<size_t>(count));
      out.insert(out.end(), cut.begin(), cut.end());
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

const unsigned char* upperTable() {
  static const struct Table {
    unsigned char t[256];
    Table() {
      for (int c = 0; c < 256; ++c) t[c] = cp1252::upper(static_cast<unsigned char>(c));
    }
  } table;
  return table.t;
}

void buildFlatKey(Program& p) {
  p.flat = false;
  p.steps.clear();
  p.literals.clear();
  const Node& root = p.nodes[static_cast<size_t>(p.root)];
  if (root.type != ValueType::Character || !root.bounded) return;
  Pieces pieces;
  if (!emit(p, p.root, pieces) || totalLength(pieces) != root.width) {
    p.literals.clear();
    return;
  }
  // Neighbouring fields in record order (PERIODO+NUMERO) become one copy.
  Pieces merged;
  for (const KeyStep& s : pieces) {
    if (!merged.empty()) {
      KeyStep& last = merged.back();
      if (last.kind == s.kind && last.from + last.len == s.from) {
        last.len += s.len;
        continue;
      }
    }
    merged.push_back(s);
  }
  p.steps = std::move(merged);
  p.flat = true;
}

}  // namespace korvex::engine::expr
