// Tests of the key waits, the beep and its timings on the virtual clock, and the cursor shapes.
#include "textui/keys.h"

#include <gtest/gtest.h>

#include "platform/keyboard.h"
#include "platform/speaker.h"
#include "tests/textui/textui_fixture.h"

namespace {

using Events = std::vector<testsupport::SoundEvent>;

class KeysTest : public textui_test::ToolkitTest {};

// Each tone lasts 70 ms and one pause of 50 ms follows the last, so three tones end at 3 * 70 + 50
// = 260. The pitches alternate and finish on 782, so an even count starts with 586. Zero and
// negative counts make no sound and take no time.
TEST_F(KeysTest, BeepTonesPauseAndCount) {
  struct {
    int16_t count;
    Events events;
    int64_t end_ms;
  } cases[] = {
      {0, {}, 0},
      {-3, {}, 0},
      {1, {{0, 782}, {70, 0}}, 120},
      {2, {{0, 586}, {70, 0}, {70, 782}, {140, 0}}, 190},
      {3, {{0, 782}, {70, 0}, {70, 586}, {140, 0}, {140, 782}, {210, 0}}, 260},
  };
  for (const auto& c : cases) {
    start_toolkit();
    textui::beep(c.count);
    EXPECT_EQ(testsupport::to_string(testsupport::sound_events()), testsupport::to_string(c.events))
        << "count " << c.count;
    EXPECT_EQ(platform::clock_ms(), c.end_ms) << "count " << c.count;
    EXPECT_EQ(platform::current_tone(), 0);
  }
}

TEST_F(KeysTest, GetKeyDropsTypedAheadKeysReadKeyTakesThem) {
  // The script's e is the only key get_key may return: q and w are already queued when it starts
  // and must be thrown away.
  start_toolkit("e");
  platform::type_key({'q', 0});
  platform::type_key({'w', 0});
  textui::get_key();
  EXPECT_EQ(textui::last_key(), 'E');

  start_toolkit("");  // read_key must not need a key of the script
  platform::type_key({'q', 0});
  platform::type_key({'w', 0});
  textui::read_key();
  // Both queued keys are taken and the later one counts. A q here would mean that w was left for
  // the next read.
  EXPECT_EQ(textui::last_key(), 'W');
  EXPECT_EQ(platform::clock_ms(), 120);  // after its tone
  EXPECT_EQ(testsupport::to_string(testsupport::sound_events()), testsupport::to_string(Events{{0, 782}, {70, 0}}));
  EXPECT_FALSE(platform::key_waiting());
}

TEST_F(KeysTest, LastKeyUpperCasesLettersOnly) {
  struct {
    const char* script;
    uint8_t want;
  } cases[] = {{"a", 'A'},  {"z", 'Z'},    {"Q", 'Q'}, {"7", '7'},        {"Enter", 13},
               {"Esc", 27}, {"Space", 32}, {"F1", 0},  {"Ctrl+Right", 0}, {"Alt+G", 0}};
  for (const auto& c : cases) {
    start_toolkit(c.script);
    // 99 is none of the expected values, so a get_key that failed to store a key can't pass on an
    // old one. This matters most for the keys that must give 0.
    textui::set_last_key(99);
    textui::get_key();
    EXPECT_EQ(textui::last_key(), c.want) << c.script;
    EXPECT_FALSE(platform::key_waiting()) << c.script << ": the extended code stays behind";
  }
}

// The c is scripted 10 ms after b, well inside the 120 ms that a single beep takes, so get_key
// must look at the queue again after its tone.
TEST_F(KeysTest, KeysTypedDuringTheToneAreReadAndTheLastCounts) {
  start_toolkit("wait:20 b wait:10 c");
  textui::get_key();
  EXPECT_EQ(textui::last_key(), 'C');
  EXPECT_FALSE(platform::key_waiting());
}

// Four keys, four tones: F1 must not sound twice for its extended code, and the closing Esc sounds
// as well.
TEST_F(KeysTest, WaitEscSoundsOneToneForEveryKey) {
  start_toolkit("x F1 Enter Esc");
  textui::wait_esc();
  EXPECT_EQ(textui::last_key(), 27);
  Events tones;
  for (const auto& e : testsupport::sound_events())
    if (e.hz != 0) tones.push_back(e);
  EXPECT_EQ(tones.size(), 4u) << testsupport::to_string(testsupport::sound_events());
}

TEST_F(KeysTest, CursorShapeFollowsTheStartUpModeOnly) {
  struct {
    int mode;
    const char* arg;  // first command-line argument, null for none
    uint8_t start, end;
  } cases[] = {{7, nullptr, 12, 13}, {3, nullptr, 6, 7}, {3, "/m", 6, 7}};
  for (const auto& c : cases) {
    std::vector<const char*> args;
    if (c.arg) args.push_back(c.arg);
    start_toolkit("", c.mode, args);
    EXPECT_FALSE(textui::cursor_visible());
    textui::set_cursor(true);
    EXPECT_TRUE(textui::cursor_visible());
    EXPECT_EQ(platform::cursor_start_line(), c.start) << "mode " << c.mode;
    EXPECT_EQ(platform::cursor_end_line(), c.end) << "mode " << c.mode;
    textui::set_cursor(false);
    EXPECT_FALSE(textui::cursor_visible());
    // Hiding writes the same pair of values in both modes, so the shape for showing can't be read
    // back from a hidden cursor.
    EXPECT_EQ(platform::cursor_start_line(), 0x20);
    EXPECT_EQ(platform::cursor_end_line(), 0x00);
    EXPECT_FALSE(platform::cursor_shown());
  }
}

}  // namespace
