// Saved screens handed to a display that keeps no files (the browser page's downloads) instead of written as files.
#include "platform/screensave.h"

#include <unistd.h>

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "tests/support/headless_run.h"

namespace {

using namespace platform;

// What the sink was given, and what it answers for each picture in turn.
struct Taken {
  std::string name;
  int width, height;
  uint32_t phys_x, phys_y;
  std::vector<uint32_t> pixels;
};
struct {
  std::vector<Taken> taken;
  std::vector<bool> answers;  // true: taken; false: refused (as a page that cannot offer it)
} sink;

bool take(const SavedScreen& s) {
  sink.taken.push_back(Taken{s.name, s.width, s.height, s.phys_x, s.phys_y,
                             std::vector<uint32_t>(s.pixels, s.pixels + static_cast<size_t>(s.width) * s.height)});
  return sink.answers.at(sink.taken.size() - 1);
}

class ScreenSaveSink : public testsupport::HeadlessTest {
 protected:
  void TearDown() override {
    set_screen_save_sink(nullptr);
    if (!here_.empty()) { EXPECT_EQ(chdir(here_.c_str()), 0); }
  }
  // The current directory a fresh one, so that a file written by mistake is seen.
  void move_to(const testsupport::TempDir& dir) {
    here_ = std::filesystem::current_path().string();
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
  }

 private:
  std::string here_;
};

// Three saves, the second refused: the sink gets the screen as it looks under the names the files would have (a
// refused one uses up no number), each save sounds its tone (the low one for the refusal), nothing is written in
// the current directory and the program reads only its own key. Without the sink, files again from 001.
TEST_F(ScreenSaveSink, TakesTheSavesInPlaceOfFiles) {
  testsupport::TempDir cwd;
  move_to(cwd);
  start("F12 Ctrl+S F12 x F12 y");
  write_text("saved");
  sink = {};
  sink.answers = {true, false, true};
  set_screen_save_sink(take);
  EXPECT_EQ(read_key(), 'x');
  std::vector<uint32_t> shown;
  int width = 0, height = 0;
  screen_picture(shown, width, height);
  ASSERT_EQ(sink.taken.size(), 3u);
  const char* names[] = {"kolventa-001.png", "kolventa-002.png", "kolventa-002.png"};
  for (size_t i = 0; i < 3; ++i) {
    const Taken& t = sink.taken[i];
    EXPECT_EQ(t.name, names[i]) << "save " << i + 1;
    EXPECT_EQ(t.width, 720);
    EXPECT_EQ(t.height, 400);
    // pHYs counts pixels a unit: the picture is width / phys_x by height / phys_y units, 4 by 3.
    EXPECT_EQ(3 * 720 * t.phys_y, 4 * 400 * t.phys_x) << "the 4:3 shape of save " << i + 1;
    EXPECT_TRUE(t.pixels == shown) << "save " << i + 1 << " is the screen as it looks";
  }
  std::vector<int> tones;
  for (const testsupport::SoundEvent& e : testsupport::sound_events())
    if (e.hz) tones.push_back(e.hz);
  EXPECT_EQ(tones, (std::vector<int>{save_tone_hz, save_failed_hz, save_tone_hz}));
  EXPECT_TRUE(std::filesystem::is_empty(cwd.path())) << "a file was written";

  set_screen_save_sink(nullptr);
  EXPECT_EQ(read_key(), 'y');
  EXPECT_EQ(sink.taken.size(), 3u);
  EXPECT_TRUE(std::filesystem::exists(cwd.file("kolventa-001.png")));
}

}  // namespace
