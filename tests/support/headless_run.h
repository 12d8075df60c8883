// Test helpers: run kolventa on the headless display, read back its snapshots, start the headless display in-process.
//
// Two ways to test on the headless display:
//
//  1. The whole program (tests/e2e/): `run_kolventa(script)` writes the key script into a fresh temporary
//     directory, runs KOLVENTA_BIN there as `kolventa --headless --keys FILE --snap-dir DIR [args...]`,
//     waits for it and returns its exit status and standard error. Read the snapshots with the readers
//     below, e.g.
//
//       auto run = testsupport::run_kolventa("snap:title Esc", {});
//       EXPECT_EQ(run.status, 0) << run.stderr_text;
//       testsupport::Screen title;
//       ASSERT_TRUE(testsupport::read_text_snap(run, "title", title));
//       EXPECT_EQ(testsupport::screen_row(title, 12).substr(20, 10), "KOLVENTA  ");
//       EXPECT_TRUE(testsupport::same_screen(expected, title));  // prints the first differing cells
//
//  2. Module functions in this process (tests/<folder>/): derive a test from `HeadlessTest` (or call
//     `start_headless`) to put a fresh headless display in place with a key script, then call the
//     module's functions and inspect `platform::screen_block()`, `snapshot_screen()`, `sound_events()`.
//     The clock restarts at 0, the console starts in the given mode, the keyboard buffer is empty.
//     Beware: `platform::halt()` and `halt_at_once()` end the process, and so does a read of a key when
//     the script has none left (status 3). Wrap such paths in EXPECT_EXIT / ASSERT_DEATH, e.g.
//       EXPECT_EXIT(textui::get_key(), ::testing::ExitedWithCode(3), "key script ended");
//
// Screens are compared as `Screen`s: 4000 bytes exactly like platform::screen_block() (character in
// code page 437, then attribute, row after row). Text snapshots (.txt is UTF-8) are read back into
// code page 437 so that they compare directly with an in-process screen block (a code 0 cell, written as a
// blank, reads back as 32).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

// ---------------------------------------------------------------------------------------------------
// Screens

// One text screen: 80x25 cells, two bytes each (character in code page 437, attribute).
struct Screen {
  std::array<uint8_t, 4000> cells{};
};

// A copy of the live console cell block (platform::screen_block()).
Screen snapshot_screen();
// A screen of 25 rows given as code page 437 text (each row padded with blanks or cut to 80 columns;
// missing rows are blank) in one attribute: handy for expected screens written in a test.
Screen screen_from_rows(const std::vector<std::string>& rows, uint8_t attr = 0x07);

// The characters of a row (1-based), 80 bytes of code page 437.
std::string screen_row(const Screen& screen, int row);
// Character and attribute of a cell (1-based column and row).
uint8_t cell_char(const Screen& screen, int column, int row);
uint8_t cell_attr(const Screen& screen, int column, int row);

// Success when both screens are the same; otherwise a failure naming the first differing cells
// (column, row, expected/actual character and attribute), at most `max_report` of them.
::testing::AssertionResult same_screen(const Screen& expected, const Screen& actual, int max_report = 8);
// Only the characters, or only the rectangle from (x1, y1) to (x2, y2), 1-based inclusive.
::testing::AssertionResult same_text(const Screen& expected, const Screen& actual, int max_report = 8);
::testing::AssertionResult same_area(const Screen& expected, const Screen& actual, int x1, int y1, int x2, int y2,
                                     int max_report = 8);

// Read a text snapshot pair (NAME.txt and NAME.attr) from any paths, e.g. golden files under
// KOLVENTA_SOURCE_DIR "/tests/<folder>/golden/". False with `error` set when a file is missing or malformed.
bool read_text_files(const std::string& txt_path, const std::string& attr_path, Screen& out, std::string& error);
// Write a screen as such a pair (to make golden files the first time; never called by a passing test).
bool write_text_files(const Screen& screen, const std::string& txt_path, const std::string& attr_path);

// ---------------------------------------------------------------------------------------------------
// Snapshot side files

// NAME.json.
struct SnapInfo {
  std::string mode;  // "text" or "graphics"
  int column = 0;    // cursor, 1-based screen column
  int row = 0;       // cursor, 1-based screen row
  bool visible = false;
  int64_t clock = 0;  // the virtual clock in milliseconds when the snapshot was taken
};
bool read_snap_info_file(const std::string& json_path, SnapInfo& out, std::string& error);

// A paletted PNG decoded to colour numbers.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;      // width*height colour numbers, row after row
  std::vector<uint32_t> palette;    // 0xRRGGBB per palette entry
  bool has_phys = false;            // a pHYs chunk was present
  uint32_t phys_x = 0, phys_y = 0;  // its pixels per unit in x and y
  uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
bool read_png_file(const std::string& png_path, Picture& out, std::string& error);
// Any PNG decoded by libpng's simplified reader into `format`, a PNG_FORMAT_ value of <png.h> (PNG_FORMAT_GRAY
// gives one byte a pixel, PNG_FORMAT_RGB three, PNG_FORMAT_RGBA four), row after row.
bool decode_png_file(const std::string& png_path, uint32_t format, int& width, int& height,
                     std::vector<uint8_t>& pixels, std::string& error);

// sound.log: one event per line.
struct SoundEvent {
  int64_t ms;  // the clock when the tone started or stopped
  int hz;      // the tone's frequency, 0 when it stopped
  bool operator==(const SoundEvent&) const = default;
};
bool read_sound_log_file(const std::string& path, std::vector<SoundEvent>& out, std::string& error);
std::string to_string(const std::vector<SoundEvent>& events);  // "0 782, 70 0, ..." for messages

