// The stack of saved text screens, and direct writing of characters and attributes into screen cells.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/console.h"

namespace textui {

// One saved screen: the whole cell block with the console state, linked to the one saved before it.
struct SavedScreen {
  uint8_t cells[platform::screen_bytes];
  uint8_t cursor_x, cursor_y;        // 1-based, relative to the saved window
  uint8_t left, top, right, bottom;  // window corners, 0-based
  uint8_t attr;                      // current text attribute
  SavedScreen* link;                 // the record saved before this one
};

// Saves the cells, cursor, window and attribute on top of the stack. When no memory is left the
// program ends through the exit handler with code 203 ("Brak pamieci.").
void push_screen();
// Restores everything of the top record and drops it. The stack must not be empty.
void pop_screen();
// pop_screen until the stack is empty: the oldest saved screen is shown.
void pop_all_screens();
// Shows the top record again and leaves it on the stack (the count does not change). Not empty.
void refresh_screen();
// The number of records on the stack.
int16_t saved_screens();
// Drops every record without restoring anything (start-up and tests).
void clear_screen_stack();

// Characters of `text` (cut to 80) into successive cells from (column, row), wrapping to the next row
// past column 80; attributes, cursor and window stay. Callers keep every cell on the screen.
void put_text(int16_t column, int16_t row, std::string_view text);
// Attribute of `count` successive cells from (column, row); characters stay; count <= 0 does nothing.
void fill_attr(int16_t column, int16_t row, int16_t count, uint8_t attr);
// put_text at column (80 - length) div 2 + 1 of `row`; returns that column.
uint8_t put_centered(std::string_view text, uint8_t row);

// Test hook: the next `count` pushes find no memory (as if the heap were exhausted).
void fail_next_pushes(int count);

}  // namespace textui
