// Code page 437: the characters of the text screen and the graphics font, and their Unicode equivalents.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The Unicode character that code page 437 shows for `code`, the glyphs of codes 1..31 and 127 included
// (smileys, card suits, arrows, the house). Code 0 is shown as a blank.
char32_t cp437_to_unicode(uint8_t code);
// Append the UTF-8 form of a code page 437 character.
void append_utf8(std::string& out, uint8_t code);
// The code page 437 character shown as `c`, or -1 when there is none (a blank gives 32, not 0).
int unicode_to_cp437(char32_t c);
// Decode one UTF-8 character of `text` starting at `pos`: its length in bytes (0 when malformed or at
// the end) and the character in `out`.
size_t decode_utf8(std::string_view text, size_t pos, char32_t& out);

// Any bytes (a script token, a command-line argument) made safe to print in a one-line message: the
// first `max_chars` characters, printable ASCII and well-formed UTF-8 of printable characters as they
// are, a backslash as \\, every other byte (escape sequences, NULs, line ends,
// malformed UTF-8) as \xHH; "..." stands after an excerpt that was cut.
std::string escaped_excerpt(std::string_view bytes, size_t max_chars);

}  // namespace platform
