// The field editor: keys edit the field's cells in place, the text is read back, converted and checked.
#include "dialogs/field.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <string_view>

#include "dialogs/help.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "textui/hints.h"
#include "textui/keys.h"
#include "textui/numtext.h"
#include "textui/screens.h"
#include "textui/settings.h"

namespace dialogs {
namespace {

// The field editor's module state, kept between calls.
struct FieldState {
  bool insert = false;        // Ins toggles it: insert, or overwrite (the start)
  std::string overflow_mark;  // " ?" and blanks up to the width of the last value that did not fit
};
FieldState state;

constexpr uint8_t bell = 7;
constexpr int overflow_tones = 5;

// One field's place on the screen and the editing position in it.
struct FieldCells {
  int column;  // first cell
  int row;
  int last;    // last cell
  int cursor;  // column .. last + 1
};

// A cell of the screen block; a cell off the screen (a caller's error, refused by an assert in debug
// builds) is a scratch cell, so that the screen block is never written outside.
uint8_t* cell(int column, int row) {
  // One static pair serves every off-screen position, so such writes overwrite each other and a
  // read gives whatever was put there last.
  static uint8_t scratch[2];
  // A cell takes two bytes, the character and then its attribute: with 80 columns, column 3 of row
  // 2 is cell 82, at byte 164. Only the ends of the whole block are tested, so a column past the
  // right edge runs on into the next row.
  int index = (row - 1) * platform::text_cols + (column - 1);
  if (index < 0 || index >= platform::text_cols * platform::text_rows) return scratch;
  return platform::screen_block() + index * 2;
}

// The text cut to the field's cells, so that " ?" never spills out of a field of one cell.
std::string_view within(std::string_view text, int width) {
  // A negative width converted to size_t would become a huge count, so it is raised to 0 first.
  return text.substr(0, static_cast<size_t>(std::max(width, 0)));
}

// Cells from..to (inclusive) move one cell left, character and attribute.
void shift_left(int from, int to, int row) {
  // Going upwards, each cell is read before the next step overwrites it; going downwards would
  // smear the last cell over the whole range.
  for (int c = from; c <= to; ++c) {
    uint8_t* source = cell(c, row);
    uint8_t* target = cell(c - 1, row);
    target[0] = source[0];
    target[1] = source[1];
  }
}

// Cells from..to (inclusive) move one cell right, character and attribute.
void shift_right(int from, int to, int row) {
  // The order is the reverse of shift_left for the same reason. The old content of cell to + 1 is
  // lost.
  for (int c = to; c >= from; --c) {
    uint8_t* source = cell(c, row);
    uint8_t* target = cell(c + 1, row);
    target[0] = source[0];
    target[1] = source[1];
  }
}

void blank_cells(int from, int to, int row) {
  // The attribute byte is left alone, so blanked cells keep the editing colour.
  for (int c = from; c <= to; ++c) cell(c, row)[0] = ' ';
}

// The cursor must be on a cell, not at last + 1. With the cursor on the last cell the shift moves
// nothing and just that cell is blanked.
void delete_at_cursor(const FieldCells& f) {
  shift_left(f.cursor + 1, f.last, f.row);
  cell(f.last, f.row)[0] = ' ';
}

void type_character(FieldCells& f, uint8_t ch) {
  if (f.cursor <= f.last) {
    // Insertion pushes the character in the last cell out of the field. On the last cell itself
    // the range is empty, so inserting there acts like overwriting.
    if (state.insert) shift_right(f.cursor, f.last - 1, f.row);
    cell(f.cursor, f.row)[0] = ch;
    ++f.cursor;
  } else {
    // With the cursor past the end the field scrolls: in a field of 3 cells holding "123", typing
    // 4 gives "234". The cursor stays at last + 1, so typing can go on.
    shift_left(f.column + 1, f.last, f.row);
    cell(f.last, f.row)[0] = ch;
  }
}

// The field's text as the cells hold it, without leading and trailing blanks.
std::string field_text(const FieldCells& f) {
  std::string text;
  for (int c = f.column; c <= f.last; ++c) text.push_back(static_cast<char>(cell(c, f.row)[0]));
  size_t first = text.find_first_not_of(' ');
  // A field of nothing but blanks reads as an empty text; blanks between characters are kept.
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// Reads the text into a value of the field's kind; false when the text is refused.
bool convert_text(FieldKind kind, int decimals, std::string text, FieldValue& value) {
  switch (kind) {
    case kind_integer: {
      int16_t v = 0;
      if (!textui::parse_integer_field(text, v)) return false;
      value = v;
      return true;
    }
    case kind_longint: {
      int32_t v = 0;
      if (!textui::parse_longint_field(text, v)) return false;
      value = v;
      return true;
    }
    case kind_real: {
      // A bare leading point gets its zero before parsing: ".5" is parsed as "0.5".
      if (!text.empty() && text.front() == '.') text.insert(text.begin(), '0');
      long double v = 0;
      if (!textui::parse_real_field(text, v)) return false;
      value = v;
      return true;
    }
    // For texts decimals is no number of decimals but a flag for upper case. No text is refused,
    // not even an empty one.
    case kind_text: value = decimals != 0 ? textui::upper_case(text) : text.substr(0, 80); return true;
    case kind_yes_no: {
      if (text.empty()) return false;
      std::string_view yes = "+1TYty";
      std::string_view no = "-0Nn";
      // The first character alone decides, so the "Tak" and "Nie" that format_field shows convert
      // back to 1 and 0.
      char first = text.front();
      if (yes.find(first) != std::string_view::npos) {
        // The explicit type matters: a plain 1 is an int and would not select the uint8_t
        // alternative.
        value = uint8_t{1};
        return true;
      }
      if (no.find(first) != std::string_view::npos) {
        value = uint8_t{0};
        return true;
      }
      return false;
    }
  }
  return false;
}

// "1" or "-1" followed by k zeros (none when k <= 0).
std::string power_of_ten(bool negative, int k) {
  return std::string(negative ? "-1" : "1") + std::string(static_cast<size_t>(std::max(k, 0)), '0');
}

// The checks of a value that the field would take; false after telling the user why it is refused.
bool value_accepted(const FieldCells& f, FieldKind kind, int width, int decimals, const FieldValue& value) {
  switch (kind) {
    case kind_integer:
      // The value is widened before abs, so -32768 gives 32768 and is refused instead of
      // overflowing int16_t.
      if (std::abs(static_cast<int>(std::get<int16_t>(value))) > max_dane_Integer) {
        textui::message_box_space("Przyjeto: Abs(max_dane_Integer)<=" + textui::integer_text(max_dane_Integer, 5));
        return false;
      }
      return true;
    case kind_longint:
      // long long is used for the same reason: the magnitude of the lowest int32_t does not fit in
      // int32_t.
      if (std::llabs(static_cast<long long>(std::get<int32_t>(value))) > max_dane_LongInt) {
        textui::message_box_space("Przyjeto: Abs(max_dane_LongInt)<=" + textui::integer_text(max_dane_LongInt, 10));
        return false;
      }
      return true;
    case kind_real: {
      long double v = std::get<long double>(value);
      if (std::fabs(v) > max_dane_Real) {
        textui::message_box_space("Przyjeto: Abs(max_dane_Real)<=" + textui::float_text(max_dane_Real, 12));
        return false;
      }
      // format_field takes the width by reference, so it gets a copy.
      int shown_width = width;
      // This is a trial formatting: a text that fits comes back padded to the width, while the
      // bare " ?" means that it did not fit. The failed trial also sizes state.overflow_mark to
      // this field, and that mark is shown below.
      if (format_field(kind, shown_width, decimals, value) != " ?") return true;
      textui::beep(overflow_tones);
      textui::put_text(static_cast<int16_t>(f.column), static_cast<int16_t>(f.row), within(state.overflow_mark, width));
      // The limit named follows from the cells left for whole digits. With width 8 and 2 decimals,
      // the point and decimals take 3 cells, so positive values must stay below 100000; a minus
      // sign takes one more, so negative ones must stay above -10000.
      if (v < 0) {
        textui::message_box_space("Wartosc parametru musi byc wieksza od " + power_of_ten(true, width - decimals - 2));
      } else {
        textui::message_box_space("Wartosc parametru musi byc mniejsza od " +
                                  power_of_ten(false, width - decimals - 1));
      }
      // The cells are what field_text reads back, so the question mark must not stay in them. The
      // blanks of the mark have already wiped the rest, and the user goes on in an empty field.
      textui::put_text(static_cast<int16_t>(f.column), static_cast<int16_t>(f.row), within("  ", width));
      return false;
    }
    case kind_text:
    case kind_yes_no: return true;
  }
  return true;
}

FieldValue read_variable(FieldKind kind, const FieldRef& ref) {
  // When asserts are compiled out, a mismatch still does not pass unnoticed: std::get throws
  // std::bad_variant_access.
  assert(ref.index() == static_cast<size_t>(kind) && "edit_field: the variable is not of the field's kind");
  switch (kind) {
    case kind_integer: return *std::get<int16_t*>(ref);
    case kind_longint: return *std::get<int32_t*>(ref);
    case kind_real: return *std::get<long double*>(ref);
    case kind_text: return *std::get<std::string*>(ref);
    case kind_yes_no: return *std::get<uint8_t*>(ref);
  }
  return {};
}

void write_variable(FieldKind kind, const FieldRef& ref, const FieldValue& value) {
  switch (kind) {
    case kind_integer: *std::get<int16_t*>(ref) = std::get<int16_t>(value); break;
    case kind_longint: *std::get<int32_t*>(ref) = std::get<int32_t>(value); break;
    case kind_real: *std::get<long double*>(ref) = std::get<long double>(value); break;
    case kind_text: *std::get<std::string*>(ref) = std::get<std::string>(value); break;
    case kind_yes_no: *std::get<uint8_t*>(ref) = std::get<uint8_t>(value); break;
  }
}

// The range is tested before the shift, because shifting by a negative count or by 32 and more is
// undefined. For a set of codes 1 and 7 (0x82), code 7 gives true and code 2 false.
bool in_set(ExitSet set, int code) { return code >= 0 && code < 24 && ((set >> code) & 1u) != 0; }

// One key of the editing loop: the field's cells, the cursor, the exit code and the changed flag.
void handle_key(FieldCells& f, int help_topic, int& exit_code, bool& changed) {
  uint8_t ch = platform::read_key();
  if (ch == 0) {
    // An extended key arrives as a 0 followed by its code, so the second read must happen even for
    // keys that are then ignored; otherwise the code would be taken for a typed character.
    uint8_t code = platform::read_key();
    if (code == platform::ext_f1) {
      show_help(help_topic);
    } else if (code >= platform::ext_f1 + 2 && code <= platform::ext_f10) {
      // F3 has code 61 and gives 10, F10 has 68 and gives 17. A code that is not in the caller's
      // exit set does not end the editing.
      exit_code = code - 51;
    } else if (code == platform::ext_home) {
      f.cursor = f.column;
    } else if (code == platform::ext_up) {
      exit_code = exit_up;
    } else if (code == platform::ext_pgup) {
      exit_code = exit_pgup;
    } else if (code == platform::ext_left) {
      f.cursor = std::max(f.cursor - 1, f.column);
    } else if (code == platform::ext_right) {
      f.cursor = std::min(f.cursor + 1, f.last + 1);
    } else if (code == platform::ext_end) {
      f.cursor = f.last + 1;
    } else if (code == platform::ext_down) {
      exit_code = exit_down;
    } else if (code == platform::ext_pgdn) {
      exit_code = exit_pgdn;
    } else if (code == platform::ext_ins) {
      state.insert = !state.insert;
    } else if (code == platform::ext_del) {
      if (f.cursor <= f.last) {
        delete_at_cursor(f);
        changed = true;
      }
    } else if (code == platform::ext_ctrl_left) {
      exit_code = exit_ctrl_left;
    } else if (code == platform::ext_ctrl_right) {
      exit_code = exit_ctrl_right;
    }
    return;
  }
  if (ch >= 32 && ch <= 126) {
    if (f.last >= f.column) {  // a field of no cells takes no character
      type_character(f, ch);
      changed = true;
    }
  } else if (ch == platform::key_esc) {
    exit_code = exit_esc;
  } else if (ch == platform::key_backspace) {
    if (f.cursor > f.column) {
      // The cursor steps back first, so the character to its left is the one deleted. From last +
      // 1 it lands on the last cell.
      --f.cursor;
      if (f.cursor <= f.last) delete_at_cursor(f);
      changed = true;
    }
  } else if (ch == platform::key_ctrl_backspace) {
    blank_cells(f.cursor, f.last, f.row);
    // The flag is set even if there was nothing to blank, so the text is converted again on
    // leaving.
    changed = true;
  } else if (ch == platform::key_enter) {
    exit_code = exit_enter;
  } else if (ch == platform::key_ctrl_enter) {
    blank_cells(f.cursor, f.last, f.row);
    changed = true;
    exit_code = exit_enter;
  }
}

}  // namespace

void init_field() {
  state.insert = false;
  state.overflow_mark.clear();
}

bool insert_mode() { return state.insert; }

void set_insert_mode(bool on) { state.insert = on; }

const std::string& overflow_mark() { return state.overflow_mark; }

std::string format_field(FieldKind kind, int& width, int decimals, const FieldValue& value) {
  assert(value.index() == static_cast<size_t>(kind) && "format_field: the value is not of the field's kind");
  std::string text;
  switch (kind) {
    case kind_integer: text = textui::integer_text(std::get<int16_t>(value), width); break;
    case kind_longint: text = textui::integer_text(std::get<int32_t>(value), width); break;
    case kind_real: text = textui::real_field_text(std::get<long double>(value), width, decimals); break;
    case kind_text: {
      const std::string& v = std::get<std::string>(value);
      text = decimals != 0 ? textui::upper_case(v) : v.substr(0, 80);
      break;
    }
    case kind_yes_no:
      text = std::get<uint8_t>(value) != 0 ? "Tak" : "Nie";
      // The width is set before cells is computed from it, so the three letters fit whatever width
      // the caller passed.
      width = 3;
      break;
  }
  size_t cells = static_cast<size_t>(std::max(width, 0));
  if (text.size() > cells) {
    // The stored mark is padded but the returned text is not: for 5 cells the mark is " ?" and
    // three blanks. value_accepted relies on the unpadded form to recognise the overflow.
    state.overflow_mark = " ?";
    if (cells > state.overflow_mark.size()) state.overflow_mark.resize(cells, ' ');
    return " ?";
  }
  text.resize(cells, ' ');
  return text;
}

void edit_field(int column, int row, FieldKind kind, int width, int decimals, textui::ColorWord colours, FieldRef value,
                ExitSet exit_set, int& exit_code, bool& changed, int help_topic) {
  FieldValue current = read_variable(kind, value);
  // This call must come before the width is used for cells and colours, since it changes width to
  // 3 for a yes/no field.
  std::string shown = format_field(kind, width, decimals, current);
  assert(column >= 1 && row >= 1 && row <= platform::text_rows && "edit_field: the field is not on the screen");
  assert((row - 1) * platform::text_cols + column - 1 + width <= platform::text_cols * platform::text_rows &&
         "edit_field: the field runs past the end of the screen");
  // The background goes into the high four bits and the foreground into the low four: colours 1
  // and 14 would give 30.
  uint8_t normal = static_cast<uint8_t>(textui::color_field(colours, 7) * 16 + textui::color_field(colours, 0));
  uint8_t editing = static_cast<uint8_t>(textui::color_field(colours, 4) * 16 + textui::color_field(colours, 5));
  textui::put_text(static_cast<int16_t>(column), static_cast<int16_t>(row), within(shown, width));
  if (in_set(exit_set, exit_none)) {
    // A display-only field returns here without checking or writing the variable and without
    // touching changed.
    textui::fill_attr(static_cast<int16_t>(column), static_cast<int16_t>(row), static_cast<int16_t>(width), normal);
    exit_code = exit_none;
    return;
  }

  // A width of 0 puts last one before column, which makes every loop over the cells empty.
  FieldCells f{column, row, column + width - 1, column};
  size_t first = within(shown, width).find_first_not_of(' ');
  // Editing starts on the first visible character: for "   42" at column 10 the cursor goes to
  // column 13.
  if (first != std::string::npos) f.cursor = column + static_cast<int>(first);
  textui::fill_attr(static_cast<int16_t>(column), static_cast<int16_t>(row), static_cast<int16_t>(width), editing);
  platform::goto_xy(f.cursor, row);
  platform::flush_keys();
  bool local_changed = false;

  exit_code = exit_none;
  for (;;) {
    // exit_none is not in the set here, because that case has returned above. Setting the code
    // back to exit_none after a refusal therefore leads to at least one more key.
    while (!in_set(exit_set, exit_code)) {
      handle_key(f, help_topic, exit_code, local_changed);
      platform::goto_xy(f.cursor, row);
    }
    FieldValue candidate = current;
    // Untouched text is not read back, so a real 1.23456 shown as "1.23" keeps its full precision
    // when the user just passes through. Changed text is converted whatever key ended the editing;
    // Esc does not bring the old value back.
    if (local_changed && !convert_text(kind, decimals, field_text(f), candidate)) {
      platform::write_char(bell);
      exit_code = exit_none;
      continue;
    }
    // An untouched value is checked too, so a starting value beyond the limits holds the user in
    // the field until it is replaced.
    if (!value_accepted(f, kind, width, decimals, candidate)) {
      platform::goto_xy(f.cursor, row);
      exit_code = exit_none;
      continue;
    }
    current = candidate;
    break;
  }

  write_variable(kind, value, current);
  textui::fill_attr(static_cast<int16_t>(column), static_cast<int16_t>(row), static_cast<int16_t>(width), normal);
  // The accepted value replaces the typed characters in its normal layout, for instance an integer
  // moves to the right edge.
  textui::put_text(static_cast<int16_t>(column), static_cast<int16_t>(row),
                   within(format_field(kind, width, decimals, current), width));
  // The caller's flag is only ever raised, so one flag can gather the changes of several fields.
  changed = changed || local_changed;
}

}  // namespace dialogs
