// Tests of the exit handler's boxes and statuses, the final clean-up and leaving graphics.
#include "textui/exits.h"

#include <gtest/gtest.h>

#include "graphics/vports.h"
#include "platform/graph.h"
#include "platform/keyboard.h"
#include "tests/textui/textui_fixture.h"
#include "textui/box.h"
#include "textui/screens.h"

namespace {

using textui_test::Painter;

const std::string report_line = "Poinformuj o tym bledzie autorow systemu.";

TEST(ExitMessage, TableOfCodes) {
  struct {
    int code;
    const char* want;
  } cases[] = {
      {152, " stacja? "},
      {200, "Dzielenie przez zero."},
      {202, "Wyczerpano pojemnosc stosu programu."},
      {203, "Brak pamieci."},
      {205, "Nadmiar zmiennopozycyjny."},
      {207, "Niewlasciwa wartosc argumentu funkcji."},
      {201, "Blad fatalny!"},
      {204, "Blad fatalny!"},
      {206, "Blad fatalny!"},
      {208, "Blad fatalny!"},
      {215, "Blad fatalny!"},
      {216, "Blad fatalny!"},
      {254, "Blad fatalny!"},
      {255, "Bezwarunkowe przerwanie pracy programu - uzyto Ctrl_Break"},
      {1, "Blad operacji na pliku."},
      {2, "Blad operacji na pliku."},
      {106, "Blad operacji na pliku."},
      {151, "Blad operacji na pliku."},
      {153, "Blad operacji na pliku."},
      {199, "Blad operacji na pliku."},
  };
  EXPECT_EQ(textui::exit_message(0), nullptr);
  for (const auto& c : cases) {
    ASSERT_NE(textui::exit_message(c.code), nullptr) << c.code;
    EXPECT_STREQ(textui::exit_message(c.code), c.want) << c.code;
  }
}

class ExitsTest : public textui_test::ToolkitTest {
 protected:
  testsupport::TempDir keep;
  std::string final_path() const { return keep.file("final.bin"); }

  // platform::halt(code) in a death test's child, which must end with `status`; what its console showed at
  // the end.
  textui_test::FinalState halt_in_child(int code, int status) {
    EXPECT_EXIT(
        {
          textui_test::keep_final_state(final_path());
          platform::halt(code);
        },
        ::testing::ExitedWithCode(status), "")
        << code;
    return textui_test::read_final_state(final_path());
  }

  // The program's state before the menu: the shaded desktop saved as the base screen, then something
  // drawn over it, and a white-on-black attribute.
  testsupport::Screen desktop_with_dialog() {
    testsupport::shade_desktop();
    textui::push_screen();
    const testsupport::Screen base = testsupport::snapshot_screen();
    textui::draw_box(
        {.title = "Menu", .subtitle = "", .colors = textui::menu_colors(), .x1 = 20, .x2 = 60, .y1 = 8, .y2 = 16});
    platform::set_text_attr(0x0F);
    return base;
  }

  // A graphics run left open in this process (the exit handler closed it only in a death test's child).
  void TearDown() override {
    if (graphics::vports_ready()) graphics::close_VPorts();
    textui::set_graphics_active(false);
  }

