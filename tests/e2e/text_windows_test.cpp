// The whole program on a 40-column display: refused before anything is shown, with three tones and status 0.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/support/headless_run.h"

namespace {

TEST(TextWindows, FortyColumnDisplayIsRefusedBeforeAnythingShows) {
  for (const char* mode : {"0", "1"}) {
    SCOPED_TRACE(mode);
    // The script would snap the title screen and end at it: it is never reached.
    const testsupport::Run run = testsupport::run_kolventa("snap:title Esc", {"--text-mode", mode});
    EXPECT_EQ(run.status, 0) << run.stderr_text;
    EXPECT_EQ(run.stderr_text, "") << "the key script was never read to its end";
    EXPECT_FALSE(testsupport::snap_exists(run, "title.txt"));
    const std::vector<testsupport::SoundEvent> three{{0, 782}, {50, 0}, {50, 586}, {100, 0}, {100, 782}, {150, 0}};
    EXPECT_EQ(testsupport::read_sound_log(run), three) << testsupport::to_string(testsupport::read_sound_log(run));
  }
}

TEST(TextWindows, MonochromeAndColourDisplaysStart) {
  for (const char* mode : {"2", "3", "7"}) {
    SCOPED_TRACE(mode);
    const testsupport::Run run = testsupport::run_kolventa("snap:title Esc", {"--text-mode", mode});
    EXPECT_EQ(run.status, 0) << run.stderr_text;
    EXPECT_TRUE(testsupport::snap_exists(run, "title.txt"));
  }
}

}  // namespace
