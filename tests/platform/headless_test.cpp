// Tests of the headless display: when scripted keys are typed, snapshots, sound.log, the script's end.
#include "platform/headless.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/graph.h"
#include "platform/keyboard.h"
#include "platform/snapshot.h"
#include "platform/speaker.h"
#include "tests/support/headless_run.h"

namespace {

using testsupport::SoundEvent;

// Runs a program made of actions against the current display and traces what it sees:
//   dN  delay_ms(N)                     (no trace)
//   uN  wait_key_until(clock + N)       "u1@clock" when a key waits, "u0@clock" otherwise
//   k   key_pressed()                   "k1@clock" / "k0@clock"
//   r   read_key()                      "r<byte>@clock"
//   f   flush_keys()                    (no trace)
std::string run_actions(const std::string& actions) {
  std::istringstream in(actions);
  std::string action, trace;
  // The text in what is built, and so the platform call made, before this body reads the clock;
  // the time noted is therefore the one after the action. A read that has to wait for a key due at
  // 250 gives "r97@250", not "r97@0".
  auto note = [&](const std::string& what) {
    trace += (trace.empty() ? "" : " ") + what + "@" + std::to_string(platform::clock_ms());
  };
  while (in >> action) {
    // An action without a number, such as k, r or f, gets 0, so only d and u depend on the digits.
    const int n = action.size() > 1 ? std::stoi(action.substr(1)) : 0;
    switch (action[0]) {
      case 'd': platform::delay_ms(n); break;
      // The deadline is a point on the clock, not a duration, so u100 three times from 0 waits
      // until 100, 200 and 300.
      case 'u': note(platform::wait_key_until(platform::clock_ms() + n) ? "u1" : "u0"); break;
      case 'k': note(platform::key_pressed() ? "k1" : "k0"); break;
      case 'r': note("r" + std::to_string(platform::read_key())); break;
      case 'f': platform::flush_keys(); break;
      default: ADD_FAILURE() << "unknown action " << action;
    }
  }
  return trace;
}

// One row of the table: the key script to start with, the actions for run_actions and the trace
// they must give. The name becomes part of the test's name, so it must be unique and hold only
// letters, digits and underscores.
struct DeliveryCase {
  const char* name;
  const char* script;
  const char* actions;
  const char* trace;
};

class Delivery : public testsupport::HeadlessTest, public ::testing::WithParamInterface<DeliveryCase> {};

TEST_P(Delivery, KeysComeWhenTheScriptSays) {
  start(GetParam().script);
  EXPECT_EQ(run_actions(GetParam().actions), GetParam().trace) << "script: " << GetParam().script;
}

// A wait counts from the last read, or from the typing of the key before it when that key was
// never read. With "x wait:50 y", x is read at 20, so y comes at 70. With "wait:100 a wait:100 b",
// a is typed at 100 and flushed at 150, yet b comes at 200 and not 250: no key at 199, one at 200.
// A key without a wait comes only to a blocking read, so "a" stays away through d100 and u500 and
// arrives at 600. In the full buffer case q follows o, since p found no room.
INSTANTIATE_TEST_SUITE_P(
    Cases, Delivery,
    ::testing::Values(
        DeliveryCase{"untimed_key_only_for_a_blocking_read", "a", "d100 u500 k r", "u0@600 k0@600 r97@600"},
        DeliveryCase{"timed_key_from_the_start", "wait:100 a", "d30 u1000 r", "u1@100 r97@100"},
        DeliveryCase{"timed_key_from_the_last_read", "x wait:50 y", "d20 r d10 u1000 r", "r120@20 u1@70 r121@70"},
        DeliveryCase{"waits_add_up", "wait:30 wait:40 a", "u1000", "u1@70"},
        DeliveryCase{"typed_during_a_delay_and_lost_by_flush", "wait:10 a b", "d100 k f r", "k1@100 r98@100"},
        DeliveryCase{"unread_keys_are_spaced_from_typing", "wait:100 a wait:100 b", "d150 f d49 k d1 k r",
                     "k0@199 k1@200 r98@200"},
        DeliveryCase{"quoted_text_only_its_first_key_timed", "wait:10 \"pq\"", "u100 r u100 k r",
                     "u1@10 r112@10 u0@110 k0@110 r113@110"},
        DeliveryCase{"two_timed_keys_in_one_delay", "wait:10 a wait:10 b", "d100 r r", "r97@100 r98@100"},
        DeliveryCase{"blocking_read_moves_the_clock_on", "wait:250 a", "r", "r97@250"},
        DeliveryCase{"deadline_before_the_key", "wait:300 a", "u100 u100 u500", "u0@100 u0@200 u1@300"},
        DeliveryCase{"zero_wait_after_a_read_is_due_at_once", "a wait:0 b", "r k r", "r97@0 k1@0 r98@0"},
        DeliveryCase{"key_waiting_already_ends_a_paced_wait_at_once", "wait:0 a", "k u500 u500", "k1@0 u1@0 u1@0"},
        DeliveryCase{"extended_key_is_two_bytes", "wait:5 F1 Up", "u10 r r r r", "u1@5 r0@5 r59@5 r0@5 r72@5"},
        DeliveryCase{"timed_keys_into_a_full_buffer_are_lost",  // p is the sixteenth key typed at once
                     "wait:0 a wait:0 b wait:0 c wait:0 d wait:0 e wait:0 f wait:0 g wait:0 h wait:0 i wait:0 j wait:0 "
                     "k wait:0 l wait:0 m wait:0 n wait:0 o wait:0 p q",
                     "k r r r r r r r r r r r r r r r r",
                     "k1@0 r97@0 r98@0 r99@0 r100@0 r101@0 r102@0 r103@0 r104@0 r105@0 r106@0 r107@0 r108@0 r109@0 "
                     "r110@0 r111@0 r113@0"}),
    [](const ::testing::TestParamInfo<DeliveryCase>& info) { return std::string(info.param.name); });

// Reads back the files a snapshot leaves in the headless directory. The helpers record a failure
// when a file cannot be read but still return their result, so a test goes on and may fail again
// on the values.
class HeadlessSnap : public testsupport::HeadlessTest {
 protected:
  std::string path(const std::string& file) { return testsupport::headless_dir() + "/" + file; }
  bool exists(const std::string& file) { return std::filesystem::exists(path(file)); }
  testsupport::SnapInfo info(const std::string& name) {
    testsupport::SnapInfo out;
    std::string error;
    EXPECT_TRUE(testsupport::read_snap_info_file(path(name + ".json"), out, error)) << error;
    return out;
  }
  // Codes and attributes are in two files, and a screen can be rebuilt only from the pair.
  testsupport::Screen text(const std::string& name) {
    testsupport::Screen out;
    std::string error;
    EXPECT_TRUE(testsupport::read_text_files(path(name + ".txt"), path(name + ".attr"), out, error)) << error;
    return out;
  }
};

TEST_F(HeadlessSnap, TextSnapshotsHoldTheScreenJustBeforeTheKey) {
  start("snap:first snap:second x");
  platform::set_window(11, 4, 40, 10);
  platform::set_text_attr(0x1E);
  platform::write_text("Koniec");
  platform::set_text_attr(0xCF);
  platform::write_text("\xB1\xFD");
  // Each cell is two bytes, the code and then the attribute, 80 cells to a row. Writing here
  // reaches the last row, which lies outside the window set above, and puts in codes without going
  // through write_text.
  uint8_t* cells = platform::screen_block();
  cells[(24 * 80 + 0) * 2] = 1, cells[(24 * 80 + 1) * 2] = 127, cells[(24 * 80 + 2) * 2] = 0;
  cells[(24 * 80 + 79) * 2 + 1] = 0x70;
  // Positions count from the window's corner: column 11 + 5 - 1 = 15 and row 4 + 3 - 1 = 6, the
  // screen position the snapshots must report.
  platform::goto_xy(5, 3);
  // The copy is taken before the key is read, because the snapshots must show the screen as it
  // stands at that moment.
  const testsupport::Screen expected = testsupport::snapshot_screen();
  EXPECT_FALSE(exists("first.txt")) << "nothing is written before the key is typed";
  // The key has no wait, so the delay does not type it; it only moves the clock, and both
  // snapshots are then made by the read at 42.
  platform::delay_ms(42);
  EXPECT_EQ(platform::read_key(), 'x');

  for (const char* name : {"first", "second"}) {
    SCOPED_TRACE(name);
    testsupport::Screen got = text(name);
    got.cells[(24 * 80 + 2) * 2] = 0;  // code 0 is written as a blank
    EXPECT_TRUE(testsupport::same_screen(expected, got));
    const testsupport::SnapInfo i = info(name);
    EXPECT_EQ(i.mode, "text");
    EXPECT_EQ(i.column, 15);
    EXPECT_EQ(i.row, 6);
    EXPECT_TRUE(i.visible);
    EXPECT_EQ(i.clock, 42);
    EXPECT_FALSE(exists(std::string(name) + ".png"));
  }
  const std::string txt = testsupport::read_file(path("first.txt"));
  std::istringstream lines(txt);
  std::string line;
  std::vector<std::string> all;
  while (std::getline(lines, line)) all.push_back(line);
  ASSERT_EQ(all.size(), 25u);
  // Offset 10 in the fourth line is column 11, as the cells before it are one-byte blanks. The 13
  // bytes are 6 for the word, 3 and 2 for the two UTF-8 characters and 2 blanks.
  EXPECT_EQ(all[3].substr(10, 13), "Koniec\xE2\x96\x92\xC2\xB2  ") << "▒ and ² in UTF-8";
  EXPECT_EQ(all[24].substr(0, 7), "\xE2\x98\xBA\xE2\x8C\x82 ") << "☺, ⌂ and code 0 as a blank";
  const std::string attr = testsupport::read_file(path("first.attr"));
  // A row of attributes is 80 pairs of hex digits and a newline, 161 bytes. Row 4, column 11 is
  // thus at 3 * 161 + 20, and 16 digits cover eight cells: six of 1e and two of cf.
  EXPECT_EQ(attr.substr(3 * 161 + 20, 16), "1e1e1e1e1e1ecfcf");
  // Offset 156 is the last cell but one, so this checks an untouched 07, the 70 set directly and
  // the end of the row.
  EXPECT_EQ(attr.substr(24 * 161 + 156, 5), "0770\n");
}

TEST_F(HeadlessSnap, HiddenCursorAndItsScreenPosition) {
  start("snap:h x");
  platform::set_window(1, 20, 80, 25);
  // The window starts at row 20, so its row 6 is screen row 25: the cursor stands in the last cell
  // of the screen.
  platform::goto_xy(80, 6);
  platform::set_cursor_shape(0x20, 0);
  platform::read_key();
  const testsupport::SnapInfo i = info("h");
  EXPECT_EQ(i.column, 80);
  EXPECT_EQ(i.row, 25);
  EXPECT_FALSE(i.visible);
  EXPECT_EQ(i.clock, 0);
}

TEST_F(HeadlessSnap, TimedSnapshotWaitsForItsKey) {
  start("snap:late wait:100 x");
  platform::delay_ms(60);
  EXPECT_FALSE(platform::key_pressed());
  EXPECT_FALSE(exists("late.json"));
  // The deadline of 1000 is well past the key, so the clock must stop at 100, where the key is
  // typed and the snapshot made.
  EXPECT_TRUE(platform::wait_key_until(1000));
  EXPECT_EQ(info("late").clock, 100);
}

TEST_F(HeadlessSnap, DirectivesAfterTheLastKeyApplyAtTheEnd) {
  start("x snap:end");
  const std::string dir = testsupport::headless_dir();
  // The statement runs in a child process, which the end of the script terminates with code 3. Its
  // screen and clock are lost to this process, so the checks below rely on the files it left. The
  // first read takes x; the second finds no key, which applies snap:end and ends the run.
  EXPECT_EXIT(
      {
        platform::read_key();
        platform::write_text("done");
        platform::delay_ms(500);  // a delay does not end the script
        platform::read_key();
      },
      ::testing::ExitedWithCode(3), "^kolventa: key script ended\n$");
  const testsupport::Screen got = text("end");
  EXPECT_EQ(testsupport::screen_row(got, 1).substr(0, 5), "done ");
  EXPECT_EQ(info("end").clock, 500);
}

// Directives after the last key belong to the end of the script, which comes only when the program next
// waits for a key: a computation with its polls and delays runs past a trailing wait: untouched, and a
// key wait that comes before the wait's time moves the clock on to it.
TEST_F(HeadlessSnap, TrailingWaitEndsTheScriptAtTheNextKeyWait) {
  // The wait is up at 40. A hundred steps bring the clock to 1000, which is already past it and
  // stays; one step brings it to 10 and the final read moves it on to 40; with no steps it goes
  // from 0 to 40.
  const struct {
    const char* name;
    int steps;      // steps of 10 ms, each with a poll, after the last key is read
    int64_t clock;  // the end snapshot's clock
  } cases[] = {
      {"computation_runs_past_the_wait", 100, 1000},
      {"key_wait_before_the_wait_is_up", 1, 40},
      {"no_computation", 0, 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start("x wait:40 snap:mid");
    const std::string dir = testsupport::headless_dir();
    EXPECT_EXIT(
        {
          platform::read_key();
          for (int step = 0; step < c.steps; ++step) {
            // A poll must neither find a key nor end the script. Leaving with 1 here makes the
            // expected code 3 fail.
            if (platform::key_pressed()) std::exit(1);
            platform::delay_ms(10);
          }
          platform::write_text("waiting");
          platform::read_key();
          std::exit(0);
        },
        ::testing::ExitedWithCode(3), "^kolventa: key script ended\n$");
    EXPECT_EQ(info("mid").clock, c.clock);
    // The word is written after all the steps, so finding it shows that the snapshot was made at
    // the final key wait and not when 40 passed.
    EXPECT_EQ(testsupport::screen_row(text("mid"), 1).substr(0, 8), "waiting ");
  }
}

TEST_F(HeadlessSnap, ReplacesALinkInsteadOfWritingThroughIt) {
  testsupport::TempDir outside;
  const std::string victim = outside.write("victim.txt", "keep me");
  start("snap:s x");
  // The link takes the very name the snapshot will use, and must be there before the key is read.
  ASSERT_EQ(::symlink(victim.c_str(), path("s.txt").c_str()), 0);
  platform::read_key();
  EXPECT_EQ(testsupport::read_file(victim), "keep me");
  struct stat st {};
  // lstat looks at the name itself; stat would follow a link and report a regular file either way.
  ASSERT_EQ(::lstat(path("s.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  // A blank screen is 25 rows of 80 one-byte blanks and a newline.
  EXPECT_EQ(testsupport::read_file(path("s.txt")).size(), 25u * 81u);
}

TEST_F(HeadlessSnap, GraphicsSnapshotIsAPalettedPicture) {
  start("snap:g x");
  int driver = platform::adapter_vga, mode = platform::vga_med;
  platform::init_graph(driver, mode, "");
  ASSERT_TRUE(platform::graphics_mode());
  platform::put_pixel(0, 0, 15);
  platform::put_pixel(639, 349, 4);
  platform::put_pixel(320, 100, 9);
  platform::read_key();
  // The picture was written when the key was typed, so leaving graphics mode does not affect the
  // checks below.
  platform::close_graph();
  EXPECT_FALSE(exists("g.txt"));
  testsupport::Picture picture;
  std::string error;
  ASSERT_TRUE(testsupport::read_png_file(path("g.png"), picture, error)) << error;
  EXPECT_EQ(picture.width, 640);
  EXPECT_EQ(picture.height, 350);
  EXPECT_EQ(picture.at(0, 0), 15);
  EXPECT_EQ(picture.at(639, 349), 4);
  EXPECT_EQ(picture.at(320, 100), 9);
  EXPECT_EQ(picture.at(1, 0), 0);
  ASSERT_EQ(picture.palette.size(), 16u);
  for (int c = 0; c < 16; ++c) EXPECT_EQ(picture.palette[c], platform::palette_rgb(c)) << "colour " << c;
  EXPECT_TRUE(picture.has_phys);
  // The values are pixels per unit of length. On a 4:3 screen a pixel's width to height is (4 /
  // 640) : (3 / 350) = 35 : 48, so the densities are as 48 to 35. Multiplying crosswise accepts
  // any common scale.
  EXPECT_EQ(picture.phys_x * 35, picture.phys_y * 48) << "640x350 shown as 4:3";
  const testsupport::SnapInfo i = info("g");
  EXPECT_EQ(i.mode, "graphics");
  EXPECT_FALSE(i.visible);
}

TEST(HeadlessPng, RoundTripKeepsColourNumbers) {
  // The colour counts fit in 4, 1, 2 and 8 bits a pixel, the index sizes PNG has. Packed that
  // tightly, rows of 3 and 17 pixels end inside a byte.
  const struct { int width, height, colours; } cases[] = {{640, 350, 16}, {3, 2, 2}, {17, 5, 4}, {9, 9, 200}};
  testsupport::TempDir dir;
  for (const auto& c : cases) {
    // Rows lie width + 3 bytes apart, so a writer that took the width for the distance between
    // rows would shift every row after the first.
    std::vector<uint8_t> pixels(static_cast<size_t>(c.width + 3) * c.height);
    std::vector<uint32_t> palette;
    // Each colour is distinct, and the largest, 199 times the step, still fits in 24 bits.
    for (int i = 0; i < c.colours; ++i) palette.push_back(0x010203u * static_cast<uint32_t>(i));
    // The pattern changes along both axes, so shifted or swapped rows show: 3 x 2 in two colours
    // gives 0 1 0 and then 1 0 1.
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        pixels[static_cast<size_t>(y) * (c.width + 3) + x] = static_cast<uint8_t>((x * 7 + y * 3) % c.colours);
    std::string error;
    const std::string file = dir.file("p.png");
    ASSERT_TRUE(platform::write_png_file(file, c.width, c.height, pixels.data(), c.width + 3, palette.data(), c.colours,
                                         7, 5, error))
        << error;
    testsupport::Picture picture;
    ASSERT_TRUE(testsupport::read_png_file(file, picture, error)) << error;
    ASSERT_EQ(picture.width, c.width);
    ASSERT_EQ(picture.height, c.height);
    // The whole palette must come back, used or not: the 9 x 9 picture has 200 colours but no
    // index above 80.
    EXPECT_EQ(picture.palette, palette);
    // 7 and 5 differ so that exchanged axes would be noticed.
    EXPECT_EQ(picture.phys_x, 7u);
    EXPECT_EQ(picture.phys_y, 5u);
    int wrong = 0;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) wrong += picture.at(x, y) != pixels[static_cast<size_t>(y) * (c.width + 3) + x];
    EXPECT_EQ(wrong, 0) << c.width << "x" << c.height << " in " << c.colours << " colours";
  }
}

TEST(HeadlessPng, PixelShapeMakesTheScreenFourByThree) {
  // The expected pair is 3 * width to 4 * height in lowest terms: 640x350 gives 1920 : 1400 = 48 :
  // 35, and 640x200 gives 1920 : 800 = 12 : 5.
  const struct {
    int width, height;
    uint32_t x, y;
  } cases[] = {{640, 350, 48, 35}, {640, 480, 1, 1}, {640, 200, 12, 5}, {320, 200, 6, 5}};
  for (const auto& c : cases) {
    uint32_t x = 0, y = 0;
    platform::four_by_three_phys(c.width, c.height, x, y);
    EXPECT_EQ(x, c.x) << c.width << "x" << c.height;
    EXPECT_EQ(y, c.y) << c.width << "x" << c.height;
  }
}

TEST(HeadlessSound, LogHoldsOneLinePerChange) {
  std::string error;
  ASSERT_TRUE(testsupport::start_headless("", 3, error)) << error;
  platform::sound(782);
  platform::delay_ms(70);
  platform::nosound();
  platform::nosound();  // already quiet: no event
  platform::sound(586);
  platform::sound(586);  // already sounding: no event
  platform::delay_ms(10);
  platform::sound(440);
  platform::delay_ms(5);
  platform::sound(-1);
  EXPECT_EQ(platform::current_tone(), 0);
  // Times are clock values and a tone of 0 is silence. The events at 70 share a time but keep
  // their order, and the negative tone at 85 is logged as 0.
  const std::vector<SoundEvent> expected{{0, 782}, {70, 0}, {70, 586}, {80, 440}, {85, 0}};
  EXPECT_EQ(testsupport::sound_events(), expected) << testsupport::to_string(testsupport::sound_events());
  EXPECT_EQ(testsupport::read_file(testsupport::headless_dir() + "/sound.log"), "0 782\n70 0\n70 586\n80 440\n85 0\n");
}

TEST(HeadlessStart, RefusesBadScriptsAndDirectories) {
  testsupport::TempDir dir;
  const std::string good = dir.write("good.txt", "Enter");
  const std::string bad = dir.write("bad.txt", "Enter\n  Esc  Entr # typo\n");
  const std::string plain_file = dir.write("plain", "");
  // Each row has one fault and is otherwise valid, so the refusal must come from that fault, and
  // the message must name it: the file with the line and word, the path, or the mode number.
  const struct {
    std::string keys, snap_dir;
    int mode;
    std::vector<std::string> message_parts;
  } cases[] = {
      {bad, dir.path(), 3, {bad, "line 2", "\"Entr\""}},
      {dir.file("missing.txt"), dir.path(), 3, {dir.file("missing.txt")}},
      {dir.path(), dir.path(), 3, {dir.path()}},
      {good, plain_file + "/snaps", 3, {plain_file + "/snaps"}},
      {good, dir.path(), 5, {"5"}},
  };
  for (const auto& c : cases) {
    platform::HeadlessOptions options;
    options.keys_path = c.keys;
    options.snap_dir = c.snap_dir;
    options.start_mode = c.mode;
    std::string error;
    EXPECT_EQ(platform::make_headless_display(options, error), nullptr) << c.keys;
    for (const std::string& part : c.message_parts) EXPECT_NE(error.find(part), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
  }
  // The same good script with a directory that does not exist yet is accepted: the directory is
  // created, and sound.log is in it before any tone is played.
  platform::HeadlessOptions options;
  options.keys_path = good;
  options.snap_dir = dir.file("new-snaps");
  std::string error;
  EXPECT_NE(platform::make_headless_display(options, error), nullptr) << error;
  EXPECT_TRUE(std::filesystem::exists(dir.file("new-snaps/sound.log")));
}

}  // namespace
