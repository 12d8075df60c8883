// Pictures that leave the program as PNG files: printed pages in black and white, saved screens in colour; numbered
// files made exclusively.
#pragma once

#include <cstdint>
#include <string>

#include "platform/escpdots.h"

namespace platform {

// How a PNG's pHYs chunk gives the pixels' size: not at all, their shape only, or per metre.
enum class PixelSize { none, aspect, per_metre };

// Encodes `paper` as a one-bit grey PNG, dots black on white paper (margins included), with `x` and `y` pixels per
// metre.
bool png_of_paper(const PrintedDots& paper, uint32_t x_per_metre, uint32_t y_per_metre, std::string& png,
                  std::string& error);
// Encodes a picture of 0xRRGGBB pixels as an 8-bit RGB PNG; with `size` aspect, pHYs gives x:y.
bool png_of_rgb(const uint32_t* pixels, int width, int height, PixelSize size, uint32_t x, uint32_t y, std::string& png,
                std::string& error);

// Pixels per metre of a resolution in dots per inch, rounded.
uint32_t per_metre(int dots_per_inch);

// Makes a new file for `bytes`, never over an existing one: `name(1)`, then `name(2)`, ... up to
// `name(last)`, each created exclusively (a name taken, whatever stands there, moves on to the next).
// Returns the path made, or "" with `error` when none could be made or the bytes not written whole
// (a file begun is then removed).
std::string write_numbered_file(std::string (*name)(const std::string& base, int n), const std::string& base, int last,
                                const std::string& bytes, std::string& error);

}  // namespace platform
