// The title screen with its banner, credits and wait, the shaded desktop, centred lines and the program menu.
#include "solver/title_menu.h"

#include <cassert>
#include <string>

#include "dialogs/help.h"
#include "platform/console.h"
#include "platform/display.h"
#include "textui/exits.h"
#include "textui/hints.h"
#include "textui/keys.h"
#include "textui/screens.h"
#include "textui/settings.h"
#include "textui/yesno.h"

namespace solver {

namespace {

struct {
  textui::ColorWord title_colors = 0;  // colours of the title screen, by the scheme
  // program_menu hands this to the list both as the entry to open on and as the place for the
  // result, so it also holds the 0 that stands for Esc while the exit question is open.
  int menu_choice = 1;                 // the menu entry chosen last; the menu opens on it
} state;

constexpr textui::ColorWord title_colors_mono = 0x0007F7F7;
constexpr textui::ColorWord title_colors_colour = 0x66032EE7;

constexpr int banner_column = 3;
constexpr int banner_cells = 75;  // columns 3..77, also where a row is shorter
// Keeps both texts built from the name within one 80-column row: the menu title is at most 16 + 23
// = 39 characters, the exit question 27 + 23 + 2 = 52.
constexpr size_t max_name = 23;
constexpr int exit_question_row = 18;
constexpr int menu_hint_variant = 8;
constexpr int exit_hint_variant = 5;
constexpr dialogs::ListHelp menu_help{1, 1};  // entry i: page i + 1

// The banner (screen rows 6..14 from column 3), the two credit lines (rows 2 and 4), the key line (row 25).
constexpr int banner_first_row = 6;
constexpr int banner_rows = 9;
// Each doubled backslash is one cell on the screen, so rows that look uneven here line up when
// drawn. Count the cells after escaping when changing a row, and keep to banner_cells, or the end
// of the row misses its colour.
const std::string_view banner[banner_rows] = {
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
const std::string_view credit_project_line = " Projekt KOLVENTA, 2026 ";
const std::string_view credit_authors_line = " Autorzy: zespol projektu KOLVENTA ";
const std::string_view title_key_line = "                     Esc - koniec      Enter - start                     ";

}  // namespace

// The scheme is read once, here, so textui::init_settings must have run before; start_modules
// keeps that order.
void init_title_menu() {
  state.title_colors = textui::mono_display() ? title_colors_mono : title_colors_colour;
  state.menu_choice = 1;
}

textui::ColorWord title_colors() { return state.title_colors; }

void title_screen(textui::ColorWord colors) {
  const int background = static_cast<int>((colors >> 28) & 0xF);
  const int banner_colour = textui::color_field(colors, 1);
  const int text_colour = textui::color_field(colors, 0);
  platform::text_background(background);
  platform::text_color(text_colour);
  // The colours are set and the window opened to the whole screen before the clearing, because
  // clearing works on the current window with the current colours.
  platform::set_window(1, 1, platform::text_cols, platform::text_rows);
  platform::clear_window();
  textui::set_cursor(false);

  // An attribute is background * 16 + foreground. The colour scheme's word 0x66032EE7 has
  // background 6 and banner colour 14, which gives 0x6E here and 0x6F for the credit lines; the
  // monochrome word gives 0x0F for both.
  const auto banner_attr = static_cast<uint8_t>(background * 16 + banner_colour);
  for (int i = 0; i < banner_rows; ++i) {
    const auto row = static_cast<int16_t>(banner_first_row + i);
    textui::put_text(banner_column, row, banner[i]);
    textui::fill_attr(banner_column, row, banner_cells, banner_attr);
  }
  const auto credit_attr = static_cast<uint8_t>(background * 16 + 15);
  centre_line(2, credit_attr, credit_project_line);
  centre_line(4, credit_attr, credit_authors_line);
  centre_line(25, credit_attr, title_key_line);
}

void fill_background() {
  platform::set_text_attr(0x70);
  platform::clear_window();
  // Relies on the window being the full 80 columns, as title_screen leaves it. Stopping after 24
  // rows keeps the bottom row blank in 0x70 and avoids writing the last cell of the screen, which
  // would carry the cursor past its end.
  for (int i = 0; i < 80 * 24; ++i) platform::write_char(0xB1);
  platform::set_text_attr(0x0F);
}

void await_start() {
  // Other keys are read and dropped, so just two ways lead out of the loop.
  do { textui::get_key(); } while (textui::last_key() != textui::key_enter && textui::last_key() != textui::key_esc);
  if (textui::last_key() == textui::key_esc) {
    textui::final_cleanup();
    platform::halt(0);
  }
  // The desktop must be finished before the push, or the saved base screen would still show the
  // title.
  fill_background();
  textui::push_screen();
}

void centre_line(int row, uint8_t attr, std::string_view text) {
  text = text.substr(0, platform::text_cols);
  const int length = static_cast<int>(text.size());
  // Length 80 gives column 1 and fills the row exactly; length 10 gives column 36, cells 36..45.
  // The cut above is what keeps the column from falling below 1.
  const int column = 41 - length / 2;
  textui::put_text(static_cast<int16_t>(column), static_cast<int16_t>(row), text);
  textui::fill_attr(static_cast<int16_t>(column), static_cast<int16_t>(row), static_cast<int16_t>(length), attr);
  platform::goto_xy(76, row);
}

// The caller must put its exit entry last: a confirmed Esc is reported as entry n, just as if the
// user had picked it, so the caller needs a single exit path.
void program_menu(std::string_view name, int n, const dialogs::ItemList& entries) {
  assert(n >= 1 && n <= dialogs::max_items && "program_menu: 1 to 22 entries");
  const std::string short_name(name.substr(0, max_name));
  const std::string title = "Oferta programu " + short_name;
  const std::string question = " Czy koniec pracy programu " + short_name + "? ";
  textui::set_cursor(false);
  dialogs::ChoiceMarks marks{};
  for (;;) {
    dialogs::set_restore_flag(false);  // the menu stays under the dialogs that follow
    textui::show_keys(menu_hint_variant);
    dialogs::choose_item(40, 5, title, "", entries, n, state.menu_choice, textui::menu_colors(), marks,
                         state.menu_choice, dialogs::choice_single, menu_help);
    if (state.menu_choice != 0) break;
    textui::show_keys(exit_hint_variant);
    // Only the answer 2 goes back to the menu; anything else ends it. The refresh clears away the
    // menu and the question, since the menu was drawn with the restore flag off and would
    // otherwise still be there when it is drawn again.
    if (textui::ask_yes_no(question, exit_question_row, true) == 2) {
      textui::refresh_screen();
      continue;
    }
    state.menu_choice = n;
    break;
  }
  // Both ways out of the loop pass here, so the flag is on again for whatever the caller opens
  // next.
  dialogs::set_restore_flag(true);
}

int menu_choice() { return state.menu_choice; }

}  // namespace solver
