// Snapshot files: the text screen in UTF-8 and hex attributes, the JSON side file, paletted PNGs.
#include "platform/snapshot.h"

#include <fcntl.h>
#if __has_include(<png.h>)
#include <png.h>
#endif
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/graph.h"

namespace platform {

namespace {

struct {
  char png_message[200];  // libpng's last error text, for the caller's message
} snapshot;

#if __has_include(<png.h>)
void png_failed(png_structp png, png_const_charp message) {
  std::snprintf(snapshot.png_message, sizeof snapshot.png_message, "%s", message);
  png_longjmp(png, 1);
}

void png_warned(png_structp, png_const_charp) {}

// The libpng part, free of C++ objects because a libpng error leaves it by longjmp.
bool encode_png(FILE* file, int width, int height, const uint8_t* pixels, int stride, const uint32_t* palette,
                int palette_size, uint32_t phys_x, uint32_t phys_y) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_failed, png_warned);
  if (!png) {
    std::snprintf(snapshot.png_message, sizeof snapshot.png_message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  const int depth = palette_size <= 2 ? 1 : palette_size <= 4 ? 2 : palette_size <= 16 ? 4 : 8;
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), depth,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[256];
  for (int i = 0; i < palette_size; ++i) {
    colours[i].red = static_cast<png_byte>(palette[i] >> 16);
    colours[i].green = static_cast<png_byte>(palette[i] >> 8);
    colours[i].blue = static_cast<png_byte>(palette[i]);
  }
  png_set_PLTE(png, info, colours, palette_size);
  if (phys_x != 0 && phys_y != 0) png_set_pHYs(png, info, phys_x, phys_y, PNG_RESOLUTION_UNKNOWN);
  png_write_info(png, info);
  if (depth < 8) png_set_packing(png);
  for (int y = 0; y < height; ++y) png_write_row(png, const_cast<png_bytep>(pixels + static_cast<size_t>(y) * stride));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}
#else
// The browser build has no libpng: its snapshots are the page's test hook, never files.
bool encode_png(FILE*, int, int, const uint8_t*, int, const uint32_t*, int, uint32_t, uint32_t) {
  std::snprintf(snapshot.png_message, sizeof snapshot.png_message, "this build has no PNG encoder");
  return false;
}
#endif

bool write_all(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Create or replace a file inside the directory. What stood under the name before (a symbolic link
// above all) is removed first, so that nothing outside the directory is ever written through it.
int open_in(int dir_fd, const std::string& file) {
  ::unlinkat(dir_fd, file.c_str(), 0);
  return ::openat(dir_fd, file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}

// The name a snapshot file is written under before it is renamed into place: it starts with a dot,
// which no snapshot name does, so it never stands for a snapshot of its own.
std::string temporary_name(const std::string& file) { return "." + file + ".part"; }

bool write_text_fd(int fd, const std::string& file, const std::string& text, std::string& error) {
  const bool written = write_all(fd, text);
  if (!written) error = "cannot write " + file + ": " + std::strerror(errno);
  const bool closed = ::close(fd) == 0;
  if (written && !closed) error = "cannot write " + file + ": " + std::strerror(errno);
  return written && closed;
}

}  // namespace

bool write_png_fd(int fd, int width, int height, const uint8_t* pixels, int stride, const uint32_t* palette,
                  int palette_size, uint32_t phys_x, uint32_t phys_y, std::string& error) {
  if (width <= 0 || height <= 0 || palette_size < 1 || palette_size > 256 || stride < width) {
    ::close(fd);
    error = "picture or palette of an impossible size";
    return false;
  }
  FILE* file = ::fdopen(fd, "wb");
  if (!file) {
    error = std::string("cannot write the picture: ") + std::strerror(errno);
    ::close(fd);
    return false;
  }
  snapshot.png_message[0] = '\0';
  const bool encoded = encode_png(file, width, height, pixels, stride, palette, palette_size, phys_x, phys_y);
  const bool closed = std::fclose(file) == 0;
  if (!encoded) error = std::string("cannot write the picture: ") + snapshot.png_message;
  else if (!closed) error = std::string("cannot write the picture: ") + std::strerror(errno);
  return encoded && closed;
}

bool write_png_file(const std::string& path, int width, int height, const uint8_t* pixels, int stride,
                    const uint32_t* palette, int palette_size, uint32_t phys_x, uint32_t phys_y, std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  return write_png_fd(fd, width, height, pixels, stride, palette, palette_size, phys_x, phys_y, error);
}

void four_by_three_phys(int width, int height, uint32_t& phys_x, uint32_t& phys_y) {
  // A pixel is (4 / width) wide and (3 / height) high; pixels per unit go inversely.
  const uint64_t x = 3ull * static_cast<uint64_t>(width), y = 4ull * static_cast<uint64_t>(height);
  const uint64_t g = std::gcd(x, y);
  phys_x = static_cast<uint32_t>(x / g);
  phys_y = static_cast<uint32_t>(y / g);
}

std::string screen_text_utf8(const uint8_t* cells) {
  std::string out;
  out.reserve(text_rows * (text_cols * 3 + 1));
  for (int y = 0; y < text_rows; ++y) {
    for (int x = 0; x < text_cols; ++x) append_utf8(out, cells[(y * text_cols + x) * 2]);
    out += '\n';
  }
  return out;
}

std::string screen_attr_hex(const uint8_t* cells) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(text_rows * (text_cols * 2 + 1));
  for (int y = 0; y < text_rows; ++y) {
    for (int x = 0; x < text_cols; ++x) {
      const uint8_t a = cells[(y * text_cols + x) * 2 + 1];
      out += digits[a >> 4];
      out += digits[a & 15];
    }
    out += '\n';
  }
  return out;
}

std::string snapshot_json(bool graphics, int column, int row, bool visible, int64_t clock_ms) {
  return std::string("{\"mode\":\"") + (graphics ? "graphics" : "text") +
         "\",\"cursor\":{\"column\":" + std::to_string(column) + ",\"row\":" + std::to_string(row) +
         ",\"visible\":" + (visible ? "true" : "false") + "},\"clock\":" + std::to_string(clock_ms) + "}\n";
}

// Each file of the snapshot is written whole under its temporary name first; only when all of them are
// are they renamed into place. A failure (a full disk above all) leaves the snapshot absent: the
// temporary files are removed, and so are the files of an earlier snapshot of the same name, which would
// otherwise pass for this one.
bool write_snapshot(int dir_fd, const std::string& name, int64_t clock_ms, std::string& error) {
  const bool graphics = graphics_mode();
  const std::vector<std::string> files = graphics
                                             ? std::vector<std::string>{name + ".png", name + ".json"}
                                             : std::vector<std::string>{name + ".txt", name + ".attr", name + ".json"};
  const auto remove_all = [&](bool finals) {
    for (const std::string& file : files) {
      ::unlinkat(dir_fd, temporary_name(file).c_str(), 0);
      if (finals) ::unlinkat(dir_fd, file.c_str(), 0);
    }
  };
  // The cursor's screen position: the console keeps it relative to the window.
  const WindowCorners w = window_corners();
  const int column = w.left + where_x(), row = w.top + where_y();
  const std::string json = snapshot_json(graphics, column, row, !graphics && cursor_shown(), clock_ms);
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string& file = files[i];
    const int fd = open_in(dir_fd, temporary_name(file));
    bool ok = fd >= 0;
    if (!ok) {
      error = "cannot write " + file + ": " + std::strerror(errno);
    } else if (graphics && i == 0) {
      const int width = get_max_x() + 1, height = get_max_y() + 1;
      uint32_t palette[16];
      for (int c = 0; c < 16; ++c) palette[c] = palette_rgb(c);
      uint32_t phys_x = 0, phys_y = 0;
      four_by_three_phys(width, height, phys_x, phys_y);
      ok = write_png_fd(fd, width, height, framebuffer(), max_width, palette, 16, phys_x, phys_y, error);
      if (!ok) error.insert(0, file + ": ");
    } else {
      const std::string text = i + 1 == files.size() ? json
                               : i == 0              ? screen_text_utf8(screen_block())
                                                     : screen_attr_hex(screen_block());
      ok = write_text_fd(fd, file, text, error);
    }
    if (!ok) {
      remove_all(true);
      return false;
    }
  }
  for (const std::string& file : files) {
    if (::renameat(dir_fd, temporary_name(file).c_str(), dir_fd, file.c_str()) != 0) {
      error = "cannot put " + file + " in place: " + std::strerror(errno);
      remove_all(true);
      return false;
    }
  }
  return true;
}

}  // namespace platform
