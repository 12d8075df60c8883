// The start-up order of the program's modules.
#include "solver/startup.h"

#include "dialogs/dialogs.h"
#include "graphics/print.h"
#include "graphics/startup.h"
#include "solver/driver.h"
#include "solver/panels.h"
#include "solver/title_menu.h"
#include "textui/exits.h"
#include "textui/hints.h"
#include "textui/keys.h"
#include "textui/settings.h"
#include "twindows/twindows.h"

namespace solver {

void start_modules(int argc, const char* const* argv, std::string_view printer_path) {
  textui::init_settings(argc, argv);     // scheme, colour words, screen stack, epsilon
  textui::reset_keys();                  // no last key, the cursor flag as at start-up
  textui::reset_hints();                 // no hint attribute, no message box
  twindows::init_TWindows();             // display check, console reset
  graphics::init_printer(printer_path);  // the printer channel for raw output
  // VPorts starts not ready by itself: it has no start-up routine to call.
  textui::reset_exits();              // no graphics open, fallback_dir
  graphics::init_graphics_startup();  // the next start of graphics is the first; the exit path's close
  dialogs::init_dialogs();            // help file name empty, restore_flag on
  init_title_menu();                  // title colours, menu choice 1
  reset_point_panel();                // the panel's texts as at the start of a run
  set_driver_defaults();              // the user's work at its defaults
}

}  // namespace solver
