// The title screen and its wait, the shaded desktop, the centred line, and the program menu with its exit question.
#pragma once

#include <cstdint>
#include <string_view>

#include "dialogs/choice.h"
#include "textui/box.h"

namespace solver {

// Start-up (after the toolkit and the dialogs): the title colour word by the scheme and the menu's
// remembered choice 1.
void init_title_menu();

// The title colour word chosen at start-up: 0x0007F7F7 monochrome, 0x66032EE7 colour. Bits 28..31 give
// the background, bits 4..7 the banner colour, bits 0..3 the colour the screen is cleared with.
textui::ColorWord title_colors();

// Clears the screen in the word's background and text colour, hides the cursor, draws the banner in its
// attribute over columns 3..77 of rows 6..14, and the credit and key lines in white on the background.
void title_screen(textui::ColorWord colors);

// Clears the screen in 0x70 and fills rows 1..24 with 0xB1 through the console's output (cursor ends at
// column 1 of row 25); then the attribute is 0x0F. The shaded desktop under the menus.
void fill_background();
// At the title screen: get_key until Enter or Esc. Esc: final_cleanup and end with code 0.
// Enter: fill_background and push_screen (the base screen of the menus).
void await_start();

// Writes `text` (cut to 80) centred on `row` from column 41 - length div 2, colours its cells with `attr`
// and puts the cursor at column 76 of that row.
void centre_line(int row, uint8_t attr, std::string_view text);

// The program menu "Oferta programu " + name (name cut to 23) with n entries (1..22) centred on column
// 40 from row 5. Esc asks " Czy koniec pracy programu " + name + "? " (only Enter, T or N answer):
// "Nie" shows the menu again, "Tak" gives the last entry. Leaves the choice 1..n in menu_choice().
// F1 on entry i shows help page i + 1.
void program_menu(std::string_view name, int n, const dialogs::ItemList& entries);
// The menu entry chosen last (1 at start-up); 0 only between an Esc and the answer "Nie".
int menu_choice();

}  // namespace solver
