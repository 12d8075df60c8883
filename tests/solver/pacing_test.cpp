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

}  // namespace
