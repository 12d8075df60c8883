// Ctrl+S and F12 save the screen as kolventa-NNN.png in the current directory, on every screen, with one tone, as if no
// key was pressed.
#include <png.h>
#include <sys/stat.h>

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/graph.h"
#include "platform/render.h"
#include "platform/screensave.h"
#include "tests/support/headless_run.h"

namespace {

// From the title: explicit Euler with the values as they are, lines drawn, Start; the run reaches
// |x| = 2.5 after about 190 steps (a second at the default pace) and waits for its keys.
const std::string to_run = "Enter Down Enter J Down Enter Esc Enter Down Enter ";

struct Rgb {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

bool read_rgb(const std::string& path, Rgb& out, std::string& error) {
  std::vector<uint8_t> rgb;
  if (!testsupport::decode_png_file(path, PNG_FORMAT_RGB, out.width, out.height, rgb, error)) return false;
  out.pixels.clear();
  for (size_t i = 0; i + 2 < rgb.size(); i += 3)
    out.pixels.push_back(static_cast<uint32_t>(rgb[i]) << 16 | static_cast<uint32_t>(rgb[i + 1]) << 8 | rgb[i + 2]);
  return true;
}

// What the saved picture must be for the snapshot `name`: the cells drawn in 9-dot cells at 720 x 400
// (no cursor, blinking cells in their shown half), or the graphics screen's rows repeated to 640 x 480.
Rgb expected_picture(const testsupport::Run& run, const std::string& name) {
  uint32_t palette[16];
  for (int c = 0; c < 16; ++c) palette[c] = platform::palette_rgb(c);
  Rgb out;
  testsupport::SnapInfo info;
  EXPECT_TRUE(testsupport::read_snap_info(run, name, info)) << testsupport::last_read_error();
  if (info.mode == "graphics") {
    testsupport::Picture screen;
    EXPECT_TRUE(testsupport::read_png_snap(run, name, screen)) << testsupport::last_read_error();
    out.width = 640;
    out.height = 480;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) out.pixels.push_back(palette[screen.at(x, y * screen.height / 480) % 16]);
    return out;
  }
  testsupport::Screen cells;
  EXPECT_TRUE(testsupport::read_text_snap(run, name, cells)) << testsupport::last_read_error();
  platform::TextView view{};
  view.cells = cells.cells.data();
  view.row_bytes = 160;
  view.columns = 80;
  view.blink_visible = true;
  out.width = platform::text_pixel_width;
  out.height = platform::text_pixel_height;
  out.pixels.resize(static_cast<size_t>(out.width) * out.height);
  platform::render_text(view, palette, out.pixels.data());
  return out;
}

::testing::AssertionResult same_rgb(const Rgb& expected, const Rgb& actual) {
  if (expected.width != actual.width || expected.height != actual.height)
    return ::testing::AssertionFailure() << "picture of " << actual.width << "x" << actual.height << ", expected "
                                         << expected.width << "x" << expected.height;
  for (size_t i = 0; i < expected.pixels.size(); ++i)
    if (expected.pixels[i] != actual.pixels[i])
      return ::testing::AssertionFailure() << "pixel (" << i % expected.width << "," << i / expected.width << ") is "
                                           << std::hex << actual.pixels[i] << ", expected " << expected.pixels[i];
  return ::testing::AssertionSuccess();
}

bool same_snapshot(const testsupport::Run& a, const std::string& a_name, const testsupport::Run& b,
                   const std::string& b_name) {
  return testsupport::read_file(a.snap_dir + "/" + a_name + ".png") ==
             testsupport::read_file(b.snap_dir + "/" + b_name + ".png") &&
         testsupport::read_file(a.snap_dir + "/" + a_name + ".txt") ==
             testsupport::read_file(b.snap_dir + "/" + b_name + ".txt") &&
         testsupport::read_file(a.snap_dir + "/" + a_name + ".attr") ==
             testsupport::read_file(b.snap_dir + "/" + b_name + ".attr");
}

int save_tones(const testsupport::Run& run) {
  int count = 0;
  for (const testsupport::SoundEvent& e : testsupport::read_sound_log(run)) count += e.hz == platform::save_tone_hz;
  return count;
}

bool exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

struct Place {
  const char* name;
  std::string before;  // keys up to the moment of the save
  std::string lead;    // directives for the save key (a wait), left out with it
  std::string after;   // keys after it, "snap:end" among them
  int status;
  bool still;  // the screen cannot change between the key and the next one
};

// The save key between snap:before and snap:after, in each place; the same script without it ends the
// same way; the picture is the screen of snap:before.
TEST(ScreenSave, TheKeySavesTheScreenAsItLooksAndEverythingGoesOnAsWithoutIt) {
  const std::vector<Place> places{
      {"title", "", "", "snap:end Esc", 0, true},
      {"values form", "Enter Down Enter J Down Enter Right \"5\" ", "", "snap:end", 3, true},
      {"help page", "Enter Down Enter J Down Enter F1 ", "", "snap:end", 3, true},
      {"running run", to_run, "wait:300 ", "snap:end Esc Esc T", 0, false},
      {"paused run", to_run + "wait:300 Space ", "wait:200 ", "Space snap:end Esc Esc T", 0, true},
      {"ended run", to_run, "", "snap:end Esc Esc T", 0, true},
  };
  for (const char* key : {"Ctrl+S", "F12"}) {
    for (const Place& p : places) {
      SCOPED_TRACE(std::string(key) + " on the " + p.name);
      testsupport::TempDir cwd;
      testsupport::RunOptions with_key;
      with_key.cwd = cwd.path();
      const testsupport::Run run = testsupport::run_kolventa(
          p.before + p.lead + "snap:before " + key + (p.still ? " snap:after " : " ") + p.after, with_key);
      ASSERT_EQ(run.status, p.status) << run.stderr_text;
      Rgb saved;
      std::string error;
      ASSERT_TRUE(read_rgb(cwd.file("kolventa-001.png"), saved, error)) << error;
      EXPECT_TRUE(same_rgb(expected_picture(run, "before"), saved));
      EXPECT_FALSE(exists(cwd.file("kolventa-002.png")));
      EXPECT_EQ(save_tones(run), 1) << testsupport::to_string(testsupport::read_sound_log(run));
      if (p.still) { EXPECT_TRUE(same_snapshot(run, "before", run, "after")) << "the screen stays as it was"; }
      testsupport::TempDir other;
      testsupport::RunOptions without;
      without.cwd = other.path();
      const testsupport::Run plain = testsupport::run_kolventa(p.before + p.after, without);
      ASSERT_EQ(plain.status, p.status) << plain.stderr_text;
      EXPECT_TRUE(same_snapshot(run, "end", plain, "end")) << "the program goes on as without the key";
    }
  }
}

TEST(ScreenSave, APictureNeverGoesOverAnExistingFile) {
  testsupport::TempDir cwd;
  const std::string first = cwd.write("kolventa-001.png", "mine");
  ASSERT_EQ(::symlink(cwd.file("elsewhere").c_str(), cwd.file("kolventa-002.png").c_str()), 0);
  testsupport::RunOptions options;
  options.cwd = cwd.path();
  const testsupport::Run run = testsupport::run_kolventa("Ctrl+S F12 snap:end Esc", options);
  ASSERT_EQ(run.status, 0) << run.stderr_text;
  EXPECT_EQ(testsupport::read_file(first), "mine");
  EXPECT_FALSE(exists(cwd.file("elsewhere"))) << "a link is not written through";
  Rgb a, b;
  std::string error;
  ASSERT_TRUE(read_rgb(cwd.file("kolventa-003.png"), a, error)) << error;
  ASSERT_TRUE(read_rgb(cwd.file("kolventa-004.png"), b, error)) << error;
  EXPECT_TRUE(same_rgb(expected_picture(run, "end"), a));
  EXPECT_TRUE(same_rgb(a, b));
  EXPECT_EQ(save_tones(run), 2);
}

TEST(ScreenSave, ADirectoryThatTakesNoFileGivesTheLowToneAndTheProgramGoesOn) {
  testsupport::RunOptions options;
  options.cwd = "/proc";  // no file can be made there, not even by root
  const testsupport::Run run = testsupport::run_kolventa("snap:before Ctrl+S snap:after Esc", options);
  ASSERT_EQ(run.status, 0) << run.stderr_text;
  EXPECT_EQ(save_tones(run), 0);
  int low = 0;
  for (const testsupport::SoundEvent& e : testsupport::read_sound_log(run)) low += e.hz == platform::save_failed_hz;
  EXPECT_EQ(low, 1);
  EXPECT_TRUE(same_snapshot(run, "before", run, "after"));
}

}  // namespace
