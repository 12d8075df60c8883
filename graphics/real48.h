// The 48-bit real of the viewport records: a 40-bit significand and an 8-bit exponent, rounded after every operation.
#pragma once

namespace graphics {

// A 48-bit real: sign, 39-bit fraction with a hidden leading bit (40 significant bits), exponent
// byte with bias 129 (0 is the value zero). Magnitudes run from 2^-128 to just under 2^127;
// a smaller result becomes 0, a larger one ends the program with run-time error 205.
struct Real48 {
  long double value;  // always exactly representable in the 48-bit format
};

// The nearest 48-bit real to `x` (halves to the even significand).
Real48 real48(long double x);
inline long double to_long_double(Real48 r) { return r.value; }

Real48 r48_add(Real48 a, Real48 b);
Real48 r48_sub(Real48 a, Real48 b);
Real48 r48_mul(Real48 a, Real48 b);
Real48 r48_div(Real48 a, Real48 b);  // b = 0 ends the program with run-time error 200
Real48 r48_neg(Real48 a);
bool r48_less(Real48 a, Real48 b);

// The six bytes of the format, least significant first: exponent byte, then the fraction, the sign
// in bit 7 of the last byte.
void r48_bytes(Real48 r, unsigned char out[6]);

}  // namespace graphics
