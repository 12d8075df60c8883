// The key-hint bar on row 25, the one-line message boxes, and the printer status.
#pragma once

#include <cstdint>
#include <string_view>

namespace textui {

inline constexpr uint8_t hint_bar_attr = 0x70;  // black on light grey in both schemes

// The attribute of the key names: 0x0F monochrome, 0x74 colour; 0 before the first show_keys.
uint8_t hint_attr();

// Draws hint line `variant` (1..18; any other number gives the bare bar) on row 25, then leaves the
// cursor at column 6 of row 25 and the attribute white on black.
void show_keys(int16_t variant);

// Hides the cursor if shown (remembering it), saves the screen, and draws the message (cut to 78, the
// most that fits inside a frame of the whole width) in a
// box at rows 21..23 centred on column 40.
void open_message_box(std::string_view message);
// Restores the screen, and shows the cursor again if it was shown when the box opened.
void close_message_box();
// Box, hint "Esc - powrot", waits for Esc (a tone for every key), restores.
void message_box(std::string_view message);
// Box, hint "Space - powrot", waits silently for the space bar, restores.
void message_box_space(std::string_view message);

// Printer status codes.
inline constexpr int16_t printer_off_line = 0;
inline constexpr int16_t printer_is_ready = 1;
inline constexpr int16_t printer_no_paper = 2;
inline constexpr int16_t printer_time_out = 3;
inline constexpr int16_t printer_io_error = 4;

// The status of the first parallel printer; print only when it is 1.
int16_t printer_ready();
// The mapping of a status byte: bit 3 -> 4, else bit 0 -> 3, else bit 5 -> 2, else bit 4 -> 1, else 0.
int16_t printer_status_code(uint8_t status_byte);

// The module's start state: no hint_attr, no message box state.
void reset_hints();

}  // namespace textui
