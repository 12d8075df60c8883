// The list choice dialog: a framed list with hot keys, a highlight bar, F1 help and two marking modes.
#include "dialogs/choice.h"

#include <algorithm>
#include <array>

#include "dialogs/help.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "textui/keys.h"
#include "textui/screens.h"

namespace dialogs {
namespace {

// The list dialog's module state: only the setting shared with the entry form.
struct ChoiceState {
  bool restore = true;  // a closing list or form shows the caller's saved screen again
};
ChoiceState state;

constexpr uint8_t mark_char = 4;  // the diamond of code page 437

// The working state of one call.
struct ListCall {
  std::array<std::string, max_items + 1> text;    // items 1..count, cut to 80
  std::array<uint8_t, max_items + 1> hot_char{};  // the hot key of each item, 0 for none
  std::array<int, max_items + 1> hot_pos{};       // its position in the text (1-based), 0 for none
  std::array<bool, 256> taken{};                  // characters that choose an item
  std::array<bool, max_items + 1> marked{};
  int count = 0;
  int x = 0;     // the items' column
  int base = 0;  // the row just above item 1
  uint8_t normal = 0, hot = 0, highlight = 0;
  int highlighted = 1;
};

int row_of(const ListCall& list, int item) { return list.base + item; }
int16_t len16(const std::string& text) { return static_cast<int16_t>(text.size()); }

bool is_hot_candidate(uint8_t ch) { return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z'); }

void find_hot_keys(ListCall& list) {
  for (int i = 1; i <= list.count; ++i) {
    const std::string& text = list.text[static_cast<size_t>(i)];
    for (size_t p = 0; p < text.size(); ++p) {
      uint8_t ch = static_cast<uint8_t>(text[p]);
      if (!is_hot_candidate(ch) || list.taken[ch]) continue;
      list.hot_char[static_cast<size_t>(i)] = ch;
      list.hot_pos[static_cast<size_t>(i)] = static_cast<int>(p) + 1;
      list.taken[ch] = true;
      if (ch >= 'A' && ch <= 'Z') list.taken[static_cast<uint8_t>(ch - 'A' + 'a')] = true;
      break;
    }
  }
}

// An item in the normal colours: its mark cell (marking modes) and its hot-key cell picked out.
void paint_normal(const ListCall& list, int item) {
  int16_t row = static_cast<int16_t>(row_of(list, item));
  textui::fill_attr(static_cast<int16_t>(list.x), row, len16(list.text[static_cast<size_t>(item)]), list.normal);
  if (list.marked[static_cast<size_t>(item)]) textui::fill_attr(static_cast<int16_t>(list.x), row, 1, list.hot);
  int pos = list.hot_pos[static_cast<size_t>(item)];
  if (pos > 0) textui::fill_attr(static_cast<int16_t>(list.x + pos - 1), row, 1, list.hot);
}

void paint_highlight(ListCall& list, int item) {
  list.highlighted = item;
  platform::goto_xy(list.x, row_of(list, item));
  textui::fill_attr(static_cast<int16_t>(list.x), static_cast<int16_t>(row_of(list, item)),
                    len16(list.text[static_cast<size_t>(item)]), list.highlight);
}

void move_highlight(ListCall& list, int target) {
  paint_normal(list, list.highlighted);
  paint_highlight(list, target);
}

// The item whose hot key is `ch` (a lower-case letter counts as its capital), 0 for none.
int item_of_hot_key(const ListCall& list, uint8_t ch) {
  if (ch >= 'a' && ch <= 'z') ch = static_cast<uint8_t>(ch - 'a' + 'A');
  for (int i = 1; i <= list.count; ++i) {
    if (list.hot_char[static_cast<size_t>(i)] == ch) return i;
  }
  return 0;
}

// The marked items in ascending order into marks; their number.
int collect_marks(const ListCall& list, ChoiceMarks& marks) {
  int n = 0;
  for (int i = 1; i <= list.count; ++i) {
    if (list.marked[static_cast<size_t>(i)]) marks[static_cast<size_t>(n++)] = static_cast<uint8_t>(i);
  }
  return n;
}

void toggle_mark(ListCall& list, int item) {
  bool& mark = list.marked[static_cast<size_t>(item)];
  mark = !mark;
  std::string cell(1, mark ? static_cast<char>(mark_char) : ' ');
  textui::put_text(static_cast<int16_t>(list.x), static_cast<int16_t>(row_of(list, item)), cell);
  paint_normal(list, item);
}

}  // namespace

void init_choice() { state.restore = true; }

void set_restore_flag(bool on) { state.restore = on; }

bool restore_flag() { return state.restore; }

namespace {

// The box of a list: its width from the longest item and the headings, centred on centre_column, its
// top frame on top_row (or as high as the screen allows) and moved up to keep the items on the screen;
// the items written in the normal colours. Returns the call's working state.
ListCall lay_out_list(int centre_column, int top_row, std::string_view title, std::string_view subtitle,
                      const ItemList& items, int count, textui::ColorWord colours) {
  ListCall list;
  list.count = count;
  int longest = 0;
  for (int i = 1; i <= count; ++i) {
    size_t index = static_cast<size_t>(i) - 1;
    if (index < items.size()) list.text[static_cast<size_t>(i)] = items[index].substr(0, 80);
    longest = std::max(longest, static_cast<int>(list.text[static_cast<size_t>(i)].size()));
  }
  find_hot_keys(list);

  int width = std::max({longest, static_cast<int>(title.size()), static_cast<int>(subtitle.size()), 15});
  int16_t left = static_cast<int16_t>(centre_column);
  int16_t right = left;
  textui::fit_width(static_cast<int16_t>(width), left, right);
  int heading = textui::heading_rows(title, subtitle);
  int base = top_row + heading;
  if (top_row <= 0) {
    base = heading + 1;
  } else if (base > 24 - count) {
    base = 24 - count;
  }
  list.base = base;

  textui::BoxLayout box;
  box.title = std::string(title);
  box.subtitle = std::string(subtitle);
  box.colors = colours;
  box.x1 = left;
  box.x2 = right;
  box.y1 = static_cast<int16_t>(base - heading);
  box.y2 = static_cast<int16_t>(base + count + 1);
  textui::draw_box(box);

  list.x = (left + right - longest) / 2 + 1;
  int background = textui::color_field(colours, 7);
  list.normal = static_cast<uint8_t>(background * 16 + textui::color_field(colours, 0));
  list.hot = static_cast<uint8_t>(background * 16 + textui::color_field(colours, 1));
  list.highlight = static_cast<uint8_t>(textui::color_field(colours, 4) * 16 + textui::color_field(colours, 5));

  for (int i = 1; i <= count; ++i) {
    textui::put_text(static_cast<int16_t>(list.x), static_cast<int16_t>(row_of(list, i)),
                     list.text[static_cast<size_t>(i)]);
    paint_normal(list, i);
  }
  return list;
}

// One key of a list: the character (0 for an extended key) and the extended key's code.
struct ListKey {
  uint8_t ch = 0;
  uint8_t code = 0;
  bool extended() const { return ch == 0; }
};

// Reads keys until one that does not move the highlight: F1 shows the highlighted line's help (and is
// returned), Up and Down move the highlight round the list (from the last item to the first) and read on.
ListKey read_list_key(ListCall& list, ListHelp help) {
  for (;;) {
    ListKey key;
    key.ch = platform::read_key();
    key.code = key.extended() ? platform::read_key() : 0;
    if (!key.extended()) return key;
    int target = list.highlighted;
    if (key.code == platform::ext_f1) show_help(list_help_topic(help, list.highlighted));
    if (key.code == platform::ext_up) target = list.highlighted == 1 ? list.count : list.highlighted - 1;
    if (key.code == platform::ext_down) target = list.highlighted == list.count ? 1 : list.highlighted + 1;
    if (target == list.highlighted) return key;
    move_highlight(list, target);
  }
}

// Mode 1: the item chosen by Enter or its hot key, 0 after Esc.
int choose_one(ListCall& list, int current, ListHelp help) {
  paint_highlight(list, current);
  platform::flush_keys();
  for (;;) {
    const ListKey key = read_list_key(list, help);
    if (key.extended()) continue;
    if (key.ch == platform::key_esc) return 0;
    if (list.taken[key.ch]) {
      const int chosen = item_of_hot_key(list, key.ch);
      move_highlight(list, chosen);
      return chosen;
    }
    if (key.ch == platform::key_enter) return list.highlighted;
  }
}

// Modes 2 and 3: the marks of `valid` entries of `marks` shown, then Ins marks and unmarks until Enter
// or Esc; result as choose_item describes it.
void choose_marked(ListCall& list, ChoiceMarks& marks, int& result, int mode, ListHelp help) {
  int valid = std::clamp(result, 0, max_items);
  int first = 0;
  for (int k = 0; k < valid; ++k) {
    int item = marks[static_cast<size_t>(k)];
    if (item < 1 || item > list.count) continue;  // a mark of no item on this list
    if (first == 0) first = item;
    if (!list.marked[static_cast<size_t>(item)]) toggle_mark(list, item);
  }
  paint_highlight(list, first == 0 ? 1 : first);
  platform::flush_keys();
  for (;;) {
    const ListKey key = read_list_key(list, help);
    if (!key.extended() && list.taken[key.ch]) {
      uint8_t capital = (key.ch >= 'a' && key.ch <= 'z') ? static_cast<uint8_t>(key.ch - 'a' + 'A') : key.ch;
      if (capital >= 'A' && capital <= 'Z') move_highlight(list, item_of_hot_key(list, capital));
    } else if (key.extended() && key.code == platform::ext_ins) {
      toggle_mark(list, list.highlighted);
      paint_highlight(list, list.highlighted == list.count ? 1 : list.highlighted + 1);
    } else if (!key.extended() && key.ch == platform::key_esc) {
      collect_marks(list, marks);
      result = 0;
      return;
    } else if (!key.extended() && key.ch == platform::key_enter) {
      if (mode == choice_mark_all && list.marked[1]) {
        for (int i = 1; i <= list.count; ++i) marks[static_cast<size_t>(i) - 1] = static_cast<uint8_t>(i);
        result = list.count;
      } else {
        result = collect_marks(list, marks);
      }
      return;
    }
  }
}

}  // namespace

void choose_item(int centre_column, int top_row, std::string_view title, std::string_view subtitle,
                 const ItemList& items, int count, int current, textui::ColorWord colours, ChoiceMarks& marks,
                 int& result, int mode, ListHelp help) {
  textui::set_cursor(false);
  count = std::min(count, max_items);
  if (count < 1) return;
  if (current < 1 || current > count) current = 1;
  ListCall list =
      lay_out_list(centre_column, top_row, title.substr(0, 80), subtitle.substr(0, 80), items, count, colours);
  if (mode == choice_marking || mode == choice_mark_all) {
    choose_marked(list, marks, result, mode, help);
  } else {
    result = choose_one(list, current, help);
  }
  if (state.restore) textui::refresh_screen();
}

void choose_from_text(int centre_column, int top_row, std::string_view title, std::string_view subtitle,
                      std::string_view text, int current, textui::ColorWord colours, int& result, ListHelp help) {
  text = text.substr(0, 255);
  ItemList items;
  size_t start = 0;
  while (start < text.size() && items.size() < static_cast<size_t>(max_items)) {
    size_t bar = text.find('|', start);
    if (bar == std::string_view::npos) bar = text.size();
    items.emplace_back(text.substr(start, bar - start).substr(0, 80));
    start = bar + 1;
  }
  ChoiceMarks marks{};
  choose_item(centre_column, top_row, title, subtitle, items, static_cast<int>(items.size()), current, colours, marks,
              result, choice_single, help);
}

}  // namespace dialogs
