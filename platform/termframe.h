// The terminal's frames: the text screen or the graphics picture as the bytes that change what the terminal shows.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// What the terminal display knows of its terminal.
struct TermGeometry {
  int cols = 80, rows = 25;
  int area_w = 0, area_h = 0;  // the text area in pixels, when the terminal tells it
  bool sixel = false;          // the device attributes name sixel graphics
  bool linux_console = false;  // TERM=linux: no quadrant glyphs, no cursor-shape sequence
};

// The program's screen needs this much of the terminal; a smaller one shows a notice in its place.
inline constexpr int term_need_cols = 80;
inline constexpr int term_need_rows = 25;
bool term_too_small(const TermGeometry& term);

// Begins anew for a terminal that shows nothing of the program yet.
void term_frames_start();
// The terminal was cleared or taken again: its attributes and cursor are no longer known, and the next
// frame clears it and sends everything.
void term_frames_forget();
// The next frame clears the terminal and sends everything (its size or kind changed).
void term_frames_redraw();

// The next frame of the text screen (the console's cells and cursor, or the notice while the terminal is
// too small), or of the graphics screen (`before`: the framebuffer of the frame before where it is of
// the same size, else null): the bytes to write at once, from the start of synchronized output to its
// end. Afterwards the terminal is taken to show that frame.
const std::string& term_text_frame(const TermGeometry& term);
// `first_row`..`last_row`: the rows that can differ from `before` (the frame step's changed rows); of them, where
// `rows` is given, only those it marks (bit y % 64 of rows[y / 64]).
const std::string& term_graphics_frame(const TermGeometry& term, const uint8_t* pixels, int height,
                                       const uint8_t* before, int first_row = 0, int last_row = 1 << 30,
                                       const uint64_t* rows = nullptr);

}  // namespace platform
