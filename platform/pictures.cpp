// PNG pictures written into memory with libpng, and the numbered files they are saved in.
#include "platform/pictures.h"

#include <fcntl.h>
#if __has_include(<png.h>)
#include <png.h>
#endif
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace platform {

namespace {

// Packs printed dots or RGB pixels into rows, encodes them as PNG bytes in a string, and stores
// bytes under the first free numbered name. Both picture functions refuse empty sizes and describe
// their rows in a Layout, which run_encoder hands to encode. The error text travels from libpng's
// handler to run_encoder through this one static buffer, so two encodings must not run at the same
// time. Saving is a separate call that takes finished bytes of whatever format.
struct {
  char png_message[200];  // libpng's last error text
} pictures;

#if __has_include(<png.h>)
// libpng requires that this handler never returns; the jump lands at the setjmp in encode. The
// text is copied first, cut to 199 characters.
void png_failed(png_structp png, png_const_charp message) {
  std::snprintf(pictures.png_message, sizeof pictures.png_message, "%s", message);
  png_longjmp(png, 1);
}

void png_warned(png_structp, png_const_charp) {}

// libpng delivers the picture in many pieces, so each is added to the string registered with
// png_set_write_fn.
void append_bytes(png_structp png, png_bytep data, png_size_t size) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), size);
}

// Needed although it is empty: given a null flush function, libpng may fall back to its default,
// which treats the io pointer as a FILE*.
void no_flush(png_structp) {}
#endif

struct Layout {
  int width, height;
  int depth, colour_type;
  PixelSize size;
  uint32_t x, y;
};

#if __has_include(<png.h>)
// The libpng part, free of objects with destructors because a libpng error leaves it by longjmp.
// `rows` holds height rows of packed pixels, `stride` bytes apart.
bool encode(const Layout& layout, const uint8_t* rows, size_t stride, std::string* out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_failed, png_warned);
  if (!png) {
    std::snprintf(pictures.png_message, sizeof pictures.png_message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // A later libpng error returns here a second time with a nonzero value, so one branch frees both
  // structs for either failure.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, append_bytes, no_flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(layout.width), static_cast<png_uint_32>(layout.height), layout.depth,
               layout.colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Must precede png_write_info, which writes the chunks that come before the image data. With an
  // unknown unit, x and y give only the pixel's aspect ratio.
  if (layout.size != PixelSize::none)
    png_set_pHYs(png, info, layout.x, layout.y,
                 layout.size == PixelSize::per_metre ? PNG_RESOLUTION_METER : PNG_RESOLUTION_UNKNOWN);
  png_write_info(png, info);
  for (int r = 0; r < layout.height; ++r) png_write_row(png, const_cast<png_bytep>(rows + r * stride));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}
#else
// The browser build has no libpng: its page offers the prints itself, never as picture files.
constexpr int PNG_COLOR_TYPE_GRAY = 0;  // the format's own colour type numbers
constexpr int PNG_COLOR_TYPE_RGB = 2;
bool encode(const Layout&, const uint8_t*, size_t, std::string*) {
  std::snprintf(pictures.png_message, sizeof pictures.png_message, "this build has no PNG encoder");
  return false;
}
#endif

bool run_encoder(const Layout& layout, const std::vector<uint8_t>& rows, size_t stride, std::string& png,
                 std::string& error) {
  // append_bytes only adds, so old contents must go first. After a failure `png` may hold the
  // beginning of a picture.
  png.clear();
  pictures.png_message[0] = '\0';
  if (encode(layout, rows.data(), stride, &png)) return true;
  error = std::string("cannot make the picture: ") + pictures.png_message;
  return false;
}

}  // namespace

bool png_of_paper(const PrintedDots& paper, uint32_t x_per_metre, uint32_t y_per_metre, std::string& png,
                  std::string& error) {
  if (paper.width <= 0 || paper.height <= 0) {
    error = "cannot make the picture: nothing was printed";
    return false;
  }
  const size_t stride = (static_cast<size_t>(paper.width) + 7) / 8;
  // In 1-bit grey a set bit is white, and the leftmost pixel is the highest bit. A dot at x = 10
  // clears 0x20 in byte 1 of its row.
  std::vector<uint8_t> rows(stride * static_cast<size_t>(paper.height), 0xFF);  // white paper
  for (int y = 0; y < paper.height; ++y)
    for (int x = 0; x < paper.width; ++x)
      if (paper.dots[static_cast<size_t>(y) * static_cast<size_t>(paper.width) + x])
        rows[y * stride + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
  const Layout layout{paper.width,          paper.height, 1,          PNG_COLOR_TYPE_GRAY,
                      PixelSize::per_metre, x_per_metre,  y_per_metre};
  return run_encoder(layout, rows, stride, png, error);
}

bool png_of_rgb(const uint32_t* pixels, int width, int height, PixelSize size, uint32_t x, uint32_t y, std::string& png,
                std::string& error) {
  if (width <= 0 || height <= 0) {
    error = "cannot make the picture: it has no pixels";
    return false;
  }
  const size_t stride = static_cast<size_t>(width) * 3;
  std::vector<uint8_t> rows(stride * static_cast<size_t>(height));
  uint8_t* out = rows.data();
  // Red, green and blue come from bits 16..23, 8..15 and 0..7; the top byte is ignored. 0x00FF8000
  // becomes FF 80 00.
  for (size_t i = 0; i < static_cast<size_t>(width) * static_cast<size_t>(height); ++i) {
    *out++ = static_cast<uint8_t>(pixels[i] >> 16);
    *out++ = static_cast<uint8_t>(pixels[i] >> 8);
    *out++ = static_cast<uint8_t>(pixels[i]);
  }
  const Layout layout{width, height, 8, PNG_COLOR_TYPE_RGB, size, x, y};
  return run_encoder(layout, rows, stride, png, error);
}

// An inch is 0.0254 m; adding 127, half the divisor, rounds to nearest: 72 gives 720127 / 254 =
// 2835.
uint32_t per_metre(int dots_per_inch) { return static_cast<uint32_t>((dots_per_inch * 10000 + 127) / 254); }

std::string write_numbered_file(std::string (*name)(const std::string& base, int n), const std::string& base, int last,
                                const std::string& bytes, std::string& error) {
  for (int n = 1; n <= last; ++n) {
    std::string path = name(base, n);
    // O_EXCL tests and creates in one step, so an existing file is never overwritten, even when
    // another process takes the name meanwhile.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      error = "cannot make " + path + ": " + std::strerror(errno);
      return "";
    }
    size_t done = 0;
    // write may accept only part of the bytes, so the loop resumes at `done`.
    while (done < bytes.size()) {
      const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) break;
      done += static_cast<size_t>(w);
    }
    const int write_errno = errno;
    // close can report a delayed write error, so the path is returned only after it succeeds;
    // otherwise the incomplete file is removed.
    const bool closed = ::close(fd) == 0;
    if (done == bytes.size() && closed) return path;
    ::unlink(path.c_str());
    error = "cannot write " + path + ": " + std::strerror(done == bytes.size() ? errno : write_errno);
    return "";
  }
  error = "no free name for " + name(base, last);
  return "";
}

}  // namespace platform
