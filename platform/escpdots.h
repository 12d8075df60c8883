// The dots a dot-matrix printer puts on paper for an ESC/P byte stream (bit images, spaces, line feeds).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

// The printed dots: `width` x `height` of them, row after row, 1 for a dot. A dot is 1/60 inch wide
// (the single density of ESC * 0, the density the program prints in) and 1/72 inch high (one needle).
struct PrintedDots {
  int width = 0, height = 0;
  std::vector<uint8_t> dots;
};

// The paper after `stream`: ESC * m nL nH (bit images, each byte a column of eight needles, the top
// needle in 0x80; densities other than 60 dots an inch are placed in the 1/60 inch they fall in), ESC 3 n
// (line spacing n/216 inch; 1/6 inch before it), ESC @, CR, LF, FF, and printable characters, which
// only move the head on by 1/10 inch (their letters are not drawn). Other ESC sequences are passed over
// with no dots. The paper is as wide as the rightmost dot or head position and as high as the last line.
PrintedDots escp_dots(const uint8_t* stream, size_t size);

}  // namespace platform
