// The stack of saved text screens, and direct writing of characters and attributes into screen cells.
#include "textui/screens.h"

#include <cassert>
#include <cstring>
#include <new>

#include "textui/errors.h"

namespace textui {

namespace {

// The screen stack.
struct {
  SavedScreen* top = nullptr;  // the most recent record, null when the stack is empty
  int16_t count = 0;           // records on the stack
  int failing_pushes = 0;      // test hook: pushes still to fail as if the heap were exhausted
} stack;

constexpr size_t max_text = 80;

// Byte offset of cell (column, row) in the block.
int cell_offset(int column, int row) { return (row - 1) * 160 + (column - 1) * 2; }

void restore(const SavedScreen& saved) {
  std::memcpy(platform::screen_block(), saved.cells, platform::screen_bytes);
  platform::set_window_corners({saved.left, saved.top, saved.right, saved.bottom});
  platform::goto_xy(saved.cursor_x, saved.cursor_y);
  platform::set_text_attr(saved.attr);
}

}  // namespace

void push_screen() {
  SavedScreen* record = nullptr;
  if (stack.failing_pushes > 0) {
    --stack.failing_pushes;
  } else {
    record = new (std::nothrow) SavedScreen;
  }
  if (!record) run_error(error_heap_exhausted);
  std::memcpy(record->cells, platform::screen_block(), platform::screen_bytes);
  record->cursor_x = static_cast<uint8_t>(platform::where_x());
  record->cursor_y = static_cast<uint8_t>(platform::where_y());
  platform::WindowCorners corners = platform::window_corners();
  record->left = corners.left;
  record->top = corners.top;
  record->right = corners.right;
  record->bottom = corners.bottom;
  record->attr = platform::text_attr();
  record->link = stack.top;
  stack.top = record;
  ++stack.count;
}

void pop_screen() {
  assert(stack.top && "pop_screen on an empty screen stack");
  SavedScreen* record = stack.top;
  restore(*record);
  stack.top = record->link;
  delete record;
  --stack.count;
}

void pop_all_screens() {
  while (stack.top) pop_screen();
}

// Showing the top record in place is the same as popping and pushing it again, and needs no memory.
void refresh_screen() {
  assert(stack.top && "refresh_screen on an empty screen stack");
  restore(*stack.top);
}

int16_t saved_screens() { return stack.count; }

void clear_screen_stack() {
  while (stack.top) {
    SavedScreen* record = stack.top;
    stack.top = record->link;
    delete record;
  }
  stack.count = 0;
}

void put_text(int16_t column, int16_t row, std::string_view text) {
  if (text.size() > max_text) text = text.substr(0, max_text);
  if (text.empty()) return;
  int start = cell_offset(column, row);
  assert(start >= 0 && start + static_cast<int>(text.size()) * 2 <= platform::screen_bytes &&
         "put_text outside the screen");
  uint8_t* block = platform::screen_block();
  for (size_t i = 0; i < text.size(); ++i) {
    int at = start + static_cast<int>(i) * 2;
    if (at >= 0 && at < platform::screen_bytes) block[at] = static_cast<uint8_t>(text[i]);
  }
}

void fill_attr(int16_t column, int16_t row, int16_t count, uint8_t attr) {
  if (count <= 0) return;
  int start = cell_offset(column, row);
  assert(start >= 0 && start + count * 2 <= platform::screen_bytes && "fill_attr outside the screen");
  uint8_t* block = platform::screen_block();
  for (int i = 0; i < count; ++i) {
    int at = start + i * 2 + 1;
    if (at >= 0 && at < platform::screen_bytes) block[at] = attr;
  }
}

uint8_t put_centered(std::string_view text, uint8_t row) {
  if (text.size() > max_text) text = text.substr(0, max_text);
  auto column = static_cast<uint8_t>((80 - static_cast<int>(text.size())) / 2 + 1);
  put_text(column, row, text);
  return column;
}

void fail_next_pushes(int count) { stack.failing_pushes = count; }

}  // namespace textui
