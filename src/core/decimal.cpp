#include "core/decimal.h"

#include <algorithm>
#include <limits>

namespace korvex {

namespace {

using u128 = unsigned __int128;
using i128 = __int128;

constexpr u128 pow10u(int n) {
  u128 r = 1;
  while (n-- > 0) r *= 10;
  return r;
}

constexpr u128 kMaxMagnitude = pow10u(38) - 1;
constexpr uint64_t kTen18 = 1000000000000000000ULL;

u128 magnitude(i128 v) { return v < 0 ? -static_cast<u128>(v) : static_cast<u128>(v); }

// A 256-bit unsigned number, little-endian 64-bit limbs: wide enough for the
// product of two mantissas and for a dividend scaled up by 10^36.
struct U256 {
  uint64_t w[4] = {0, 0, 0, 0};

  static U256 of(u128 v) {
    U256 r;
    r.w[0] = static_cast<uint64_t>(v);
    r.w[1] = static_cast<uint64_t>(v >> 64);
    return r;
  }
  bool fits128() const { return w[2] == 0 && w[3] == 0; }
  u128 low128() const { return static_cast<u128>(w[1]) << 64 | w[0]; }
  bool isZero() const { return (w[0] | w[1] | w[2] | w[3]) == 0; }

  // Precondition: the product fits in 256 bits (callers stay far below).
  void mulSmall(uint64_t m) {
    u128 carry = 0;
    for (uint64_t& limb : w) {
      const u128 cur = static_cast<u128>(limb) * m + carry;
      limb = static_cast<uint64_t>(cur);
      carry = cur >> 64;
    }
  }
  // Divides in place; returns the remainder. d > 0.
  uint64_t divSmall(uint64_t d) {
    u128 rem = 0;
    for (int i = 3; i >= 0; --i) {
      const u128 cur = rem << 64 | w[i];
      w[i] = static_cast<uint64_t>(cur / d);
      rem = cur % d;
    }
    return static_cast<uint64_t>(rem);
  }
  void mulPow10(int n) {
    while (n > 0) {
      const int step = std::min(n, 18);
      mulSmall(static_cast<uint64_t>(pow10u(step)));
      n -= step;
    }
  }
  void addOne() {
    for (uint64_t& limb : w) {
      if (++limb != 0) break;
    }
  }
  bool bit(int i) const { return (w[i / 64] >> (i % 64)) & 1; }
  void setBit(int i) { w[i / 64] |= uint64_t{1} << (i % 64); }
};

int compare(const U256& a, const U256& b) {
  for (int i = 3; i >= 0; --i) {
    if (a.w[i] != b.w[i]) return a.w[i] < b.w[i] ? -1 : 1;
  }
  return 0;
}

U256 multiply(u128 a, u128 b) {
  const uint64_t al[2] = {static_cast<uint64_t>(a), static_cast<uint64_t>(a >> 64)};
  const uint64_t bl[2] = {static_cast<uint64_t>(b), static_cast<uint64_t>(b >> 64)};
  U256 r;
  for (int i = 0; i < 2; ++i) {
    u128 carry = 0;
    for (int j = 0; j < 2; ++j) {
      const u128 cur = static_cast<u128>(al[i]) * bl[j] + r.w[i + j] + carry;
      r.w[i + j] = static_cast<uint64_t>(cur);
      carry = cur >> 64;
    }
    r.w[i + 2] += static_cast<uint64_t>(carry);
  }
  return r;
}

// Quotient of n / d rounded half away from zero. Precondition: 0 < d < 2^127.
U256 divideRounded(const U256& n, u128 d) {
  U256 q;
  if (d <= std::numeric_limits<uint64_t>::max()) {
    q = n;
    const uint64_t rem = q.divSmall(static_cast<uint64_t>(d));
    if (static_cast<u128>(rem) * 2 >= d) q.addOne();
    return q;
  }
  u128 rem = 0;
  for (int i = 255; i >= 0; --i) {
    rem = rem << 1 | (n.bit(i) ? 1 : 0);  // rem < 2d < 2^128
    if (rem >= d) {
      rem -= d;
      q.setBit(i);
    }
  }
  if (rem >= d - rem) q.addOne();
  return q;
}

// mag / 10^k, rounded half away from zero (or truncated).
U256 shiftDown(U256 mag, int k, bool rounded) {
  if (k <= 0) return mag;
  int left = k - 1;
  while (left > 0) {
    const int step = std::min(left, 18);
    mag.divSmall(static_cast<uint64_t>(pow10u(step)));
    left -= step;
  }
  const uint64_t last = mag.divSmall(10);
  if (rounded && last >= 5) mag.addOne();
  return mag;
}

bool fitsMantissa(const U256& mag) { return mag.fits128() && mag.low128() <= kMaxMagnitude; }

i128 withSign(u128 mag, bool negative) {
  return negative ? -static_cast<i128>(mag) : static_cast<i128>(mag);
}

std::string digitsOf(u128 v) {
  if (v == 0) return "0";
  std::string s;
  while (v != 0) {
    s += static_cast<char>('0' + static_cast<int>(v % 10));
    v /= 10;
  }
  std::reverse(s.begin(), s.end());
  return s;
}

// The text in an error message: bytes outside printable ASCII would not be UTF-8.
std::string shown(std::string_view text) {
  std::string s;
  for (char c : text.substr(0, 40)) s += (c >= 0x20 && c < 0x7F) ? c : '?';
  return s;
}

}  // namespace

Decimal Decimal::make(i128 mantissa, int scale) {
  if (magnitude(mantissa) > kMaxMagnitude) return overflowed();
  Decimal d;
  d.mantissa_ = mantissa;
  d.scale_ = scale;
  return d;
}

Decimal Decimal::overflowed() {
  Decimal d;
  d.overflow_ = true;
  return d;
}

Decimal Decimal::fromScaled(int64_t units, int scale) {
  return make(units, std::clamp(scale, 0, kMaxScale));
}

Decimal Decimal::abs() const {
  if (overflow_) return *this;
  return make(static_cast<i128>(magnitude(mantissa_)), scale_);
}

Decimal Decimal::neg() const {
  if (overflow_) return *this;
  return make(-mantissa_, scale_);
}

Decimal Decimal::round(int decimals) const {
  if (overflow_ || decimals >= scale_) return *this;
  const bool negative = mantissa_ < 0;
  const int keep = std::max(decimals, -40);  // beyond that everything rounds to 0
  U256 mag = shiftDown(U256::of(magnitude(mantissa_)), scale_ - keep, true);
  if (keep >= 0) return make(withSign(mag.low128(), negative), keep);
  mag.mulPow10(-keep);
  if (!fitsMantissa(mag)) return overflowed();
  return make(withSign(mag.low128(), negative), 0);
}

Decimal Decimal::truncate(int decimals) const {
  if (overflow_ || decimals >= scale_) return *this;
  const bool negative = mantissa_ < 0;
  const int keep = std::max(decimals, -40);
  U256 mag = shiftDown(U256::of(magnitude(mantissa_)), scale_ - keep, false);
  if (keep >= 0) return make(withSign(mag.low128(), negative), keep);
  mag.mulPow10(-keep);
  if (!fitsMantissa(mag)) return overflowed();
  return make(withSign(mag.low128(), negative), 0);
}

Decimal operator+(const Decimal& a, const Decimal& b) {
  if (a.overflow_ || b.overflow_) return Decimal::overflowed();
  // Aligned on the larger scale; only when the integer part is so large that the sum
  // would not fit are the last decimals rounded away.
  for (int s = std::max(a.scale_, b.scale_); s >= 0; --s) {
    i128 parts[2];
    bool fits = true;
    for (int i = 0; i < 2; ++i) {
      const Decimal& x = i == 0 ? a : b;
      U256 mag = U256::of(magnitude(x.mantissa_));
      if (s >= x.scale_) {
        mag.mulPow10(s - x.scale_);
      } else {
        mag = shiftDown(mag, x.scale_ - s, true);
      }
      if (!fitsMantissa(mag)) {
        fits = false;
        break;
      }
      parts[i] = withSign(mag.low128(), x.mantissa_ < 0);
    }
    if (!fits) continue;
    i128 sum;
    if (__builtin_add_overflow(parts[0], parts[1], &sum)) continue;
    if (magnitude(sum) <= kMaxMagnitude) return Decimal::make(sum, s);
  }
  return Decimal::overflowed();
}

Decimal operator-(const Decimal& a, const Decimal& b) { return a + b.neg(); }

Decimal operator*(const Decimal& a, const Decimal& b) {
  if (a.overflow_ || b.overflow_) return Decimal::overflowed();
  const bool negative = (a.mantissa_ < 0) != (b.mantissa_ < 0);
  const U256 product = multiply(magnitude(a.mantissa_), magnitude(b.mantissa_));
  const int scale = a.scale_ + b.scale_;
  // Rounded once from the exact product: to 18 decimals at most, and to fewer only
  // when the integer part needs the room.
  for (int k = std::max(0, scale - Decimal::kMaxScale); k <= scale; ++k) {
    const U256 mag = shiftDown(product, k, true);
    if (fitsMantissa(mag)) return Decimal::make(withSign(mag.low128(), negative), scale - k);
  }
  return Decimal::overflowed();
}

Decimal operator/(const Decimal& a, const Decimal& b) {
  if (a.overflow_ || b.overflow_) return Decimal::overflowed();
  if (b.mantissa_ == 0) return Decimal();
  const bool negative = (a.mantissa_ < 0) != (b.mantissa_ < 0);
  const int wanted = std::max({Decimal::kDivisionScale, a.scale_, b.scale_});
  for (int s = wanted; s >= 0; --s) {
    // a/b * 10^s = ma * 10^(s - sa + sb) / mb, with s - sa + sb in 0..36.
    U256 num = U256::of(magnitude(a.mantissa_));
    const int e = s - a.scale_ + b.scale_;
    U256 q;
    if (e >= 0) {
      num.mulPow10(e);
      q = divideRounded(num, magnitude(b.mantissa_));
    } else {
      // Only reached when lowering s for a huge quotient: divide first, then scale.
      q = divideRounded(shiftDown(num, -e, false), magnitude(b.mantissa_));
    }
    if (fitsMantissa(q)) return Decimal::make(withSign(q.low128(), negative), s);
  }
  return Decimal::overflowed();
}

std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
  if (a.overflow_ || b.overflow_) {
    return static_cast<int>(a.overflow_) <=> static_cast<int>(b.overflow_);
  }
  if (a.sign() != b.sign()) return a.sign() <=> b.sign();
  U256 ma = U256::of(magnitude(a.mantissa_));
  U256 mb = U256::of(magnitude(b.mantissa_));
  if (a.scale_ < b.scale_) {
    ma.mulPow10(b.scale_ - a.scale_);
  } else {
    mb.mulPow10(a.scale_ - b.scale_);
  }
  const int c = compare(ma, mb);
  const int signedC = a.sign() < 0 ? -c : c;
  return signedC <=> 0;
}

