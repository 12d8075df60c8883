// The graphics surface's images: a rectangle saved in four bit planes and put back.
#include <cassert>
#include <cstring>

#include "platform/graph.h"
#include "platform/graph_surface.h"

namespace platform {

using namespace graph_detail;

namespace {

// Packing of a saved image: a 6-byte header (width-1, height-1 as 16-bit little-endian, then two spare bytes)
// and per row four bit planes of (width+7)/8 bytes each, plane p holding bit p of each colour number.
constexpr size_t image_header = 6;

}  // namespace

// --- Images ---

unsigned image_size(int x1, int y1, int x2, int y2) {
  const long long w = std::llabs(static_cast<long long>(x2) - x1) + 1,
                  h = std::llabs(static_cast<long long>(y2) - y1) + 1;
  const long long size = ((w + 7) / 8) * 4 * h + static_cast<long long>(image_header);
  return size > 65535 ? 0 : static_cast<unsigned>(size);
}

void get_image(int x1, int y1, int x2, int y2, void* buffer) {
  assert(buffer && "get_image: no buffer");
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const unsigned size = image_size(x1, y1, x2, y2);
  if (size == 0) {
    set_result(gr_error);
    return;
  }
  const int w = x2 - x1 + 1, h = y2 - y1 + 1, row_bytes = (w + 7) / 8;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  out[0] = static_cast<uint8_t>((w - 1) & 0xFF);
  out[1] = static_cast<uint8_t>((w - 1) >> 8);
  out[2] = static_cast<uint8_t>((h - 1) & 0xFF);
  out[3] = static_cast<uint8_t>((h - 1) >> 8);
  out[4] = out[5] = 0;
  uint8_t* planes = out + image_header;
  std::memset(planes, 0, size - image_header);
  for (int row = 0; row < h; ++row) {
    uint8_t* dest = planes + static_cast<size_t>(row) * 4 * row_bytes;
    for (int col = 0; col < w; ++col) {
      const int colour = get_pixel(x1 + col, y1 + row);
      const uint8_t bit = static_cast<uint8_t>(0x80 >> (col & 7));
      for (int p = 0; p < 4; ++p)
        if (colour & (1 << p)) dest[p * row_bytes + col / 8] |= bit;
    }
  }
}

void put_image(int x, int y, const void* buffer) {
  assert(buffer && "put_image: no image");
  const uint8_t* in = static_cast<const uint8_t*>(buffer);
  const int w = (in[0] | (in[1] << 8)) + 1, h = (in[2] | (in[3] << 8)) + 1, row_bytes = (w + 7) / 8;
  const uint8_t* planes = in + image_header;
  // The image goes back where it fits on the screen; the viewport does not clip it.
  const Clip screen = {0, 0, max_width - 1, surface.height - 1};
  const long long left = surface.view.left, top = surface.view.top;  // 64 bits, as in bar
  for (int row = 0; row < h; ++row) {
    const uint8_t* src = planes + static_cast<size_t>(row) * 4 * row_bytes;
    const long long sy = top + y + row;
    if (sy < screen.top || sy > screen.bottom) continue;
    before_writing(left + x, sy, left + x + w - 1, sy);
    note_rows(sy, sy);
    for (int col = 0; col < w; ++col) {
      const long long sx = left + x + col;
      if (sx < screen.left || sx > screen.right) continue;
      const uint8_t bit = static_cast<uint8_t>(0x80 >> (col & 7));
      int colour = 0;
      for (int p = 0; p < 4; ++p)
        if (src[p * row_bytes + col / 8] & bit) colour |= 1 << p;
      surface.pixels[sy][sx] = static_cast<uint8_t>(colour);
    }
  }
}

}  // namespace platform
