// Tests of the number texts: fixed and floating forms, the panel and field texts, and the field parsers.
#include "textui/numtext.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>

#include "textui/numtext_exact.h"

namespace {

using textui::fixed_text;
using textui::float_text;

struct FixedCase {
  long double v;
  int width, decimals;
  const char* text;
};

TEST(FixedText, RoundsTheExactBinaryValue) {
  const FixedCase cases[] = {
      {0.125L, 0, 2, "0.13"},  // exact tie: away from zero
      {-0.125L, 0, 2, "-0.13"},
      {0.015625L, 0, 5, "0.01563"},  // 2^-6, exact tie
      {0.375L, 6, 2, "  0.38"},
      {2.5L, 0, 0, "3"},  // no point with 0 decimals; tie away from zero
      {-2.5L, 3, 0, " -3"},
      {0.1L, 0, 20, "0.10000000000000000000"},  // 0.1L is 0.1000000000000000000013553
      {0.1L, 0, 25, "0.1000000000000000000013553"},
      {1.005L, 0, 2, "1.00"},  // 1.005L lies below 1.005
      {9.995L, 0, 2, "9.99"},
      {9.9999L, 0, 2, "10.00"},  // the carry lengthens the integer part
      {-999.999995L, 0, 5, "-1000.00000"},
      {0, 5, 2, " 0.00"},
      {-0.0L, 5, 2, " 0.00"},    // -0 is not negative
      {-0.001L, 0, 2, "-0.00"},  // a negative value keeps its sign when it rounds to zero
      {1.0L, 10, 5, "   1.00000"},
      {-2.5L, 5, 2, "-2.50"},  // the scale numbers
      {1.25L, 5, 2, " 1.25"},
      {0, 4, 2, "0.00"},
      {1, 8, 6, "1.000000"},                                 // the stability hint
      {123456, 10, 5, "123456.00000"},                       // longer than the width: never cut
      {1e35L, 0, 0, "99999999999999999997871448567840768"},  // the extended value nearest 10^35
      {1e35L, 0, 10, "99999999999999999997871448567840768.0000000000"},
      {LDBL_TRUE_MIN, 0, 3, "0.000"},
      {18446744073709551615.0L, 0, 1, "18446744073709551615.0"},
      {std::numeric_limits<long double>::infinity(), 5, 2, "  INF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fixed_text(c.v, c.width, c.decimals), c.text) << (double)c.v << " " << c.decimals;
    EXPECT_EQ(textui::fixed_text_exact(c.v, c.width, c.decimals), c.text) << (double)c.v;
  }
  EXPECT_EQ(fixed_text(LDBL_MAX, 0, 0).size(), 4933u);
}

struct FloatCase {
  long double v;
  int width;
  const char* text;
};

TEST(FloatText, SignDigitPointDigitsAndFourDigitExponent) {
  const FloatCase cases[] = {
      {12345, 10, " 1.2E+0004"},
      {-12345, 10, "-1.2E+0004"},
      {9.96L, 10, " 1.0E+0001"},  // the carry raises the exponent
      {9.94L, 10, " 9.9E+0000"},
      {0.00005L, 10, " 5.0E-0005"},
      {0.0625L, 10, " 6.3E-0002"},  // exact tie 6.25: away from zero
      {-0.0625L, 10, "-6.3E-0002"},
      {125, 10, " 1.3E+0002"},
      {0, 10, " 0.0E+0000"},
      {1e35L, 12, " 1.000E+0035"},                // the field editor's largest-value message
      {1e35L, 9, " 1.0E+0035"},                   // below width 10 the text is longer than the width
      {1, 30, "     1.00000000000000000E+0000"},  // at most 17 further digits, then padding
      {LDBL_MAX, 10, " 1.2E+4932"},
      {LDBL_MIN, 12, " 3.362E-4932"},
      {LDBL_TRUE_MIN, 10, " 3.6E-4951"},
      {-std::numeric_limits<long double>::infinity(), 10, "      -INF"},
      {std::numeric_limits<long double>::quiet_NaN(), 10, "       NAN"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(float_text(c.v, c.width), c.text) << (double)c.v;
    EXPECT_EQ(textui::float_text_exact(c.v, c.width), c.text) << (double)c.v;
  }
}

TEST(RealToText, FixedRangeAndFloatingOutsideIt) {
  const FloatCase cases[] = {
      {9999.99999L, 10, "9999.99999"}, {-999.99999L, 10, "-999.99999"}, {10000, 10, " 1.0E+0004"},
      {-1000, 10, "-1.0E+0003"},       {0, 10, "   0.00000"},           {0.0001L, 10, "   0.00010"},
      {-0.0001L, 10, "  -0.00010"},    {0.00005L, 10, " 5.0E-0005"},    {1, 10, "   1.00000"},
      {0.1L, 10, "   0.10000"},        {-0.5L, 10, "  -0.50000"},       {1e-20L, 10, " 1.0E-0020"},
  };
  for (const auto& c : cases) EXPECT_EQ(textui::real_to_text(c.v, c.width), c.text) << (double)c.v;
  // One ulp past each bound switches to the floating form.
  const long double up = std::numeric_limits<long double>::infinity();
  EXPECT_EQ(textui::real_to_text(std::nextafter(9999.99999L, up), 10), " 1.0E+0004");
  EXPECT_EQ(textui::real_to_text(std::nextafter(-999.99999L, -up), 10), "-1.0E+0003");
  EXPECT_EQ(textui::real_to_text(std::nextafter(0.0001L, 0.0L), 10), " 1.0E-0004");
  EXPECT_EQ(textui::real_to_text(std::nextafter(-0.0001L, 0.0L), 10), "-1.0E-0004");
}

TEST(RealFieldText, FixedBelowTheWidthScientificFromIt) {
  EXPECT_EQ(textui::real_field_text(1, 10, 5), "   1.00000");
  EXPECT_EQ(textui::real_field_text(0.5L, 15, 10), "   0.5000000000");
  EXPECT_EQ(textui::real_field_text(1e35L, 12, 12), " 1.000E+0035");
  EXPECT_EQ(textui::real_field_text(-3, 10, 10), "-3.0E+0000");
  EXPECT_EQ(textui::real_field_text(123456, 10, 5).size(), 12u);            // does not fit: the editor's " ?"
  EXPECT_EQ(textui::real_field_text(-1234, 10, 5), "-1234.00000");          // one too long
  EXPECT_EQ(textui::real_field_text(99999.999994L, 11, 5), "99999.99999");  // fills the width exactly
  EXPECT_EQ(textui::integer_text(-32000, 7), " -32000");
  EXPECT_EQ(textui::integer_text(2000000000, 10), "2000000000");
}

// The values around a tie: the tie itself and one ulp either side.
void add_with_neighbours(std::vector<long double>& out, long double v) {
  out.push_back(v);
  out.push_back(std::nextafter(v, std::numeric_limits<long double>::infinity()));
  out.push_back(std::nextafter(v, -std::numeric_limits<long double>::infinity()));
  out.push_back(-v);
}

TEST(FastFormatters, AgreeWithTheExactReference) {
  std::vector<long double> values;
  for (int n = 0; n < 4000; ++n) {  // ties of 1 to 5 decimals: (n + 0.5) / 10^d when exact in binary
    add_with_neighbours(values, (n + 0.5L) / 1.0L);
    add_with_neighbours(values, (n + 0.5L) / 4.0L);
    add_with_neighbours(values, std::ldexp((long double)(2 * n + 1), -6));
    add_with_neighbours(values, std::ldexp((long double)(2 * n + 1), -17));
  }
  for (int e = -80; e <= 80; ++e)  // ties of two significant digits: d.d5 * 10^e where exact
    for (int d = 10; d < 100; d += 7) add_with_neighbours(values, (d + 0.5L) * std::pow(10.0L, (long double)e));
  std::mt19937_64 rng(12345);
  std::uniform_real_distribution<double> mag(-30, 30);
  for (int i = 0; i < 40000; ++i) values.push_back((i % 2 ? -1 : 1) * std::pow(10.0L, (long double)mag(rng)));
  for (int i = 0; i < 4000; ++i) {  // any bit pattern of the significand and a wide exponent range
    const long double v = std::ldexp((long double)(rng() | (1ull << 63)), (int)(rng() % 400) - 263);
    values.push_back(v);
  }
  int checked = 0;
  for (long double v : values) {
    ASSERT_EQ(fixed_text(v, 10, 5), textui::fixed_text_exact(v, 10, 5)) << (double)v;
    ASSERT_EQ(fixed_text(v, 0, 2), textui::fixed_text_exact(v, 0, 2)) << (double)v;
    ASSERT_EQ(float_text(v, 10), textui::float_text_exact(v, 10)) << (double)v;
    ASSERT_EQ(float_text(v, 26), textui::float_text_exact(v, 26)) << (double)v;
    ++checked;
  }
  EXPECT_GT(checked, 100000);
}

// A value near 10^e10 with a random 64-bit significand.
long double random_near_power(std::mt19937_64& rng, int e10) {
  const int e2 = static_cast<int>(std::floor(e10 * 3.321928094887362)) - 63;
  return std::ldexp(static_cast<long double>(rng() | (1ull << 63)), e2);
}

// The extended value nearest the tie "d.dd..d5 E e10" with `sig` significant digits before the 5 (correctly
// rounded by strtold), so that it and its neighbours lie on both sides of the tie.
long double near_tie(std::mt19937_64& rng, int sig, int e10) {
  std::string text = std::to_string(1 + rng() % 9) + ".";
  for (int i = 1; i < sig; ++i) text += static_cast<char>('0' + rng() % 10);
  text += "5e" + std::to_string(e10);
  return std::strtold(text.c_str(), nullptr);
}

// Every decimal exponent of the type falls into one of the blocks of 28 that the fast floating form scales by;
// each block gets random values at a random exponent inside it and values on both sides of ties of two and of
// eighteen significant digits (the panels' and the widest form).
TEST(FastFormatters, FloatingFormAgreesWithTheExactReferenceInEveryBlockOfExponents) {
  std::mt19937_64 rng(20261224);
  int checked = 0;
  for (int block = -4956; block <= 4956; block += 28) {
    const int e10 = std::clamp(block + static_cast<int>(rng() % 28), -4950, 4931);
    SCOPED_TRACE(e10);
    const long double random = random_near_power(rng, e10);
    for (long double v : {random, -random}) {
      ASSERT_EQ(float_text(v, 10), textui::float_text_exact(v, 10)) << e10;
      ASSERT_EQ(float_text(v, 26), textui::float_text_exact(v, 26)) << e10;
    }
    for (const int width : {10, 26}) {
      const long double tie = near_tie(rng, width == 10 ? 2 : 18, e10);
      for (long double v : {tie, std::nextafter(tie, 0.0L), std::nextafter(tie, tie * 2)}) {
        ASSERT_EQ(float_text(v, width), textui::float_text_exact(v, width)) << e10;
        ++checked;
      }
    }
  }
  // The ends of the range: the smallest subnormals, the edge to the normal values, the largest value.
  for (long double v : {LDBL_TRUE_MIN, 2 * LDBL_TRUE_MIN, 12345 * LDBL_TRUE_MIN, LDBL_MIN,
                        std::nextafter(LDBL_MIN, 0.0L), LDBL_MAX, std::nextafter(LDBL_MAX, 0.0L)})
    for (const int width : {10, 12, 26}) ASSERT_EQ(float_text(v, width), textui::float_text_exact(v, width));
  EXPECT_GT(checked, 2000);
}

// The floating form " d.dE+eeee" of two digits (10 .. 99) and the exponent of the first.
std::string two_digit_text(int digits, int e10) {
  char text[32];
  std::snprintf(text, sizeof text, " %d.%dE%c%04d", digits / 10, digits % 10, e10 < 0 ? '-' : '+', std::abs(e10));
  return text;
}

// The two digits of the floating form come from a 64-bit product that is trusted only a few units away from a half:
// at every decimal exponent of the normal values, the values 1 to 16 units of the last place on each side of the
// value nearest a tie "d.d5" of two digits, which straddle the edge of that band. Those below it lie below the
// tie and read "d.d"; those above read one more in the last digit (9.95 carries into the next exponent).
TEST(FastFormatters, TwoDigitsAgreeWithTheRoundingAtTheEdgesOfEveryTie) {
  std::mt19937_64 rng(20261225);
  int checked = 0;
  for (int e10 = -4931; e10 <= 4931; ++e10) {  // the normal values, whose units are small against a digit
    const int digits = 10 + static_cast<int>(rng() % 90);
    const std::string tie_text =
        std::to_string(digits / 10) + "." + std::to_string(digits % 10) + "5e" + std::to_string(e10);
    const long double tie = std::strtold(tie_text.c_str(), nullptr);
    const std::string low = two_digit_text(digits, e10);
    const std::string high = digits == 99 ? two_digit_text(10, e10 + 1) : two_digit_text(digits + 1, e10);
    long double down = tie, up = tie;
    for (int units = 1; units <= 16; ++units) {
      down = std::nextafter(down, 0.0L);
      up = std::nextafter(up, tie * 2);
      ASSERT_EQ(float_text(down, 10), low) << tie_text << " " << units;
      ASSERT_EQ(float_text(up, 10), high) << tie_text << " " << units;
      checked += 2;
      if (textui::panel_fixed_form(up)) continue;
      char text[textui::panel_text_size];
      textui::panel_text(-up, text);
      ASSERT_EQ(std::string(text, sizeof text), "-" + high.substr(1)) << tie_text << " " << units;
      ++checked;
    }
  }
  EXPECT_GT(checked, 400000);
}

// Where the program's numbers live and a little beyond (the runs that decay towards 1e-216 and further): every
// decimal exponent from -400 to 400 with random values, ties and their neighbours, in every form of the panels.
TEST(FastFormatters, PanelTextsAgreeWithTheExactReferenceFromMinus400To400) {
  std::mt19937_64 rng(1224);
  for (int e10 = -400; e10 <= 400; ++e10) {
    SCOPED_TRACE(e10);
    const long double tie = near_tie(rng, 2, e10);
    for (long double v : {random_near_power(rng, e10), tie, std::nextafter(tie, 0.0L), std::nextafter(tie, tie * 2)}) {
      for (long double w : {v, -v}) {
        const std::string exact =
            textui::panel_fixed_form(w) ? textui::fixed_text_exact(w, 10, 5) : textui::float_text_exact(w, 10);
        ASSERT_EQ(textui::real_to_text(w, 10), exact);
        char text[textui::panel_text_size];
        textui::panel_text(w, text);
        ASSERT_EQ(std::string(text, sizeof text), exact);
      }
    }
  }
  // The fixed form over its whole range, every count of integer digits, both signs, and its ties.
  std::uniform_real_distribution<double> whole(-1000, 10000), digits(-4, 4);
  for (int i = 0; i < 20000; ++i) {
    const long double magnitude = std::pow(10.0L, static_cast<long double>(digits(rng)));
    const std::string tie_text = std::to_string(rng() % 100000000) + "5e-6";
    const long double tie = std::strtold(tie_text.c_str(), nullptr);
    for (long double v : {static_cast<long double>(whole(rng)), magnitude, -magnitude / 10, tie, -tie / 10,
                          std::nextafter(tie, 0.0L)}) {
      if (!textui::panel_fixed_form(v)) continue;
      char text[textui::panel_text_size];
      textui::panel_text(v, text);
      ASSERT_EQ(std::string(text, sizeof text), textui::fixed_text_exact(v, 10, 5)) << static_cast<double>(v);
    }
  }
}

// A value known to within d may be shown when panel_text_settled says so: then every value within d has its
// text. Checked at the ends and inside, for values spread over both forms and for values right at the changes
// of the texts (ties of both forms, the form's edges), where it must say no as soon as d reaches the change.
TEST(PanelTextSettled, OnlyWhereEveryValueWithinTheDistanceHasTheSameText) {
  std::mt19937_64 rng(77);
  std::uniform_real_distribution<double> magnitude(-40, 4), spread(-19, -4);
  std::vector<long double> values;
  for (int i = 0; i < 20000; ++i) values.push_back(std::pow(10.0L, static_cast<long double>(magnitude(rng))));
  for (int e10 = -40; e10 <= 3; ++e10)
    for (int i = 0; i < 30; ++i) {
      const long double tie = e10 >= -4
                                  ? (static_cast<long double>(rng() % 100000) + 0.5L) * 1e-5L * std::pow(10.0L, e10 + 4)
                                  : near_tie(rng, 2, e10);
      values.push_back(tie);
      values.push_back(std::nextafter(tie, 0.0L));
      values.push_back(std::nextafter(tie, 1.0L));
      values.push_back(tie * (1 + 1e-17L));
    }
  for (long double edge : {textui::panel_fixed_small, 9.95e-5L, 9.95e-6L, 1.05e-7L, 9999.99999L})
    for (long double step : {0.0L, 1e-21L, 1e-19L, 1e-12L})
      for (long double v : {edge - step, edge + step}) values.push_back(v);
  int settled = 0;
  for (long double v : values) {
    for (int k = 0; k < 4; ++k) {
      const long double d = v * std::pow(10.0L, static_cast<long double>(spread(rng)));
      if (!textui::panel_text_settled(v, d)) continue;
      ++settled;
      const std::string text = textui::real_to_text(v, 10);
      for (long double w : {v - d, v + d, v - d / 2, v + d / 3, std::nextafter(v - d, v), std::nextafter(v + d, v)})
        ASSERT_EQ(textui::real_to_text(w, 10), text) << static_cast<double>(v) << " within " << static_cast<double>(d);
    }
  }
  EXPECT_GT(settled, static_cast<int>(values.size()) * 3);  // most values are far from a change
  // No answer it cannot give: zero, negative values, NaN, a distance as large as the value.
  for (long double v : {0.0L, -0.5L, std::numeric_limits<long double>::quiet_NaN()})
    EXPECT_FALSE(textui::panel_text_settled(v, 0));
  EXPECT_FALSE(textui::panel_text_settled(0.5L, 0.5L));
  EXPECT_TRUE(textui::panel_text_settled(0.123454L, 1e-12L));
  EXPECT_FALSE(textui::panel_text_settled(0.123454L, 1e-6L));  // 0.123455 is within reach
  EXPECT_TRUE(textui::panel_text_settled(1.23e-9L, 1e-14L));
  EXPECT_FALSE(textui::panel_text_settled(1.2499e-9L, 1e-13L));
}

// panel_text_within writes panel_text's text and says yes only where every value within d has it. Counted out
// unit by unit round the exact ties of the fixed form (odd multiples of 1/64: v * 10^5 ends in .5) and round
// values next to them, with distances of a few units; its answer for larger distances against the ends and the
// middle; and away from its own range (the floating form, the edges of the forms) it answers as
// panel_text_settled.
TEST(PanelTextWithin, WritesThePanelTextAndSaysYesOnlyWhereTheTextHolds) {
  const auto text_of = [](long double v) {
    char text[textui::panel_text_size];
    textui::panel_text(v, text);
    return std::string(text, sizeof text);
  };
  const auto within = [](long double v, long double d, bool& holds) {
    char text[textui::panel_text_size];
    holds = textui::panel_text_within(v, d, text);
    return std::string(text, sizeof text);
  };
  int yes = 0, could = 0;
  for (int odd = 1; odd < 64 * 4000; odd += 2 * 37) {
    const long double tie = odd / 64.0L;
    if (tie < 0x1p-13L || tie >= 0x1p12L) continue;
    for (int from_tie : {-40, -7, -1, 0, 1, 3, 12, 40}) {
      long double v = tie;
      for (int i = 0; i < std::abs(from_tie); ++i) v = std::nextafter(v, from_tie < 0 ? 0.0L : 1e9L);
      for (int units : {0, 1, 2, 5, 11, 39}) {
        const long double d = units * (std::nextafter(v, 1e9L) - v);
        bool holds = false;
        ASSERT_EQ(within(v, d, holds), text_of(v));
        // Every value within d, one by one.
        bool same = true;
        long double below = v, above = v;
        for (int i = 0; i <= 2 * units + 2; ++i) {  // below a power of two the units are halves
          if (v - below <= d) same = same && text_of(below) == text_of(v);
          if (above - v <= d) same = same && text_of(above) == text_of(v);
          below = std::nextafter(below, 0.0L);
          above = std::nextafter(above, 1e9L);
        }
        if (holds) { ASSERT_TRUE(same) << static_cast<double>(v) << " within " << units << " units"; }
        yes += holds;
        could += same;
      }
    }
  }
  EXPECT_GT(yes, could * 9 / 10) << "it says yes almost wherever the text holds";
  // Larger distances, over the whole range of the shortcut and its edges.
  std::mt19937_64 rng(2412);
  std::uniform_real_distribution<double> magnitude(-4.5, 4.2), spread(-19, -5);
  for (int i = 0; i < 40000; ++i) {
    const long double v = std::pow(10.0L, static_cast<long double>(magnitude(rng)));
    const long double d = v * std::pow(10.0L, static_cast<long double>(spread(rng)));
    bool holds = false;
    ASSERT_EQ(within(v, d, holds), text_of(v));
    if (v < 0x1p-13L || v >= 0x1p12L || d >= 1e-6L) {
      EXPECT_EQ(holds, textui::panel_text_settled(v, d)) << static_cast<double>(v);
      continue;
    }
    if (!holds) continue;
    for (long double w : {v - d, v + d, v - d / 2, v + d / 3, std::nextafter(v - d, v), std::nextafter(v + d, v)})
      ASSERT_EQ(text_of(w), text_of(v)) << static_cast<double>(v) << " within " << static_cast<double>(d);
  }
  // The edges of its range and of the forms, zero, negative values, NaN.
  for (long double v :
       {0x1p-13L, std::nextafter(0x1p-13L, 0.0L), 0x1p12L, std::nextafter(0x1p12L, 0.0L), textui::panel_fixed_small,
        9999.99999L, 0.0L, -0.5L, -1e-30L, 3.3e-11L, std::numeric_limits<long double>::quiet_NaN()}) {
    bool holds = false;
    EXPECT_EQ(within(v, 0, holds), text_of(v));
    if (!(v >= 0x1p-13L && v < 0x1p12L)) {
      EXPECT_EQ(holds, textui::panel_text_settled(v, 0)) << static_cast<double>(v);
    }
  }
  bool holds = true;
  within(1562.5L / 100000, 0, holds);  // 1/64: an exact tie has no room at all
  EXPECT_FALSE(holds);
  within(0.123454L, 1e-12L, holds);
  EXPECT_TRUE(holds);
  within(0.123454L, 1e-6L, holds);  // 0.123455 is within reach
  EXPECT_FALSE(holds);
}

TEST(ParseRealField, AcceptsOnlyDecimalReals) {
  struct {
    const char* text;
    bool ok;
    long double value;
  } cases[] = {
      {"", true, 0},
      {"1", true, 1},
      {".5", true, 0.5L},
      {"-.5", true, -0.5L},
      {"+2.", true, 2},
      {".", true, 0},
      {"1.5e3", true, 1500},
      {"1E-2", true, 0.01L},
      {"2e35", true, 2e35L},
      {"0.1", true, 0.1L},
      {"1e4932", true, 1e4932L},
      {"1e4998", false, 0},  // within the exponent range but beyond the extended range
      {"1e-4998", true, 0},  // underflows to 0: accepted
      {"1e-4950", true, 1e-4950L},
      {"1e4999", false, 0},
      {"1e-4999", false, 0},
      {"1e+04998", false, 0},
      {"1,5", false, 0},
      {"1.5x", false, 0},
      {" 1", false, 0},
      {"1 ", false, 0},
      {"1 000", false, 0},
      {"0x10", false, 0},
      {"inf", false, 0},
      {"nan", false, 0},
      {"-", false, 0},
      {"+", false, 0},
      {"e5", false, 0},
      {"1e", false, 0},
      {"1e+", false, 0},
      {"--1", false, 0},
      {"1.2.3", false, 0},
      {"1e5.0", false, 0},
  };
  for (const auto& c : cases) {
    long double v = 42;
    EXPECT_EQ(textui::parse_real_field(c.text, v), c.ok) << c.text;
    EXPECT_EQ(v, c.ok ? c.value : 42) << c.text;
  }
  long double v = 0;
  ASSERT_TRUE(textui::parse_real_field("-0.015625", v));
  EXPECT_EQ(v, -0.015625L);
  ASSERT_TRUE(textui::parse_real_field("3e-4951", v));  // rounds to the smallest subnormal
  EXPECT_EQ(v, LDBL_TRUE_MIN);
  ASSERT_TRUE(textui::parse_real_field("1e-4951", v));  // below half of it: rounds to 0
  EXPECT_EQ(v, 0);
}

TEST(ParseIntegerFields, RefuseTextsOutsideTheType) {
  struct {
    const char* text;
    bool ok16;
    bool ok32;
    int64_t value;
  } cases[] = {
      {"", true, true, 0},
      {"32767", true, true, 32767},
      {"-32768", true, true, -32768},
      {"32768", false, true, 32768},
      {"-32769", false, true, -32769},
      {"+12", true, true, 12},
      {"2147483647", false, true, 2147483647LL},
      {"-2147483648", false, true, -2147483648LL},
      {"2147483648", false, false, 0},
      {"99999999999999999999", false, false, 0},
      {"1.0", false, false, 0},
      {"1e3", false, false, 0},
      {"-", false, false, 0},
      {" 5", false, false, 0},
      {"5x", false, false, 0},
  };
  for (const auto& c : cases) {
    int16_t a = 7;
    int32_t b = 7;
    EXPECT_EQ(textui::parse_integer_field(c.text, a), c.ok16) << c.text;
    EXPECT_EQ(textui::parse_longint_field(c.text, b), c.ok32) << c.text;
    EXPECT_EQ(a, c.ok16 ? c.value : 7) << c.text;
    EXPECT_EQ(b, c.ok32 ? c.value : 7) << c.text;
  }
}

}  // namespace
