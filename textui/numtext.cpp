// Numbers as text and back: fast integer formatters on the 64-bit significand, and the field parsers.
#include "textui/numtext.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "textui/numtext_exact.h"

namespace textui {

// Reals are 80-bit extended with a 64-bit significand. WebAssembly's long double is the 128-bit IEEE
// format (113 bits): there each value is written as its nearest value of 64 bits, so that the texts
// follow the same arithmetic on the significand.
static_assert(LDBL_MANT_DIG == 64 || LDBL_MANT_DIG == 113, "reals are 80-bit extended or 128-bit IEEE");

using u128 = unsigned __int128;

// The module keeps no state between calls; this is its constant table (the wide powers further down are
// built on first use).
struct Constants {
  uint64_t pow10[20];  // 10^0 .. 10^19
  uint64_t pow5[28];   // 5^0 .. 5^27, the powers of five below 2^64
};
static constexpr Constants k = [] {
  Constants t{};
  t.pow10[0] = 1;
  for (int i = 1; i < 20; ++i) t.pow10[i] = t.pow10[i - 1] * 10;
  t.pow5[0] = 1;
  for (int i = 1; i < 28; ++i) t.pow5[i] = t.pow5[i - 1] * 5;
  return t;
}();

// A real split as |v| = m * 2^e2; `special` for infinities and NaN.
struct Split {
  bool negative;  // v < 0
  bool special;
  bool nan;
  uint64_t m;
  int e2;
};

// Reads the ten bytes of an 80-bit real as they lie and no more: a wider read of a value just stored by the
// floating-point unit (ten bytes) would wait until the store has left for the cache instead of taking its bytes.
[[gnu::always_inline]] static inline Split split(const long double& v) {
  const unsigned char* const bytes = reinterpret_cast<const unsigned char*>(&v);
  Split s{};
  uint16_t sign_exp;
#if LDBL_MANT_DIG == 64
  std::memcpy(&s.m, bytes, 8);
  std::memcpy(&sign_exp, bytes + 8, 2);
#else
  // 112 fraction bits below the sign and exponent; the leading bit is implied for normal values. The
  // 113-bit significand is rounded to 64 bits, to nearest, a tie to even.
  uint64_t low, high;
  std::memcpy(&low, bytes, 8);
  std::memcpy(&high, bytes + 8, 8);
  sign_exp = static_cast<uint16_t>(high >> 48);
  const bool normal = (sign_exp & 0x7fff) != 0 && (sign_exp & 0x7fff) != 0x7fff;
  const u128 full = ((u128)((high & 0xffffffffffffull) | (normal ? 1ull << 48 : 0)) << 64) | low;
  constexpr int cut = 113 - 64;
  u128 kept = full >> cut;
  const u128 rest = full & (((u128)1 << cut) - 1), half = (u128)1 << (cut - 1);
  if (rest > half || (rest == half && (kept & 1))) ++kept;
  if (kept >> 64) {  // rounded up to the next power of two
    kept >>= 1;
    ++sign_exp;
  }
  s.m = (uint64_t)kept;
#endif
  const int biased = sign_exp & 0x7fff;
#if LDBL_MANT_DIG == 64
  // From the sign bit rather than a comparison, which would load the value into the x87 unit again just after
  // the caller stored it: negative unless zero (a zero has no bit set below the sign) or NaN.
  s.negative = (sign_exp & 0x8000) != 0 && (s.m != 0 || biased != 0);
#else
  s.negative = v < 0;
#endif
  if (biased == 0x7fff) {
    s.special = true;
#if LDBL_MANT_DIG == 64
    s.nan = (s.m << 1) != 0;
    s.negative = s.negative && !s.nan;
#else
    s.nan = v != v;
#endif
    return s;
  }
  s.e2 = (biased == 0 ? 1 : biased) - 16383 - 63;
  return s;
}

// ---- writing digits from the right end of a buffer ----

// "00" to "99": two digits per division.
static constexpr struct Pairs {
  char text[200];
  constexpr Pairs() : text() {
    for (int i = 0; i < 100; ++i) {
      text[2 * i] = char('0' + i / 10);
      text[2 * i + 1] = char('0' + i % 10);
    }
  }
} pairs;

// Writes the `count` lowest decimal digits of n ending just before `end`; returns n without them.
static inline uint64_t put_digits(uint64_t n, int count, char* end) {
  for (; count >= 2; count -= 2) {
    const uint64_t pair = n % 100;
    n /= 100;
    end -= 2;
    std::memcpy(end, pairs.text + 2 * pair, 2);
  }
  if (count == 1) {
    *--end = char('0' + n % 10);
    n /= 10;
  }
  return n;
}

static inline int digit_count(uint64_t n) {
  int count = 1;
  while (count < 20 && n >= k.pow10[count]) ++count;
  return count;
}

// The text of a special value ("INF", "-INF", "NAN") ending at `end`; returns its start.
static char* put_special(const Split& s, char* end) {
  const char* text = s.nan ? "NAN" : (s.negative ? "-INF" : "INF");
  const size_t len = std::strlen(text);
  std::memcpy(end - len, text, len);
  return end - len;
}

// The fixed form of r / 10^decimals (r the magnitude rounded to `decimals` decimals, decimals < 20) ending at
// `end`: the minus sign, the integer digits (at least one), the point and the decimals; returns its start.
// Inline, so that the panels' five decimals are a constant and every division by a power of ten a multiplication.
static inline char* put_fixed(bool negative, uint64_t r, int decimals, char* end) {
  char* p = end;
  if (decimals > 0) {
    r = put_digits(r, decimals, p);
    p -= decimals;
    *--p = '.';
  }
  const int int_len = digit_count(r);
  put_digits(r, int_len, p);
  p -= int_len;
  if (negative) *--p = '-';
  return p;
}

// The decimal digits of n ending at `end` (no leading zeros, "0" for 0); returns their start. A value above
// 64 bits is cut into 19-digit parts by multiplying with the reciprocal of 10^19, not by a 128-bit division.
static char* put_u128(u128 n, char* end) {
  while ((n >> 64) != 0) {
    // q = floor(n / 10^19) or up to two below it, from the high 128 bits of n * floor(2^191 / 10^19); then
    // corrected upwards.
    const uint64_t n1 = (uint64_t)(n >> 64), n0 = (uint64_t)n;
    constexpr u128 recip = ((u128)0xec1e4a7db69561a5ull << 64) | 0x2b31e9e3d06c32e5ull;  // floor(2^191 / 10^19)
    const uint64_t r1 = (uint64_t)(recip >> 64), r0 = (uint64_t)recip;
    const u128 p00 = (u128)n0 * r0, p01 = (u128)n0 * r1, p10 = (u128)n1 * r0, p11 = (u128)n1 * r1;
    const u128 mid = (p00 >> 64) + (uint64_t)p01 + (uint64_t)p10;
    const u128 high = p11 + (p01 >> 64) + (p10 >> 64) + (mid >> 64);
    u128 q = high >> 63;
    u128 rem = n - q * k.pow10[19];
    while (rem >= k.pow10[19]) {
      ++q;
      rem -= k.pow10[19];
    }
    put_digits((uint64_t)rem, 19, end);
    end -= 19;
    n = q;
  }
  const int len = digit_count((uint64_t)n);
  put_digits((uint64_t)n, len, end);
  return end - len;
}

// A text ending at `end` padded on the left to `width` into a string.
static std::string padded(const char* start, const char* end, int width) {
  const int len = (int)(end - start);
  std::string out(len < width ? width - len : 0, ' ');
  out.append(start, len);
  return out;
}

static int significant_digits(int width) {
  const int further = width - 9 < 1 ? 1 : (width - 9 > 17 ? 17 : width - 9);
  return further + 1;
}

// The floating form of the digits d (exactly `sig` of them) and the exponent of the first ending at `end`:
// the blank or minus, one digit, the point, the further digits, "E", the sign and four digits; returns its start.
static inline char* put_float(bool negative, uint64_t d, int sig, int exp10, char* end) {
  char* p = end;
  const int e = exp10 < 0 ? -exp10 : exp10;
  assert(e < 10000 && "decimal exponent of an extended real has at most four digits");
  put_digits((uint64_t)e, 4, p);
  p -= 4;
  *--p = exp10 < 0 ? '-' : '+';
  *--p = 'E';
  d = put_digits(d, sig - 1, p);
  p -= sig - 1;
  *--p = '.';
  *--p = char('0' + d);
  *--p = negative ? '-' : ' ';
  return p;
}

// ---- the fixed form ----

// n / 2^shift rounded, a tie upwards (magnitudes only, so away from zero).
static inline u128 shift_round(u128 n, int shift) {
  if (shift > 128) return 0;
  if (shift == 128) return n >> 127;
  if ((n >> 127) == 0) return (n + ((u128)1 << (shift - 1))) >> shift;  // the half added cannot overflow
  const u128 q = n >> shift;
  const u128 rem = n - (q << shift);
  return q + (rem >= ((u128)1 << (shift - 1)) ? 1 : 0);
}

// round(|v| * 10^decimals) when it can be computed exactly in 128 bits.
static inline bool fast_fixed_value(uint64_t m, int e2, int decimals, u128& r) {
  if (decimals > 19) return false;
  const u128 n = (u128)m * k.pow10[decimals];
  if (e2 >= 0) {
    if (n == 0) {
      r = 0;
      return true;
    }
    if (e2 >= 64 || (e2 > 0 && (n >> (128 - e2)) != 0)) return false;
    r = n << e2;
    return true;
  }
  r = shift_round(n, -e2);
  return true;
}

std::string fixed_text(long double v, int width, int decimals) {
  assert(decimals >= 0 && "fixed_text: decimals must not be negative");
  const Split s = split(v);
  char buf[64];
  char* const end = buf + sizeof buf;
  if (s.special) return padded(put_special(s, end), end, width);
  u128 r;
  if (!fast_fixed_value(s.m, s.e2, decimals, r)) return fixed_text_exact(v, width, decimals);
  if ((r >> 64) == 0) return padded(put_fixed(s.negative, (uint64_t)r, decimals, end), end, width);
  // Up to 39 digits: the decimals, then the integer part (at least a 0), from the right.
  char* p = put_u128(r, end);
  const int len = (int)(end - p);
  if (len <= decimals) {
    const int zeros = decimals + 1 - len;
    p -= zeros;
    std::memset(p, '0', zeros);
  }
  if (decimals > 0) {
    std::memmove(p - 1, p, (end - p) - decimals);
    --p;
    end[-decimals - 1] = '.';
  }
  if (s.negative) *--p = '-';
  return padded(p, end, width);
}

// ---- the floating form ----

// num / den rounded, a tie upwards.
static u128 divide_round(u128 num, u128 den) {
  if ((num >> 64) == 0 && (den >> 64) == 0) {
    const uint64_t n = (uint64_t)num, d = (uint64_t)den;
    const uint64_t q = n / d, r = n - q * d;
    return q + (r >= d - r ? 1 : 0);
  }
  const u128 q = num / den, r = num - q * den;
  return q + (r >= den - r ? 1 : 0);
}

// The high 128 bits of the 256-bit product a * b.
static inline u128 mul_high(u128 a, u128 b) {
  const uint64_t a1 = (uint64_t)(a >> 64), a0 = (uint64_t)a, b1 = (uint64_t)(b >> 64), b0 = (uint64_t)b;
  const u128 p00 = (u128)a0 * b0, p01 = (u128)a0 * b1, p10 = (u128)a1 * b0, p11 = (u128)a1 * b1;
  const u128 mid = (p00 >> 64) + (uint64_t)p01 + (uint64_t)p10;
  return p11 + (p01 >> 64) + (p10 >> 64) + (mid >> 64);
}

static inline int leading_zeros(u128 n) {
  const uint64_t high = (uint64_t)(n >> 64);
  return high ? __builtin_clzll(high) : 64 + __builtin_clzll((uint64_t)n);
}

// The powers 10^(28a), a = -177 .. 177 (enough for every decimal exponent of the extended type and 18 digits),
// each as c * 2^e with 2^127 <= c < 2^128 and c within one unit of the exact value. They are multiplied out once
// in 192 bits, truncating each product, from 5^14 and from 2^224 / 5^14 (a long division by 64 bits); after
// the 354 products the relative error stays below 2^-181, so rounding to 128 bits keeps c within one unit.
namespace {

constexpr int wide_step = 28;      // the decimal exponents between two entries
constexpr int wide_lowest = -177;  // a of the first entry
constexpr int wide_count = 355;

struct WidePower {
  u128 c;
  int e;
};

// A normalised 192-bit number: limb[2] (the highest) has its top bit set; the value is limbs * 2^exp.
struct Wide192 {
  uint64_t limb[3];
  int exp;
};

Wide192 times(const Wide192& a, const Wide192& b) {
  uint64_t prod[6] = {};
  for (int i = 0; i < 3; ++i) {
    uint64_t carry = 0;
    for (int j = 0; j < 3; ++j) {
      const u128 t = (u128)a.limb[i] * b.limb[j] + prod[i + j] + carry;
      prod[i + j] = (uint64_t)t;
      carry = (uint64_t)(t >> 64);
    }
    prod[i + 3] = carry;
  }
  const int shift = (prod[5] >> 63) ? 0 : 1;  // the product of two normalised numbers has 383 or 384 bits
  Wide192 r;
  for (int i = 0; i < 3; ++i) r.limb[i] = shift ? (prod[i + 3] << 1) | (prod[i + 2] >> 63) : prod[i + 3];
  r.exp = a.exp + b.exp + 192 - shift;
  return r;
}

WidePower rounded(const Wide192& w) {
  u128 c = ((u128)w.limb[2] << 64) | w.limb[1];
  int e = w.exp + 64;
  if (w.limb[0] >> 63) {
    ++c;
    if (c == 0) {
      c = (u128)1 << 127;
      ++e;
    }
  }
  return {c, e};
}

// 10^q = p * 2^e with 2^63 <= p < 2^64, p the leading 64 bits of 5^b times the wide power of q = 28a + b (cut,
// not rounded): within two units of the exact value (the cut drops less than one, and the wide power's error and
// the product's dropped low word less than another).
struct NarrowPower {
  uint64_t p;
  int e;
};

struct WideTable {
  WidePower power[wide_count];
  NarrowPower narrow[wide_count * wide_step];  // q = 28 * wide_lowest .. 28 * (wide_lowest + wide_count) - 1
};

WideTable build_wide_table() {
  WideTable t{};
  const uint64_t five14 = k.pow5[14];
  const int lz = __builtin_clzll(five14);
  const Wide192 up{{0, 0, five14 << lz}, -lz - 128};  // 5^14
  // floor(2^224 / 5^14), which lies in [2^191, 2^192): 1 / 5^14 = down * 2^-224 within 2^-191.
  Wide192 down{{0, 0, 0}, -224};
  uint64_t rem = (uint64_t)(((u128)1 << 32) % five14);
  for (int i = 2; i >= 0; --i) {
    const u128 cur = ((u128)rem << 64);
    down.limb[i] = (uint64_t)(cur / five14);
    rem = (uint64_t)(cur % five14);
  }
  const Wide192 one{{0, 0, 1ull << 63}, -191};
  Wide192 w = one;
  for (int a = 0; a <= -wide_lowest; ++a) {
    t.power[a - wide_lowest] = rounded(w);
    w = times(times(w, up), up);
    w.exp += wide_step;  // 10^28 = 5^28 * 2^28
  }
  w = one;
  for (int a = 0; a >= wide_lowest; --a) {
    t.power[a - wide_lowest] = rounded(w);
    w = times(times(w, down), down);
    w.exp -= wide_step;
  }
  for (int a = 0; a < wide_count; ++a)
    for (int b = 0; b < wide_step; ++b) {
      const WidePower& c = t.power[a];
      const uint64_t five = k.pow5[b];
      const u128 top = (u128)(uint64_t)(c.c >> 64) * five + (((u128)(uint64_t)c.c * five) >> 64);  // >= 2^63
      const int lz = leading_zeros(top);
      t.narrow[a * wide_step + b] = {(uint64_t)((top << lz) >> 64), 128 - lz + b + c.e};
    }
  return t;
}

// Inline, so that a formatting call pays only the test of the table's guard.
[[gnu::always_inline]] inline const WideTable& wide_table() {
  static const WideTable table = build_wide_table();
  return table;
}

}  // namespace

enum class Scaled { decided, undecided, too_large, too_small };

// round(m * 2^e2 * 10^q) from the wide powers, m with its top bit set: decided unless the value lies within
// the error of the product of a tie (then the caller computes exactly), or the result is far off 64 bits.
static inline Scaled wide_scaled_round(uint64_t m, int e2, int q, uint64_t& d) {
  const int a = q >= 0 ? q / wide_step : -((-q + wide_step - 1) / wide_step);
  const int b = q - a * wide_step;
  if (a < wide_lowest || a >= wide_lowest + wide_count) return q > 0 ? Scaled::too_small : Scaled::too_large;
  // m * 10^q = (m * 5^b) * 2^b * 10^(28a); m * 5^b is exact in 128 bits and is normalised before the product.
  u128 x = (u128)m * k.pow5[b];
  const int lz = leading_zeros(x);
  x <<= lz;
  const WidePower& w = wide_table().power[a - wide_lowest];
  // top lies in (T - 2, T + 1] of the exact T = x * 10^(28a) / 2^(128 + w.e): c is within one unit.
  const u128 top = mul_high(x, w.c);
  const int sh = lz - e2 - b - w.e - 128;  // the value is top / 2^sh
  if (sh < 64) return Scaled::too_large;
  if (sh > 127) return Scaled::too_small;
  const u128 half = (u128)1 << (sh - 1);
  const u128 frac = top & ((half << 1) - 1);
  if (frac + 4 > half && frac < half + 4) return Scaled::undecided;
  d = (uint64_t)(top >> sh) + (frac > half ? 1 : 0);
  return Scaled::decided;
}

// round(m * 2^e2 / 10^p), m with its top bit set: exact shifts for -27 <= p <= 0; the wide powers elsewhere,
// with an exact division (0 < p <= 27, where a value can be a tie) behind them. False when it cannot decide.
static inline bool scaled_round(uint64_t m, int e2, int p, u128& d) {
  if (p <= 0 && p >= -27) {
    const int q = -p;
    const u128 n = (u128)m * k.pow5[q];  // m * 10^q = m * 5^q * 2^q
    const int shift = e2 + q;
    if (shift >= 0) {
      if (shift >= 64 || (shift > 0 && (n >> (128 - shift)) != 0)) return false;
      d = n << shift;
    } else {
      d = shift_round(n, -shift);
    }
    return true;
  }
  uint64_t wide = 0;
  switch (wide_scaled_round(m, e2, -p, wide)) {
    case Scaled::decided: d = wide; return true;
    case Scaled::too_large: d = ~(u128)0; return true;
    case Scaled::too_small: d = 0; return true;
    case Scaled::undecided: break;
  }
  if (p > 27) return false;  // no tie is possible there, but the product could not tell: the exact path
  const int shift = e2 - p;  // m * 2^e2 / 10^p = m * 2^(e2 - p) / 5^p
  if (shift >= 0) {
    if (shift > 63) return false;
    d = divide_round((u128)m << shift, k.pow5[p]);
    return true;
  }
  if (-shift > 63) return false;
  d = divide_round(m, (u128)k.pow5[p] << -shift);
  return true;
}

// Two significant digits, round(m * 2^e2 * 10^q) for 10 .. 99 (q = 1 - exp10), from one 64 x 64 product: m, with its
// top bit set, times the narrow power p of 10^q = p * 2^e. p lies within two units of 10^q / 2^e, so the product's
// high word is within three units of the exact value's, with sh >= 54 bits below the point. False when the high
// word lies within four units of a half (the wide product decides those, and the ties), or off the 64-bit window.
[[gnu::always_inline]] static inline bool two_digits(uint64_t m, int e2, int e, uint64_t& digits, int& exp10) {
  constexpr int lowest_q = wide_lowest * wide_step;
  for (int tries = 0; tries < 2; ++tries) {
    const unsigned at = (unsigned)(1 - e - lowest_q);
    if (at >= (unsigned)(wide_count * wide_step)) return false;
    const NarrowPower power = wide_table().narrow[at];
    const uint64_t high = (uint64_t)(((u128)m * power.p) >> 64);
    const int sh = -e2 - power.e - 64;  // the value is high / 2^sh
    if (sh < 54 || sh > 63) return false;
    const uint64_t half = 1ull << (sh - 1);
    const uint64_t frac = high & ((half << 1) - 1);
    if (frac + 4 > half && frac < half + 4) return false;
    const uint64_t d = (high >> sh) + (frac > half ? 1 : 0);
    if (d >= 100) {
      ++e;
    } else if (d < 10) {
      --e;
    } else {
      digits = d;
      exp10 = e;
      return true;
    }
  }
  return false;
}

// The digits from the estimate e of the decimal exponent upwards: scaled_round for each try.
[[gnu::noinline]] static bool scaled_float_digits(uint64_t m, int e2, int sig, int e, uint64_t& digits, int& exp10) {
  for (int tries = 0; tries < 4; ++tries) {
    u128 d;
    if (!scaled_round(m, e2, e - sig + 1, d)) return false;
    if (d >= k.pow10[sig]) {
      ++e;
      continue;
    }
    if (d < k.pow10[sig - 1]) {
      --e;
      continue;
    }
    digits = (uint64_t)d;
    exp10 = e;
    return true;
  }
  return false;
}

[[gnu::always_inline]] static inline bool fast_float_digits(uint64_t m, int e2, int sig, uint64_t& digits, int& exp10) {
  const int lz = __builtin_clzll(m);
  m <<= lz;
  e2 -= lz;
  // |v| = 2^(e2+63) * (1 + f) with f the 63 bits below the leading one. log2|v| is at least e2 + 63 + f (the
  // logarithm lies above its chord), so (e2 + 63 + f - 2^-16) * log10(2), in units of 2^-16 and with a factor
  // 1292913986 / 2^32 a little below log10(2), is at most log10|v| (the 2^-16 covers the factor's shortfall
  // times the largest exponent), and at most 0.03 below it: the estimate is the decimal exponent or one below,
  // and below only for the values a little above a power of ten, so that the loop seldom tries twice.
  const int64_t log2_units = (int64_t)(e2 + 63) * 65536 + (int64_t)((m << 1) >> 48) - 1;
  const int e = (int)((log2_units * 1292913986LL) >> 48);
  // Outside the exact shifts of scaled_round, two digits come from the one product.
  if (sig == 2 && (e < -26 || e > 1) && two_digits(m, e2, e, digits, exp10)) return true;
  return scaled_float_digits(m, e2, sig, e, digits, exp10);
}

// The floating form ending at `end`; false when only the exact reference can tell the digits.
static inline char* put_float_of(const Split& s, int sig, char* end) {
  if (s.special) return put_special(s, end);
  if (s.m == 0) return put_float(s.negative, 0, sig, 0, end);
  uint64_t d;
  int exp10;
  if (!fast_float_digits(s.m, s.e2, sig, d, exp10)) return nullptr;
  return put_float(s.negative, d, sig, exp10, end);
}

std::string float_text(long double v, int width) {
  char buf[40];
  char* const end = buf + sizeof buf;
  const char* start = put_float_of(split(v), significant_digits(width), end);
  return start ? padded(start, end, width) : float_text_exact(v, width);
}

// ---- the panels' values ----

// Two digits of n < 100 as a little-endian word: the tens, then the units.
static inline uint64_t pair_word(uint32_t n) {
  uint16_t word;
  std::memcpy(&word, pairs.text + 2 * n, 2);
  return word;
}

// The panels' texts are put together in two words and stored with two stores, so that the reader's loads of
// the same words are served from the stores.
static inline void store_panel_words(uint64_t head, uint64_t tail, char* out) {
  const uint16_t tail16 = static_cast<uint16_t>(tail);
  std::memcpy(out, &head, 8);
  std::memcpy(out + 8, &tail16, 2);
}

// The fixed form of round(|v| * 10^5) = r < 10^9 in ten characters: the integer part right-aligned in four
// (the minus sign before its first digit), the point, five decimals. Every pair of digits comes from its own
// quotient of r, so that none waits for another: the text is ready a few products after r (the panel's next steps
// depend on it). All 10^9 values give the texts of taking the pairs one after the other.
static inline void panel_fixed_chars(bool negative, uint64_t scaled, char* out) {
  const uint32_t r = static_cast<uint32_t>(scaled);
  const uint32_t q7 = r / 10000000, q5 = r / 100000, q4 = r / 10000, q2 = r / 100;  // q5: the integer part
  const uint64_t digits = pair_word(q7) | pair_word(q5 - 100 * q7) << 16;
  const int blanks = 3 - (q5 >= 10) - (q5 >= 100) - (q5 >= 1000);  // |v| <= 999.99999 when negative: >= 1
  const uint64_t blank_mask = (1ull << (8 * blanks)) - 1;
  const uint64_t minus_mask = negative ? blank_mask ^ (blank_mask >> 8) : 0;  // the last blank
  const uint64_t field =
      (digits & ~blank_mask) | (0x20202020ull & (blank_mask ^ minus_mask)) | (0x2D2D2D2Dull & minus_mask);
  const uint64_t head =
      field | uint64_t{'.'} << 32 | static_cast<uint64_t>('0' + q4 - 10 * q5) << 40 | pair_word(q2 - 100 * q4) << 48;
  store_panel_words(head, pair_word(r - 100 * q2), out);
}

// The floating form of two digits dd (10 .. 99) and the exponent in ten characters: " d.dE+eeee".
static inline void panel_float_chars(bool negative, uint32_t dd, int exp10, char* out) {
  const uint32_t e = static_cast<uint32_t>(exp10 < 0 ? -exp10 : exp10);
  const uint64_t digits = pair_word(dd);
  const uint64_t head = static_cast<uint64_t>(negative ? '-' : ' ') | (digits & 0xFF) << 8 | uint64_t{'.'} << 16 |
                        (digits >> 8) << 24 | uint64_t{'E'} << 32 | static_cast<uint64_t>(exp10 < 0 ? '-' : '+') << 40 |
                        pair_word(e / 100) << 48;
  store_panel_words(head, pair_word(e % 100), out);
}

// The panels' fixed form from the split value: for 80-bit reals, finite magnitudes with the significand's top
// bit set (all but zeros and subnormals) order as (e2, m) do, so the form is two integer comparisons against
// its edges rather than a chain of x87 ones; zeros, subnormals, infinities and NaN ask the value itself.
#if LDBL_MANT_DIG == 64
static const struct FormEdges {
  Split small = split(panel_fixed_small), high = split(panel_fixed_high), low = split(-panel_fixed_low);
} form_edges;

static inline bool above(const Split& s, const Split& edge) {
  return s.e2 > edge.e2 || (s.e2 == edge.e2 && s.m > edge.m);
}
#endif

static inline bool split_fixed_form([[maybe_unused]] const Split& s, long double v) {
#if LDBL_MANT_DIG == 64
  if (!s.special && (s.m >> 63) != 0)
    return !above(form_edges.small, s) && !above(s, s.negative ? form_edges.low : form_edges.high);
#endif
  return panel_fixed_form(v);
}

#if LDBL_MANT_DIG == 64
// The panels' floating form from the significand m (top bit set) and the binary exponent b of a normal value,
// 2^b <= |v| < 2^(b+1), where the value is of the floating form: with E = floor(b log10 2), so that 10^E <= |v|,
// y = |v| * 10^(1 - E) lies in [10, 200); below 99.5 its two digits are round(y) with the exponent E, from there
// round(y / 10) with E + 1. 10^(1 - E) is the narrow power (64 bits, within 2^-61.9 of itself), so y * 2^56
// comes out within 5 units: false where that cannot tell which way y rounds (within 5 units of a half, or of
// 99.5), and the caller asks the exact paths.
static inline bool panel_float_from_bits(uint64_t m, int b, bool negative, char* out) {
  const int e10 = static_cast<int>((static_cast<int64_t>(b) * 1292913986) >> 32);  // floor(b log10 2), every b
  const unsigned at = static_cast<unsigned>(1 - e10 - wide_lowest * wide_step);
  assert(at < static_cast<unsigned>(wide_count * wide_step) && "every normal exponent has its narrow power");
  const NarrowPower scale = wide_table().narrow[at];  // 10^(1 - E) = scale.p * 2^scale.e
  const int shift = 7 - b - scale.e;                  // y * 2^56 = m * scale.p / 2^shift: 63 .. 65
  const uint64_t y = static_cast<uint64_t>(((u128)m * scale.p) >> shift);
  constexpr uint64_t one = 1ull << 56, half = one >> 1, mask = one - 1, slack = 5;
  constexpr uint64_t upper = 199 * half;  // 99.5
  if (y + slack >= upper && y < upper + slack) return false;
  uint64_t digits = y;
  int exp10 = e10;
  uint64_t margin = slack;
  if (y >= upper) {
    digits = y / 10;  // y / 10 * 2^56 within 1.5 units
    exp10 = e10 + 1;
    margin = 2;
  }
  const uint64_t frac = digits & mask;
  if (frac + margin >= half && frac < half + margin) return false;
  panel_float_chars(negative, static_cast<uint32_t>((digits >> 56) + (frac >= half)), exp10, out);
  return true;
}
#endif

// The panels' texts of the common values straight from the bits: 2^-13 <= |v| < 2^13 (2^9 when negative) are all of
// the fixed form, round(|v| * 10^5) = floor((floor(m * 10^5 / 2^(shift - 1)) + 1) / 2) for |v| = m / 2^shift, a tie
// upwards; |v| < 2^-14, |v| >= 2^14 (2^10 when negative) are all of the floating form. False for the others (zeros,
// subnormals, infinities, NaN, the binades across the edges of the forms) and where the floating form cannot tell.
static inline bool panel_text_from_bits(const long double& v, char* out) {
#if LDBL_MANT_DIG == 64
  uint64_t m;
  uint16_t sign_exp;
  std::memcpy(&m, &v, 8);
  std::memcpy(&sign_exp, reinterpret_cast<const char*>(&v) + 8, 2);
  constexpr int bias = 16383;
  const bool negative = (sign_exp >> 15) != 0;
  const int b = (sign_exp & 0x7fff) - bias;
  if ((m >> 63) == 0 || b > 16383) return false;
  if (b >= -13 && b < (negative ? 9 : 13)) {
    const int shift = 63 - b;  // 51 .. 76
    const u128 n = (u128)m * k.pow10[5];
    panel_fixed_chars(negative, (static_cast<uint64_t>(n >> (shift - 1)) + 1) >> 1, out);
    return true;
  }
  return (b < -14 || b >= 14 || (negative && b >= 10)) && panel_float_from_bits(m, b, negative, out);
#else
  (void)v;
  (void)out;
  return false;
#endif
}

void panel_text(const long double& v, char* out) {
  if (panel_text_from_bits(v, out)) return;
  const Split s = split(v);
  if (split_fixed_form(s, v)) {
    u128 r = 0;  // |v| < 10^4: round(|v| * 10^5) is always within 64 bits
    fast_fixed_value(s.m, s.e2, 5, r);
    panel_fixed_chars(s.negative, static_cast<uint64_t>(r), out);
    return;
  }
  uint64_t dd;
  int exp10;
  if (!s.special && fast_float_digits(s.m, s.e2, 2, dd, exp10)) {
    panel_float_chars(s.negative, static_cast<uint32_t>(dd), exp10, out);
    return;
  }
  const std::string other = s.special ? float_text(v, panel_text_size) : float_text_exact(v, panel_text_size);
  std::memcpy(out, other.data(), panel_text_size);
}

// 10^-16 .. 10^64, each within a few units of its last place (the margins below allow for 256).
static constexpr struct Tens {
  static constexpr int lowest = -16, highest = 64;
  long double of[highest - lowest + 1];
  constexpr Tens() : of() {
    long double up = 1;
    for (int i = 0; i <= highest; ++i, up *= 10) of[i - lowest] = up;
    long double down = 1;
    for (int i = 1; i <= -lowest; ++i) {
      down /= 10;
      of[-i - lowest] = down;
    }
  }
  constexpr long double operator()(int e) const { return of[e - lowest]; }
} tens;

// The distance of x (0 <= x < 2^62) to the nearest half-integer, without a conversion to an integer type: adding
// 2^63 rounds x to an integer (the ulp there is 1), subtracting it again is exact.
static inline long double half_distance(long double x) {
  constexpr long double big = 0x1p63L;
  const long double rounded = x + big;
  const long double off = x - (rounded - big);
  return 0.5L - (off < 0 ? -off : off);
}

bool panel_text_settled(long double v, long double d) {
  if (!(v > 1e-60L && v < 1e15L) || !(d >= 0) || !(d < v * 0.001L)) return false;
  const long double lo = v - 2 * d, hi = v + 2 * d;         // doubled: the ends themselves are rounded
  constexpr long double margin = 0x1p-56L;                  // the relative error of the scaled value, with room
  if (lo >= panel_fixed_small && hi <= panel_fixed_high) {  // v > 0: the fixed form on all of [lo, hi]
    // The text changes where v * 10^5 crosses a half: v's distance to the nearest one, against d.
    const long double scaled = v * 100000;
    return half_distance(scaled) > d * 100000 + scaled * margin;
  }
  if (!(hi < panel_fixed_small || lo > panel_fixed_high)) return false;  // across an edge of the forms
  // The floating form's two digits change where v * 10^-j crosses 10.5, 11.5, .. 99.5, for the scale j that
  // puts v * 10^-j into [10, 100); below 10.5 the text holds down to 9.95 (which rounds up to "1.0" of the same
  // exponent), from 99.5 up to 105 (the "1.0" of the next one). The scale comes from the binary exponent.
  const Split parts = split(v);
  const int b = parts.e2 + 63 - __builtin_clzll(parts.m);                 // v lies in [2^b, 2^(b+1))
  int j = static_cast<int>(((int64_t)(b + 1) * 1292913986LL) >> 32) - 1;  // floor((b + 1) log10 2) - 1: -61 .. 14
  static_assert(Tens::lowest <= -15 && Tens::highest >= 62, "the scales of 1e-60 .. 1e15");
  long double scaled = v * tens(-j);
  if (scaled >= 100) scaled = v * tens(-++j);
  if (scaled < 10) scaled = v * tens(-(--j));
  if (!(scaled >= 10 && scaled < 100)) return false;
  long double distance;
  if (scaled < 10.5L) distance = std::min(scaled - 9.95L, 10.5L - scaled);
  else if (scaled >= 99.5L) distance = std::min(scaled - 99.5L, 105 - scaled);
  else distance = half_distance(scaled);
  return distance > d * tens(-j) * (1 + margin) + scaled * margin;
}

bool panel_text_within(const long double& v, const long double& d, char* out) {
  const Split s = split(v), sd = split(d);  // d from its bits as v, without the x87 unit
  // 2^-13 <= v < 2^12: the fixed form, and so is every value within d < 2^-20 of it.
  constexpr int lowest_e2 = -13 - 63, highest_e2 = 11 - 63, highest_de = -20 - 64;
  if (!s.special && !s.negative && (s.m >> 63) != 0 && s.e2 >= lowest_e2 && s.e2 <= highest_e2 && !sd.special &&
      !sd.negative && sd.e2 < highest_de) {
    // v * 10^5 = n / 2^shift exactly; the text changes where that crosses a half, and the remainder tells how far
    // away the next one is: dist / 2^shift of the last decimal.
    const int shift = -s.e2;  // 52 .. 76
    const u128 n = (u128)s.m * k.pow10[5];
    const u128 half = (u128)1 << (shift - 1);
    const u128 rem = n & ((half << 1) - 1);
    panel_fixed_chars(false, static_cast<uint64_t>((n + half) >> shift), out);
    const u128 dist = rem > half ? rem - half : half - rem;
    // floor(dist / 2^shift * 2^62), below 2^61.
    const uint64_t q = static_cast<uint64_t>(shift >= 62 ? dist >> (shift - 62) : dist << (62 - shift));
    // A value within d moves v * 10^5 by at most d * 10^5, which is below reach = floor(d * 10^5 * 2^62) + 1 in the
    // units of q: the text holds when q is beyond it (with one unit to spare).
    const int d_shift = -(sd.e2 + 62);  // above 20
    const uint64_t reach =
        d_shift >= 128 ? 1 : static_cast<uint64_t>(((u128)sd.m * k.pow10[5]) >> d_shift) + 1;  // below 2^62
    return q > reach + 1;
  }
  panel_text(v, out);
  return panel_text_settled(v, d);
}

std::string real_to_text(long double v, int width) {
  std::string text;
  if (width == panel_text_size) {
    text.resize(panel_text_size);
    panel_text(v, text.data());
    return text;
  }
  text = panel_fixed_form(v) ? fixed_text(v, width, 5) : float_text(v, 10);
  if (text.size() > 80) text.resize(80);
  return text;
}

std::string real_field_text(long double v, int width, int decimals) {
  return decimals < width ? fixed_text(v, width, decimals) : float_text(v, width);
}

std::string integer_text(int64_t v, int width) {
  const std::string digits = std::to_string(v);
  return padded(digits.data(), digits.data() + digits.size(), width);
}

// ---- parsers ----

static bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool parse_real_field(std::string_view text, long double& value) {
  if (text.empty()) {
    value = 0;
    return true;
  }
  const size_t n = text.size();
  size_t i = 0;
  const bool minus = text[0] == '-';
  if (text[0] == '+' || text[0] == '-') ++i;
  const size_t mantissa = i;
  int digits = 0;
  bool point = false;
  while (i < n && is_digit(text[i])) ++i, ++digits;
  if (i < n && text[i] == '.') {
    point = true;
    ++i;
    while (i < n && is_digit(text[i])) ++i, ++digits;
  }
  if (digits == 0 && !point) return false;
  if (i < n && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;  // the range is symmetric: the sign is not needed
    if (i >= n || !is_digit(text[i])) return false;
    int exp = 0;
    while (i < n && is_digit(text[i])) {
      exp = exp * 10 + (text[i++] - '0');
      if (exp > 4998) return false;
    }
  }
  if (i != n) return false;
  if (digits == 0) {  // "." or "-.": a point alone reads as zero
    value = minus ? -0.0L : 0.0L;
    return true;
  }
  // from_chars takes no '+' and ignores the locale; it refuses results beyond the range both ways.
  const char* first = text.data() + mantissa;
  const char* last = text.data() + n;
  long double v = 0;
#if LDBL_MANT_DIG == 64
  const auto res = std::from_chars(first, last, v);
#else
  // The browser build's C++ library has no from_chars for reals; strtold rounds as correctly.
  const std::string text_copy(first, last);
  char* end = nullptr;
  errno = 0;
  v = std::strtold(text_copy.c_str(), &end);
  const bool range = errno == ERANGE && (v > LDBL_MAX || v < LDBL_MIN);
  const struct {
    std::errc ec;
    const char* ptr;
  } res{range ? std::errc::result_out_of_range : std::errc(), first + (end - text_copy.c_str())};
#endif
  if (res.ec == std::errc() && res.ptr == last) {
    value = minus ? -v : v;
    return true;
  }
  if (res.ec != std::errc::result_out_of_range) return false;
  // Too large or too small: strtold tells the two apart (infinity) and rounds tiny values correctly.
  const std::string copy(first, last);
  v = std::strtold(copy.c_str(), nullptr);
  if (v > LDBL_MAX) return false;
  value = minus ? -v : v;
  return true;
}

static bool parse_integer(std::string_view text, int64_t low, int64_t high, int64_t& value) {
  if (text.empty()) {
    value = 0;
    return true;
  }
  size_t i = 0;
  const bool minus = text[0] == '-';
  if (text[0] == '+' || text[0] == '-') ++i;
  if (i >= text.size()) return false;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (!is_digit(text[i])) return false;
    v = v * 10 + (text[i] - '0');
    if (v > high + 1) return false;  // past every limit: stop before the number grows further
  }
  if (minus) v = -v;
  if (v < low || v > high) return false;
  value = v;
  return true;
}

bool parse_integer_field(std::string_view text, int16_t& value) {
  int64_t v;
  if (!parse_integer(text, INT16_MIN, INT16_MAX, v)) return false;
  value = (int16_t)v;
  return true;
}

bool parse_longint_field(std::string_view text, int32_t& value) {
  int64_t v;
  if (!parse_integer(text, INT32_MIN, INT32_MAX, v)) return false;
  value = (int32_t)v;
  return true;
}

}  // namespace textui