int64_t Decimal::toInt64() const {
  if (overflow_) return std::numeric_limits<int64_t>::max();
  const u128 whole = magnitude(mantissa_) / pow10u(scale_);
  const u128 limit = static_cast<u128>(std::numeric_limits<int64_t>::max());
  if (mantissa_ < 0) {
    return whole > limit ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(whole);
  }
  return whole > limit ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(whole);
}

double Decimal::toDouble() const {
  if (overflow_) return std::numeric_limits<double>::infinity();
  const long double v = static_cast<long double>(mantissa_) /
                        static_cast<long double>(pow10u(scale_));
  return static_cast<double>(v);
}

std::string Decimal::toString(int decimals) const {
  if (overflow_) return "***";
  const Decimal r = round(decimals);
  const u128 mag = magnitude(r.mantissa_);
  const u128 unit = pow10u(r.scale_);
  std::string text = mag == 0 || r.mantissa_ > 0 ? "" : "-";
  text += digitsOf(mag / unit);
  if (decimals > 0) {
    std::string frac;
    if (r.scale_ > 0) {
      frac = digitsOf(mag % unit);
      frac.insert(0, static_cast<size_t>(r.scale_) - frac.size(), '0');
    }
    frac.append(static_cast<size_t>(decimals) - frac.size(), '0');
    text += '.';
    text += frac;
  }
  return text;
}

