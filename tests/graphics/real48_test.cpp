// Tests of the 48-bit real: rounding to 40 significant bits, the exponent range, the byte layout.
#include "graphics/real48.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

using graphics::real48;
using graphics::Real48;
using graphics::to_long_double;

// The inputs are built from fractions of one step at 1.0, which is 2^-39: a leading 1 and 39
// fraction bits make 40 significant bits. Each value goes into the 48-bit form and back, so the
// comparison in long double shows just the rounding.
TEST(Real48, RoundsToFortySignificantBitsHalvesToEven) {
  const long double ulp1 = std::ldexp(1.0L, -39);  // the step of the significand just above 1
  struct Case {
    const char* name;
    long double in, out;
  };
  // A tie goes to the neighbour whose last bit is 0: 1 + 0.5 step lies between 1 (even) and 1 + 1
  // step (odd) and falls to 1, while 1 + 1.5 steps rises to 1 + 2 steps.
  const std::vector<Case> cases{
      {"exact small integer", 350.0L, 350.0L},
      {"exact fraction", -3.5L, -3.5L},
      {"one step above 1 stays", 1.0L + ulp1, 1.0L + ulp1},
      {"below half a step goes down", 1.0L + ulp1 * 0.49L, 1.0L},
      {"above half a step goes up", 1.0L + ulp1 * 0.51L, 1.0L + ulp1},
      {"half a step to even (down)", 1.0L + ulp1 * 0.5L, 1.0L},
      {"half a step to even (up)", 1.0L + ulp1 * 1.5L, 1.0L + 2 * ulp1},
      {"carry into the next power of two", 2.0L - ulp1 * 0.25L, 2.0L},
      {"negative rounds by magnitude", -(1.0L + ulp1 * 0.51L), -(1.0L + ulp1)},
      {"zero", 0.0L, 0.0L},
      {"negative zero is zero", -0.0L, 0.0L},
      {"largest magnitude", std::ldexp(2.0L - 2 * ulp1, 126), std::ldexp(2.0L - 2 * ulp1, 126)},
      {"smallest magnitude", std::ldexp(1.0L, -128), std::ldexp(1.0L, -128)},
      {"below the smallest is zero", std::ldexp(1.0L, -129), 0.0L},
  };
  for (const Case& c : cases) {
    const long double got = to_long_double(real48(c.in));
    EXPECT_EQ(got, c.out) << c.name;
    // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign bit has to be looked at separately.
    EXPECT_FALSE(std::signbit(got) && got == 0) << c.name << ": no negative zero";
  }
}

TEST(Real48, ArithmeticRoundsEveryResult) {
  const Real48 third = graphics::r48_div(real48(1), real48(3));
  EXPECT_NE(to_long_double(third), 1.0L / 3.0L);
  // Near 1/3 the step is 2^-41, so rounding is off by at most 2^-42, about 2.3e-13, which is
  // inside the tolerance.
  EXPECT_NEAR(static_cast<double>(to_long_double(third)), 1.0 / 3.0, 1e-12);
  // 1/3 * 3 in 40 bits: the rounding of the product is not the long double one.
  EXPECT_EQ(to_long_double(graphics::r48_mul(third, real48(3))), to_long_double(real48(to_long_double(third) * 3)));
  const Real48 big = real48(std::ldexp(1.0L, 60));
  // At 2^60 neighbouring values are 2^21 = 2097152 apart, so adding 1 is far below half a step.
  EXPECT_EQ(to_long_double(graphics::r48_add(big, real48(1))), std::ldexp(1.0L, 60)) << "1 is lost beside 2^60";
  EXPECT_EQ(to_long_double(graphics::r48_sub(real48(640), real48(0.5L))), 639.5L);
  EXPECT_TRUE(graphics::r48_less(real48(-1), real48(0)));
  EXPECT_FALSE(graphics::r48_less(real48(2), real48(2)));
  EXPECT_EQ(to_long_double(graphics::r48_neg(real48(0))), 0.0L);
}

TEST(Real48, ByteLayoutHasTheExponentFirstAndTheSignLast) {
  struct Case {
    long double value;
    unsigned char bytes[6];
  };
  // The first byte is the binary exponent plus 129: 350 has exponent 8, giving 137 = 0x89. For
  // -3.5 the fraction bits 1100000 are 0x60, and the sign bit 0x80 makes the last byte 0xE0.
  const std::vector<Case> cases{
      {1.0L, {0x81, 0, 0, 0, 0, 0x00}},   {-1.0L, {0x81, 0, 0, 0, 0, 0x80}},
      {350.0L, {0x89, 0, 0, 0, 0, 0x2F}},  // 1.0101111 * 2^8
      {-3.5L, {0x82, 0, 0, 0, 0, 0xE0}},   // 1.11 * 2^1, sign set
      {0.0L, {0, 0, 0, 0, 0, 0}},         {std::ldexp(1.0L, -128), {0x01, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    unsigned char out[6];
    graphics::r48_bytes(real48(c.value), out);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], c.bytes[i]) << static_cast<double>(c.value) << " byte " << i;
  }
  // 6.4 = 1.6 * 2^2: fraction 0.6 rounded to 39 bits, 0x4CCCCCCCCD with the last bit rounded up.
  unsigned char out[6];
  graphics::r48_bytes(real48(6.4L), out);
  // The exponent byte is 2 + 129 = 0x83, and the fraction follows with its lowest byte first, so
  // the rounded-up 0xCD comes right after it.
  const unsigned char expected[6] = {0x83, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], expected[i]) << "6.4 byte " << i;
}

TEST(Real48, OverflowEndsWithFloatingPointOverflow) {
  // 2^127 would need the exponent byte 127 + 129 = 256, one more than a byte holds. EXPECT_EXIT
  // runs the statement in a child process, so the exit does not end the test run.
  EXPECT_EXIT(real48(std::ldexp(1.0L, 127)), ::testing::ExitedWithCode(205), "");
  EXPECT_EXIT(graphics::r48_mul(real48(std::ldexp(1.0L, 100)), real48(std::ldexp(1.0L, 100))),
              ::testing::ExitedWithCode(205), "");
  // Dividing by zero has its own exit code, 200, distinct from the 205 of an overflow.
  EXPECT_EXIT(graphics::r48_div(real48(1), real48(0)), ::testing::ExitedWithCode(200), "");
}

}  // namespace
