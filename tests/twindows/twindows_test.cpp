// Tests of the text-window library: start-up by display mode, the 40-column refusal, key reads, tones, cursor, PATH
// search.
#include "twindows/twindows.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/speaker.h"
#include "tests/support/headless_run.h"
#include "tests/support/path_fixture.h"

namespace {

using testsupport::SoundEvent;

class TWindowsTest : public testsupport::HeadlessTest {};

// Every cell is a blank in `attr`.
::testing::AssertionResult cleared_in(uint8_t attr) {
  // Two bytes per cell, character first and attribute second, hence the step of 2 and the cell
  // number i / 2 in the message.
  const uint8_t* cells = platform::screen_block();
  for (int i = 0; i < platform::screen_bytes; i += 2) {
    if (cells[i] != ' ' || cells[i + 1] != attr)
      return ::testing::AssertionFailure()
             << "cell " << i / 2 << " holds char " << int(cells[i]) << " attr " << int(cells[i + 1]);
  }
  return ::testing::AssertionSuccess();
}

TEST_F(TWindowsTest, StartModeChoosesBaseAttributeAndClearsTheScreen) {
  struct Case {
    int mode;
    uint8_t attr;
  };
  // Mode 2 shares attribute 0x07 with mode 7; of these three modes, just mode 3 gets 0x17.
  for (const Case c : {Case{3, 0x17}, Case{7, 0x07}, Case{2, 0x07}}) {
    SCOPED_TRACE(c.mode);
    start("", c.mode);
    // Text in a foreign attribute is put on the screen first, so the check fails if init_TWindows
    // skips the clearing or clears in the old attribute.
    platform::set_text_attr(0x4E);
    platform::write_text("left over");
    twindows::init_TWindows();
    EXPECT_EQ(twindows::base_attr(), c.attr);
    EXPECT_EQ(twindows::tw_start_mode(), c.mode);
    EXPECT_EQ(platform::text_attr(), c.attr);
    EXPECT_TRUE(cleared_in(c.attr));
    EXPECT_TRUE(twindows::tw_sound_on());
  }
}

// A death-test child ends through exit(), which would remove the display's directory with the
// sound log the parent reads afterwards: the child keeps it.
void keep_directory_in_child() { ::setenv("KOLVENTA_KEEP_RUNS", "1", 1); }

// The exit procedure reports the mode the console is in when the program ends.
void report_mode(int) { platform::set_exit_status(40 + platform::current_mode()); }

// init_TWindows ends the process here, so it runs in a death test's child. Status 43 is 40 + 3:
// the console has already left the 40-column mode for mode 3 when the exit procedure runs.
TEST_F(TWindowsTest, FortyColumnModesAreRefusedWithThreeTonesAndStatusZero) {
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    start("", mode);
    EXPECT_EXIT(
        {
          keep_directory_in_child();
          platform::set_exit_proc(report_mode);
          twindows::init_TWindows();
        },
        ::testing::ExitedWithCode(43), "");
    // Each event is a time in ms and a pitch, with pitch 0 ending the tone. The three tones last
    // 50 ms each and follow one another without a gap.
    const std::vector<SoundEvent> expected{{0, 782}, {50, 0}, {50, 586}, {100, 0}, {100, 782}, {150, 0}};
    EXPECT_EQ(testsupport::sound_events(), expected) << testsupport::to_string(testsupport::sound_events());
  }
}

TEST_F(TWindowsTest, FortyColumnRefusalEndsWithCodeZeroAfterThePause) {
  // The clock must read 180 in the exit procedure: three tones of 50 ms plus the pause of 30. Any
  // other time or a nonzero code turns the status into 9 and fails the test.
  start("", 1);
  // The exit code given to the exit procedure is 0, and the 30 ms pause has passed by then.
  EXPECT_EXIT(
      {
        platform::set_exit_proc(
            [](int code) { platform::set_exit_status(code == 0 && platform::clock_ms() == 180 ? 0 : 9); });
        twindows::init_TWindows();
      },
      ::testing::ExitedWithCode(0), "");
}

// A failed ASSERT_TRUE returns from this helper only; the calling test goes on with the remaining
// keys untyped.
void type(std::vector<platform::Key> keys) {
  for (platform::Key k : keys) ASSERT_TRUE(platform::type_key(k));
}

