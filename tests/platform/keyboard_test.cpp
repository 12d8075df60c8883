// Tests of the type-ahead buffer: extended keys as two bytes, emptying, a full buffer, the ring's order.
#include "platform/keyboard.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/speaker.h"
#include "tests/support/headless_run.h"

namespace {

// Starts a fresh headless run before each test, so every test finds an empty type-ahead buffer and
// a clock at 0. Keys go in through type_key and come out of read_key one byte at a time; drain
// asks key_waiting before each read because a read from an empty buffer blocks.
class KeyboardTest : public testsupport::HeadlessTest {
 protected:
  void SetUp() override { start(); }

  // Read every byte waiting, without blocking.
  static std::vector<int> drain() {
    // An extended key adds two elements, 0 and then its code, so an up arrow comes back as {0,
    // 72}.
    std::vector<int> bytes;
    while (platform::key_waiting()) bytes.push_back(platform::read_key());
    return bytes;
  }
};

TEST_F(KeyboardTest, KeysComeOutAsBytesInOrder) {
  const struct {
    std::vector<platform::Key> typed;
    std::vector<int> bytes;
  } cases[] = {
      {{{'a', 0}}, {'a'}},
      {{{0, platform::ext_up}}, {0, 72}},
      {{{0, platform::ext_f1}, {'x', 0}, {0, platform::ext_ctrl_right}}, {0, 59, 'x', 0, 116}},
      {{{13, 0}, {27, 0}}, {13, 27}},
      {{{'b', 99}}, {'b'}},  // a character key carries no code
  };
  // Each row needs an empty buffer, which the drain of the row before leaves behind.
  for (const auto& c : cases) {
    for (const platform::Key& k : c.typed) EXPECT_TRUE(platform::type_key(k));
    EXPECT_EQ(drain(), c.bytes);
  }
}

TEST_F(KeyboardTest, SecondByteOfAnExtendedKeyStillWaits) {
  platform::type_key({0, platform::ext_del});
  EXPECT_EQ(platform::read_key(), 0);
  // The code is still owed after the 0, so both queries must say yes; otherwise a caller would
  // stop between the two halves.
  EXPECT_TRUE(platform::key_waiting());
  EXPECT_TRUE(platform::key_pressed());
  EXPECT_EQ(platform::read_key(), platform::ext_del);
  EXPECT_FALSE(platform::key_waiting());
}

TEST_F(KeyboardTest, FlushEmptiesEverythingIncludingAPendingCode) {
  platform::type_key({0, platform::ext_pgdn});
  platform::type_key({'q', 0});
  // Reading the 0 leaves the extended key half delivered, so the flush has to drop its code as
  // well as the queued q.
  ASSERT_EQ(platform::read_key(), 0);
  platform::flush_keys();
  EXPECT_FALSE(platform::key_waiting());
  EXPECT_FALSE(platform::key_pressed());
  platform::type_key({'z', 0});
  EXPECT_EQ(drain(), std::vector<int>{'z'});
}

TEST_F(KeyboardTest, FullBufferLosesTheSixteenthKey) {
  for (int i = 0; i < platform::type_ahead_keys; ++i)
    EXPECT_TRUE(platform::type_key({static_cast<uint8_t>('a' + i), 0})) << "key " << i;
  // A refused key must leave no trace, whether character or extended: the drain below finds just
  // the keys typed before it.
  EXPECT_FALSE(platform::type_key({'!', 0}));
  EXPECT_FALSE(platform::type_key({0, platform::ext_f10}));
  std::vector<int> expected;
  for (int i = 0; i < platform::type_ahead_keys; ++i) expected.push_back('a' + i);
  EXPECT_EQ(drain(), expected);
}

TEST_F(KeyboardTest, ExtendedKeysTakeOneEntryEach) {
  for (int i = 0; i < platform::type_ahead_keys; ++i) EXPECT_TRUE(platform::type_key({0, platform::ext_down}));
  EXPECT_FALSE(platform::type_key({'x', 0}));
  // Capacity counts keys, not bytes, so a buffer full of extended keys yields twice as many bytes
  // as it has entries.
  EXPECT_EQ(drain().size(), 2u * platform::type_ahead_keys);
}

TEST_F(KeyboardTest, RingKeepsOrderAcrossItsEnd) {
  for (int round = 0; round < 4; ++round) {
    std::vector<int> expected;
    for (int i = 0; i < 11; ++i) {
      // The letters run on from round to round, A to K and then L to V, so a key left over from an
      // earlier round would show. In round 2, i = 4 gives 26 % 26 = 0 and the alphabet starts
      // again at A.
      const uint8_t ch = static_cast<uint8_t>('A' + (round * 11 + i) % 26);
      ASSERT_TRUE(platform::type_key({ch, 0}));
      expected.push_back(ch);
    }
    EXPECT_EQ(drain(), expected) << "round " << round;
  }
}

TEST_F(KeyboardTest, ReadingANewByteIsReadAtTheClock) {
  EXPECT_EQ(platform::last_read_ms(), -1);
  platform::delay_ms(250);
  platform::type_key({0, platform::ext_home});
  platform::read_key();
  EXPECT_EQ(platform::last_read_ms(), 250);
  platform::delay_ms(5);
  // The second half of the key counts as a read of its own and moves the time from 250 to 255.
  platform::read_key();
  EXPECT_EQ(platform::last_read_ms(), 255);
  platform::reset_keyboard();
  EXPECT_EQ(platform::last_read_ms(), -1);
}

TEST(KeyboardRead, BlockingReadTakesTheScriptsKeys) {
  std::string error;
  ASSERT_TRUE(testsupport::start_headless("F2 x", 3, error)) << error;
  EXPECT_EQ(platform::read_key(), 0);
  EXPECT_EQ(platform::read_key(), 60);
  EXPECT_EQ(platform::read_key(), 'x');
  // With the script used up, a blocking read could never return, so it ends the process;
  // EXPECT_EXIT runs it in a child process to survive that.
  EXPECT_EXIT(platform::read_key(), ::testing::ExitedWithCode(3), "kolventa: key script ended");
}

TEST(KeyboardPoll, KeyPressedLetsTheDisplayDeliverADueKey) {
  std::string error;
  ASSERT_TRUE(testsupport::start_headless("wait:0 k wait:3 m", 3, error)) << error;
  EXPECT_FALSE(platform::key_waiting()) << "nothing is typed before a poll";
  EXPECT_TRUE(platform::key_pressed());
  EXPECT_EQ(platform::read_key(), 'k');
  // m is due 3 ms after k was read; a computation that polls every millisecond sees it at 3.
  int polls_without_key = 0;
  while (!platform::key_pressed()) {
    platform::delay_ms(1);
    // Turns a key that never arrives into a failure at the tenth empty poll instead of an endless
    // loop.
    ASSERT_LT(++polls_without_key, 10);
  }
  EXPECT_EQ(platform::clock_ms(), 3);
  EXPECT_EQ(platform::read_key(), 'm');
}

// A display that counts its polls and whose clock the test moves.
class CountingDisplay final : public platform::Display {
 public:
  int64_t now_ms() override { return *clock; }
  // Types a key so that a blocking read on an empty buffer returns.
  void wait_key() override { platform::type_key({'w', 0}); }
  void wait_until(int64_t deadline_ms, bool) override { *clock = std::max(*clock, deadline_ms); }
  void poll() override { ++*polls; }
  void tone(int) override {}
  void shutdown() override {}
  // Both pointers refer to locals of the test, which must set them before the display is used and
  // replace the display before those locals go away.
  int64_t* clock;
  int* polls;
};

TEST(KeyboardPoll, AskedMillionsOfTimesTheDisplayPollsOnceAMillisecond) {
  int64_t clock = 0;
  int polls = 0;
  auto display = std::make_unique<CountingDisplay>();
  display->clock = &clock;
  display->polls = &polls;
  platform::set_display(std::move(display));
  platform::reset_keyboard();
  // The poll counts are running totals: going from clock 1 to 5 adds one poll, not four, and more
  // calls at 5 add none.
  const struct {
    int64_t clock;
    int calls;
    int polls_after;
  } steps[] = {{0, 100000, 1}, {0, 100000, 1}, {1, 50000, 2}, {5, 1, 3}, {5, 1000, 3}, {6, 3, 4}};
  for (const auto& step : steps) {
    clock = step.clock;
    for (int i = 0; i < step.calls; ++i) EXPECT_FALSE(platform::key_pressed());
    EXPECT_EQ(polls, step.polls_after) << "at clock " << step.clock;
  }
  // A read lets the next key_pressed poll again at once, at the same clock: a key may be due already.
  EXPECT_EQ(platform::read_key(), 'w');
  EXPECT_FALSE(platform::key_pressed());
  EXPECT_EQ(polls, 5);
  std::string error;
  ASSERT_TRUE(testsupport::start_headless("", 3, error)) << error;  // leave a headless display behind
}

}  // namespace
