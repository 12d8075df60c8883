// Test helpers: running kolventa headless, reading its snapshots back, the in-process headless display.
#include "tests/support/headless_run.h"

#include <fcntl.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/display.h"
#include "platform/graph.h"
#include "platform/headless.h"
#include "platform/snapshot.h"

namespace testsupport {

namespace {

// State shared by the helpers of this process. It has static storage, so the last display's
// directory lives until the process exits or start_headless replaces it.
struct {
  std::string read_error;             // the readers' last complaint
  std::unique_ptr<TempDir> headless;  // the in-process display's directory
} support;

// Stores the message for last_read_error and returns false, so a reader can report and leave in
// one statement.
bool fail(const std::string& message) {
  support.read_error = message;
  return false;
}

std::string hex2(uint8_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "%02x", v);
  return text;
}

// Gives the glyph and the code, so that characters that look alike can still be told apart: 0xB1
// becomes '▒' (177).
std::string describe_char(uint8_t c) {
  std::string out = "'";
  platform::append_utf8(out, c);
  return out + "' (" + std::to_string(c) + ")";
}

// Compare the cells from (x1, y1) to (x2, y2), 0-based inclusive; `chars_only` ignores attributes.
::testing::AssertionResult compare(const Screen& expected, const Screen& actual, int x1, int y1, int x2, int y2,
                                   bool chars_only, int max_report) {
  // Counts every difference, while the report lists just the first max_report of them; the total
  // in the failure message is therefore complete.
  int differences = 0;
  std::ostringstream report;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) {
      // A cell is two bytes, the character and then its attribute, with 80 cells to a row: x = 3,
      // y = 1 gives (80 + 3) * 2 = 166.
      const size_t i = static_cast<size_t>(y * 80 + x) * 2;
      const bool same_char = expected.cells[i] == actual.cells[i];
      const bool same_attr = chars_only || expected.cells[i + 1] == actual.cells[i + 1];
      if (same_char && same_attr) continue;
      if (differences++ < max_report) {
        report << "\n  column " << x + 1 << ", row " << y + 1 << ": expected " << describe_char(expected.cells[i]);
        if (!chars_only) report << " attr " << hex2(expected.cells[i + 1]);
        report << ", actual " << describe_char(actual.cells[i]);
        if (!chars_only) report << " attr " << hex2(actual.cells[i + 1]);
      }
    }
  if (differences == 0) return ::testing::AssertionSuccess();
  std::ostringstream rows;
  // Looks again for the first differing cell, by the same test as above, and gives its row counted
  // from 1. The fallback after the loops just satisfies the return type, since at least one
  // difference is known here.
  const int first_row = [&] {
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) {
        const size_t i = static_cast<size_t>(y * 80 + x) * 2;
        if (expected.cells[i] != actual.cells[i] || (!chars_only && expected.cells[i + 1] != actual.cells[i + 1]))
          return y + 1;
      }
    return y1 + 1;
  }();
  // Both rows are shown over all 80 columns even when a smaller area was compared, which gives the
  // reader the surroundings.
  std::string exp_row, act_row;
  for (int x = 0; x < 80; ++x) {
    platform::append_utf8(exp_row, expected.cells[((first_row - 1) * 80 + x) * 2]);
    platform::append_utf8(act_row, actual.cells[((first_row - 1) * 80 + x) * 2]);
  }
  return ::testing::AssertionFailure() << differences << " cell(s) differ" << report.str() << "\n  row " << first_row
                                       << " expected: |" << exp_row << "|\n  row " << first_row << " actual:   |"
                                       << act_row << "|";
}

