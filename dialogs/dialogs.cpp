// The dialogs' start-up: each dialog module back to its start state.
#include "dialogs/dialogs.h"

#include "dialogs/choice.h"
#include "dialogs/field.h"
#include "dialogs/form.h"
#include "dialogs/help.h"

namespace dialogs {

void init_dialogs() {
  init_help();
  init_choice();
  init_field();
  init_form();
}

}  // namespace dialogs
