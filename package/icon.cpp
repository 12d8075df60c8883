// Build-time tool: the program's icon, drawn from a headless snapshot of its title screen.
//
// Usage: kolventa_icon <screen.txt> <screen.attr> <size> <out.png> [<size> <out.png>]...
// The snapshot's cells are drawn with the program's own font and colours (as the window shows them), the
// 720x400 picture is fitted at the 4:3 shape of a PC screen into a square of `size` pixels (the screen's
// full width, centred, transparent above and below) by averaging the pixels each icon pixel covers, and
// written as an 8-bit RGBA PNG.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/graph.h"
#include "platform/render.h"

namespace {

constexpr int columns = 80;
constexpr int rows = 25;

bool fail(std::string& error, const std::string& message) {
  error = message;
  return false;
}

// The value of a hexadecimal digit (either case), -1 for any other character.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string read_whole(const char* path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  ok = static_cast<bool>(in) || in.eof();
  return text.str();
}

// The snapshot's 25 lines of text (UTF-8) and of attributes (hex) as the console's cell block.
bool read_cells(const char* text_path, const char* attr_path, std::vector<uint8_t>& cells, std::string& error) {
  bool ok_text = false, ok_attr = false;
  const std::string text = read_whole(text_path, ok_text);
  const std::string attr = read_whole(attr_path, ok_attr);
  if (!ok_text || text.empty()) return fail(error, std::string("cannot read ") + text_path);
  if (!ok_attr || attr.empty()) return fail(error, std::string("cannot read ") + attr_path);
  cells.assign(columns * rows * 2, 0);
  size_t pos = 0;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      char32_t c = 0;
      const size_t length = platform::decode_utf8(text, pos, c);
      const int code = length == 0 ? -1 : platform::unicode_to_cp437(c);
      if (code < 0) return fail(error, "line " + std::to_string(row + 1) + " of the text is not 80 characters");
      cells[(row * columns + column) * 2] = static_cast<uint8_t>(code);
      pos += length;
    }
    if (pos >= text.size() || text[pos] != '\n') return fail(error, "line " + std::to_string(row + 1) + " is too long");
    ++pos;
  }
  for (int row = 0; row < rows; ++row) {
    const size_t start = static_cast<size_t>(row) * (columns * 2 + 1);
    if (attr.size() < start + columns * 2 + 1 || attr[start + columns * 2] != '\n')
      return fail(error, "line " + std::to_string(row + 1) + " of the attributes is not 160 digits");
    for (int column = 0; column < columns; ++column) {
      const std::string digits = attr.substr(start + column * 2, 2);
      const int high = hex_digit(digits[0]), low = hex_digit(digits[1]);
      if (high < 0 || low < 0) return fail(error, "attribute \"" + digits + "\" is not hexadecimal");
      cells[(row * columns + column) * 2 + 1] = static_cast<uint8_t>(high * 16 + low);
    }
  }
  return true;
}

// One axis of an area-average reduction: for each target pixel, the source pixels it covers and how much.
struct Cover {
  int first;                   // first source pixel touched
  std::vector<double> weight;  // share of each touched source pixel; the shares sum to 1
};

std::vector<Cover> covers(int source, int target) {
  std::vector<Cover> out(static_cast<size_t>(target));
  const double step = static_cast<double>(source) / target;
  for (int t = 0; t < target; ++t) {
    const double from = t * step, to = (t + 1) * step;
    Cover& cover = out[static_cast<size_t>(t)];
    cover.first = static_cast<int>(from);
    for (int s = cover.first; s < source && s < to; ++s) {
      const double part = std::min<double>(s + 1, to) - std::max<double>(s, from);
      cover.weight.push_back(part / step);
    }
  }
  return out;
}

// The picture (0xRRGGBB, width x height) reduced to target_w x target_h by area averaging, as RGB bytes.
std::vector<uint8_t> reduce(const std::vector<uint32_t>& picture, int width, int height, int target_w, int target_h) {
  const std::vector<Cover> across = covers(width, target_w), down = covers(height, target_h);
  std::vector<double> rows_done(static_cast<size_t>(target_w) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < target_w; ++x)
      for (size_t k = 0; k < across[x].weight.size(); ++k) {
        const uint32_t p = picture[static_cast<size_t>(y) * width + across[x].first + k];
        double* out = &rows_done[(static_cast<size_t>(y) * target_w + x) * 3];
        out[0] += across[x].weight[k] * ((p >> 16) & 0xFF);
        out[1] += across[x].weight[k] * ((p >> 8) & 0xFF);
        out[2] += across[x].weight[k] * (p & 0xFF);
      }
  std::vector<uint8_t> out(static_cast<size_t>(target_w) * target_h * 3);
  for (int y = 0; y < target_h; ++y)
    for (int x = 0; x < target_w; ++x)
      for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (size_t k = 0; k < down[y].weight.size(); ++k)
          sum += down[y].weight[k] * rows_done[((down[y].first + k) * target_w + x) * 3 + c];
        const double value = sum + 0.5;
        out[(static_cast<size_t>(y) * target_w + x) * 3 + c] = static_cast<uint8_t>(value > 255 ? 255 : value);
      }
  return out;
}

// The libpng part, free of C++ objects because a libpng error leaves it by longjmp.
bool encode_rgba(FILE* file, int size, const uint8_t* rgba) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8, PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  for (int y = 0; y < size; ++y) png_write_row(png, rgba + static_cast<size_t>(y) * size * 4);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// The icon of `size` x `size` pixels: the screen at 4:3 across the whole width, centred, transparent around.
bool write_icon(const std::vector<uint32_t>& screen, int size, const char* path) {
  const int height = size * 3 / 4;
  const int top = (size - height) / 2;
  const std::vector<uint8_t> rgb =
      reduce(screen, platform::text_pixel_width, platform::text_pixel_height, size, height);
  std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < size; ++x) {
      const uint8_t* from = &rgb[(static_cast<size_t>(y) * size + x) * 3];
      uint8_t* to = &rgba[(static_cast<size_t>(y + top) * size + x) * 4];
      to[0] = from[0];
      to[1] = from[1];
      to[2] = from[2];
      to[3] = 0xFF;
    }
  FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  const bool encoded = encode_rgba(file, size, rgba.data());
  return std::fclose(file) == 0 && encoded;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || (argc - 3) % 2 != 0) {
    std::fprintf(stderr, "usage: %s <screen.txt> <screen.attr> <size> <out.png> [<size> <out.png>]...\n", argv[0]);
    return 2;
  }
  std::vector<uint8_t> cells;
  std::string error;
  if (!read_cells(argv[1], argv[2], cells, error)) {
    std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
    return 1;
  }
  uint32_t palette[16];
  for (int i = 0; i < 16; ++i) palette[i] = platform::palette_rgb(i);
  const platform::TextView view{cells.data(), columns * 2, columns, false, true, false, 0, 0, 0, 0};
  std::vector<uint32_t> screen(static_cast<size_t>(platform::text_pixel_width) * platform::text_pixel_height);
  platform::render_text(view, palette, screen.data());
  for (int i = 3; i < argc; i += 2) {
    const int size = std::atoi(argv[i]);
    if (size < 4 || size > 1024) {
      std::fprintf(stderr, "%s: size %s is not 4..1024\n", argv[0], argv[i]);
      return 2;
    }
    if (!write_icon(screen, size, argv[i + 1])) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[i + 1]);
      return 1;
    }
  }
  return 0;
}
