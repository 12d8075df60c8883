// Code page 437: the characters of the text screen and the graphics font, and their Unicode equivalents.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The Unicode character that code page 437 shows for `code`, the glyphs of codes 1..31 and 127 included
// (smileys, card suits, arrows, the house). Code 0 is shown as a blank.
char32_t cp437_to_unicode(uint8_t code);
// Append the UTF-8 form of a code page 437 character.
void append_utf8(std::string& out, uint8_t code);

}  // namespace platform