// Split a file's text into its lines; a final newline does not start another line.
std::vector<std::string> lines_of(const std::string& text) {
  // "a\n\nb\n" gives "a", "" and "b": empty lines inside the text are kept, and an empty text
  // gives no lines at all.
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A number after `"key":` in a small JSON text.
bool json_number(const std::string& json, const std::string& key, int64_t& out) {
  // The first occurrence of the key counts, at whatever depth it stands. The colon must follow the
  // key directly.
  const std::string tag = "\"" + key + "\":";
  const size_t at = json.find(tag);
  if (at == std::string::npos) return false;
  const char* start = json.c_str() + at + tag.size();
  char* end = nullptr;
  out = std::strtoll(start, &end, 10);
  // strtoll leaves end at start when it finds no digits, which tells a missing number from a real
  // 0.
  return end != start;
}

// Carries libpng's error text from the error handler to read_png_file; a longer message is cut to
// fit.
struct PngReadState {
  char message[200];
};

// libpng requires that an error handler does not return. This one saves the message and jumps back
// to the setjmp in decode_png, which frees the libpng structures.
void png_read_failed(png_structp png, png_const_charp message) {
  auto* state = static_cast<PngReadState*>(png_get_error_ptr(png));
  std::snprintf(state->message, sizeof state->message, "%s", message);
  png_longjmp(png, 1);
}
// Warnings are dropped, so a picture that libpng merely warns about still counts as read.
void png_read_warned(png_structp, png_const_charp) {}

// The libpng part, free of C++ objects with destructors because a libpng error leaves it by longjmp.
bool decode_png(FILE* file, PngReadState& state, Picture& out, uint8_t** rows_storage) {
  // The state is handed over as libpng's error pointer, where png_read_failed picks it up. Pixels
  // and palette go into the caller's Picture, which outlives a jump out of the reading calls.
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, png_read_failed, png_read_warned);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // setjmp gives 0 on the first pass and 1 when png_read_failed jumps back, so this branch cleans
  // up after an error in the calls below as well as after a failed info allocation.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
  // Checked before the pixels are allocated, so a header with huge dimensions is refused instead
  // of asking for the memory. At most 4096 * 4096 bytes are needed.
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE || width > 4096 || height > 4096) {
    std::snprintf(state.message, sizeof state.message, "not a paletted picture of a screen's size");
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  // Pixels of 1, 2 or 4 bits are spread to one byte each, so a row takes width bytes and the row
  // offsets below fit. The update call must follow for the change to take effect.
  png_set_packing(png);
  png_read_update_info(png, info);
  png_colorp colours = nullptr;
  int count = 0;
  // Colours are packed as 0xRRGGBB: red 170, green 85, blue 0 gives 0xAA5500.
  if (png_get_PLTE(png, info, &colours, &count) == PNG_INFO_PLTE) {
    out.palette.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
      out.palette[static_cast<size_t>(i)] =
          (uint32_t{colours[i].red} << 16) | (uint32_t{colours[i].green} << 8) | colours[i].blue;
  }
  png_uint_32 px = 0, py = 0;
  int unit = 0;
  // Without a pHYs chunk the two densities stay 0 and has_phys tells that they were not given.
  out.has_phys = png_get_pHYs(png, info, &px, &py, &unit) == PNG_INFO_pHYs;
  out.phys_x = px, out.phys_y = py;
  out.width = static_cast<int>(width), out.height = static_cast<int>(height);
  out.pixels.assign(static_cast<size_t>(width) * height, 0);
  *rows_storage = out.pixels.data();
  for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, *rows_storage + static_cast<size_t>(y) * width, nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// Creates the directory under TMPDIR, or under /tmp when that is unset or empty. A failure is
// reported to the test and gives an empty string, which callers take as "no directory".
std::string make_temp_dir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/kolventa-test-XXXXXX";
  // mkdtemp writes the final name over the X's, so it needs a writable copy that ends in a null
  // byte.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const char* made = ::mkdtemp(name.data());
  if (!made) {
    ADD_FAILURE() << "cannot make a temporary directory from " << pattern << ": " << std::strerror(errno);
    return {};
  }
  return made;
}

