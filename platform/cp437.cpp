// Code page 437 to Unicode: the table of all 256 characters and their UTF-8 form.
#include "platform/cp437.h"

#include <cstdint>
#include <vector>

namespace platform {

namespace {

// Every code's Unicode character, sixteen to a line; code 0 shows as a blank, 255 is the no-break space.
constexpr char32_t table[256 + 1] =
    U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼"
    U"►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
    U" !\"#$%&'()*+,-./"
    U"0123456789:;<=>?"
    U"@ABCDEFGHIJKLMNO"
    U"PQRSTUVWXYZ[\\]^_"
    U"`abcdefghijklmno"
    U"pqrstuvwxyz{|}~⌂"
    U"ÇüéâäàåçêëèïîìÄÅ"
    U"ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
    U"áíóúñÑªº¿⌐¬½¼¡«»"
    U"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    U"└┴┬├─┼╞╟╚╔╩╦╠═╬╧"
    U"╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    U"αßΓπΣσµτΦΘΩδ∞φε∩"
    U"≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";

static_assert(table[256] == U'\0', "the table holds exactly 256 characters");

}  // namespace

char32_t cp437_to_unicode(uint8_t code) { return table[code]; }

void append_utf8(std::string& out, uint8_t code) {
  const char32_t c = table[code];
  // Three bytes are enough, as the table holds nothing above U+FFFF. Code 130 (U+00E9) becomes C3
  // A9, and code 219 (U+2588) becomes E2 96 88.
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

int unicode_to_cp437(char32_t c) {
  if (c == U' ') return 32;
  // The codes of the Basic Multilingual Plane, made once: screens are read back cell by cell.
  static const std::vector<int16_t> codes = [] {
    std::vector<int16_t> v(0x10000, -1);
    // Code 0 is left out, so its blank cannot take the place of 32. Counting down lets the lowest
    // code win should a character stand in the table twice.
    for (int code = 255; code >= 1; --code)
      if (table[code] < 0x10000) v[table[code]] = static_cast<int16_t>(code);
    return v;
  }();
  return c < 0x10000 ? codes[c] : -1;
}

// `out` is written only on success, so a caller must look at the returned length first.
size_t decode_utf8(std::string_view text, size_t pos, char32_t& out) {
  if (pos >= text.size()) return 0;
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  size_t length = 0;
  char32_t c = 0;
  if (lead < 0x80) {
    out = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, c = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, c = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, c = lead & 0x07;
  } else {
    // A continuation byte (0x80 to 0xBF) or 0xF8 and above cannot start a character.
    return 0;
  }
  // A character cut off by the end of the text counts as malformed, and no byte past the end is
  // read.
  if (pos + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(pos + i) & 0x3F);
  }
  // Refuse overlong forms so that each character has one spelling.
  const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  // C0 AF would decode to 0x2F, below the 0x80 that two bytes must reach, so it is refused. Four
  // bytes can also encode values past U+10FFFF.
  if (c < least[length] || c > 0x10FFFF) return 0;
  out = c;
  return length;
}

std::string escaped_excerpt(std::string_view bytes, size_t max_chars) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  size_t shown = 0, pos = 0;
  // The limit counts what is taken from the input, not the output's length: an escaped byte counts
  // once but prints as four characters.
  while (pos < bytes.size() && shown < max_chars) {
    const unsigned char b = static_cast<unsigned char>(bytes[pos]);
    char32_t c = 0;
    const size_t length = b >= 0x80 ? decode_utf8(bytes, pos, c) : 0;
    if (b == '\\') {
      out += "\\\\";
      ++pos;
    } else if (b >= 0x20 && b < 0x7F) {
      out += static_cast<char>(b);
      ++pos;
    } else if (length > 0 && c >= 0xA0 && !(c >= 0xD800 && c <= 0xDFFF) && c != 0x2028 && c != 0x2029 && c != 0xFEFF) {
      out.append(bytes.substr(pos, length));
      pos += length;
    } else {
      out += "\\x";
      out += hex[b >> 4];
      out += hex[b & 15];
      // Just one byte is passed, even when a whole character was refused; its other bytes are
      // escaped on the next rounds. U+2028 prints as \xe2\x80\xa8 and uses three of max_chars.
      ++pos;
    }
    ++shown;
  }
  if (pos < bytes.size()) out += "...";
  return out;
}

}  // namespace platform