  // A graphics run as the graphics start-up opens it.
  void open_graphics() {
    graphics::init_VPorts(0, 0, keep.path());
    textui::set_graphics_active(true);
    ASSERT_TRUE(platform::graphics_mode());
  }
};

// The error box over `base`: rows 2..5 from column 3 to 78, message centred on row 3, the report line on
// row 4, and the hint "nacisnij dowolny klawisz" on row 25.
testsupport::Screen error_box_screen(const testsupport::Screen& base, const std::string& message) {
  Painter p(base);
  p.fill(3, 2, 78, 5, ' ', 0x4F);
  p.text(3, 2, "\xDA" + std::string(74, '\xC4') + "\xBF");
  p.text(3, 3, "\xB3").text(78, 3, "\xB3").text(3, 4, "\xB3").text(78, 4, "\xB3");
  p.text(3, 5, "\xC0" + std::string(74, '\xC4') + "\xD9");
  p.text((3 + 78 - static_cast<int>(message.size()) + 2) / 2, 3, message);
  p.text(21, 4, report_line);
  p.fill(1, 25, 80, 25, ' ', 0x70).text(28, 25, "nacisnij dowolny klawisz").attr(28, 25, 24, 0x74);
  return p.screen;
}

TEST_F(ExitsTest, ErrorBoxForCodesBelowBreakThenCleanConsoleAndStatusZero) {
  struct {
    int code;
    const char* message;
    int column;  // where the message starts
  } cases[] = {
      {200, "Dzielenie przez zero.", 31},
      {215, "Blad fatalny!", 35},
      {2, "Blad operacji na pliku.", 30},
      {203, "Brak pamieci.", 35},
  };
  for (const auto& c : cases) {
    start_toolkit("snap:box x");
    register_exit_handler();
    desktop_with_dialog();
    const testsupport::Screen before = testsupport::snapshot_screen();
    const textui_test::FinalState final = halt_in_child(c.code, 0);
    const testsupport::Screen want = error_box_screen(before, c.message);
    EXPECT_TRUE(testsupport::same_screen(want, textui_test::read_snap("box"))) << c.code;
    EXPECT_EQ(testsupport::screen_row(want, 3).find(c.message), static_cast<size_t>(c.column - 1));

    ASSERT_TRUE(final.read) << c.code;
    // Cleared in the attribute in force at start-up, the cursor shown.
    EXPECT_TRUE(testsupport::same_screen(textui_test::blank_screen(platform::startup_attr()), final.screen)) << c.code;
    EXPECT_TRUE(final.cursor_shown);
    EXPECT_EQ(final.attr, platform::startup_attr());
  }
}

// The whole screen of a division by zero over the bare desktop, as a plain-text golden dump.
TEST_F(ExitsTest, ErrorBoxOverTheDesktopMatchesTheGoldenScreen) {
  start_toolkit("snap:box x");
  register_exit_handler();
  testsupport::shade_desktop();
  textui::push_screen();
  EXPECT_EXIT(platform::halt(200), ::testing::ExitedWithCode(0), "");
  testsupport::Screen golden;
  std::string error;
  ASSERT_TRUE(testsupport::read_text_files(KOLVENTA_SOURCE_DIR "/tests/textui/golden/error_box.txt",
                                           KOLVENTA_SOURCE_DIR "/tests/textui/golden/error_box.attr", golden, error))
      << error;
  EXPECT_TRUE(testsupport::same_screen(golden, textui_test::read_snap("box")));
}

TEST_F(ExitsTest, BreakFromTheKeyboardBoxWithoutSecondLine) {
  start_toolkit("snap:box x");
  register_exit_handler();
  desktop_with_dialog();
  const testsupport::Screen before = testsupport::snapshot_screen();
  EXPECT_EXIT(platform::halt(255), ::testing::ExitedWithCode(0), "");
  const std::string message = "Bezwarunkowe przerwanie pracy programu - uzyto Ctrl_Break";  // 57 characters
  Painter want(before);
  // Columns 10..70 hold the 57 characters; the message starts at (10 + 70 - 57 + 2) div 2 = 12.
  want.fill(10, 21, 70, 23, ' ', 0x4F);
  want.text(10, 21, "\xDA" + std::string(59, '\xC4') + "\xBF").text(10, 22, "\xB3").text(70, 22, "\xB3");
  want.text(10, 23, "\xC0" + std::string(59, '\xC4') + "\xD9").text(12, 22, message);
  want.fill(1, 25, 80, 25, ' ', 0x70).text(28, 25, "nacisnij dowolny klawisz").attr(28, 25, 24, 0x74);
  EXPECT_TRUE(testsupport::same_screen(want.screen, textui_test::read_snap("box")));
}

TEST_F(ExitsTest, DriveNotReadyShowsOnlyItsMessageAndEndsWith152) {
  start_toolkit("x snap:box Esc");
  register_exit_handler();
  desktop_with_dialog();
  const testsupport::Screen before = testsupport::snapshot_screen();
  const textui_test::FinalState final = halt_in_child(152, 152);
  const testsupport::Screen box = textui_test::read_snap("box");
  EXPECT_EQ(testsupport::screen_row(box, 22).substr(35, 9), " stacja? ");
  EXPECT_EQ(testsupport::screen_row(box, 25).substr(34, 12), "Esc - powrot");
  ASSERT_TRUE(final.read);
  EXPECT_TRUE(testsupport::same_screen(before, final.screen)) << "the screen stays as it was";
}

TEST_F(ExitsTest, NormalEndDoesNothing) {
  start_toolkit("");  // no key: the handler must not wait
  register_exit_handler();
  desktop_with_dialog();
  const testsupport::Screen before = testsupport::snapshot_screen();
  const textui_test::FinalState final = halt_in_child(0, 0);
  ASSERT_TRUE(final.read);
  EXPECT_TRUE(testsupport::same_screen(before, final.screen));
}

TEST_F(ExitsTest, ErrorDuringAGraphicsRunShowsTheBaseScreenUnderTheBox) {
  start_toolkit("snap:box x");
  register_exit_handler();
  const testsupport::Screen base = desktop_with_dialog();
  textui::push_screen();  // the run's caller saved the menu over the base
  open_graphics();
  textui::set_cursor(true);
  const textui_test::FinalState final = halt_in_child(200, 0);
  ASSERT_TRUE(final.read);
  EXPECT_TRUE(testsupport::same_screen(textui_test::blank_screen(platform::startup_attr()), final.screen));
  // leave_graphics shows the menu screen, pop_screen drops it; the base screen under the box then is
  // the menu screen itself, and the cursor is hidden.
  testsupport::SnapInfo info;
  std::string error;
  ASSERT_TRUE(testsupport::read_snap_info_file(testsupport::headless_dir() + "/box.json", info, error)) << error;
  EXPECT_FALSE(info.visible);
  const testsupport::Screen box = textui_test::read_snap("box");
  EXPECT_EQ(testsupport::screen_row(box, 3).substr(30, 21), "Dzielenie przez zero.");
  EXPECT_TRUE(testsupport::same_area(base, box, 1, 6, 19, 24)) << "the desktop outside the menu";
}

TEST_F(ExitsTest, AFlagLeftSetWithoutGraphicsStillGivesTheBox) {
  start_toolkit("snap:box x");
  register_exit_handler();
  desktop_with_dialog();
  textui::push_screen();
  textui::set_graphics_active(true);  // but VPorts is not started: nothing to close
  EXPECT_EXIT(platform::halt(203), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(testsupport::screen_row(textui_test::read_snap("box"), 3).substr(34, 13), "Brak pamieci.");
}

TEST_F(ExitsTest, FinalCleanupClearsInTheBaseScreensAttribute) {
  start_toolkit();
  desktop_with_dialog();
  platform::set_window(5, 5, 20, 20);
  platform::set_text_attr(0x4E);
  open_graphics();
  textui::final_cleanup();
  EXPECT_FALSE(platform::graphics_mode());
  EXPECT_EQ(textui::saved_screens(), 0);
  EXPECT_FALSE(textui::graphics_active());
  // The base screen was saved right after fill_background, in white on black.
  EXPECT_TRUE(testsupport::same_screen(textui_test::blank_screen(0x0F), testsupport::snapshot_screen()));
  EXPECT_TRUE(platform::cursor_shown());
  EXPECT_TRUE(textui::cursor_visible());
  platform::WindowCorners w = platform::window_corners();
  EXPECT_EQ(w.left + w.top, 0);
  EXPECT_EQ(w.right, 79);
  EXPECT_EQ(w.bottom, 24);
}

TEST_F(ExitsTest, LeaveGraphicsShowsTheLastSavedScreenEvenWithoutGraphics) {
  start_toolkit();
  desktop_with_dialog();
  textui::push_screen();
  const testsupport::Screen saved = testsupport::snapshot_screen();
  platform::set_text_attr(0x70);
  platform::clear_window();
  for (bool graphics : {false, true}) {
    if (graphics) open_graphics();
    textui::leave_graphics();
    EXPECT_FALSE(platform::graphics_mode());
    EXPECT_FALSE(textui::graphics_active());
    EXPECT_EQ(textui::saved_screens(), 2);
    EXPECT_TRUE(testsupport::same_screen(saved, testsupport::snapshot_screen()));
  }
  textui::clear_screen_stack();
}

}  // namespace
