// Fuzz target: the Real, Integer and LongInt field parsers against an independent grammar matcher, and the
// fast number formatters against their exact reference.
//
// A first byte below 0xF0 chooses the parser, the rest is the field's text, passed as a view that ends exactly
// at the end of the fuzzer's buffer, so a read past the text is caught by AddressSanitizer. From 0xF0 on, the
// next ten bytes are the bits of a real (any exponent, any significand, subnormals, infinities and NaNs) and
// the byte after them picks the widths and decimals it is written with.
#undef NDEBUG  // the checks below stay on in every build type
#include <cassert>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <string_view>

#include "textui/numtext.h"
#include "textui/numtext_exact.h"

namespace {

// Texts longer than any field; the regex engine recurses per character, so its input stays short.
constexpr size_t longest_text = 256;

const std::regex& real_grammar() {
  static const std::regex re("^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]*)([eE][+-]?([0-9]+))?$");
  return re;
}
const std::regex& integer_grammar() {
  static const std::regex re("^[+-]?([0-9]+)$");
  return re;
}

// A run of decimal digits compared with a bound without converting it (leading zeros allowed).
bool digits_at_most(const std::string& digits, const std::string& bound) {
  size_t i = 0;
  while (i + 1 < digits.size() && digits[i] == '0') ++i;
  const std::string d = digits.substr(i);
  if (d.size() != bound.size()) return d.size() < bound.size();
  return d <= bound;
}

bool same_bits(long double a, long double b) { return a == b && std::signbit(a) == std::signbit(b); }

void check_real(std::string_view text) {
  const long double untouched = 12345.678L;
  long double got = untouched;
  const bool accepted = textui::parse_real_field(text, got);
  const std::string s(text);
  if (s.empty()) {
    assert(accepted && got == 0 && "an empty Real field reads as 0");
    return;
  }
  std::smatch m;
  bool expect = std::regex_match(s, m, real_grammar());
  if (expect && m[4].matched) expect = digits_at_most(m[4].str(), "4998");
  if (!expect) {
    assert(!accepted && "a Real text outside the grammar is refused");
    assert(same_bits(got, untouched) && "a refused text leaves the value untouched");
    return;
  }
  const bool has_digit = s.find_first_of("0123456789") < (m[3].matched ? static_cast<size_t>(m.position(3)) : s.size());
  long double want;
  if (!has_digit) {
    want = s[0] == '-' ? -0.0L : 0.0L;
  } else {
    errno = 0;
    want = std::strtold(s.c_str(), nullptr);
    if (std::isinf(want)) {
      assert(!accepted && "a Real beyond the extended range is refused");
      assert(same_bits(got, untouched) && "a refused text leaves the value untouched");
      return;
    }
  }
  assert(accepted && "a Real text of the grammar inside the range is accepted");
  assert(same_bits(got, want) && "a Real is converted with correct rounding");
}

template <typename T>
void check_integer(std::string_view text, bool (*parse)(std::string_view, T&), const char* high, const char* low) {
  const T untouched = 77;
  T got = untouched;
  const bool accepted = parse(text, got);
  const std::string s(text);
  if (s.empty()) {
    assert(accepted && got == 0 && "an empty integer field reads as 0");
    return;
  }
  std::smatch m;
  bool expect = std::regex_match(s, m, integer_grammar());
  if (expect) expect = digits_at_most(m[1].str(), s[0] == '-' ? low : high);
  if (!expect) {
    assert(!accepted && "an integer text outside the grammar or the range is refused");
    assert(got == untouched && "a refused text leaves the value untouched");
    return;
  }
  assert(accepted && "an integer text of the grammar inside the range is accepted");
  const long long want = std::strtoll(s.c_str(), nullptr, 10);
  assert(static_cast<long long>(got) == want && "an integer is read exactly");
}

// The fast fixed, floating and panel texts of the real in `bits` are those of the exact reference.
void check_formatters(const uint8_t* bits, size_t size) {
  unsigned char bytes[sizeof(long double)] = {};
  std::memcpy(bytes, bits, size < 10 ? size : 10);
  long double v;
  std::memcpy(&v, bytes, sizeof v);
  // Only the canonical encodings: the integer bit is set exactly when the exponent field is not zero. The
  // others (unnormals, pseudo-infinities, pseudo-denormals) are no value that arithmetic or a field makes.
  const bool integer_bit = (bytes[7] & 0x80) != 0;
  const bool exponent_zero = bytes[8] == 0 && (bytes[9] & 0x7f) == 0;
  if (integer_bit == exponent_zero) return;
  const int pick = size > 10 ? bits[10] : 0;
  const int width = 10 + pick % 17;  // 10 .. 26: 1 to 17 further digits
  assert(textui::float_text(v, width) == textui::float_text_exact(v, width) && "the floating form is exact");
  assert(textui::float_text(v, 10) == textui::float_text_exact(v, 10) && "the panels' floating form is exact");
  const int decimals = (pick / 17) % 20;
  if (std::fabs(v) < 1e30L)  // beyond, the fixed form is the exact reference itself
    assert(textui::fixed_text(v, 0, decimals) == textui::fixed_text_exact(v, 0, decimals) && "the fixed form is exact");
  const std::string panel =
      textui::panel_fixed_form(v) ? textui::fixed_text_exact(v, 10, 5) : textui::float_text_exact(v, 10);
  assert(textui::real_to_text(v, 10) == panel && "the panel text is exact");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > longest_text + 1) return 0;
  if (data[0] >= 0xF0) {
    check_formatters(data + 1, size - 1);
    return 0;
  }
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: check_real(text); break;
    case 1: check_integer<int16_t>(text, textui::parse_integer_field, "32767", "32768"); break;
    default: check_integer<int32_t>(text, textui::parse_longint_field, "2147483647", "2147483648"); break;
  }
  return 0;
}
