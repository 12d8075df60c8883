// Snapshots of the screens: text dumps, the JSON side file, and a paletted PNG writer others can reuse.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Write a paletted PNG of colour numbers 0..palette_size-1 (palette entries as 0xRRGGBB, at most 256).
// `stride` is the distance between rows in bytes. With phys_x and phys_y both non-zero, a pHYs chunk
// of that many pixels per unit (unit unknown) gives the pixels' shape. The file is written through
// `fd` (an open, writable descriptor, which is closed); false with `error` on failure.
bool write_png_fd(int fd, int width, int height, const uint8_t* pixels, int stride, const uint32_t* palette,
                  int palette_size, uint32_t phys_x, uint32_t phys_y, std::string& error);
// The same to a path (created or truncated).
bool write_png_file(const std::string& path, int width, int height, const uint8_t* pixels, int stride,
                    const uint32_t* palette, int palette_size, uint32_t phys_x, uint32_t phys_y, std::string& error);

// The pHYs figures that make a width x height picture show in the 4:3 shape of a PC screen.
void four_by_three_phys(int width, int height, uint32_t& phys_x, uint32_t& phys_y);

// The text screen as the snapshot files hold it: 25 lines of 80 characters in UTF-8, each line ending
// in a newline; and 25 lines of 80 two-digit hexadecimal attributes (lower case), each ending in a newline.
std::string screen_text_utf8(const uint8_t* cells);
std::string screen_attr_hex(const uint8_t* cells);
// NAME.json's content.
std::string snapshot_json(bool graphics, int column, int row, bool visible, int64_t clock_ms);

// Write the screen in force as NAME.txt + NAME.attr (text mode) or NAME.png (graphics mode), and
// NAME.json, inside the directory open as `dir_fd`. Files are created or replaced, never followed
// through a symbolic link. Each is written under a temporary name in the directory and renamed into
// place once all are whole: the snapshot is whole or absent. False with `error` on failure (and then no
// file of the name is left, nor any temporary one).
bool write_snapshot(int dir_fd, const std::string& name, int64_t clock_ms, std::string& error);

}  // namespace platform
