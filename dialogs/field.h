// The field editor: one value edited in a fixed-width field of the text screen, and the field's text.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <variant>

#include "textui/box.h"

namespace dialogs {

// Field kinds.
enum FieldKind : uint8_t {
  kind_integer = 0,  // int16_t
  kind_longint = 1,  // int32_t
  kind_real = 2,     // long double
  kind_text = 3,     // std::string of at most 80 characters
  kind_yes_no = 4,   // uint8_t: 0 false, non-zero true
};

// The largest magnitudes a field accepts.
inline constexpr long double max_dane_Real = 1e35L;
inline constexpr int16_t max_dane_Integer = 32000;
inline constexpr int32_t max_dane_LongInt = 2000000000;

// Exit codes: which key ended the editing.
inline constexpr int exit_none = 0;
inline constexpr int exit_up = 1;
inline constexpr int exit_down = 2;
inline constexpr int exit_ctrl_left = 3;
inline constexpr int exit_ctrl_right = 4;
inline constexpr int exit_pgup = 5;
inline constexpr int exit_pgdn = 6;
inline constexpr int exit_enter = 7;  // Enter or Ctrl+Enter
inline constexpr int exit_esc = 8;
inline constexpr int exit_f3 = 10;  // F3..F10 give 10..17
inline constexpr int exit_f10 = 17;

// A set of exit codes 0..23, bit k for code k. Editing ends when the exit code is in the set;
// a set holding 0 only shows the value.
using ExitSet = uint32_t;
constexpr ExitSet make_exit_set(std::initializer_list<int> codes) {
  ExitSet set = 0;
  for (int code : codes) set |= ExitSet{1} << code;
  return set;
}

// A value of each kind, the alternative's index being the kind.
using FieldValue = std::variant<int16_t, int32_t, long double, std::string, uint8_t>;
// The caller's variable, the alternative's index being the kind.
using FieldRef = std::variant<int16_t*, int32_t*, long double*, std::string*, uint8_t*>;

// Start-up: overwrite mode, the overflow mark empty.
void init_field();

// Insert mode (Ins toggles it); kept across fields and calls.
bool insert_mode();
void set_insert_mode(bool on);

// " ?" and blanks up to the width of the last field whose value did not fit (set by format_field).
const std::string& overflow_mark();

// The text a field shows: Integer and LongInt right-aligned; Real in fixed form with `decimals`
// decimals when decimals < width, else in scientific form; Text as it is (upper-cased when decimals is
// non-zero); Yes/no "Tak" or "Nie" with width set to 3. The text is padded with blanks on the right to
// width; a text longer than width gives " ?" (not padded) and sets the overflow mark.
// The value's alternative must be `kind`.
std::string format_field(FieldKind kind, int& width, int decimals, const FieldValue& value);

// Edit the value in the field whose first cell is (column, row) until a key whose exit code is in
// exit_set ends the editing with a text that converts into a value that the field accepts; the value is
// then written to the variable. Refused texts are told with the bell, five tones or a message, and the
// user stays in the field. changed becomes true when the user changed the field's text (it is never
// cleared). F1 shows help_topic (0 or less: no help). The variable's alternative must be `kind`.
void edit_field(int column, int row, FieldKind kind, int width, int decimals, textui::ColorWord colours, FieldRef value,
                ExitSet exit_set, int& exit_code, bool& changed, int help_topic = 0);

}  // namespace dialogs
