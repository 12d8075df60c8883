// The numeric entry form: the registered fields drawn in one box and edited one after the other.
#include "dialogs/form.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <string>

#include "dialogs/choice.h"
#include "dialogs/field.h"
#include "textui/screens.h"

namespace dialogs {
namespace {

// One field of the form, bound to the caller's variable.
struct FormField {
  std::string label;                // at most 80 characters
  long double* variable = nullptr;  // the caller's, alive until form_edit returns
  int width = 0;                    // cells, 0..255
  int decimals = 0;                 // 0..255
  // form_field stores kind_real, which must agree with the long double pointer that form_edit
  // hands to edit_field.
  FieldKind kind = kind_real;
};

// The one entry form of the program, described by form_title and form_field.
struct EntryForm {
  int centre_column = 40;
  int top_row = 0;
  std::string title;     // at most 80 characters
  std::string subtitle;  // at most 80 characters; empty: no line
  int count = 0;         // fields registered, 0..22
  std::array<FormField, max_form_fields> fields;
};
// Entries of fields at index count and above may hold labels and pointers of an earlier form, so
// loops must stop at count.
EntryForm form;

// exit_none is left out, so edit_field waits for keys instead of only showing the value.
// Ctrl+arrows and F3 to F10 are left out too and do not leave a field.
constexpr ExitSet form_exits = make_exit_set({exit_up, exit_down, exit_pgup, exit_pgdn, exit_enter, exit_esc});

}  // namespace

void init_form() { form = EntryForm{}; }

void form_title(int centre_column, int top_row, std::string_view title, std::string_view subtitle) {
  assert(centre_column >= 0 && centre_column <= 255 && "form_title: centre column is not a byte");
  assert(top_row >= 0 && top_row <= 255 && "form_title: top row is not a byte");
  // Dropping the count is enough to start afresh; form_field overwrites the old entries one by
  // one.
  form.count = 0;
  form.centre_column = centre_column;
  form.top_row = top_row;
  form.title = std::string(title.substr(0, 80));
  form.subtitle = std::string(subtitle.substr(0, 80));
}

void form_field(std::string_view label, long double& variable, int width, int decimals) {
  assert(width >= 0 && width <= 255 && "form_field: width is not 0..255");
  assert(decimals >= 0 && decimals <= 255 && "form_field: decimals is not 0..255");
  if (form.count >= max_form_fields) return;
  // The old count is the index of the new entry, so the first field goes to index 0.
  FormField& field = form.fields[static_cast<size_t>(form.count++)];
  field.label = std::string(label.substr(0, 80));
  field.variable = &variable;
  field.width = width;
  field.decimals = decimals;
  field.kind = kind_real;
}

int form_field_count() { return form.count; }

void form_edit(textui::ColorWord colours, bool& changed, int help_topic) {
  // The flag is cleared before the early return, so a form without fields reports no change.
  changed = false;
  int n = form.count;
  if (n == 0) return;
  int heading = textui::heading_rows(form.title, form.subtitle);
  int label_width = 0;
  int value_width = 0;
  for (int i = 0; i < n; ++i) {
    label_width = std::max(label_width, static_cast<int>(form.fields[static_cast<size_t>(i)].label.size()));
    value_width = std::max(value_width, form.fields[static_cast<size_t>(i)].width);
  }
  // The 2 covers the blank between label and value and one spare cell: labels of 10 and values of
  // 8 characters ask for 20. Short forms still get 15.
  int width = std::max(
      {label_width + value_width + 2, static_cast<int>(form.title.size()), static_cast<int>(form.subtitle.size()), 15});
  int16_t left = static_cast<int16_t>(form.centre_column);
  int16_t right = left;
  textui::fit_width(static_cast<int16_t>(width), left, right);
  // Field i stands on row base + i, and both frame rows are derived from base, so moving base
  // moves the whole box.
  int base = form.top_row + heading;
  if (form.top_row == 0) {
    base = heading + 1;
  } else if (base > 24 - n) {
    // This keeps the bottom frame on row 25: with 10 fields base is at most 14, the fields end on
    // row 24 and the frame follows.
    base = 24 - n;
  }

  textui::BoxLayout box;
  box.title = form.title;
  box.subtitle = form.subtitle;
  box.colors = colours;
  box.x1 = left;
  box.x2 = right;
  box.y1 = static_cast<int16_t>(base - heading);
  box.y2 = static_cast<int16_t>(base + n + 1);
  textui::draw_box(box);

  int value_column = left + label_width + 2;
  for (int i = 1; i <= n; ++i) {
    FormField& field = form.fields[static_cast<size_t>(i) - 1];
    textui::put_text(static_cast<int16_t>(left + 1), static_cast<int16_t>(base + i), field.label);
    int shown_width = field.width;
    std::string shown = format_field(field.kind, shown_width, field.decimals, *field.variable);
    // The overflow text " ?" has two characters even for a narrower field, so the text is cut to
    // the field's width.
    textui::put_text(static_cast<int16_t>(value_column), static_cast<int16_t>(base + i),
                     std::string_view(shown).substr(0, static_cast<size_t>(field.width)));
  }

  int current = 1;
  for (;;) {
    FormField& field = form.fields[static_cast<size_t>(current) - 1];
    int exit_code = exit_none;
    edit_field(value_column, base + current, field.kind, field.width, field.decimals, colours, field.variable,
               form_exits, exit_code, changed, help_topic);
    if (exit_code == exit_esc) break;
    // This test must come before the moves: with one field, Enter would wrap round to the same
    // field and never end the form.
    if (exit_code == exit_enter && n == 1) break;
    // Moves wrap round at both ends: with 3 fields, Up from 1 goes to 3, and Down or Enter from 3
    // goes to 1.
    if (exit_code == exit_up) current = current == 1 ? n : current - 1;
    if (exit_code == exit_down || exit_code == exit_enter) current = current == n ? 1 : current + 1;
    if (exit_code == exit_pgup) current = 1;
    if (exit_code == exit_pgdn) current = n;
  }

  // edit_field has already stored the values, so this affects the screen alone. The registered
  // fields stay, and the form can be edited again while their variables live.
  if (restore_flag()) textui::refresh_screen();
}

}  // namespace dialogs
