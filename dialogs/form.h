// The numeric entry form: labelled Real fields in a framed box, each bound to the caller's variable.
#pragma once

#include <string_view>

#include "textui/box.h"

namespace dialogs {

inline constexpr int max_form_fields = 22;

// Start-up: a form without fields.
void init_form();

// Start a new form centred on centre_column (0..255) with its top frame on top_row (0..255; 0: as high
// as the screen allows); title and subtitle are cut to 80 characters, an empty subtitle gives no line.
void form_title(int centre_column, int top_row, std::string_view title, std::string_view subtitle);

// Append a Real field: label (cut to 80 characters), the caller's variable (it must stay alive until
// form_edit returns), width and decimals 0..255. Ignored when the form already has 22 fields.
void form_field(std::string_view label, long double& variable, int width, int decimals);

// The number of fields of the current form.
int form_field_count();

// Draw the form and edit its fields: Up, Down, PgUp, PgDn and Enter move between them; Esc ends the
// form, and so does Enter in a form of one field. Every variable then holds an accepted value.
// changed: true when the user changed the text of any field. F1 in a field shows help_topic (0 or less:
// no help). A form without fields returns at once.
void form_edit(textui::ColorWord colours, bool& changed, int help_topic = 0);

}  // namespace dialogs
