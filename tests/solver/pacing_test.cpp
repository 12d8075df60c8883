// The pace of the run and of the comparison's race on a display that shows frames: one sleep a frame, not one a
// step, and the same steps made as where every step waits for its own time.
#include "solver/pacing.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "graphics/startup.h"
#include "platform/display.h"
#include "platform/frame.h"
#include "platform/graph.h"
#include "platform/keyboard.h"
#include "solver/cmdline.h"
#include "solver/compare.h"
#include "solver/driver.h"
#include "solver/methods.h"
#include "solver/run.h"
#include "tests/solver/solver_fixture.h"
#include "textui/exits.h"

namespace {

using namespace platform;

// A display of 30 frames a second on a fake clock that only its sleeps move; keys typed at given times.
struct Frames {
  int64_t clock = 0;
  bool defers = true;                               // lets paced work wait for its next frame (frame_defer_ms)
  std::vector<std::pair<int64_t, int64_t>> sleeps;  // every sleep that lasted: its start and its length
  std::vector<std::pair<int64_t, Key>> keys;        // keys typed once the clock reaches their time
  std::vector<uint8_t> shown;                       // the framebuffer of the last graphics frame
} frames;

int64_t frames_now() { return frames.clock; }

void frames_take_input(int64_t sleep_ms) {
  int64_t wake = sleep_ms < 0 ? INT64_MAX : frames.clock + sleep_ms;
  for (const auto& k : frames.keys)
    if (k.first > frames.clock) wake = std::min(wake, k.first);
  ASSERT_NE(wake, INT64_MAX) << "a sleep without limit with nothing to come";
  if (wake > frames.clock) frames.sleeps.emplace_back(frames.clock, wake - frames.clock);
  frames.clock = std::max(frames.clock, wake);
  std::vector<std::pair<int64_t, Key>> later;
  for (const auto& k : frames.keys) {
    if (k.first <= frames.clock) type_key(k.second);
    else later.push_back(k);
  }
  frames.keys = later;
}

void frames_present(const FrameChange& c) {
  if (c.graphics) frames.shown.assign(c.pixels, c.pixels + static_cast<size_t>(max_width) * c.height);
}

bool frames_open() { return true; }

class FramesDisplay final : public Display {
 public:
  int64_t now_ms() override { return frames.clock; }
  void wait_key() override { frame_wait_key(); }
  void wait_until(int64_t deadline_ms, bool stop_on_key) override { frame_wait_until(deadline_ms, stop_on_key); }
  void poll() override { frame_poll(); }
  int64_t defer_until(int64_t due_ms) override { return frames.defers ? frame_defer_ms(due_ms) : -1; }
  void tone(int) override {}
  void shutdown() override {}
};

class Pacing : public solver_test::SolverTest {
 protected:
  // The solver started, then the frame display in place of the headless one with the keys to come.
  void open_frames(bool defers, std::vector<std::pair<int64_t, Key>> keys) {
    start_solver("");
    frames = Frames{};
    frames.defers = defers;
    frames.keys = std::move(keys);
    set_display(std::make_unique<FramesDisplay>());
    reset_keyboard();
    FrameOptions options;
    options.frame_ms = 34;
    frame_start(FrameHost{frames_now, frames_take_input, frames_present, frames_open}, options);
    set_run_values();
  }
  // Method 5, Omega 1, h 0.1, Tmax 10: the run both tests make.
  static void set_run_values() {
    solver::DriverState& d = solver::driver_state();
    d.method = solver::method_trapezoidal;
    d.Omega = 1;
    d.h = 0.1L;
    d.Tmax = 10;
    d.P = 1;
    d.values_missing = false;
  }
  void TearDown() override { set_display(nullptr); }
};

// At 200 steps a second, Space at 303 ms pauses the run (the race) and Esc leaves it later. Where the display lets
// steps wait for its next frame, the stepping sleeps about once a frame (34 ms), not once a step (5 ms); and the
// paused screen is pixel for pixel the one where every step waits for its own time: the steps made before Space
// are those due before it came.
TEST_F(Pacing, TheRunAndTheRaceSleepOnceAFrame) {
  ASSERT_EQ(solver::options().pace, 200);
  struct Case {
    const char* what;
    solver::Outcome (*open)();
  };
  const Case cases[] = {{"the run", solver::run_solution}, {"the race", solver::run_comparison}};
  constexpr int64_t space_at = 303, esc_at = 1500;
  for (const Case& c : cases) {
    std::vector<uint8_t> paused[2];
    size_t stepping_sleeps[2] = {};
    for (const bool defers : {false, true}) {
      open_frames(defers, {{space_at, Key{' ', 0}}, {esc_at, Key{27, 0}}});
      EXPECT_EQ(c.open(), solver::Outcome::to_menu) << c.what;
      EXPECT_EQ(frames.clock, esc_at) << c.what;
      for (const auto& s : frames.sleeps) stepping_sleeps[defers] += s.first < space_at;
      paused[defers] = frames.shown;
      TearDown();
    }
    EXPECT_GE(stepping_sleeps[0], static_cast<size_t>(space_at / 5)) << c.what << ": a sleep a step";
    EXPECT_LE(stepping_sleeps[1], static_cast<size_t>(space_at / 34 + 3)) << c.what << ": a sleep a frame";
    ASSERT_FALSE(paused[0].empty()) << c.what;
    EXPECT_TRUE(paused[0] == paused[1]) << c.what << ": the paused screen differs";
  }
}

// Unpaced on the headless display, whose keys come only when its clock moves (in the waits of a key's action, never
// in a step): keys typed ahead at the first look are taken in the first step (the last counts), as are keys that come
// while a pause waits; a key due a few milliseconds after the pause never comes while stepping, and the run goes on
// to its end as a run without keys does, as it does after a key that asks for nothing. The same steps as when the
// display is asked every step.
TEST_F(Pacing, UnpacedHeadlessKeysComeInTheStepsTheyWouldEveryStep) {
  struct Case {
    const char* script;
    int64_t steps;  // -1: as many as a run without keys makes
    solver::LoopEnd end;
  };
  const Case cases[] = {{"wait:0 Esc", 1, solver::LoopEnd::to_menu},
                        {"wait:0 x wait:0 y wait:0 Esc", 1, solver::LoopEnd::to_menu},
                        {"wait:0 x wait:0 N", 1, solver::LoopEnd::new_values},
                        {"wait:0 Space Space wait:0 Esc", 1, solver::LoopEnd::to_menu},
                        {"wait:0 Space Space wait:3 Esc", -1, solver::LoopEnd::bound},
                        {"wait:0 x Esc", -1, solver::LoopEnd::bound}};
  const auto run = [this](const char* script) {
    start_solver(script);
    set_run_values();
    graphics::start_graphics();
    solver::set_up_run();
    const solver::LoopEnd end = solver::step_loop(0);
    textui::leave_graphics();
    return end;
  };
  ASSERT_EQ(run("Esc"), solver::LoopEnd::bound);
  const int64_t whole_run = solver::steps_made();
  ASSERT_GT(whole_run, 90);
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.script), c.end) << c.script;
    EXPECT_EQ(solver::steps_made(), c.steps < 0 ? whole_run : c.steps) << c.script;
  }
}

}  // namespace
