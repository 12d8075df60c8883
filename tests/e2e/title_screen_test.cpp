// The title screen of the whole program in the colour and the monochrome scheme, cell by cell.
#include <gtest/gtest.h>
#include <string>

#include "tests/e2e/solver_screens.h"
#include "tests/support/headless_run.h"

namespace {

using solver_e2e::Painter;

// Each escaped backslash fills one screen cell, so the rows are shorter on screen than in the
// source. They also differ in length: the first has 71 cells, the second 74.
const char* const banner[9] = {
    "__        __   R/          ________     __             __        __  __",
    "\\R\\      /R/  R/          /RRRRRRRR    /R/    _        \\R\\      /R/  \\R\\  ",
    " \\R\\    /R/  R/          ]RR/         /R/  __]R[__      \\R\\    /R/    \\R\\ ",
    "  \\R\\  /R/               ]RR[______  ]R[   RRRRRRR       \\R\\  /R/      ]R[",
    "   \\R\\/R/       RRRRR    ]RRRRRRRRR  ]R[     ]R[          \\R\\/R/       ]R[",
    "    ]RR[        RRRRR    ]RR[        ]R[     ]R[           ]RR[        ]R[",
    "    ]RR[                 ]RR[         \\R\\    ]R\\___   R[   ]RR[       /R/ ",
    "    ]RR[                 ]RR[          \\R\\    \\RRRR   R[   ]RR[      /R/  ",
    "                                                     R/  ",
};

// The title screen. Colour: brown background (6), yellow banner (14), light grey elsewhere, white
// credits; the boxes blue with white frames. Monochrome: black, white banner and credits.
testsupport::Screen expected_title(bool mono) {
  // An attribute is background * 16 + foreground. Colour gives 0x67 for plain cells, 0x6E for the
  // banner and 0x6F for the credits; monochrome gives 0x07, 0x0F and 0x0F.
  const int b = mono ? 0 : 6;
  const int f = mono ? 15 : 14;
  Painter p(static_cast<uint8_t>(b * 16 + 7));
  // The attribute covers columns 3..77 on rows 6..14 whatever the length of the text, so blank
  // cells past a short row must carry the banner colour too.
  for (int i = 0; i < 9; ++i) p.text(3, 6 + i, banner[i]).attr(3, 6 + i, 75, static_cast<uint8_t>(b * 16 + f));
  const auto credit = static_cast<uint8_t>(b * 16 + 15);
  p.text(29, 2, " Projekt KOLVENTA, 2026 ").attr(29, 2, 24, credit);
  p.text(24, 4, " Autorzy: zespol projektu KOLVENTA ").attr(24, 4, 35, credit);
  p.text(5, 25, "                     Esc - koniec      Enter - start                     ").attr(5, 25, 73, credit);

  const uint8_t frame = mono ? 0x0F : 0x1F;
  const uint8_t body = mono ? 0x07 : 0x17;
  // The order matters: the whole box gets the frame attribute, then the interior (columns 19..62,
  // rows 17..19) is refilled with the body attribute. The headings below switch just their own
  // cells back to the frame attribute.
  p.fill(18, 16, 63, 20, ' ', frame).fill(19, 17, 62, 19, ' ', body).frame(18, 16, 63, 20, false);
  p.text(35, 17, "ROZWIAZYWANIE").attr(35, 17, 13, frame);
  p.text(33, 18, "ZE STALYM KROKIEM").attr(33, 18, 17, frame);
  p.text(27, 19, "ROWNANIA ROZNICZKOWEGO OKREGU").attr(27, 19, 29, frame);
  // This box has no separate body colour, so its text needs no attr call. Its top edge on row 21
  // directly follows the first box's bottom edge on row 20.
  p.fill(29, 21, 52, 23, ' ', frame).frame(29, 21, 52, 23, false).text(33, 22, "PROGRAM KOLVENTA");
  return p.screen;
}

TEST(TitleScreen, ColourScheme) {
  const testsupport::Run run = testsupport::run_kolventa("snap:title Esc", std::vector<std::string>{});
  EXPECT_EQ(run.status, 0) << run.stderr_text;
  EXPECT_TRUE(testsupport::same_screen(expected_title(false), solver_e2e::snap(run, "title")));
  // Cursor visibility is checked through the snapshot's info, apart from the screen comparison.
  testsupport::SnapInfo info;
  ASSERT_TRUE(testsupport::read_snap_info(run, "title", info)) << testsupport::last_read_error();
  EXPECT_FALSE(info.visible) << "the title screen hides the cursor";
}

TEST(TitleScreen, MonochromeSchemeFromTheFirstArgument) {
  const testsupport::Run run = solver_e2e::run_mono("snap:title Esc");
  EXPECT_EQ(run.status, 0) << run.stderr_text;
  EXPECT_TRUE(testsupport::same_screen(expected_title(true), solver_e2e::snap(run, "title")));
}

TEST(TitleScreen, OnlyEnterAndEscAnswerIt) {
  // Other keys leave the title as it is; Enter then shows the menu over the desktop.
  const testsupport::Run run =
      testsupport::run_kolventa("snap:first x F1 Space snap:still Enter snap:menu Esc T", std::vector<std::string>{});
  EXPECT_EQ(run.status, 0) << run.stderr_text;
  // Had x, F1 or Space been taken as an answer, the second snapshot would differ from the first.
  EXPECT_TRUE(testsupport::same_screen(solver_e2e::snap(run, "first"), solver_e2e::snap(run, "still")));
  // The menu opens on its first entry. Leaving from there takes Esc and then T, while on the title
  // Esc alone is enough.
  EXPECT_TRUE(testsupport::same_screen(solver_e2e::menu_screen(1).screen, solver_e2e::snap(run, "menu")));
}

}  // namespace