TEST_F(TWindowsTest, GetKeyReadsEveryKeyTypedAheadAndKeepsTheLast) {
  struct Case {
    const char* name;
    std::vector<platform::Key> keys;
    uint8_t last;
    // A character key gives its upper-case character as the code. A key without a character gives
    // its second byte in the high half: F1 is {0, 59}, and 59 is 0x3B, so the code is 0x3B00 and
    // the last key is 0.
    uint16_t code;
  };
  const std::vector<Case> cases{
      {"one letter", {{'x', 0}}, 'X', 'X'},
      {"two letters", {{'a', 0}, {'b', 0}}, 'B', 'B'},
      {"letter then F1", {{'a', 0}, {0, 59}}, 0, 0x3B00},
      {"F1 then letter", {{0, 59}, {'q', 0}}, 'Q', 'Q'},
      {"Esc", {{27, 0}}, 27, 27},
      {"digit unchanged", {{'7', 0}}, '7', '7'},
      {"upper case stays", {{'Z', 0}}, 'Z', 'Z'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start("");
    twindows::init_TWindows();
    type(c.keys);
    twindows::tw_get_key();
    EXPECT_EQ(twindows::tw_last_key(), c.last);
    EXPECT_EQ(twindows::tw_key_code(), c.code);
    // Nothing may be left waiting: one call takes the whole buffer, so the earlier keys of a case
    // are lost.
    EXPECT_FALSE(platform::key_waiting());
    EXPECT_TRUE(twindows::tw_sound_on());
    EXPECT_TRUE(testsupport::sound_events().empty()) << "tw_get_key sounds no tone";
  }
}

TEST_F(TWindowsTest, GetKeyWaitsForAScriptKeyWithoutEmptyingTheBuffer) {
  start("b");
  twindows::init_TWindows();
  type({{'a', 0}});
  twindows::tw_get_key();  // takes the 'a' typed before the call; the script's 'b' is not typed yet
  EXPECT_EQ(twindows::tw_last_key(), 'A');
  // The buffer is empty now, so this call has to wait and receives the script's 'b'. Had the first
  // call taken it too, that call would already have reported 'B'.
  twindows::tw_get_key();
  EXPECT_EQ(twindows::tw_last_key(), 'B');
}

TEST_F(TWindowsTest, AltGSwitchesTheTonesOffAndOnAgain) {
  start("Alt+G Alt+G");
  twindows::init_TWindows();
  twindows::tw_get_key();
  EXPECT_EQ(twindows::tw_key_code(), twindows::alt_g_code);
  EXPECT_FALSE(twindows::tw_sound_on());
  twindows::tw_beep(3);
  EXPECT_TRUE(testsupport::sound_events().empty());
  EXPECT_EQ(platform::clock_ms(), 0) << "a silent tw_beep takes no time";
  twindows::tw_get_key();
  EXPECT_TRUE(twindows::tw_sound_on());
  // The events start at 0 because the silent tw_beep before did not advance the clock.
  twindows::tw_beep(1);
  const std::vector<SoundEvent> one{{0, 782}, {50, 0}};
  EXPECT_EQ(testsupport::sound_events(), one) << testsupport::to_string(testsupport::sound_events());
}

TEST_F(TWindowsTest, AltGAmongKeysTypedAheadCountsOnlyWhenLast) {
  start("");
  twindows::init_TWindows();
  // {0, 34} is Alt+G as a typed key. Followed by 'a' it is read and dropped without switching the
  // tones; as the final key below it does switch them.
  type({{0, 34}, {'a', 0}});
  twindows::tw_get_key();
  EXPECT_TRUE(twindows::tw_sound_on());
  type({{'a', 0}, {0, 34}});
  twindows::tw_get_key();
  EXPECT_FALSE(twindows::tw_sound_on());
}

// The tone number runs from the count down to 1, odd numbers sounding 782 and even ones 586, so a
// count of 2 gives 586 and then 782. The end time is 50 ms per tone plus 30: 2 * 50 + 30 = 130. A
// count of 0 skips the pause as well.
TEST_F(TWindowsTest, BeepSoundsCountTonesDownToOneThenPauses) {
  struct Case {
    uint8_t count;
    std::vector<SoundEvent> events;
    int64_t end_ms;
  };
  const std::vector<Case> cases{
      {0, {}, 0},
      {1, {{0, 782}, {50, 0}}, 80},
      {2, {{0, 586}, {50, 0}, {50, 782}, {100, 0}}, 130},
      {3, {{0, 782}, {50, 0}, {50, 586}, {100, 0}, {100, 782}, {150, 0}}, 180},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.count));
    start("");
    twindows::init_TWindows();
    twindows::tw_beep(c.count);
    EXPECT_EQ(testsupport::sound_events(), c.events) << testsupport::to_string(testsupport::sound_events());
    EXPECT_EQ(platform::clock_ms(), c.end_ms);
  }
}