// ---------------------------------------------------------------------------------------------------
// Running the program

struct RunOptions {
  std::vector<std::string> args;  // more arguments, after --headless --keys FILE --snap-dir DIR
  std::string stdin_text;         // given on standard input (the default is an empty input)
  std::string cwd;                // working directory; empty: the run's temporary directory
  bool standard_args = true;      // false: pass only `args` (to test the command line itself)
  unsigned wall_seconds = 0;      // > 0: the program gets SIGALRM after that long, so that a test of a
                                  // program that hangs in a wait fails instead of hanging
  long file_size_limit = 0;       // > 0: no file the program writes may grow past that many bytes
};

struct Run {
  int status = -1;          // exit status; 128+N when the program died of signal N
  int signal = 0;           // that signal, 0 when the program exited (a run that spins for 120 s of
                            // processor time dies of SIGXCPU, 24)
  std::string stderr_text;  // all it wrote to standard error
  std::string stdout_text;  // all it wrote to standard output
  std::string dir;          // the temporary directory of this run (removed when the Run is destroyed,
                            // kept when KOLVENTA_KEEP_RUNS is set in the environment)
  std::string snap_dir;     // dir + "/snaps", given as --snap-dir
  std::string keys_path;    // dir + "/keys.txt", the script as given
  int owner_pid = 0;        // the process that made `dir` (only it removes it)
  Run() = default;
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;
  Run(Run&& other) noexcept;
  Run& operator=(Run&& other) noexcept;
  ~Run();
};

// Run KOLVENTA_BIN headless with `script` as its key script, in a fresh temporary directory.
Run run_kolventa(std::string_view script, const RunOptions& options = {});
// Shorthand with extra arguments only.
Run run_kolventa(std::string_view script, const std::vector<std::string>& args);

// Readers of a run's snapshot directory.
bool read_text_snap(const Run& run, const std::string& name, Screen& out);  // NAME.txt + NAME.attr
bool read_snap_info(const Run& run, const std::string& name, SnapInfo& out);
bool read_png_snap(const Run& run, const std::string& name, Picture& out);
std::vector<SoundEvent> read_sound_log(const Run& run);          // empty when there is no sound.log
bool snap_exists(const Run& run, const std::string& file_name);  // e.g. "title.png"
// The last error of the readers above (which file, what was wrong), for failure messages.
const std::string& last_read_error();

// ---------------------------------------------------------------------------------------------------
// The headless display in this process

// Put a fresh headless display in place, keys from `script` (written to a temporary file), snapshots and
// sound.log in a fresh temporary directory, the console started in `start_mode`, the keyboard buffer
// empty, the exit procedure and exit status cleared, graphics closed if a test left them on. Returns false with `error`
// on a script error.
bool start_headless(std::string_view script, int start_mode, std::string& error);
// The temporary directory of the current in-process display (snapshots, sound.log).
const std::string& headless_dir();
// The text snapshot NAME (NAME.txt and NAME.attr) that the current display wrote, also from a death test's
// child; a failure naming the file when it is missing or malformed.
Screen read_snap(const std::string& name);
// The speaker events so far, read from the current display's sound.log.
std::vector<SoundEvent> sound_events();

// Fixture: call start("keys...") (optionally with a mode) at the top of a test.
class HeadlessTest : public ::testing::Test {
 protected:
  void start(std::string_view script = "", int start_mode = 3);
};

// A fresh temporary directory, removed with everything in it when the object goes (only by the process
// that made it: a death test's child ending through halt() leaves it to the parent).
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // Write `text` to a file inside the directory; returns its path.
  std::string write(const std::string& name, std::string_view text) const;

 private:
  std::string path_;
  int owner_pid_;
};

// The printer channel the in-process fixtures start the program's modules with: a path that cannot be
// opened, so that no test reaches a real printer port (the printer reads "off line").
inline constexpr const char* no_printer = "/nonexistent/kolventa-printer";

// The shaded desktop the title screen leaves under the menus, for tests below the program: the screen
// cleared in 0x70, rows 1..24 filled with 0xB1 through the console's output, then the attribute 0x0F.
void shade_desktop();

// A readable name for a case of a parameterised test that stays the same from build to build: "case",
// its number, '_' and its text with every run of characters other than letters and digits made one '_'
// (at most 40 characters of it, no '_' at the end).
std::string case_name(size_t index, std::string_view text);

// True when `line` holds the words of `text` (its runs of characters other than blanks) in order, with one or
// more blanks and nothing else between them: a text drawn whole, with no other character inside it.
bool holds_words(const std::string& line, const std::string& text);

// Whole contents of a file ("" when it cannot be read).
std::string read_file(const std::string& path);
// True when a program of that name is on PATH (tests of tools the machine may lack skip without it).
bool have_program(const std::string& name);
// All that a shell command writes to its standard output ("" when it cannot be started).
std::string command_output(const std::string& command);

// A process's state letter from /proc (R running, S sleeping, ...), 0 once it has ended.
char process_state(int pid);
// Waits about five seconds (a bounded look, never an end to the test) for the child `pid` to end, its wait
// status in `status`; one still there then is killed with SIGKILL and reaped. True when it ended by itself.
bool reap_child(int pid, int& status);

// An end-to-end test's wait for what it expects to see (a screen, a file, a state): `done` is asked again and
// again, `pause_ms` apart, until it holds (true) or `bound_ms` of wall time have passed (false). The bound is
// for a program that is broken, never a measurement: a machine under load only makes the wait longer.
template <typename Done>
bool eventually(Done done, int bound_ms = 60000, int pause_ms = 2) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
  }
}

}  // namespace testsupport
