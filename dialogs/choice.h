// The list choice dialog: one menu or list in a framed box with hot keys, a highlight bar and F1 help.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/help.h"
#include "textui/box.h"

namespace dialogs {

inline constexpr int max_items = 22;

// Modes of choose_item.
inline constexpr int choice_single = 1;    // one item is chosen
inline constexpr int choice_marking = 2;   // several items are marked with Ins
inline constexpr int choice_mark_all = 3;  // as 2, and a marked item 1 stands for all items

// The items, item i being items[i - 1]; an item missing from the vector (i > size) is an empty item.
// Texts are code page 437 bytes; each is cut to 80 characters.
using ItemList = std::vector<std::string>;
// Item numbers (1..22) of marked items, mark k being marks[k - 1]. Used by the marking modes only.
using ChoiceMarks = std::array<uint8_t, max_items>;

// Start-up: restore_flag on.
void init_choice();

// When set (the start value), a list or form that closes shows the screen the caller saved last again
// (refresh_screen), so that its box vanishes; when clear the box stays on the screen.
void set_restore_flag(bool on);
bool restore_flag();

// The list dialog. The box is centred on centre_column with its top frame on top_row (0 or less: as high
// as the screen allows); title and subtitle are headings (empty: none). count is cut to 22; below 1 the
// call hides the cursor and returns at once, result unchanged. current (mode 1) is the item highlighted
// first, 1 when outside 1..count. F1 shows the help topic of the highlighted line.
// Results. Mode 1: result = the item chosen by Enter or its hot key, 0 after Esc.
// Modes 2 and 3: on entry result is the number of valid entries in marks; on exit result = the number of
// marked items and marks[0..result-1] their numbers in ascending order (0 after Esc).
// The cursor is left hidden.
void choose_item(int centre_column, int top_row, std::string_view title, std::string_view subtitle,
                 const ItemList& items, int count, int current, textui::ColorWord colours, ChoiceMarks& marks,
                 int& result, int mode, ListHelp help = {});

// choose_item in mode 1 over the pieces of `text` (at most 255 characters) split at each '|': an empty
// piece is an empty item, a '|' at the very end adds none, an empty text gives no items. At most 22
// pieces are used.
void choose_from_text(int centre_column, int top_row, std::string_view title, std::string_view subtitle,
                      std::string_view text, int current, textui::ColorWord colours, int& result, ListHelp help = {});

}  // namespace dialogs
