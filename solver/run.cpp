// The run loop: start values, steps with clipping and drawing, the current-point panel, keys, printing, the end.
#include "solver/run.h"

#include <cmath>

#include "graphics/keybars.h"
#include "graphics/print.h"
#include "graphics/startup.h"
#include "platform/graph.h"
#include "platform/keyboard.h"
#include "platform/speaker.h"
#include "solver/cmdline.h"
#include "solver/driver.h"
#include "solver/methods.h"
#include "solver/pacing.h"
#include "solver/panels.h"
#include "solver/plot_area.h"
#include "solver/trace.h"
#include "textui/errors.h"
#include "textui/exits.h"
#include "textui/hints.h"
#include "textui/keys.h"
#include "textui/settings.h"

namespace solver {

namespace {

constexpr int pause_wait_ms = 100;  // after Space, before waiting for the next key
constexpr int end_wait_ms = 30;     // after the end labels, before waiting for keys

// The run in progress. The step loop works on copies in locals and puts them back when it ends.
struct {
  bool run_ended = false;  // the step loop of the last run has ended
  RunState point{};        // t, u, y, x and the coefficients of the current run
  bool clipped = false;    // the last segment was cut at the clipping square
  int64_t steps = 0;       // steps made by the last step loop
} state;

// What a key while stepping or paused asks for.
enum class KeyAction { step_on, resync, to_menu, new_values, compare };

void solid_thin() { platform::set_line_style(platform::solid_line, 0xFFFF, platform::norm_width); }

// Paused: Space resumes, D prints and stays paused, N, C and Esc leave; other keys are ignored.
KeyAction pause_run() {
  flush_trace();  // a paused run's points so far are in the trace file
  platform::delay_ms(pause_wait_ms);
  for (;;) {
    textui::get_key();
    switch (textui::last_key()) {
      case textui::key_space: return KeyAction::resync;
      case 'D': print_run_screen(); break;
      case 'N': return KeyAction::new_values;
      case 'C': return KeyAction::compare;
      case textui::key_esc: return KeyAction::to_menu;
      default: break;
    }
  }
}

// A key waits while stepping: of several the last counts; only Space, D, N, C and Esc do anything.
KeyAction step_key() {
  textui::read_key();
  switch (textui::last_key()) {
    case textui::key_space: return pause_run();
    case 'D': print_run_screen(); return KeyAction::resync;
    case 'N': return KeyAction::new_values;
    case 'C': return KeyAction::compare;
    case textui::key_esc: return KeyAction::to_menu;
    default: return KeyAction::step_on;
  }
}

// After the end of the run: N, C, D and Esc; other keys are ignored.
LoopEnd keys_after_end() {
  for (;;) {
    textui::get_key();
    switch (textui::last_key()) {
      case 'N': return LoopEnd::new_values;
      case 'C': return LoopEnd::compare;
      case 'D': print_run_screen(); break;
      case textui::key_esc: return LoopEnd::to_menu;
      default: break;
    }
  }
}

}  // namespace

bool run_ended() { return state.run_ended; }
void set_run_ended(bool ended) { state.run_ended = ended; }

long double clip_fraction(long double a, long double b, long double& increment) {
  increment = a - b;
  if (a > clip_bound) return std::fabs((clip_bound - b) / increment);
  if (a < -clip_bound) return std::fabs((clip_bound + b) / increment);
  return 1;
}

void clipped_point(long double previous_x, long double previous_y, long double x, long double y, long double& shown_x,
                   long double& shown_y) {
  long double dx = 0, dy = 0;
  const long double fx = clip_fraction(x, previous_x, dx);
  const long double fy = clip_fraction(y, previous_y, dy);
  const long double f = fy < fx ? fy : fx;
  shown_x = previous_x + f * dx;
  shown_y = previous_y + f * dy;
}

void set_up_run() {
  const DriverState& d = driver_state();
  draw_plot_area(d.method, d.Omega, d.h, d.P, textui::mono_display());
  textui::clear_float_errors();
  state.point = initial_run_state(d.method, d.Omega, d.h, d.P);
  draw_panels(d.method, d.P, d.Omega, d.h, d.Tmax, d.label_fill);
  platform::set_color(15);
  solid_thin();
  const Pixel start = point_pixel(state.point.x, state.point.y);
  platform::move_to(start.x, start.y);
  platform::put_pixel(start.x, start.y, 15);
  reset_point_panel();
  state.clipped = false;
  state.steps = 0;
  trace_run_start(d.method, d.Omega, d.h, d.P, d.Tmax, state.point.t, state.point.x, state.point.y);
  if (std::fabs(d.Tmax) <= std::fabs(state.point.t))
    update_point_panel(state.point.t, state.point.x, state.point.y, d.Omega, start);
}

LoopEnd step_loop(int pace, int64_t max_steps) {
  DriverState& d = driver_state();
  const int method = d.method;
  const long double Omega = d.Omega, h = d.h, end_time = std::fabs(d.Tmax);
  RunState s = state.point;  // the point and coefficients stay in locals while stepping
  bool clipped = state.clipped;
  int64_t steps = 0;
  start_pacing(pace);
  LoopEnd end = LoopEnd::bound;
  while (std::fabs(s.t) < end_time && std::fabs(s.x) < stop_bound && std::fabs(s.y) < stop_bound) {
    if (max_steps >= 0 && steps >= max_steps) break;
    const long double previous_x = s.x, previous_y = s.y;
    advance_run(method, Omega, h, s);
    long double shown_x = s.x, shown_y = s.y;
    if (std::fabs(s.x) > clip_bound || std::fabs(s.y) > clip_bound) {
      clipped_point(previous_x, previous_y, s.x, s.y, shown_x, shown_y);
      platform::set_line_style(platform::dotted_line, 0xFFFF, platform::thick_width);
      clipped = true;
      d.line_mode = true;
    }
    const Pixel current = point_pixel(shown_x, shown_y);
    if (d.line_mode) {
      if (clipped) {
        // The thick dotted segment is drawn over a thick black one, so that only its dots show.
        platform::set_color(0);
        platform::set_line_style(platform::solid_line, 0xFFFF, platform::thick_width);
        platform::line(platform::get_x(), platform::get_y(), current.x, current.y);
        platform::set_color(15);
        platform::set_line_style(platform::dotted_line, 0xFFFF, platform::thick_width);
      }
      platform::line_to(current.x, current.y);
    } else {
      platform::put_pixel(current.x, current.y, 15);
      platform::move_to(current.x, current.y);
    }
    update_point_panel(s.t, s.x, s.y, Omega, current);
    trace_step(s.t, s.x, s.y);
    ++steps;

    const KeyAction action = wait_for_next_step<KeyAction>(step_key);
    if (action == KeyAction::to_menu || action == KeyAction::new_values || action == KeyAction::compare) {
      end = action == KeyAction::to_menu      ? LoopEnd::to_menu
            : action == KeyAction::new_values ? LoopEnd::new_values
                                              : LoopEnd::compare;
      break;
    }
  }
  state.point = s;
  state.clipped = clipped;
  state.steps = steps;
  flush_trace();
  textui::check_float_errors();
  return end;
}

int64_t steps_made() { return state.steps; }

void print_run_screen() {
  if (textui::printer_ready() != textui::printer_is_ready) {
    graphics::show_printer_trouble();
    return;
  }
  const DriverState& d = driver_state();
  const bool colour_screen = !textui::mono_display();
  const int pen_x = platform::get_x(), pen_y = platform::get_y();
  const int colour = platform::get_color(), background = platform::get_bk_color();
  const platform::LineSettings line = platform::get_line_settings();
  const Pixel esc = esc_line_centre();
  if (colour_screen) draw_run_labels(0);  // white on black prints as text on blank paper
  draw_label(esc.x, esc.y, " Esc - KONIEC DRUKU ", platform::default_font, 1, 15, 0, 15, platform::solid_fill);
  const bool taken = graphics::print_graphics(0);
  draw_label(esc.x, esc.y, " Esc - KONIEC OBL.  ", platform::default_font, 1, 0, 7, 7, platform::solid_fill);
  if (colour_screen) draw_run_labels(d.label_fill);
  platform::set_color(colour);
  platform::set_bk_color(background);
  platform::set_line_style(line.style, static_cast<unsigned>(line.pattern), line.thickness);
  platform::move_to(pen_x, pen_y);
  if (!taken) graphics::show_printer_trouble();  // over the run screen as it was: D again tries anew
}

Outcome run_solution() {
  const DriverState& d = driver_state();
  graphics::start_graphics();
  state.run_ended = false;
  set_up_run();
  LoopEnd end = step_loop(options().pace);
  if (end == LoopEnd::bound) {
    state.run_ended = true;
    draw_end_labels(d.label_fill);
    platform::delay_ms(end_wait_ms);
    end = keys_after_end();
  }
  textui::leave_graphics();
  if (end == LoopEnd::compare) return Outcome::compare;
  return end == LoopEnd::new_values ? Outcome::new_values : Outcome::to_menu;
}

}  // namespace solver