// Any non-empty value keeps the directories, even "0".
bool keep_runs() {
  const char* keep = std::getenv("KOLVENTA_KEEP_RUNS");
  return keep && *keep;
}

// If the file cannot be opened the stream is already in a failed state, the write does nothing and
// the result is false.
bool write_whole_file(const std::string& path, std::string_view text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(text.data(), static_cast<std::streamsize>(text.size()));
  return static_cast<bool>(file);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Screens

Screen snapshot_screen() {
  // Copies the screen's bytes, so later drawing does not change a snapshot already taken.
  Screen s;
  std::memcpy(s.cells.data(), platform::screen_block(), s.cells.size());
  return s;
}

Screen screen_from_rows(const std::vector<std::string>& rows, uint8_t attr) {
  Screen s;
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 80; ++x) {
      const size_t i = static_cast<size_t>(y * 80 + x) * 2;
      // Missing rows and the rest of short rows become spaces, and whatever lies beyond 25 rows or
      // 80 columns is ignored. The bytes are taken as character codes, not as UTF-8.
      const bool given = y < static_cast<int>(rows.size()) && x < static_cast<int>(rows[y].size());
      s.cells[i] = given ? static_cast<uint8_t>(rows[y][x]) : ' ';
      s.cells[i + 1] = attr;
    }
  return s;
}

// Keeps one raw byte per cell, so position p in the string is column p + 1 whatever characters the
// row holds.
std::string screen_row(const Screen& screen, int row) {
  std::string out;
  for (int x = 1; x <= 80; ++x) out += static_cast<char>(cell_char(screen, x, row));
  return out;
}

uint8_t cell_char(const Screen& screen, int column, int row) {
  EXPECT_TRUE(column >= 1 && column <= 80 && row >= 1 && row <= 25) << "cell " << column << "," << row;
  // EXPECT_TRUE records a failure but goes on, so the remainder keeps the index within the 80 * 25
  // * 2 = 4000 bytes of a screen: row 26, column 1 gives 4000 and reads cell 0.
  return screen.cells[static_cast<size_t>(((row - 1) * 80 + column - 1) * 2) % 4000];
}

uint8_t cell_attr(const Screen& screen, int column, int row) {
  EXPECT_TRUE(column >= 1 && column <= 80 && row >= 1 && row <= 25) << "cell " << column << "," << row;
  // The attribute is the byte after the character, hence the + 1.
  return screen.cells[static_cast<size_t>(((row - 1) * 80 + column - 1) * 2 + 1) % 4000];
}

::testing::AssertionResult same_screen(const Screen& expected, const Screen& actual, int max_report) {
  return compare(expected, actual, 0, 0, 79, 24, false, max_report);
}

::testing::AssertionResult same_text(const Screen& expected, const Screen& actual, int max_report) {
  return compare(expected, actual, 0, 0, 79, 24, true, max_report);
}

::testing::AssertionResult same_area(const Screen& expected, const Screen& actual, int x1, int y1, int x2, int y2,
                                     int max_report) {
  // Coordinates are 1-based and inclusive here but 0-based in compare. A reversed area must be
  // refused, because compare would loop over nothing and report success.
  if (x1 < 1 || y1 < 1 || x2 > 80 || y2 > 25 || x1 > x2 || y1 > y2)
    return ::testing::AssertionFailure() << "no such area " << x1 << "," << y1 << " - " << x2 << "," << y2;
  return compare(expected, actual, x1 - 1, y1 - 1, x2 - 1, y2 - 1, false, max_report);
}