Result<std::string> Decimal::toField(int width, int decimals) const {
  if (width <= 0 || decimals < 0 || (decimals > 0 && decimals >= width)) {
    return Status::error("Formato de campo numérico no válido: " + std::to_string(width) +
                         " posiciones con " + std::to_string(decimals) + " decimales.");
  }
  if (overflow_) return Status::error("El número es demasiado grande para guardarlo.");
  std::string text = toString(decimals);
  if (text.size() > static_cast<size_t>(width)) {
    // "0.50" may be written ".50": the same number, nothing cut.
    if (text.compare(0, 2, "0.") == 0) {
      text.erase(0, 1);
    } else if (text.compare(0, 3, "-0.") == 0) {
      text.erase(1, 1);
    }
  }
  if (text.size() > static_cast<size_t>(width)) {
    return Status::error("El valor " + text + " no cabe en un campo numérico de " +
                         std::to_string(width) + " posiciones con " + std::to_string(decimals) +
                         " decimales.");
  }
  return std::string(static_cast<size_t>(width) - text.size(), ' ') + text;
}

Result<Decimal> Decimal::parse(std::string_view text) { return parseText(text, false); }

Result<Decimal> Decimal::fromField(std::string_view field) { return parseText(field, true); }

Result<Decimal> Decimal::parseText(std::string_view text, bool field) {
  auto blank = [field](char c) { return c == ' ' || c == '\t' || (field && c == '\0'); };
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  if (begin == end) {
    if (field) return Decimal();
    return Status::error("Falta el número.");
  }
  const std::string_view t = text.substr(begin, end - begin);
  auto bad = [&t]() { return Status::error("«" + shown(t) + "» no es un número válido."); };

  size_t i = 0;
  bool negative = false;
  if (t[0] == '-' || (!field && t[0] == '+')) {
    negative = t[0] == '-';
    ++i;
  }
  u128 mag = 0;
  int significant = 0;
  int scale = 0;
  int digits = 0;
  bool point = false;
  bool dropped = false;  // a decimal beyond the 18th was seen
  bool roundUp = false;
  for (; i < t.size(); ++i) {
    const char c = t[i];
    if (c == '.') {
      if (point) return bad();
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return bad();
    ++digits;
    if (point && scale == kMaxScale) {
      if (!dropped) roundUp = c >= '5';
      dropped = true;
      continue;
    }
    if (significant > 0 || c != '0') ++significant;
    if (significant > 38) return Status::error("El número «" + shown(t) + "» es demasiado grande.");
    mag = mag * 10 + static_cast<unsigned>(c - '0');
    if (point) ++scale;
  }
  if (digits == 0) return bad();
  if (roundUp) ++mag;
  if (mag > kMaxMagnitude) return Status::error("El número «" + shown(t) + "» es demasiado grande.");
  return make(withSign(mag, negative), scale);
}

}  // namespace korvex
