// Tests of the frame step on a fake display with a fake clock: changed regions, the frame cap, the sleeps of the waits.
#include "platform/frame.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/display.h"
#include "platform/graph.h"
#include "platform/keyboard.h"
#include "platform/speaker.h"
#include "tests/support/headless_run.h"

namespace {

using namespace platform;

// A frame as the fake display saw it presented.
struct Seen {
  int64_t at;
  bool graphics;
  bool had_before;
  FrameRegion changed;
  bool redraw;
  size_t steps;           // the steps a paced loop had made by then
  std::vector<int> rows;  // the rows of a graphics frame named as differing, in order (none where not named)
};

// The fake display: a clock moved only by its sleeps and its presents, keys that come at given times.
struct Fake {
  int64_t clock = 0;
  std::vector<int64_t> sleeps;                // every sleep asked for (take_input's argument)
  std::vector<Seen> frames;                   // every frame presented
  int64_t present_cost_ms = 0;                // the clock a present takes
  bool redraw_in_present = false;             // the next present asks for one more frame (as after a resize)
  std::vector<std::pair<int64_t, Key>> keys;  // keys typed once the clock reaches their time
  bool open = true;
  size_t steps = 0;  // the steps a paced loop has made
} fake;

int64_t fake_now() { return fake.clock; }

void fake_take_input(int64_t sleep_ms) {
  fake.sleeps.push_back(sleep_ms);
  int64_t wake = sleep_ms < 0 ? INT64_MAX : fake.clock + sleep_ms;
  for (const auto& k : fake.keys)
    if (k.first > fake.clock) wake = std::min(wake, k.first);
  // A sleep without limit and nothing to wake it would never end: the test ends it as a failure.
  ASSERT_NE(wake, INT64_MAX) << "a sleep without limit with nothing to come";
  fake.clock = std::max(fake.clock, wake);
  std::vector<std::pair<int64_t, Key>> later;
  for (const auto& k : fake.keys) {
    if (k.first <= fake.clock) type_key(k.second);
    else later.push_back(k);
  }
  fake.keys = later;
}

void fake_present(const FrameChange& c) {
  std::vector<int> rows;
  if (c.graphics && c.rows)
    for (int y = 0; y < max_height; ++y)
      if ((c.rows[y / 64] >> (y % 64)) & 1) rows.push_back(y);
  fake.frames.push_back(Seen{fake.clock, c.graphics, c.before != nullptr, c.changed, c.redraw, fake.steps, rows});
  fake.clock += fake.present_cost_ms;
  if (fake.redraw_in_present) {
    fake.redraw_in_present = false;
    frame_redraw();
  }
}

bool fake_open() { return fake.open; }

bool same(const FrameRegion& a, const FrameRegion& b) {
  return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

std::string text(const FrameRegion& r) {
  return "{" + std::to_string(r.x0) + "," + std::to_string(r.y0) + " .. " + std::to_string(r.x1) + "," +
         std::to_string(r.y1) + "}";
}

constexpr FrameRegion none{0, 0, -1, -1};

// The fake as the display in use, its waits those of the frame step (read_key reads the clock through it).
class FakeDisplay final : public Display {
 public:
  int64_t now_ms() override { return fake.clock; }
  void wait_key() override { frame_wait_key(); }
  void wait_until(int64_t deadline_ms, bool stop_on_key) override { frame_wait_until(deadline_ms, stop_on_key); }
  void poll() override { frame_poll(); }
  int64_t defer_until(int64_t due_ms) override { return frame_defer_ms(due_ms); }
  void tone(int) override {}
  void shutdown() override {}
};

class FrameStep : public ::testing::Test {
 protected:
  void SetUp() override {
    fake = Fake{};
    init_console(mode_co80);
    hide_cursor();
    set_display(std::make_unique<FakeDisplay>());
    reset_keyboard();
  }
  void TearDown() override {
    if (graphics_mode()) close_graph();
    set_display(nullptr);
  }
  void start(int64_t frame_ms = 34, bool draws_blink = false, int64_t longest_sleep_ms = -1) {
    FrameOptions options;
    options.frame_ms = frame_ms;
    options.draws_blink = draws_blink;
    options.longest_sleep_ms = longest_sleep_ms;
    frame_start(FrameHost{fake_now, fake_take_input, fake_present, fake_open}, options);
  }
  static void hide_cursor() { set_cursor_shape(0x20, 0); }
  static void put_cell(int col, int row, uint8_t ch, uint8_t attr) {
    uint8_t* cell = screen_block() + row * text_cols * 2 + col * 2;
    cell[0] = ch;
    cell[1] = attr;
  }
  // Steps far enough apart that a frame is always due.
  bool step_later() {
    fake.clock += 1000;
    return frame_step(fake.clock);
  }
};

// A text frame names the smallest block of cells holding every change; a frame follows for a change
// of the cursor alone (no cells), and none when nothing a picture shows has changed.
TEST_F(FrameStep, TextFramesNameTheCellsThatChanged) {
  struct Case {
    const char* what;
    void (*change)();
    bool frame;
    FrameRegion cells;
    bool cursor = false;  // the cursor is shown before the change
  };
  const Case cases[] = {
      {"one character", [] { put_cell(10, 3, 'A', 0x07); }, true, {10, 3, 10, 3}},
      {"an attribute alone", [] { put_cell(79, 24, ' ', 0x1F); }, true, {79, 24, 79, 24}},
      {"two cells far apart",
       [] {
         put_cell(70, 2, 'x', 0x07);
         put_cell(5, 20, 'y', 0x07);
       },
       true,
       {5, 2, 70, 20}},
      {"a row of text", [] { std::memset(screen_block() + 12 * 160 + 40, '-', 2); }, true, {20, 12, 20, 12}},
      {"the shown cursor moved", [] { goto_xy(30, 10); }, true, none, true},
      {"the cursor shown", [] { set_cursor_shape(6, 7); }, true, none},
      {"the shown cursor's shape", [] { set_cursor_shape(0, 7); }, true, none, true},
      {"the hidden cursor moved", [] { goto_xy(30, 10); }, false, none},
      {"nothing", [] {}, false, none},
  };
  start();
  ASSERT_TRUE(step_later()) << "the first frame";
  EXPECT_FALSE(fake.frames[0].had_before);
  EXPECT_TRUE(same(fake.frames[0].changed, FrameRegion{0, 0, 79, 24})) << text(fake.frames[0].changed);
  EXPECT_TRUE(fake.frames[0].redraw) << "the first frame draws the whole surface";
  for (const Case& c : cases) {
    init_console(mode_co80);
    if (c.cursor) set_cursor_shape(6, 7);
    else hide_cursor();
    step_later();  // the clean screen as the frame before
    fake.frames.clear();
    c.change();
    EXPECT_EQ(step_later(), c.frame) << c.what;
    if (!c.frame || fake.frames.empty()) continue;
    EXPECT_TRUE(fake.frames[0].had_before) << c.what;
    EXPECT_FALSE(fake.frames[0].redraw) << c.what;
    EXPECT_TRUE(same(fake.frames[0].changed, c.cells)) << c.what << ": " << text(fake.frames[0].changed);
  }
}

// A graphics frame names the pixel rows that changed; a frame of another height or after the text
// screen has nothing to compare with.
TEST_F(FrameStep, GraphicsFramesNameThePixelRowsThatChanged) {
  start();
  step_later();  // text
  int driver = adapter_vga, mode = vga_hi;
  init_graph(driver, mode, "");
  ASSERT_EQ(graph_result(), gr_ok);
  ASSERT_TRUE(step_later());
  EXPECT_TRUE(fake.frames.back().graphics);
  EXPECT_FALSE(fake.frames.back().had_before) << "after the text screen";
  EXPECT_TRUE(same(fake.frames.back().changed, FrameRegion{0, 0, 639, 479})) << text(fake.frames.back().changed);

  put_pixel(600, 7, 4);
  put_pixel(3, 100, 4);
  ASSERT_TRUE(step_later());
  EXPECT_TRUE(fake.frames.back().had_before);
  EXPECT_TRUE(same(fake.frames.back().changed, FrameRegion{0, 7, 639, 100})) << text(fake.frames.back().changed);

  put_pixel(639, 479, 2);
  ASSERT_TRUE(step_later());
  EXPECT_TRUE(same(fake.frames.back().changed, FrameRegion{0, 479, 639, 479})) << "the last row";

  EXPECT_FALSE(step_later()) << "nothing changed";

  close_graph();
  mode = vga_med;
  init_graph(driver, mode, "");
  ASSERT_TRUE(step_later());
  EXPECT_FALSE(fake.frames.back().had_before) << "another height";
  EXPECT_TRUE(same(fake.frames.back().changed, FrameRegion{0, 0, 639, 349})) << text(fake.frames.back().changed);

  close_graph();
  ASSERT_TRUE(step_later()) << "back to the text screen";
  EXPECT_FALSE(fake.frames.back().graphics);
  EXPECT_FALSE(fake.frames.back().had_before);
}

// A graphics frame names each row that differs from the frame before: rows written far apart, a band across two
// words of rows, and none of the rows between them or of those written with what they held; the copy it keeps
// is the frame presented (a row put back is seen), and rows written while a frame waits for its time come in it.
TEST_F(FrameStep, GraphicsFramesNameEachRowThatDiffers) {
  start();
  int driver = adapter_vga, mode = vga_hi;
  init_graph(driver, mode, "");
  ASSERT_EQ(graph_result(), gr_ok);
  ASSERT_TRUE(step_later());
  EXPECT_TRUE(fake.frames.back().rows.empty()) << "nothing to compare with";

  put_pixel(5, 3, 4);
  put_pixel(600, 470, 4);
  put_pixel(10, 200, 0);  // what it holds
  set_fill_style(solid_fill, 2);
  bar(100, 60, 120, 70);
  ASSERT_TRUE(step_later());
  std::vector<int> expected{3};
  for (int y = 60; y <= 70; ++y) expected.push_back(y);
  expected.push_back(470);
  EXPECT_TRUE(same(fake.frames.back().changed, FrameRegion{0, 3, 639, 470})) << text(fake.frames.back().changed);
  EXPECT_EQ(fake.frames.back().rows, expected);

  put_pixel(5, 3, 0);  // back as it was before the last frame
  ASSERT_TRUE(step_later());
  EXPECT_TRUE(same(fake.frames.back().changed, FrameRegion{0, 3, 639, 3})) << text(fake.frames.back().changed);
  EXPECT_EQ(fake.frames.back().rows, std::vector<int>{3});
  put_pixel(600, 470, 4);  // what the last frame showed
  put_pixel(7, 100, 9);
  const size_t frames = fake.frames.size();
  EXPECT_FALSE(frame_step(fake.clock + 1)) << "too early: pending";
  put_pixel(7, 400, 9);
  ASSERT_TRUE(step_later());
  ASSERT_EQ(fake.frames.size(), frames + 1);
  EXPECT_TRUE(same(fake.frames.back().changed, FrameRegion{0, 100, 639, 400})) << text(fake.frames.back().changed);
  EXPECT_EQ(fake.frames.back().rows, (std::vector<int>{100, 400}));
  put_pixel(600, 470, 4);
  EXPECT_FALSE(step_later()) << "a row written with what the last frame showed";
}

// However often the screen changes and is looked at, at most one frame each frame time is presented:
// 30 in a second at 34 ms; the last change is presented once the time has come.
TEST_F(FrameStep, AtMostThirtyFramesASecond) {
  start(34);
  for (int64_t t = 0; t < 1000; ++t) {
    fake.clock = t;
    put_cell(static_cast<int>(t % 80), 0, static_cast<uint8_t>('a' + t % 26), 0x07);
    frame_poll();
  }
  ASSERT_EQ(fake.frames.size(), 30u);
  for (size_t i = 0; i < fake.frames.size(); ++i) EXPECT_EQ(fake.frames[i].at, static_cast<int64_t>(i) * 34);
  // The change made at 999 is still pending: a wait presents it when its frame is due, at 1020.
  fake.clock = 999;
  frame_wait_until(1100, false);
  ASSERT_EQ(fake.frames.size(), 31u);
  EXPECT_EQ(fake.frames.back().at, 1020);
}

// The waits sleep until the pending frame, then until the caller's deadline; a frame that took long
// puts the next one off by twice its cost.
TEST_F(FrameStep, SleepsEndAtThePendingFrameAndTheDeadline) {
  start(34);
  frame_step(0);
  put_cell(0, 0, 'A', 0x07);
  fake.clock = 10;
  EXPECT_FALSE(frame_step(10)) << "too early for a frame";
  EXPECT_EQ(frame_sleep_ms(10, -1), 24);
  EXPECT_EQ(frame_sleep_ms(10, 20), 10) << "the deadline comes first";
  fake.sleeps.clear();
  frame_wait_until(100, false);
  EXPECT_EQ(fake.sleeps, (std::vector<int64_t>{0, 24, 66}));
  ASSERT_EQ(fake.frames.size(), 2u);
  EXPECT_EQ(fake.frames[1].at, 34);
  EXPECT_EQ(fake.clock, 100);

  fake.present_cost_ms = 50;
  put_cell(1, 0, 'B', 0x07);
  ASSERT_TRUE(frame_step(100));
  fake.present_cost_ms = 0;
  put_cell(2, 0, 'C', 0x07);
  EXPECT_FALSE(frame_step(199)) << "a 50 ms frame waits 100 ms for the next";
  EXPECT_TRUE(frame_step(200));

  // Nothing pending: a wait for a key sleeps without limit until the key comes.
  fake.sleeps.clear();
  fake.keys = {{700, Key{'k', 0}}};
  frame_wait_key();
  EXPECT_EQ(fake.sleeps, (std::vector<int64_t>{0, -1}));
  EXPECT_EQ(fake.clock, 700);
  EXPECT_EQ(read_key(), 'k');

  // A wait that stops on a key ends at the key, before its deadline.
  fake.sleeps.clear();
  fake.keys = {{750, Key{'m', 0}}};
  frame_wait_until(5000, true);
  EXPECT_EQ(fake.clock, 750);
  EXPECT_EQ(fake.sleeps, (std::vector<int64_t>{0, 4300}));
  EXPECT_EQ(read_key(), 'm');
}

// A display that draws the blink itself is woken at each turn of the cursor (every 250 ms) and of the
// blinking attribute (every 500 ms), and shown each turn as a frame; one whose sleep no signal wakes
// sleeps at most its longest sleep.
TEST_F(FrameStep, BlinkTurnsAndTheLongestSleepEndSleeps) {
  start(16, true, -1);
  frame_step(0);
  EXPECT_EQ(frame_sleep_ms(10, -1), -1) << "no cursor, nothing blinking";
  set_cursor_shape(6, 7);
  EXPECT_EQ(frame_sleep_ms(10, -1), 240);
  hide_cursor();
  put_cell(0, 0, 'B', 0x87);
  EXPECT_EQ(frame_sleep_ms(10, -1), 490);
  EXPECT_EQ(frame_sleep_ms(10, 300), 290);

  start(16, true, 250);
  init_console(mode_co80);
  set_cursor_shape(6, 7);
  fake.clock = 0;
  fake.frames.clear();
  fake.sleeps.clear();
  fake.keys = {{600, Key{'k', 0}}};
  frame_wait_key();
  EXPECT_EQ(fake.sleeps, (std::vector<int64_t>{0, 250, 250, 250}));
  std::vector<int64_t> at;
  for (const Seen& s : fake.frames) at.push_back(s.at);
  EXPECT_EQ(at, (std::vector<int64_t>{0, 250, 500})) << "the first frame, then each turn of the cursor";

  hide_cursor();
  ASSERT_TRUE(frame_step(fake.clock + 100));
  EXPECT_EQ(frame_sleep_ms(fake.clock, -1), 250) << "nothing blinks: the longest sleep";
  int driver = adapter_vga, mode = vga_med;
  init_graph(driver, mode, "");
  set_cursor_shape(6, 7);
  EXPECT_EQ(frame_sleep_ms(fake.clock, -1), 250) << "the graphics screen has no cursor";
}

// frame_redraw makes a frame of an unchanged screen, with the screen before still to compare with; a
// display that asks again while it presents (a window whose size is settling) gets one frame more,
// a frame later. A poll looks at the screen at most once a frame, except for a redraw.
TEST_F(FrameStep, RedrawMakesAFrameOfAnUnchangedScreen) {
  start(34);
  frame_step(0);
  EXPECT_FALSE(frame_step(100));
  frame_redraw();
  fake.redraw_in_present = true;
  EXPECT_EQ(frame_sleep_ms(100, -1), 0);
  ASSERT_TRUE(frame_step(100));
  EXPECT_TRUE(fake.frames.back().redraw);
  EXPECT_TRUE(fake.frames.back().had_before);
  EXPECT_TRUE(same(fake.frames.back().changed, none));
  EXPECT_EQ(frame_sleep_ms(100, -1), 34) << "the one more frame";
  EXPECT_TRUE(frame_step(134));
  EXPECT_FALSE(frame_step(500));

  fake.clock = 500;
  frame_poll();  // looks, nothing to show
  put_cell(0, 0, 'A', 0x07);
  const size_t before = fake.frames.size();
  for (fake.clock = 501; fake.clock < 534; ++fake.clock) frame_poll();
  EXPECT_EQ(fake.frames.size(), before) << "a poll looked again within the frame";
  frame_poll();
  EXPECT_EQ(fake.frames.size(), before + 1);
  EXPECT_EQ(fake.frames.back().at, 534);

  fake.open = false;
  frame_redraw();
  EXPECT_FALSE(frame_step(1000)) << "a closed display presents nothing";
}

// A paced loop of 200 steps a second (each drawing a pixel) on a display of 30 frames a second sleeps once a
// frame, not once a step: no step is made before its time, each frame shows every step due by its time and
// none later, frames keep their pace, and a key ends the sleep at once, the steps made before it being those
// due by the time it came.
TEST_F(FrameStep, APacedLoopSleepsOnceAFrame) {
  struct Case {
    const char* what;
    int64_t key_at;
    int64_t present_cost_ms;
  };
  const Case cases[] = {
      {"a key between two steps", 503, 0}, {"a key at a step's time", 700, 0}, {"frames that take 20 ms", 503, 20}};
  for (const Case& c : cases) {
    fake = Fake{};
    reset_keyboard();
    start(34);
    int driver = adapter_vga, mode = vga_hi;
    init_graph(driver, mode, "");
    frame_step(0);
    fake.frames.clear();
    fake.sleeps.clear();
    fake.present_cost_ms = c.present_cost_ms;
    fake.keys = {{c.key_at, Key{'k', 0}}};
    std::vector<int64_t> made;  // the clock at which each step was made
    size_t made_before_key = 0;
    int64_t key_read_at = -1;
    for (int64_t k = 0; k < 200; ++k) {
      put_pixel(static_cast<int>(k % 640), static_cast<int>(100 + k % 50), static_cast<int>(1 + k % 15));
      made.push_back(fake.clock);
      fake.steps = made.size();
      while (wait_step_until((k + 1) * 5)) {
        made_before_key = made.size();
        key_read_at = fake.clock;
        EXPECT_EQ(read_key(), 'k') << c.what;
      }
    }
    for (size_t i = 0; i < made.size(); ++i)
      ASSERT_GE(made[i], static_cast<int64_t>(i) * 5) << c.what << ": step " << i << " made before its time";
    EXPECT_EQ(key_read_at, c.key_at) << c.what << ": the key waited";
    EXPECT_EQ(made_before_key, static_cast<size_t>(c.key_at / 5 + 1)) << c.what << ": the steps before the key";
    ASSERT_GE(fake.frames.size(), 10u) << c.what;
    for (size_t i = 0; i < fake.frames.size(); ++i) {
      const Seen& f = fake.frames[i];
      EXPECT_EQ(f.steps, static_cast<size_t>(f.at / 5 + 1)) << c.what << ": the frame at " << f.at;
      if (i > 0) { EXPECT_GE(f.at - fake.frames[i - 1].at, 34) << c.what << ": the frame at " << f.at; }
    }
    if (c.present_cost_ms == 0) {
      EXPECT_LE(fake.frames.back().at - fake.frames.front().at, 34 * static_cast<int64_t>(fake.frames.size() - 1))
          << c.what << ": frames came late";
    }
    size_t sleeps = 0;
    for (const int64_t s : fake.sleeps) sleeps += s != 0;
    EXPECT_LE(sleeps, fake.frames.size() + 3) << c.what << ": sleeps in 1 s of steps";
  }
}

// Ctrl+S typed while the program waits for a key is saved at once, not when the next key comes: the
// wait ends for it, read_key saves the screen and waits on for the key the program reads.
TEST_F(FrameStep, ASaveKeyIsServedBeforeTheNextKeyComes) {
  testsupport::TempDir dir;
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  start(34);
  frame_step(0);
  fake.keys = {{300, Key{19, 0}}, {5000, Key{'k', 0}}};
  frame_wait_key();
  EXPECT_EQ(fake.clock, 300) << "the wait went on past the save key";
  EXPECT_FALSE(key_waiting()) << "the save key reached the program";
  EXPECT_EQ(read_key(), 'k');
  struct stat saved {};
  EXPECT_EQ(::stat(dir.file("kolventa-001.png").c_str(), &saved), 0) << "no picture saved";
  EXPECT_EQ(chdir(here), 0);
}

}  // namespace
