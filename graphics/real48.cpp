// The 48-bit real: every result rounded to a 40-bit significand and checked against the 8-bit exponent's range.
#include "graphics/real48.h"

#include <cassert>
#include <cmath>

#include "textui/errors.h"

namespace graphics {

namespace {

// No state: the format is all in the rounding below.
constexpr int significand_bits = 40;  // hidden bit + 39-bit fraction
constexpr int exponent_bias = 129;

}  // namespace

Real48 real48(long double x) {
  assert(!std::isnan(x) && "real48: not a number");
  if (x == 0.0L) return Real48{0.0L};
  if (std::isinf(x)) textui::run_error(textui::error_float_overflow);
  int k = 0;
  const long double m = std::frexp(x, &k);  // |m| in [0.5, 1): x = m * 2^k = 1.f * 2^(k-1)
  // Round to 40 significant bits, halves to even (the default rounding mode of nearbyint).
  long double r = std::nearbyint(std::ldexp(m, significand_bits));
  if (std::fabs(r) == std::ldexp(1.0L, significand_bits)) {
    r /= 2;
    ++k;
  }
  const int exponent_byte = k - 1 + exponent_bias;
  if (exponent_byte < 1) return Real48{0.0L};  // below the smallest magnitude: zero
  if (exponent_byte > 255) textui::run_error(textui::error_float_overflow);
  return Real48{std::ldexp(r, k - significand_bits)};
}

Real48 r48_add(Real48 a, Real48 b) { return real48(a.value + b.value); }
Real48 r48_sub(Real48 a, Real48 b) { return real48(a.value - b.value); }
Real48 r48_mul(Real48 a, Real48 b) { return real48(a.value * b.value); }

Real48 r48_div(Real48 a, Real48 b) {
  if (b.value == 0.0L) textui::run_error(textui::error_division_by_zero);
  return real48(a.value / b.value);
}

Real48 r48_neg(Real48 a) { return Real48{a.value == 0.0L ? 0.0L : -a.value}; }
bool r48_less(Real48 a, Real48 b) { return a.value < b.value; }

void r48_bytes(Real48 r, unsigned char out[6]) {
  for (int i = 0; i < 6; ++i) out[i] = 0;
  if (r.value == 0.0L) return;
  int k = 0;
  const long double m = std::frexp(std::fabs(r.value), &k);
  // 1.f * 2^(k-1): the fraction is the 39 bits after the hidden one.
  const auto significand = static_cast<unsigned long long>(std::ldexp(m, significand_bits));
  const unsigned long long fraction = significand & ((1ULL << 39) - 1);
  out[0] = static_cast<unsigned char>(k - 1 + exponent_bias);
  for (int i = 0; i < 5; ++i) out[1 + i] = static_cast<unsigned char>((fraction >> (8 * i)) & 0xFF);
  if (r.value < 0) out[5] |= 0x80;
}

}  // namespace graphics
