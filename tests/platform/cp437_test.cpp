// Tests of the code page 437 table and its UTF-8 forms.
#include "platform/cp437.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

// Checks the code page table against the UTF-8 encoder and decoder in both directions. A fixed
// list ties chosen codes to their character and exact bytes, a loop then sends codes 1 to 255
// through the table, the reverse lookup, the encoder and the decoder, and malformed bytes must be
// refused last.
TEST(Cp437, CharactersAndTheirUtf8) {
  const struct {
    uint8_t code;
    char32_t unicode;
    const char* utf8;
  } cases[] = {
      {0, U' ', " "},
      {1, U'☺', "\xE2\x98\xBA"},
      {2, U'☻', "\xE2\x98\xBB"},
      {7, U'•', "\xE2\x80\xA2"},
      {13, U'♪', "\xE2\x99\xAA"},
      {15, U'☼', "\xE2\x98\xBC"},
      {16, U'►', "\xE2\x96\xBA"},
      {21, U'§', "\xC2\xA7"},
      {27, U'←', "\xE2\x86\x90"},
      {31, U'▼', "\xE2\x96\xBC"},
      {32, U' ', " "},
      {'A', U'A', "A"},
      {'~', U'~', "~"},
      {127, U'⌂', "\xE2\x8C\x82"},
      {0x80, U'Ç', "\xC3\x87"},
      {0x9E, U'₧', "\xE2\x82\xA7"},
      {0xA2, U'ó', "\xC3\xB3"},
      {0xB0, U'░', "\xE2\x96\x91"},
      {0xB1, U'▒', "\xE2\x96\x92"},
      {0xB3, U'│', "\xE2\x94\x82"},
      {0xC4, U'─', "\xE2\x94\x80"},
      {0xC9, U'╔', "\xE2\x95\x94"},
      {0xDB, U'█', "\xE2\x96\x88"},
      {0xDF, U'▀', "\xE2\x96\x80"},
      {0xE1, U'ß', "\xC3\x9F"},
      {0xE6, U'µ', "\xC2\xB5"},
      {0xEA, U'Ω', "\xCE\xA9"},
      {0xF9, U'∙', "\xE2\x88\x99"},
      {0xFA, U'·', "\xC2\xB7"},
      {0xFD, U'²', "\xC2\xB2"},
      {0xFE, U'■', "\xE2\x96\xA0"},
      {0xFF, U'\u00A0', "\xC2\xA0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::cp437_to_unicode(c.code), c.unicode) << "code " << int{c.code};
    // The string starts non-empty to show that append_utf8 adds at the end: code 0x80 must give
    // "<" followed by C3 87.
    std::string out = "<";
    platform::append_utf8(out, c.code);
    EXPECT_EQ(out, std::string("<") + c.utf8) << "code " << int{c.code};
  }
}

TEST(Cp437, EveryCodeHasItsOwnCharacterAndComesBack) {
  std::set<char32_t> seen;
  // Code 0 is left out because it maps to a space just as code 32 does, so the set would report a
  // repeat.
  for (int code = 1; code < 256; ++code) {
    const char32_t c = platform::cp437_to_unicode(static_cast<uint8_t>(code));
    EXPECT_TRUE(seen.insert(c).second) << "code " << code << " repeats U+" << std::hex << static_cast<uint32_t>(c);
    EXPECT_EQ(platform::unicode_to_cp437(c), code);
    std::string utf8;
    platform::append_utf8(utf8, static_cast<uint8_t>(code));
    char32_t back = 0;
    // The return value is the number of bytes used, so it must equal the whole length, 3 for code
    // 1.
    EXPECT_EQ(platform::decode_utf8(utf8, 0, back), utf8.size()) << "code " << code;
    EXPECT_EQ(back, c) << "code " << code;
  }
  EXPECT_EQ(platform::unicode_to_cp437(U'€'), -1);
}

TEST(Cp437, MalformedUtf8IsRefused) {
  // In order: a lone continuation byte, a lead byte with nothing after it, one followed by a
  // non-continuation byte, overlong forms of two and three bytes, a five-byte form, and a
  // surrogate cut short.
  const char* cases[] = {"\x80", "\xC3", "\xC3\x28", "\xC0\xAF", "\xE0\x80\xAF", "\xF8\x88\x80\x80\x80", "\xED\xA0"};
  for (const char* text : cases) {
    char32_t c = 0;
    EXPECT_EQ(platform::decode_utf8(text, 0, c), 0u) << "bytes of " << text;
  }
  char32_t c = 0;
  EXPECT_EQ(platform::decode_utf8("", 0, c), 0u);
}

}  // namespace
