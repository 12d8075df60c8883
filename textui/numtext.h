// Numbers as text and back: the fixed and floating forms of reals, the panels' and fields' texts, the field parsers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace textui {

// Every formatter rounds the exact binary value to the digits shown, to nearest, an exact tie away
// from zero; a carry may lengthen the integer part or raise the exponent. "Negative" means v < 0, so
// -0 is written like 0. Infinities and NaN (which no run or field produces) are written "INF", "-INF"
// and "NAN", padded on the left.

// Fixed form: the minus sign if v < 0, the integer digits, a point and `decimals` decimals (no point when
// `decimals` is 0), padded with blanks on the left to `width` characters (never cut).
std::string fixed_text(long double v, int width, int decimals);

// Floating form in `width` characters: a blank or a minus sign, one digit, a point, width - 9 further
// digits (at least 1, at most 17), "E", the exponent's sign and four exponent digits, padded with blanks on
// the left to `width`. Widths below 10 still give the 10-character text.
std::string float_text(long double v, int width);

// The run screen's panel value: the fixed form with 5 decimals when panel_fixed_form(v), otherwise the floating
// form in 10 characters; cut to 80 characters.
std::string real_to_text(long double v, int width);

// The range of the panels' fixed form: panel_fixed_low <= v <= panel_fixed_high and |v| >= panel_fixed_small
// or v = 0; outside it they write the floating form.
inline constexpr long double panel_fixed_low = -999.99999L;
inline constexpr long double panel_fixed_high = 9999.99999L;
inline constexpr long double panel_fixed_small = 0.0001L;
inline bool panel_fixed_form(long double v) {
  return v >= panel_fixed_low && v <= panel_fixed_high && (v == 0 || v >= panel_fixed_small || -v >= panel_fixed_small);
}

// real_to_text(v, 10), which always has panel_text_size characters, written into out[0 .. panel_text_size).
// The panel's values take the value by reference: the text comes from its bits, read where the value lies, and
// a value the caller has in memory then never passes through the floating-point unit (on 80-bit reals a store
// of one and its reload cost more than the whole formatting).
inline constexpr int panel_text_size = 10;
void panel_text(const long double& v, char* out);

// Whether every value within `d` of v (d >= 0) has v's panel text, so that a value known only to within d
// may be shown without being known exactly. Answers for 1e-60 < v < 1e15 and d well below v; false
// where it cannot tell (v near a change of the text, or outside that range, or v not a positive number).
bool panel_text_settled(long double v, long double d);

// panel_text(v, out), and whether every value within `d` of v (d >= 0) has that text, as panel_text_settled
// answers it. For a positive v of the fixed form away from its edges the answer comes from the remainder the
// rounding leaves, which the formatting computes anyway; elsewhere from panel_text_settled.
bool panel_text_within(const long double& v, const long double& d, char* out);

// The text of a Real field before the field editor's fit check: the fixed form with `decimals` when
// decimals < width, otherwise the floating form in `width`. A text longer than `width` does not fit.
std::string real_field_text(long double v, int width, int decimals);

// The same texts computed the slow, exact way are in textui/numtext_exact.h: the fast ones here give the same
// texts for every value.

// An integer right-aligned in `width` cells (a minus sign for negatives; never cut).
std::string integer_text(int64_t v, int width);

// Reads a Real field's trimmed text: empty gives 0; otherwise an optional sign, digits with an optional
// point (at least one digit or the point), an optional exponent of E or e with an optional sign and digits,
// between -4998 and 4998, and nothing else. Converted with correct rounding; a value beyond the extended
// range is refused. Returns false (value untouched) when refused.
bool parse_real_field(std::string_view text, long double& value);

// Reads an Integer (16-bit) or LongInt (32-bit) field's trimmed text: empty gives 0; otherwise an
// optional sign and at least one digit, nothing else, within the type's range. False when refused.
bool parse_integer_field(std::string_view text, int16_t& value);
bool parse_longint_field(std::string_view text, int32_t& value);

}  // namespace textui
