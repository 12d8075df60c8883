// The two bitmap fonts in code page 437 order, read from the console fonts when the program is built.
#pragma once

#include <cstdint>

namespace platform {

// Each row is one byte, bit 7 the leftmost pixel.
extern const uint8_t font8x8[256][8];    // the graphics font (font 0)
extern const uint8_t font8x16[256][16];  // the text screen's glyphs

}  // namespace platform
