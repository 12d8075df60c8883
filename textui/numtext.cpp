// Numbers as text and back: fast integer formatters on the 64-bit significand, their exact reference, parsers.
#include "textui/numtext.h"

#include <cassert>
#include <cfloat>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace textui {

static_assert(LDBL_MANT_DIG == 64, "reals are 80-bit extended with a 64-bit significand");

using u128 = unsigned __int128;

// The module keeps no state between calls; this is its constant table.
struct Constants {
  uint64_t pow10[20];       // 10^0 .. 10^19
  uint64_t pow5[28];        // 5^0 .. 5^27, the powers of five below 2^64
  long double fixed_low;    // lowest value the panels write in the fixed form
  long double fixed_high;   // highest value the panels write in the fixed form
  long double fixed_small;  // smallest non-zero magnitude the panels write in the fixed form
};
static constexpr Constants k = [] {
  Constants t{};
  t.pow10[0] = 1;
  for (int i = 1; i < 20; ++i) t.pow10[i] = t.pow10[i - 1] * 10;
  t.pow5[0] = 1;
  for (int i = 1; i < 28; ++i) t.pow5[i] = t.pow5[i - 1] * 5;
  t.fixed_low = -999.99999L;
  t.fixed_high = 9999.99999L;
  t.fixed_small = 0.0001L;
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

static Split split(long double v) {
  unsigned char bytes[sizeof(long double)];
  std::memcpy(bytes, &v, sizeof v);
  Split s{};
  std::memcpy(&s.m, bytes, 8);
  uint16_t sign_exp;
  std::memcpy(&sign_exp, bytes + 8, 2);
  const int biased = sign_exp & 0x7fff;
  s.negative = v < 0;
  if (biased == 0x7fff) {
    s.special = true;
    s.nan = (s.m << 1) != 0;
    return s;
  }
  s.e2 = (biased == 0 ? 1 : biased) - 16383 - 63;
  return s;
}

static std::string pad_left(std::string_view text, int width) {
  std::string out;
  if (width > (int)text.size()) out.assign(width - text.size(), ' ');
  out.append(text);
  return out;
}

static std::string special_text(const Split& s, int width) {
  return pad_left(s.nan ? "NAN" : (s.negative ? "-INF" : "INF"), width);
}

// ---- composing the texts from digits ----

// Fixed form from the digits of round(|v| * 10^decimals) (no leading zeros needed, at least one digit).
static std::string compose_fixed(bool negative, const char* digits, int len, int width, int decimals) {
  char buf[64];
  std::string big;
  const int int_len = len > decimals ? len - decimals : 1;
  const int total = (negative ? 1 : 0) + int_len + (decimals > 0 ? 1 + decimals : 0);
  char* out = total <= (int)sizeof buf ? buf : (big.resize(total), big.data());
  int pos = 0;
  if (negative) out[pos++] = '-';
  // Integer part: the digits before the last `decimals`, or a single 0.
  if (len > decimals) {
    std::memcpy(out + pos, digits, len - decimals);
    pos += len - decimals;
  } else {
    out[pos++] = '0';
  }
  if (decimals > 0) {
    out[pos++] = '.';
    const int zeros = decimals > len ? decimals - len : 0;
    std::memset(out + pos, '0', zeros);
    pos += zeros;
    std::memcpy(out + pos, digits + (len - (decimals - zeros)), decimals - zeros);
    pos += decimals - zeros;
  }
  return pad_left(std::string_view(out, pos), width);
}

// Floating form from `sig` significant digits and the decimal exponent of the first one.
static std::string compose_float(bool negative, const char* digits, int sig, int exp10, int width) {
  char out[40];
  int pos = 0;
  out[pos++] = negative ? '-' : ' ';
  out[pos++] = digits[0];
  out[pos++] = '.';
  std::memcpy(out + pos, digits + 1, sig - 1);
  pos += sig - 1;
  out[pos++] = 'E';
  out[pos++] = exp10 < 0 ? '-' : '+';
  int e = exp10 < 0 ? -exp10 : exp10;
  assert(e < 10000 && "decimal exponent of an extended real has at most four digits");
  for (int i = 3; i >= 0; --i) {
    out[pos + i] = char('0' + e % 10);
    e /= 10;
  }
  pos += 4;
  return pad_left(std::string_view(out, pos), width);
}

static int significant_digits(int width) {
  const int further = width - 9 < 1 ? 1 : (width - 9 > 17 ? 17 : width - 9);
  return further + 1;
}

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
static uint64_t put_digits(uint64_t n, int count, char* end) {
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

static int digit_count(uint64_t n) {
  int count = 1;
  while (count < 20 && n >= k.pow10[count]) ++count;
  return count;
}

// Writes the decimal digits of n into out (no leading zeros, "0" for 0); returns their count.
static int u64_digits(uint64_t n, char* out) {
  const int len = digit_count(n);
  put_digits(n, len, out + len);
  return len;
}

// The fixed form straight from round(|v| * 10^decimals) when it fits 64 bits: the hot path of the panels.
// The text is written from its right end into the string itself.
static std::string fixed_from_u64(bool negative, uint64_t r, int width, int decimals) {
  uint64_t int_part = r;
  for (int left = decimals; left > 0; left -= left >= 19 ? 19 : left)
    int_part /= k.pow10[left >= 19 ? 19 : left];
  const int int_len = digit_count(int_part);
  const int len = (negative ? 1 : 0) + int_len + (decimals > 0 ? 1 + decimals : 0);
  std::string out(len < width ? width : len, ' ');
  char* p = out.data() + out.size();
  if (decimals > 0) {
    r = put_digits(r, decimals, p);
    p -= decimals;
    *--p = '.';
  }
  put_digits(r, int_len, p);
  p -= int_len;
  if (negative) *--p = '-';
  return out;
}

static int u128_digits(u128 n, char* out) {
  if (n <= UINT64_MAX) return u64_digits((uint64_t)n, out);
  const uint64_t low = (uint64_t)(n % k.pow10[19]);
  const int len = u128_digits(n / k.pow10[19], out);
  char tmp[20];
  const int low_len = u64_digits(low, tmp);
  std::memset(out + len, '0', 19 - low_len);
  std::memcpy(out + len + 19 - low_len, tmp, low_len);
  return len + 19;
}

// ---- the exact reference: the whole decimal expansion of m * 2^e2 ----

// Multiplies a base-10^9 number (least significant limb first) by f < 2^32.
static void big_mul(std::vector<uint32_t>& limbs, uint32_t f) {
  uint64_t carry = 0;
  for (uint32_t& limb : limbs) {
    const uint64_t p = (uint64_t)limb * f + carry;
    limb = (uint32_t)(p % 1000000000u);
    carry = p / 1000000000u;
  }
  while (carry != 0) {
    limbs.push_back((uint32_t)(carry % 1000000000u));
    carry /= 1000000000u;
  }
}

// All the digits of |v| and how many of them stand before the point (at least one).
static void exact_digits(uint64_t m, int e2, std::string& digits, int& int_digits) {
  std::vector<uint32_t> limbs;
  do {
    limbs.push_back((uint32_t)(m % 1000000000u));
    m /= 1000000000u;
  } while (m != 0);
  int k2 = e2 > 0 ? e2 : 0;
  int k5 = e2 < 0 ? -e2 : 0;  // m * 2^-k = m * 5^k / 10^k
  for (; k2 >= 31; k2 -= 31) big_mul(limbs, 1u << 31);
  if (k2 > 0) big_mul(limbs, 1u << k2);
  for (; k5 >= 13; k5 -= 13) big_mul(limbs, 1220703125u);
  if (k5 > 0) big_mul(limbs, (uint32_t)k.pow5[k5]);
  digits = std::to_string(limbs.back());
  for (size_t i = limbs.size() - 1; i-- > 0;) {
    const std::string part = std::to_string(limbs[i]);
    digits.append(9 - part.size(), '0');
    digits.append(part);
  }
  const int frac = e2 < 0 ? -e2 : 0;
  if ((int)digits.size() < frac + 1) digits.insert(0, frac + 1 - digits.size(), '0');
  int_digits = (int)digits.size() - frac;
}

// The first `keep` digits rounded by the next one (a 5 or more rounds the magnitude up, so an exact tie
// goes away from zero); one digit longer when the carry runs through.
static std::string round_kept(const std::string& digits, int keep) {
  std::string kept = digits.substr(0, keep < (int)digits.size() ? keep : digits.size());
  if ((int)kept.size() < keep) kept.append(keep - kept.size(), '0');
  if (keep < (int)digits.size() && digits[keep] >= '5') {
    int i = keep - 1;
    while (i >= 0 && kept[i] == '9') kept[i--] = '0';
    if (i >= 0) ++kept[i];
    else kept.insert(kept.begin(), '1');
  }
  return kept;
}

std::string fixed_text_exact(long double v, int width, int decimals) {
  assert(decimals >= 0 && "fixed_text_exact: decimals must not be negative");
  const Split s = split(v);
  if (s.special) return special_text(s, width);
  std::string digits;
  int int_digits;
  exact_digits(s.m, s.e2, digits, int_digits);
  std::string kept = round_kept(digits, int_digits + decimals);
  size_t lead = 0;
  while (lead + 1 < kept.size() && kept[lead] == '0') ++lead;
  kept.erase(0, lead);
  return compose_fixed(s.negative, kept.data(), (int)kept.size(), width, decimals);
}

std::string float_text_exact(long double v, int width) {
  const Split s = split(v);
  if (s.special) return special_text(s, width);
  const int sig = significant_digits(width);
  if (s.m == 0) return compose_float(s.negative, std::string(sig, '0').data(), sig, 0, width);
  std::string digits;
  int int_digits;
  exact_digits(s.m, s.e2, digits, int_digits);
  const size_t first = digits.find_first_not_of('0');
  int exp10 = int_digits - 1 - (int)first;
  std::string kept = round_kept(digits.substr(first), sig);
  if ((int)kept.size() > sig) {
    kept.resize(sig);
    ++exp10;
  }
  return compose_float(s.negative, kept.data(), sig, exp10, width);
}

// ---- the fast formatters: exact integer arithmetic on the significand, the reference where it cannot ----

// n / 2^shift rounded, a tie upwards (magnitudes only, so away from zero).
static u128 shift_round(u128 n, int shift) {
  if (shift > 128) return 0;
  if (shift == 128) return n >> 127;
  const u128 q = n >> shift;
  const u128 rem = n - (q << shift);
  return q + (rem >= ((u128)1 << (shift - 1)) ? 1 : 0);
}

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

// round(|v| * 10^decimals) when it can be computed exactly in 128 bits.
static bool fast_fixed_value(uint64_t m, int e2, int decimals, u128& r) {
  if (decimals > 19) return false;
  const u128 n = (u128)m * k.pow10[decimals];
  if (e2 >= 0) {
    if (n == 0) { r = 0; return true; }
    if (e2 >= 64 || (e2 > 0 && (n >> (128 - e2)) != 0)) return false;
    r = n << e2;
    return true;
  }
  r = shift_round(n, -e2);
  return true;
}

static std::string fixed_of_split(const Split& s, long double v, int width, int decimals) {
  if (s.special) return special_text(s, width);
  u128 r;
  if (!fast_fixed_value(s.m, s.e2, decimals, r)) return fixed_text_exact(v, width, decimals);
  if ((r >> 64) == 0 && decimals < 20) return fixed_from_u64(s.negative, (uint64_t)r, width, decimals);
  char digits[48];
  const int len = u128_digits(r, digits);
  return compose_fixed(s.negative, digits, len, width, decimals);
}

std::string fixed_text(long double v, int width, int decimals) {
  assert(decimals >= 0 && "fixed_text: decimals must not be negative");
  return fixed_of_split(split(v), v, width, decimals);
}

// round(m * 2^e2 / 10^p) when it can be computed exactly in 128 bits (|p| <= 27).
static bool scaled_round(uint64_t m, int e2, int p, u128& d) {
  if (p <= 0) {
    const int q = -p;
    if (q > 27) return false;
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
  if (p > 27) return false;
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

static bool fast_float_digits(uint64_t m, int e2, int sig, uint64_t& digits, int& exp10) {
  const int lz = __builtin_clzll(m);
  m <<= lz;
  e2 -= lz;
  // |v| lies in [2^(e2+63), 2^(e2+64)): the estimate is the decimal exponent or one below it.
  int e = (int)(((int64_t)(e2 + 63) * 1292913986LL) >> 32);
  for (int tries = 0; tries < 4; ++tries) {
    u128 d;
    if (!scaled_round(m, e2, e - sig + 1, d)) return false;
    if (d >= k.pow10[sig]) { ++e; continue; }
    if (d < k.pow10[sig - 1]) { --e; continue; }
    digits = (uint64_t)d;
    exp10 = e;
    return true;
  }
  return false;
}

static std::string float_of_split(const Split& s, long double v, int width) {
  if (s.special) return special_text(s, width);
  const int sig = significant_digits(width);
  if (s.m == 0) return compose_float(s.negative, "000000000000000000", sig, 0, width);
  uint64_t d;
  int exp10;
  if (!fast_float_digits(s.m, s.e2, sig, d, exp10)) return float_text_exact(v, width);
  // Written from the right end into the string itself: exponent, further digits, point, first digit, sign.
  const int len = sig + 8;
  std::string out(len < width ? width : len, ' ');
  char* p = out.data() + out.size();
  const int e = exp10 < 0 ? -exp10 : exp10;
  put_digits((uint64_t)e, 4, p);
  p -= 4;
  *--p = exp10 < 0 ? '-' : '+';
  *--p = 'E';
  d = put_digits(d, sig - 1, p);
  p -= sig - 1;
  *--p = '.';
  *--p = char('0' + d);
  *--p = s.negative ? '-' : ' ';
  return out;
}

std::string float_text(long double v, int width) { return float_of_split(split(v), v, width); }

std::string real_to_text(long double v, int width) {
  const bool fixed = v >= k.fixed_low && v <= k.fixed_high && (v == 0 || v >= k.fixed_small || -v >= k.fixed_small);
  const Split s = split(v);
  std::string text = fixed ? fixed_of_split(s, v, width, 5) : float_of_split(s, v, 10);
  if (text.size() > 80) text.resize(80);
  return text;
}

std::string real_field_text(long double v, int width, int decimals) {
  return decimals < width ? fixed_text(v, width, decimals) : float_text(v, width);
}

std::string integer_text(int64_t v, int width) { return pad_left(std::to_string(v), width); }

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
  const auto res = std::from_chars(first, last, v);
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