// Expects 25 lines of 80 UTF-8 characters in the text file and 25 lines of 160 hex digits in the
// attribute file. On failure the screen may already be partly filled.
bool read_text_files(const std::string& txt_path, const std::string& attr_path, Screen& out, std::string& error) {
  std::ifstream txt(txt_path, std::ios::binary), attr(attr_path, std::ios::binary);
  // The comma operator sets the error and then yields false as the result; the other early returns
  // here work the same way.
  if (!txt) return error = "cannot read " + txt_path, false;
  if (!attr) return error = "cannot read " + attr_path, false;
  std::stringstream t, a;
  t << txt.rdbuf();
  a << attr.rdbuf();
  const auto text_lines = lines_of(t.str()), attr_lines = lines_of(a.str());
  if (text_lines.size() != 25)
    return error = txt_path + ": " + std::to_string(text_lines.size()) + " lines, not 25", false;
  if (attr_lines.size() != 25)
    return error = attr_path + ": " + std::to_string(attr_lines.size()) + " lines, not 25", false;
  for (int y = 0; y < 25; ++y) {
    const std::string& line = text_lines[static_cast<size_t>(y)];
    // The position counts bytes while x counts columns. They drift apart because a character can
    // take several bytes, three for the shade '▒'.
    size_t pos = 0;
    for (int x = 0; x < 80; ++x) {
      char32_t c = 0;
      const size_t length = platform::decode_utf8(line, pos, c);
      // A decoded length of 0 is treated like a character that code page 437 lacks, so a short
      // line and a foreign character end in the same message.
      const int code = length ? platform::unicode_to_cp437(c) : -1;
      if (code < 0)
        return error = txt_path + " line " + std::to_string(y + 1) + ": column " + std::to_string(x + 1) +
                       " is missing or not a code page 437 character",
               false;
      out.cells[static_cast<size_t>(y * 80 + x) * 2] = static_cast<uint8_t>(code);
      pos += length;
    }
    // All 80 columns are filled by now, so bytes left over mean that the line is too long.
    if (pos != line.size())
      return error = txt_path + " line " + std::to_string(y + 1) + ": more than 80 characters", false;
    const std::string& hex = attr_lines[static_cast<size_t>(y)];
    if (hex.size() != 160) return error = attr_path + " line " + std::to_string(y + 1) + ": not 160 hex digits", false;
    for (int x = 0; x < 80; ++x) {
      // Two digits describe one cell: for column x they stand at 2x and 2x + 1, the high half
      // first, so "1F" gives 1 * 16 + 15 = 0x1F.
      const int hi = hex_digit(hex[static_cast<size_t>(2 * x)]), lo = hex_digit(hex[static_cast<size_t>(2 * x + 1)]);
      if (hi < 0 || lo < 0) return error = attr_path + " line " + std::to_string(y + 1) + ": not hexadecimal", false;
      out.cells[static_cast<size_t>(y * 80 + x) * 2 + 1] = static_cast<uint8_t>(hi * 16 + lo);
    }
  }
  return true;
}

bool write_text_files(const Screen& screen, const std::string& txt_path, const std::string& attr_path) {
  // The attribute file is not attempted when the text file fails.
  return write_whole_file(txt_path, platform::screen_text_utf8(screen.cells.data())) &&
         write_whole_file(attr_path, platform::screen_attr_hex(screen.cells.data()));
}

// ---------------------------------------------------------------------------------------------------
// Snapshot side files

bool read_snap_info_file(const std::string& json_path, SnapInfo& out, std::string& error) {
  const std::string json = read_file(json_path);
  // read_file returns an empty string for a missing file as well as for an empty one, so both are
  // reported as unreadable.
  if (json.empty()) return error = "cannot read " + json_path, false;
  const size_t mode_at = json.find("\"mode\":\"");
  int64_t column = 0, row = 0, clock = 0;
  if (mode_at == std::string::npos || !json_number(json, "column", column) || !json_number(json, "row", row) ||
      !json_number(json, "clock", clock))
    return error = json_path + ": not a snapshot's side file: " + json, false;
  // The 8 is the length of the tag "mode":" with its three quotes and colon, so the value starts
  // right after it and runs to the next quote.
  const size_t mode_start = mode_at + 8, mode_end = json.find('"', mode_start);
  out.mode = json.substr(mode_start, mode_end - mode_start);
  out.column = static_cast<int>(column);
  out.row = static_cast<int>(row);
  out.clock = clock;
  // Only the exact spelling without a space after the colon is recognised. By this point the other
  // fields of the result are already set, even if this check fails.
  if (json.find("\"visible\":true") != std::string::npos) out.visible = true;
  else if (json.find("\"visible\":false") != std::string::npos) out.visible = false;
  else return error = json_path + ": no cursor visibility: " + json, false;
  return true;
}