TEST_F(TWindowsTest, CursorShapeFollowsTheStartMode) {
  struct Case {
    int mode;
    bool visible;
    uint8_t start_line, end_line;
  };
  for (const Case c : {Case{3, true, 6, 7}, Case{7, true, 12, 13}, Case{2, true, 6, 7}, Case{3, false, 0x20, 0},
                       Case{7, false, 0x20, 0}}) {
    // Makes a distinct label for each case, such as 31 for mode 3 shown and 30 for mode 3 hidden.
    SCOPED_TRACE(c.mode * 10 + c.visible);
    start("", c.mode);
    twindows::init_TWindows();
    // The opposite state is set first, so the second call has to change the shape and cannot pass
    // on what start-up left behind.
    twindows::tw_set_cursor(!c.visible);
    twindows::tw_set_cursor(c.visible);
    EXPECT_EQ(platform::cursor_start_line(), c.start_line);
    EXPECT_EQ(platform::cursor_end_line(), c.end_line);
    EXPECT_EQ(twindows::tw_cursor_visible(), c.visible);
  }
}

TEST_F(TWindowsTest, ResetTextScreenBringsBackTheStartModeClearedWithTheCursorShown) {
  for (int mode : {3, 7}) {
    SCOPED_TRACE(mode);
    start("", mode);
    twindows::init_TWindows();
    // Window, attribute, text and cursor are all disturbed first, so each check below depends on
    // reset_text_screen undoing the change.
    platform::set_window(10, 5, 30, 8);
    platform::set_text_attr(0x4F);
    platform::write_text("some text");
    twindows::tw_set_cursor(false);
    twindows::reset_text_screen();
    EXPECT_TRUE(cleared_in(twindows::base_attr()));
    EXPECT_EQ(platform::current_mode(), mode);
    const platform::WindowCorners w = platform::window_corners();
    // Corners count from 0, so 0, 0, 79, 24 is the full screen of 80 by 25.
    EXPECT_EQ(w.left, 0);
    EXPECT_EQ(w.top, 0);
    EXPECT_EQ(w.right, 79);
    EXPECT_EQ(w.bottom, 24);
    // The console's cursor state and the library's own flag are checked separately, since they
    // must agree after the reset.
    EXPECT_TRUE(platform::cursor_shown());
    EXPECT_TRUE(twindows::tw_cursor_visible());
  }
}

class PathSearchTest : public testsupport::PathSearchFixture {};

TEST_F(PathSearchTest, FindsTheFileInTheCurrentDirectoryFirstThenAlongPath) {
  const std::string bgi = make_dir("bgi");
  const std::string other = make_dir("other");
  const std::string here = make_dir("here");
  const std::string dir_named = make_dir("dirnamed");
  make_dir("dirnamed/DRV.BGI");  // a directory of the file's name does not count
  tmp_.write("bgi/DRV.BGI", "x");
  tmp_.write("other/DRV.BGI", "x");
  tmp_.write("here/DRV.BGI", "x");
  tmp_.write("bgi/lower.bgi", "x");

  struct Case {
    const char* name;
    // `expected` is the directory holding the file, without a final slash or the file name; an
    // empty string means not found.
    std::string cwd, path, file, expected;
  };
  const std::vector<Case> cases{
      {"entry without a trailing slash", tmp_.path(), "/nonexistent:" + bgi, "DRV.BGI", bgi},
      {"entry with a trailing slash", tmp_.path(), bgi + "/:" + other, "DRV.BGI", bgi},
      {"first entry wins", tmp_.path(), other + ":" + bgi, "DRV.BGI", other},
      {"current directory wins over PATH", here, bgi, "DRV.BGI", here},
      {"a directory of that name is skipped", tmp_.path(), dir_named + ":" + other, "DRV.BGI", other},
      {"nowhere", tmp_.path(), bgi, "NONE.BGI", ""},
      {"empty name", here, bgi, "", ""},
      {"names are case-sensitive", tmp_.path(), bgi, "LOWER.BGI", ""},
      {"a lower-case name is found as given", tmp_.path(), bgi, "lower.bgi", bgi},
      {"relative file in a subdirectory", tmp_.path(), "", "bgi/DRV.BGI", bgi},
      {"dot-dot is resolved", here, "", "../bgi/DRV.BGI", bgi},
      {"empty entries are skipped", tmp_.path(), "::" + bgi + ":", "DRV.BGI", bgi},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(search_from(c.cwd, c.path));
    EXPECT_EQ(twindows::find_on_path(c.file), c.expected);
  }
}

