// The dialogs' start-up: the help file name, the screen restoring, the field editor's mode and the form.
#pragma once

namespace dialogs {

// Runs once at program start, after the toolkit: help file name empty, restore_flag on, overwrite mode,
// no form fields. Tests call it to start from a clean state.
void init_dialogs();

}  // namespace dialogs
