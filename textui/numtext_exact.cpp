// The exact reference of the number texts: the whole decimal expansion of m * 2^e2 in base-10^18 limbs.
#include "textui/numtext_exact.h"

#include <cassert>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

namespace textui {

namespace {

using u128 = unsigned __int128;

constexpr uint64_t limb_base = 1000000000000000000ull;  // 10^18: the base of the decimal expansion
constexpr uint64_t five25 = 298023223876953125ull;      // 5^25, the largest power of five below 2^59

// A real taken apart as |v| = m * 2^e2 (m = 0 for zero); `special` for infinities and NaN. It goes through
// frexp rather than the bits of the type, so it shares no code with the fast formatters.
struct Parts {
  bool negative;  // v < 0 (so -0 is not negative)
  bool special;
  bool nan;
  uint64_t m;
  int e2;
};

Parts take_apart(long double v) {
  Parts p{};
  p.negative = v < 0;
  if (std::isnan(v) || std::isinf(v)) {
    p.special = true;
    p.nan = std::isnan(v);
    return p;
  }
  if (v == 0) return p;
  int e = 0;
  const long double fraction = std::frexp(std::fabs(v), &e);  // in [0.5, 1): 64 significant bits at most
  p.m = static_cast<uint64_t>(std::ldexp(fraction, 64));
  p.e2 = e - 64;
  return p;
}

std::string pad_left(std::string_view text, int width) {
  std::string out;
  if (width > static_cast<int>(text.size())) out.assign(width - text.size(), ' ');
  out.append(text);
  return out;
}

std::string special_text(const Parts& p, int width) {
  return pad_left(p.nan ? "NAN" : (p.negative ? "-INF" : "INF"), width);
}

// Multiplies a base-10^18 number (least significant limb first) by f < 2^59.
void big_mul(std::vector<uint64_t>& limbs, uint64_t f) {
  uint64_t carry = 0;
  for (uint64_t& limb : limbs) {
    const u128 p = static_cast<u128>(limb) * f + carry;
    limb = static_cast<uint64_t>(p % limb_base);
    carry = static_cast<uint64_t>(p / limb_base);
  }
  while (carry != 0) {
    limbs.push_back(carry % limb_base);
    carry /= limb_base;
  }
}

// All the digits of m * 2^e2 and how many of them stand before the point (at least one).
void exact_digits(uint64_t m, int e2, std::string& digits, int& int_digits) {
  std::vector<uint64_t> limbs;
  do {
    limbs.push_back(m % limb_base);
    m /= limb_base;
  } while (m != 0);
  int k2 = e2 > 0 ? e2 : 0;
  int k5 = e2 < 0 ? -e2 : 0;  // m * 2^-k = m * 5^k / 10^k
  for (; k2 >= 58; k2 -= 58) big_mul(limbs, 1ull << 58);
  if (k2 > 0) big_mul(limbs, 1ull << k2);
  for (; k5 >= 25; k5 -= 25) big_mul(limbs, five25);
  uint64_t rest = 1;
  for (; k5 > 0; --k5) rest *= 5;
  big_mul(limbs, rest);
  digits = std::to_string(limbs.back());
  for (size_t i = limbs.size() - 1; i-- > 0;) {
    const std::string part = std::to_string(limbs[i]);
    digits.append(18 - part.size(), '0');
    digits.append(part);
  }
  const int frac = e2 < 0 ? -e2 : 0;
  if (static_cast<int>(digits.size()) < frac + 1) digits.insert(0, frac + 1 - digits.size(), '0');
  int_digits = static_cast<int>(digits.size()) - frac;
}

// The first `keep` digits rounded by the next one (a 5 or more rounds the magnitude up, so an exact tie
// goes away from zero); one digit longer when the carry runs through.
std::string round_kept(const std::string& digits, int keep) {
  std::string kept = digits.substr(0, keep < static_cast<int>(digits.size()) ? keep : digits.size());
  if (static_cast<int>(kept.size()) < keep) kept.append(keep - kept.size(), '0');
  if (keep < static_cast<int>(digits.size()) && digits[keep] >= '5') {
    int i = keep - 1;
    while (i >= 0 && kept[i] == '9') kept[i--] = '0';
    if (i >= 0) ++kept[i];
    else kept.insert(kept.begin(), '1');
  }
  return kept;
}

}  // namespace

std::string fixed_text_exact(long double v, int width, int decimals) {
  assert(decimals >= 0 && "fixed_text_exact: decimals must not be negative");
  const Parts p = take_apart(v);
  if (p.special) return special_text(p, width);
  std::string digits;
  int int_digits;
  exact_digits(p.m, p.e2, digits, int_digits);
  std::string kept = round_kept(digits, int_digits + decimals);
  size_t lead = 0;
  while (lead + 1 < kept.size() && kept[lead] == '0') ++lead;
  kept.erase(0, lead);
  // The integer part is what stands before the last `decimals` digits, or a single 0.
  const int len = static_cast<int>(kept.size());
  std::string text = p.negative ? "-" : "";
  text += len > decimals ? kept.substr(0, len - decimals) : "0";
  if (decimals > 0) {
    text += '.';
    if (decimals > len) text.append(decimals - len, '0');
    text += kept.substr(len > decimals ? len - decimals : 0);
  }
  return pad_left(text, width);
}

std::string float_text_exact(long double v, int width) {
  const Parts p = take_apart(v);
  if (p.special) return special_text(p, width);
  const int further = width - 9 < 1 ? 1 : (width - 9 > 17 ? 17 : width - 9);
  const int sig = further + 1;
  std::string kept(sig, '0');
  int exp10 = 0;
  if (p.m != 0) {
    std::string digits;
    int int_digits;
    exact_digits(p.m, p.e2, digits, int_digits);
    const size_t first = digits.find_first_not_of('0');
    exp10 = int_digits - 1 - static_cast<int>(first);
    kept = round_kept(digits.substr(first), sig);
    if (static_cast<int>(kept.size()) > sig) {
      kept.resize(sig);
      ++exp10;
    }
  }
  const int e = exp10 < 0 ? -exp10 : exp10;
  assert(e < 10000 && "the decimal exponent of an extended real has at most four digits");
  std::string exponent = std::to_string(e);
  exponent.insert(0, 4 - exponent.size(), '0');
  std::string text = p.negative ? "-" : " ";
  text += kept[0];
  text += '.';
  text += kept.substr(1);
  text += 'E';
  text += exp10 < 0 ? '-' : '+';
  text += exponent;
  return pad_left(text, width);
}

}  // namespace textui