TEST_F(PathSearchTest, OnlyTheFirst79CharactersOfPathAreSearched) {
  const std::string bgi = make_dir("bgi");
  tmp_.write("bgi/DRV.BGI", "x");
  // The filler grows until filler, colon and `bgi` together pass 79 characters. With a `bgi` of 30
  // characters it stops at 49, the total is 80, and the cut takes just the last character of the
  // entry.
  std::string filler = "/x";
  while (filler.size() + 1 + bgi.size() <= 79) filler += "x";
  // The current directory is searched before PATH, so the test moves to one that does not hold the
  // file.
  ASSERT_EQ(::chdir("/"), 0);
  // The entry lies past character 79: not searched. Just inside it, it is.
  ::setenv("PATH", (filler + ":" + bgi).c_str(), 1);
  EXPECT_EQ(twindows::find_on_path("DRV.BGI"), "");
  ::setenv("PATH", (bgi + ":" + filler).c_str(), 1);
  // The entry now stands first, so the cut at 79 spares it, but a directory of more than 67
  // characters still counts as not found.
  EXPECT_EQ(twindows::find_on_path("DRV.BGI"), bgi.size() <= 67 ? bgi : "");
}

TEST_F(PathSearchTest, ADirectoryLongerThan67CharactersCountsAsNotFound) {
  // Each step adds 7 characters, and the loop ends with the first length above 67.
  std::string dir = tmp_.path();
  while (dir.size() <= 67) dir += "/deeper";
  std::filesystem::create_directories(dir);
  const std::string file = dir + "/DRV.BGI";
  FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  // The file lies in the current directory and PATH is empty, which shows that the length limit
  // also holds for a hit there.
  ASSERT_EQ(::chdir(dir.c_str()), 0);
  ::setenv("PATH", "", 1);
  EXPECT_EQ(twindows::find_on_path("DRV.BGI"), "");
}

TEST_F(PathSearchTest, ADirectoryOf67CharactersIsFoundAndOneOf68IsNot) {
  struct Case {
    size_t length;  // of the directory, without its final '/'
    bool found;
  };
  for (const Case c : {Case{66, true}, Case{67, true}, Case{68, false}}) {
    SCOPED_TRACE(c.length);
    // Pads the name to the exact length: a temporary path of 20 characters and a length of 67 need
    // 46 letters, as 20 + 1 + 46 = 67. The temporary path must be short enough for the subtraction
    // not to go below zero.
    const std::string dir = tmp_.path() + "/" + std::string(c.length - tmp_.path().size() - 1, 'd');
    ASSERT_EQ(dir.size(), c.length);
    std::filesystem::create_directories(dir);
    // tmp_.write is given the name relative to the temporary directory, so that path and its slash
    // are cut off.
    tmp_.write(dir.substr(tmp_.path().size() + 1) + "/DRV.BGI", "x");
    ASSERT_TRUE(search_from("/", dir));
    // All three lengths stay below the 79 characters searched in PATH, so only the directory limit
    // decides the result.
    EXPECT_EQ(twindows::find_on_path("DRV.BGI"), c.found ? dir : "");
  }
}

TEST(DirectoryPart, DropsTheFinalSlashButKeepsTheRoot) {
  struct Case {
    const char* path;
    const char* dir;
  };
  // For a file in the root the slash has to stay: dropping it would give an empty string, which
  // already stands for a name without a directory.
  for (const Case c :
       {Case{"/usr/lib/DRV.BGI", "/usr/lib"}, Case{"/DRV.BGI", "/"}, Case{"/a/DRV.BGI", "/a"}, Case{"DRV.BGI", ""}}) {
    EXPECT_EQ(twindows::directory_part(c.path), c.dir) << c.path;
  }
}

}  // namespace
