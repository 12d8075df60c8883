// The terminal's input bytes as PC keys: escape sequences of the xterm, VT220, rxvt and Linux-console kinds, UTF-8,
// replies to queries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/keyboard.h"

namespace platform {

// How the terminal at hand sends its keys.
struct TermKeyOptions {
  uint8_t erase = 127;  // the byte its Backspace sends (the terminal's erase character): 127 or 8
};

// What the front of the input is: a key, a reply to one of the display's queries, or neither.
struct TermInput {
  size_t used = 0;  // bytes it takes from the front of the input; 0 only when the input is incomplete
  bool has_key = false;
  Key key{};  // the PC key, when has_key
  // Replies: the primary device attributes (and whether they name sixel graphics, attribute 4),
  // the size of the text area and of one cell in pixels (0 when not a reply of that kind).
  bool attributes = false;
  bool sixel = false;
  int area_width = 0, area_height = 0;
  int cell_width = 0, cell_height = 0;
};

// Decodes the first key or reply at the front of `input`. While more bytes may follow soon (`at_end`
// false), an input that could be the start of a longer sequence (a lone ESC, ESC [ 1 ; 5, half a UTF-8
// character) is incomplete: `used` is 0 and the caller waits for more. Once the short wait for more has
// passed (`at_end` true), ESC alone is the Esc key and whatever followed it is decoded on its own.
// Sequences that mean no PC key (unknown ones, focus and paste marks) and characters that code page
// 437 lacks are taken without a key. A pure function over its arguments.
TermInput decode_term_input(std::string_view input, bool at_end, const TermKeyOptions& options);

}  // namespace platform
