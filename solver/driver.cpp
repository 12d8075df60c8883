// The program driver: driver state and defaults, the title, the menu loop and carry_out.
#include "solver/driver.h"

#include <string>

#include "dialogs/choice.h"
#include "dialogs/help.h"
#include "platform/display.h"
#include "solver/cmdline.h"
#include "solver/compare.h"
#include "solver/run.h"
#include "solver/selection.h"
#include "solver/startup.h"
#include "solver/title_menu.h"
#include "textui/box.h"
#include "textui/exits.h"
#include "textui/hints.h"
#include "textui/screens.h"
#include "textui/settings.h"

namespace solver {

namespace {

// Shared by the functions below. Resetting the defaults replaces only work, so a run_entry set
// earlier stays in force.
struct {
  DriverState work;                  // the user's work: method, values and flags
  Outcome (*run_entry)() = nullptr;  // what a run step runs: run_solution unless a test put another
} state;

constexpr const char* program_name = "KOLVENTA";
constexpr const char* help_file = "KOLVENTA.HLP";
constexpr int menu_entries = 5;
// The choice numbers follow the order of the entries in menu_texts, counted from 1, so moving or
// adding an entry means changing these, menu_entries and the switch in dispatch_menu_choice
// together.
constexpr int choice_info = 1;
constexpr int choice_method = 2;
constexpr int choice_values = 3;
constexpr int choice_start = 4;
constexpr int choice_end = 5;
constexpr int help_program = 7;
constexpr const char* no_method_message = " NIE WYBRALES METODY NUMERYCZNEJ ";
constexpr const char* no_values_message = " NIE NADALES WARTOSCI PARAMETROM OBLICZEN ";

const dialogs::ItemList& menu_texts() {
  // Built on the first call and kept for the whole program, so the returned reference stays valid.
  static const dialogs::ItemList entries = {
      "    Informacje                        ", "    wybor Metody                      ",
      "    wybor wartosci Parametrow         ", "    Start                             ",
      "    Koniec                            ",
  };
  return entries;
}

// Title screen: banner and credits, the box with the three title lines, the box with the program's name.
void show_title() {
  title_screen(title_colors());
  // The three lines at 17, 18 and 19 fill the rows between the edges 16 and 20; another line needs
  // a taller box.
  textui::draw_box({"", "", textui::title_box_colors(), 18, 63, 16, 20});
  const uint8_t line_attr = textui::mono_display() ? 0x0F : 0x1F;
  centre_line(17, line_attr, "ROZWIAZYWANIE");
  centre_line(18, line_attr, "ZE STALYM KROKIEM");
  centre_line(19, line_attr, "ROWNANIA ROZNICZKOWEGO OKREGU");
  textui::draw_box({"PROGRAM KOLVENTA", "", textui::title_box_colors(), 29, 52, 21, 23});
}

}  // namespace

DriverState& driver_state() { return state.work; }

void set_driver_defaults() {
  state.work = DriverState{};
  state.work.label_fill = textui::mono_display() ? 0 : 1;
  // The run-ended flag is kept outside DriverState, so assigning a fresh state does not clear it.
  set_run_ended(false);
}

// A null entry brings back run_solution, as checked_run tests the pointer at each run.
void set_run_entry(Outcome (*entry)()) { state.run_entry = entry; }

Outcome dispatch_menu_choice(int choice) {
  switch (choice) {
    case choice_info: dialogs::show_help(help_program); return Outcome::to_menu;
    case choice_method: return choose_method();
    case choice_values:
      // Method 0 means none chosen yet; the values are asked for only once there is a method.
      if (state.work.method == 0) {
        textui::message_box(no_method_message);
        return Outcome::to_menu;
      }
      textui::refresh_screen();
      return enter_parameters(Opener::menu);
    case choice_start: return Outcome::run;
    case choice_end: textui::final_cleanup(); return Outcome::to_menu;
    default: return Outcome::to_menu;
  }
}

// The method is checked before the values, so with both lacking only the message about the method
// appears.
Outcome checked_run() {
  const DriverState& s = state.work;
  if (s.method == 0) {
    textui::message_box(no_method_message);
    return Outcome::to_menu;
  }
  if (s.values_missing) {
    textui::message_box(no_values_message);
    return Outcome::to_menu;
  }
  return (state.run_entry ? state.run_entry : run_solution)();
}

// Each step returns the next one instead of calling it, so long chains do not deepen the stack.
// For example, compare may give compare_values, whose dialogs give the step after that, until
// to_menu ends the loop.
void carry_out(Outcome next) {
  while (next != Outcome::to_menu) {
    switch (next) {
      case Outcome::run: next = checked_run(); break;
      case Outcome::new_values: next = method_chosen(Opener::run); break;
      case Outcome::compare: next = run_comparison(); break;
      case Outcome::compare_values: next = method_chosen(Opener::compare); break;
      case Outcome::to_menu: break;
    }
  }
}

void start_run() { carry_out(Outcome::run); }

void driver_body() {
  show_title();
  await_start();  // Esc ends the program here
  dialogs::set_help_file_name(help_file);
  // The second call reads back the name set by the first and replaces it with the result of
  // program_dir_path, so the order matters.
  dialogs::set_help_file_name(textui::program_dir_path(dialogs::help_file_name()));
  set_driver_defaults();
  int choice = 0;
  do {
    program_menu(program_name, menu_entries, menu_texts());
    choice = menu_choice();
    // For choice_end the dispatch does the cleanup and gives to_menu, so nothing more is carried
    // out and the loop ends.
    carry_out(dispatch_menu_choice(choice));
  } while (choice != choice_end);
}

int run_program(int argc, char** argv) {
  start_modules(argc, argv, options().printer_path);
  textui::init_exits();  // the exit handler and the failure handlers, from here on
  driver_body();
  platform::halt(0);
}

}  // namespace solver
