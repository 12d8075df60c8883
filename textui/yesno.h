// The yes/no question: one line with the buttons "Tak" and "Nie", chosen by arrows or initials.
#pragma once

#include <cstdint>
#include <string_view>

namespace textui {

// Attributes of the buttons, monochrome / colour.
inline constexpr uint8_t yes_no_bar_mono = 0x70, yes_no_bar_colour = 0x74;      // the selected button
inline constexpr uint8_t yes_no_key_mono = 0x0F, yes_no_key_colour = 0x4F;      // initial of the other
inline constexpr uint8_t yes_no_plain_mono = 0x07, yes_no_plain_colour = 0x47;  // rest of the other

// Asks `question` (at most 60 characters) in a box centred on column 40 at rows row..row+2 and returns
// 1 for Tak or 2 for Nie (the start selection). Left/Right move, T/t and N/n answer at once, Enter takes
// the selection, Esc answers Nie unless `enter_only`. The screen is saved before and restored after.
int16_t ask_yes_no(std::string_view question, int16_t row, bool enter_only);

}  // namespace textui