bool read_png_file(const std::string& png_path, Picture& out, std::string& error) {
  FILE* file = std::fopen(png_path.c_str(), "rb");
  if (!file) return error = "cannot read " + png_path, false;
  // Zeroed so that the message is an empty string if decoding fails before libpng has reported
  // anything.
  PngReadState state{};
  uint8_t* storage = nullptr;
  out = Picture{};
  // A libpng error ends inside decode_png, which then returns normally, so the file below is
  // closed on success and on failure alike.
  const bool ok = decode_png(file, state, out, &storage);
  std::fclose(file);
  if (!ok) error = png_path + ": " + state.message;
  return ok;
}

// Unlike read_png_file, this uses libpng's simplified interface, which converts the picture to the
// pixel format the caller asks for and so is not limited to paletted ones.
bool decode_png_file(const std::string& png_path, uint32_t format, int& width, int& height,
                     std::vector<uint8_t>& pixels, std::string& error) {
  const std::string bytes = read_file(png_path);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    error = png_path + ": " + image.message;
    return false;
  }
  image.format = format;
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  // The size depends on the format as well as on width and height, so the format must be set
  // first. The row stride of 0 below means rows packed without gaps.
  pixels.assign(PNG_IMAGE_SIZE(image), 0);
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    error = png_path + ": " + image.message;
    return false;
  }
  return true;
}

bool read_sound_log_file(const std::string& path, std::vector<SoundEvent>& out, std::string& error) {
  std::ifstream file(path);
  if (!file) return error = "cannot read " + path, false;
  out.clear();
  std::string line;
  int number = 0;
  while (std::getline(file, line)) {
    ++number;
    long long ms = 0;
    int hz = 0;
    char extra = 0;
    // The third conversion catches trailing text: "120 440" converts two items and passes, "120
    // 440 x" converts three and "120" one, and both are refused. A blank line is refused too.
    if (std::sscanf(line.c_str(), "%lld %d %c", &ms, &hz, &extra) != 2)
      return error = path + " line " + std::to_string(number) + ": not \"<ms> <hz>\": " + line, false;
    out.push_back({ms, hz});
  }
  return true;
}

// Made for failure messages: events {0, 440} and {50, 0} give "0 440, 50 0".
std::string to_string(const std::vector<SoundEvent>& events) {
  std::string out;
  for (const SoundEvent& e : events)
    out += (out.empty() ? "" : ", ") + std::to_string(e.ms) + " " + std::to_string(e.hz);
  return out.empty() ? "(none)" : out;
}

// ---------------------------------------------------------------------------------------------------
// Running the program

Run::Run(Run&& other) noexcept { *this = std::move(other); }

// Ownership of the directory moves with dir. The source's dir is cleared explicitly, because a
// moved-from string has no guaranteed content and its destructor would otherwise remove the
// directory still in use here.
Run& Run::operator=(Run&& other) noexcept {
  if (this != &other) {
    status = other.status;
    signal = other.signal;
    stderr_text = std::move(other.stderr_text);
    stdout_text = std::move(other.stdout_text);
    dir = std::move(other.dir);
    snap_dir = std::move(other.snap_dir);
    keys_path = std::move(other.keys_path);
    owner_pid = other.owner_pid;
    other.dir.clear();
  }
  return *this;
}

Run::~Run() {
  // A forked child holds a copy of the object; the process check keeps its exit from deleting the
  // directory while the parent still needs it.
  if (dir.empty() || owner_pid != ::getpid()) return;
  if (keep_runs()) {
    std::fprintf(stderr, "kept the run's directory %s\n", dir.c_str());
    return;
  }
  // The overload with an error code reports a failed removal here instead of throwing out of the
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

// Runs the program to its end with stdin, stdout and stderr bound to files in the run's own
// directory. With files instead of pipes the child cannot block on a full pipe while the parent
// waits for it.
Run run_kolventa(std::string_view script, const RunOptions& options) {
  Run run;
  run.dir = make_temp_dir();
  if (run.dir.empty()) return run;
  run.owner_pid = ::getpid();
  run.snap_dir = run.dir + "/snaps";
  run.keys_path = run.dir + "/keys.txt";
  std::filesystem::create_directory(run.snap_dir);
  const std::string stdin_path = run.dir + "/stdin.txt", stdout_path = run.dir + "/stdout.txt",
                    stderr_path = run.dir + "/stderr.txt";
  if (!write_whole_file(run.keys_path, script) || !write_whole_file(stdin_path, options.stdin_text)) {
    ADD_FAILURE() << "cannot write the key script in " << run.dir;
    return run;
  }
  std::vector<std::string> args{KOLVENTA_BIN};
  // Without standard_args the caller supplies the whole command line. Otherwise the extra
  // arguments come after the standard ones.
  if (options.standard_args)
    args.insert(args.end(), {"--headless", "--keys", run.keys_path, "--snap-dir", run.snap_dir});
  args.insert(args.end(), options.args.begin(), options.args.end());
  // The pointers lead into the strings of args, which must not change from here on. execv needs
  // the closing null pointer.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string cwd = options.cwd.empty() ? run.dir : options.cwd;

  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    ADD_FAILURE() << "cannot start " << KOLVENTA_BIN << ": " << std::strerror(errno);
    return run;
  }
  if (pid == 0) {
    // Only the child comes here. It leaves through _exit so that the test program's exit handlers
    // and static destructors do not run a second time; 125 marks a failed setup and 127 a failed
    // execv.
    const int in = ::open(stdin_path.c_str(), O_RDONLY);
    const int out = ::open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
        ::chdir(cwd.c_str()) != 0)
      ::_exit(125);
    // A program that runs away (never waits for a key) dies of SIGXCPU instead of hanging the test.
    const rlimit cpu{120, 120};
    ::setrlimit(RLIMIT_CPU, &cpu);
    // Time spent sleeping does not count towards the CPU limit, so a program that waits for ever
    // is ended by the alarm, whose SIGALRM kills it by default.
    if (options.wall_seconds > 0) ::alarm(options.wall_seconds);  // kept across execv
    if (options.file_size_limit > 0) {
      // The limit also applies to the files that take stdout and stderr, since the child writes
      // them itself.
      const rlimit size{static_cast<rlim_t>(options.file_size_limit), static_cast<rlim_t>(options.file_size_limit)};
      ::setrlimit(RLIMIT_FSIZE, &size);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int wstatus = 0;
  // A signal that arrives during the wait makes waitpid fail with EINTR, in which case the wait is
  // simply resumed.
  while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {}
  // A death by signal is given as 128 plus its number, as shells do: SIGALRM, number 14, gives
  // 142. The signal field tells this apart from a plain exit with the same value.
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : WIFSIGNALED(wstatus) ? 128 + WTERMSIG(wstatus) : -1;
  run.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
  // Read after the child has ended, so its output is complete.
  run.stdout_text = read_file(stdout_path);
  run.stderr_text = read_file(stderr_path);
  return run;
}

Run run_kolventa(std::string_view script, const std::vector<std::string>& args) {
  RunOptions options;
  options.args = args;
  return run_kolventa(script, options);
}

// Takes the snapshot's name without an extension and reads the .txt and .attr pair. The reason for
// a failure is left in last_read_error and does not fail the test by itself.
bool read_text_snap(const Run& run, const std::string& name, Screen& out) {
  std::string error;
  if (!read_text_files(run.snap_dir + "/" + name + ".txt", run.snap_dir + "/" + name + ".attr", out, error))
    return fail(error);
  return true;
}

bool read_snap_info(const Run& run, const std::string& name, SnapInfo& out) {
  std::string error;
  if (!read_snap_info_file(run.snap_dir + "/" + name + ".json", out, error)) return fail(error);
  return true;
}

bool read_png_snap(const Run& run, const std::string& name, Picture& out) {
  std::string error;
  if (!read_png_file(run.snap_dir + "/" + name + ".png", out, error)) return fail(error);
  return true;
}

// On an error the result holds the events read up to the bad line, or none if the log cannot be
// opened, so an empty result alone does not prove silence.
std::vector<SoundEvent> read_sound_log(const Run& run) {
  std::vector<SoundEvent> events;
  std::string error;
  if (!read_sound_log_file(run.snap_dir + "/sound.log", events, error)) fail(error);
  return events;
}

// Expects the full file name with its extension, unlike the readers above.
bool snap_exists(const Run& run, const std::string& file_name) {
  return std::filesystem::exists(run.snap_dir + "/" + file_name);
}

// A later success does not clear the message, so it means something only right after a reader has
// failed.
const std::string& last_read_error() { return support.read_error; }

// ---------------------------------------------------------------------------------------------------
// The headless display in this process

bool start_headless(std::string_view script, int start_mode, std::string& error) {
  if (platform::graphics_mode()) platform::close_graph();  // a test that left graphics on
  // Replacing the directory removes the one of the previous start, unless runs are kept, so its
  // snapshots must be read before the next start.
  support.headless = std::make_unique<TempDir>();
  platform::HeadlessOptions options;
  options.keys_path = support.headless->write("keys.txt", script);
  options.snap_dir = support.headless->path();
  options.start_mode = start_mode;
  auto display = platform::make_headless_display(options, error);
  if (!display) return false;
  platform::set_display(std::move(display));
  // The exit procedure and status belong to the process, so they are reset lest one test's values
  // reach the next.
  platform::set_exit_proc(nullptr);
  platform::set_exit_status(0);
  return true;
}

const std::string& headless_dir() {
  // Gives the function something lasting to refer to when no display has been started.
  static const std::string none;
  return support.headless ? support.headless->path() : none;
}

// A failed read is recorded as a test failure and the test goes on with a screen that may be
// filled in part or not at all.
Screen read_snap(const std::string& name) {
  Screen screen;
  std::string error;
  const std::string base = headless_dir() + "/" + name;
  if (!read_text_files(base + ".txt", base + ".attr", screen, error))
    ADD_FAILURE() << "snapshot " << name << ": " << error;
  return screen;
}

std::vector<SoundEvent> sound_events() {
  std::vector<SoundEvent> events;
  std::string error;
  if (!read_sound_log_file(headless_dir() + "/sound.log", events, error)) ADD_FAILURE() << error;
  return events;
}

void HeadlessTest::start(std::string_view script, int start_mode) {
  std::string error;
  // FAIL returns from this method only, so the calling test continues unless it checks for a fatal
  // failure itself.
  if (!start_headless(script, start_mode, error)) FAIL() << "the headless display did not start: " << error;
}

TempDir::TempDir() : path_(make_temp_dir()), owner_pid_(::getpid()) {}

TempDir::~TempDir() {
  // The process check matters for exit tests: exit in the forked child destroys the static support
  // object with its TempDir, which would delete files the parent has yet to read.
  if (path_.empty() || keep_runs() || owner_pid_ != ::getpid()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// The path is returned even if writing failed, with the failure recorded in the test.
std::string TempDir::write(const std::string& name, std::string_view text) const {
  const std::string path = file(name);
  if (!write_whole_file(path, text)) ADD_FAILURE() << "cannot write " << path;
  return path;
}

std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream all;
  all << file.rdbuf();
  return all.str();
}

char process_state(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The process name stands in parentheses and may itself contain spaces or parentheses, so the
  // last one is taken. The state letter follows it after one space: "12 (a) b) Z 1" gives Z. A
  // process that no longer exists gives 0.
  const size_t paren = text.rfind(')');
  return paren == std::string::npos || paren + 2 >= text.size() ? 0 : text[paren + 2];
}

bool reap_child(int pid, int& status) {
  pid_t ended = 0;
  // Looks up to 2500 times with 2 ms between, about 5 seconds in all. A child still running then
  // is killed and reaped, so none is left behind, and the result is false.
  for (int look = 0; look < 2500 && ended == 0; ++look) {
    ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (ended != 0) return true;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return false;
}

bool have_program(const std::string& name) {
  // The shell's own lookup is used, with its output discarded; exit status 0 means that the name
  // was found.
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Captures standard output only. The exit status is dropped, so a command that fails silently and
// one that cannot be started both give an empty string.
std::string command_output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

void shade_desktop() {
  platform::set_text_attr(0x70);
  platform::clear_window();
  // Writes rows 1 to 24 in full, 80 * 24 = 1920 cells, and leaves row 25 blank as clear_window
  // made it. This is the desktop that the title menu tests expect from fill_background.
  for (int i = 0; i < 80 * 24; ++i) platform::write_char(0xB1);
  platform::set_text_attr(0x0F);
}

// Looks for the words of text in order, with one or more spaces between them. The outer ends are
// not checked: "a b" is found in "xa   bc" but not in "ab".
bool holds_words(const std::string& line, const std::string& text) {
  std::vector<std::string> words;
  for (size_t at = 0; at < text.size();) {
    const size_t start = text.find_first_not_of(' ', at);
    if (start == std::string::npos) break;
    // The last word has no space after it; find then gives npos, which is cut back to the text's
    // end.
    const size_t end = std::min(text.find(' ', start), text.size());
    words.push_back(text.substr(start, end - start));
    at = end;
  }
  // A text without words matches nothing, and words[0] below needs at least one entry.
  if (words.empty()) return false;
  // Each occurrence of the first word is tried, because an early one may not be followed by the
  // rest.
  for (size_t from = line.find(words[0]); from != std::string::npos; from = line.find(words[0], from + 1)) {
    size_t at = from + words[0].size();
    bool whole = true;
    for (size_t w = 1; w < words.size() && whole; ++w) {
      const size_t next = line.find_first_not_of(' ', at);
      // An unchanged position means that no space separates the words. The npos test must come
      // before compare, which throws when its position lies beyond the end of the line.
      whole = next != at && next != std::string::npos && line.compare(next, words[w].size(), words[w]) == 0;
      at = next + words[w].size();
    }
    if (whole) return true;
  }
  return false;
}

// Builds a name from letters, digits and underscores, as GoogleTest wants for parameterised cases.
// The index keeps names distinct even when their texts are alike: 3 with "Esc Left!" gives
// "case3_Esc_Left".
std::string case_name(size_t index, std::string_view text) {
  std::string name = "case" + std::to_string(index) + "_";
  // The text may add up to 40 characters after the prefix, whatever the length of the index.
  const size_t longest = name.size() + 40;
  for (const char c : text) {
    if (name.size() >= longest) break;
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (plain) {
      name += c;
    } else if (name.back() != '_') {
      // A run of other characters becomes a single underscore. Since the prefix already ends in
      // one, such characters at the start of the text add nothing.
      name += '_';
    }
  }
  while (name.back() == '_') name.pop_back();
  return name;
}

}  // namespace testsupport
