// The comparison screens: the five methods racing on one plot, their errors against t, their order against h.
#include "solver/compare.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>
#include <vector>

#include "dialogs/help.h"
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
#include "solver/run.h"
#include "textui/errors.h"
#include "textui/exits.h"
#include "textui/hints.h"
#include "textui/keys.h"
#include "textui/numtext.h"
#include "textui/settings.h"

namespace solver {

namespace {

constexpr int pause_wait_ms = 100;   // after Space, before waiting for the next key
constexpr int help_comparison = 18;  // the help page of the comparison screens
constexpr int methods = method_count;

// One method's path on view 1: its run state and how its last segment was drawn.
struct Track {
  RunState point{};        // t, u, y, x and the coefficients, as in the method's own run
  Pixel pen{0, 0};         // where its path was last drawn
  bool clipped = false;    // its last segment was cut at the clipping square
  bool line_mode = false;  // drawn by segments (a clip switches it on, as in a run)
  bool stopped = false;    // it met its bound (time, or |x| or |y| at 2.5)
};

// The comparison in progress.
struct {
  long double Omega = 1, h = 0.1L, Tmax = 10, P = 1;  // the values compared
  bool line_mode = false;                             // the driver's way of drawing when the comparison opened
  int view = view_paths;                              // the view on the screen
  Track track[methods + 1];                           // view 1's paths, by method number
  int64_t ticks = 0;                                  // steps of the race made so far
  unsigned mask = 0;                                  // methods drawn on view 1 (bit 1 << m); 0: all
  OrderFigures order{};                               // view 3's figures
  PlotLayout plot{};                                  // the plot area's layout of the view on the screen
  int64_t steps_unlooked = 0;                         // steps of view 2 or 3 made since the keys were looked at
  int cut_key = 0;                                    // the key that cut view 2 or 3 short (0: none)
} state;

// What a key on the comparison screens asks for.
enum class Action { none, step_on, resync, show_paths, show_errors, show_order, values, to_menu, help };

constexpr std::string_view titles[4] = {"", " PIEC METOD NA JEDNYM RYSUNKU ", " BLAD W ZALEZNOSCI OD CZASU t ",
                                        " BLAD W CHWILI N*h W ZALEZNOSCI OD KROKU h "};
constexpr std::string_view legend_header = "     LEGENDA     ";
constexpr std::string_view key_texts[4] = {" 1,2,3 - widoki     ", "  Sp - stop/start   ", " D - druk  N - wart.",
                                           " Esc - menu F1-pomoc"};
constexpr std::string_view print_text = " Esc - KONIEC DRUKU ";
constexpr std::string_view short_names[methods + 1] = {"", "Jawna", "E-C", "Stab.", "Niej.", "Trap."};
constexpr int colours[methods + 1] = {0, 12, 10, 13, 9, 6};
// Monochrome: a line style for each method (drawn by segments, the pattern starting again with each).
constexpr unsigned mono_patterns[methods + 1] = {0, 0xFFFF, 0xCCCC, 0xF0F0, 0xFFFF, 0x8888};
constexpr int mono_widths[methods + 1] = {
    0, platform::norm_width, platform::norm_width, platform::norm_width, platform::thick_width, platform::norm_width};

bool mono() { return textui::mono_display(); }
bool drawn(int m) { return state.mask == 0 || (state.mask & (1u << m)) != 0; }

void path_style(int m) {
  if (mono()) platform::set_line_style(platform::userbit_line, mono_patterns[m], mono_widths[m]);
  else platform::set_line_style(platform::solid_line, 0xFFFF, platform::norm_width);
}

void solid_thin() { platform::set_line_style(platform::solid_line, 0xFFFF, platform::norm_width); }
void dotted_thin() { platform::set_line_style(platform::dotted_line, 0xFFFF, platform::norm_width); }
void solid_thick() { platform::set_line_style(platform::solid_line, 0xFFFF, platform::thick_width); }

int label_fill() { return driver_state().label_fill; }

// ---------------------------------------------------------------------------------------------------
// The right column: title, values, legend and keys

struct Column {
  int left, right;  // the legend box
  int top, bottom;
  int spacing;   // between text lines
  int value_x;   // where the values start; their labels end there
  int key_y[4];  // centres of the key lines
};

Column column_layout() {
  const PlotLayout& g = state.plot;
  Column c{};
  // From the panels' left edge less one "0" (clear of the x axis and its name) to one "0" before the screen's edge.
  c.left = g.pl - g.w0;
  c.right = g.max_x - g.w0;
  c.spacing = g.th + 3;
  c.top = 9 * g.th;
  c.bottom = c.top + g.th + 3 * methods * c.spacing - 3;
  c.value_x = c.right - g.w0 / 2 - 10 * g.w0;
  for (int k = 0; k < 4; ++k) c.key_y[k] = c.bottom + 2 * g.th + k * 2 * c.spacing;
  return c;
}

int line_row(const Column& c, int m, int line) { return c.top + state.plot.hth + ((m - 1) * 3 + line) * c.spacing; }

std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first);
}

std::string panel_string(long double v) {
  char text[textui::panel_text_size];
  textui::panel_text(v, text);
  return std::string(text, textui::panel_text_size);
}

std::string values_line() {
  std::string line = " Omega=" + trimmed(panel_string(state.Omega)) + "  h=" + trimmed(panel_string(state.h)) +
                     "  Tmax=" + trimmed(panel_string(state.Tmax)) + "  P=" + trimmed(panel_string(state.P)) + " ";
  return line;
}

void draw_titles(int fill) {
  const PlotLayout& g = state.plot;
  const int x = static_cast<int>(run_round(g.max_x * 0.5L));
  draw_label(x, g.th + g.hth, titles[state.view], platform::default_font, 1, 15, fill, 15, platform::solid_fill);
  draw_label(x, g.th + g.hth + 2 * g.th, values_line(), platform::default_font, 1, 15, fill, 15, platform::solid_fill);
  draw_label(g.tc, 7 * g.th, legend_header, platform::default_font, 1, 15, fill, 15, platform::solid_fill);
}

void draw_keys(const Column& c) {
  for (int k = 0; k < 4; ++k)
    draw_label(state.plot.tc, c.key_y[k], key_texts[k], platform::default_font, 1, 0, 7, 7, platform::solid_fill);
}

// The legend box: black with a white frame, each method's name in its colour with a sample of its line.
void draw_legend_frame(const Column& c) {
  const PlotLayout& g = state.plot;
  platform::set_fill_style(platform::solid_fill, 0);
  platform::bar(c.left, c.top, c.right, c.bottom);
  solid_thin();
  platform::set_color(15);
  platform::rectangle(c.left, c.top, c.right, c.bottom);
  platform::set_text_style(platform::default_font, platform::horiz_dir, 1);
  for (int m = 1; m <= methods; ++m) {
    platform::set_text_justify(platform::left_text, platform::top_text);
    platform::set_color(method_colour(m));
    platform::out_text_xy(c.left + g.w0 / 2, line_row(c, m, 0), std::to_string(m) + " " + method_short_name(m));
    path_style(m);
    const int y = line_row(c, m, 2) + g.hth;
    platform::line(c.left + g.w0, y, c.left + 5 * g.w0, y);
  }
}

// Line `line` (0..2) of a method's legend: its label ending at the values' column, then its value text.
void legend_line(const Column& c, int m, int line, std::string_view label, const std::string& value) {
  platform::set_text_style(platform::default_font, platform::horiz_dir, 1);
  platform::set_color(15);
  platform::set_text_justify(platform::right_text, platform::top_text);
  platform::out_text_xy(c.value_x, line_row(c, m, line), label);
  platform::set_text_justify(platform::left_text, platform::top_text);
  platform::out_text_xy(c.value_x, line_row(c, m, line), value);
}

// A method's final t, R and error in the panels' number format.
void legend_values(const Column& c, int m, const RunState& s) {
  legend_line(c, m, 0, "t=", panel_string(s.t));
  legend_line(c, m, 1, "R=", panel_string(point_radius(s.x, s.y)));
  legend_line(c, m, 2, "Blad=", panel_string(point_error(state.Omega, s.t, s.x, s.y)));
}

// ---------------------------------------------------------------------------------------------------
// Keys

// Reads the keys that wait (after the tone every key wait sounds); the last one counts. An extended key
// comes back as 256 + its code.
int read_comparison_key() {
  textui::beep(1);
  int key = 0;
  do {
    const uint8_t ch = platform::read_key();
    key = ch == 0 ? 256 + platform::read_key() : ch;
  } while (platform::key_pressed());
  if (key >= 'a' && key <= 'z') key = key - 'a' + 'A';
  return key;
}

void print_comparison();

// The keys every view takes; Space only pauses view 1's race (`racing`).
Action key_action(int key, bool racing) {
  switch (key) {
    case '1': return Action::show_paths;
    case '2': return Action::show_errors;
    case '3': return Action::show_order;
    case 'N': return Action::values;
    case textui::key_esc: return Action::to_menu;
    case 256 + platform::ext_f1: return Action::help;
    case 'D': print_comparison(); return Action::resync;
    case textui::key_space: return racing ? Action::resync : Action::none;
    default: return Action::none;
  }
}

// Waits for a key that leaves the view; D prints and waits on.
Action wait_view_key() {
  for (;;) {
    platform::flush_keys();
    const Action a = key_action(read_comparison_key(), false);
    if (a != Action::none && a != Action::resync) return a;
  }
}

// Paused: Space goes on, the other keys as always.
Action pause_race() {
  platform::delay_ms(pause_wait_ms);
  for (;;) {
    platform::flush_keys();
    const int key = read_comparison_key();
    if (key == textui::key_space) return Action::resync;
    const Action a = key_action(key, false);
    if (a != Action::none && a != Action::resync) return a;
  }
}

// A key while racing.
Action racing_key() {
  const int key = read_comparison_key();
  if (key == textui::key_space) return pause_race();
  const Action a = key_action(key, true);
  return a == Action::none ? Action::step_on : a;
}

// Views 2 and 3 run every method to its bound before they draw, which a small step makes as long as it
// likes (h 1e-4000: for ever), and view 1 drawn afresh makes again every step the race had made. Every so
// many steps of a view's work the keys and the signals are looked at: a key that leaves the view (another
// view, N, Esc, F1) stops the work and is acted on at once; others are dropped, as a view's wait drops the
// keys typed before it. Work shorter than that never looks.
constexpr int64_t steps_between_looks = 65536;

bool leaves_view(int key) {
  switch (key) {
    case '1': return state.view != view_paths;
    case '2': return state.view != view_errors;
    case '3': return state.view != view_order;
    case 'N':
    case textui::key_esc:
    case 256 + platform::ext_f1: return true;
    default: return false;
  }
}

// True once a key has cut the view's work short; counts one step.
bool view_cut_short() {
  if (state.cut_key != 0) return true;
  if (++state.steps_unlooked < steps_between_looks) return false;
  state.steps_unlooked = 0;
  while (platform::key_pressed()) {
    const uint8_t ch = platform::read_key();
    int key = ch == 0 ? 256 + platform::read_key() : ch;
    if (key >= 'a' && key <= 'z') key = key - 'a' + 'A';
    if (leaves_view(key)) {
      state.cut_key = key;
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------------------------------
// View 1: the race

bool all_stable() {
  for (int m = 1; m <= methods; ++m)
    if (!run_is_stable(m, state.Omega, state.h, m == method_modified ? state.P : m == method_euler_cauchy ? 0.5L : 1))
      return false;
  return true;
}

long double method_P(int m) { return m == method_euler_cauchy ? 0.5L : m == method_modified ? state.P : 1.0L; }

bool at_bound(const RunState& s) {
  return !(std::fabs(s.t) < std::fabs(state.Tmax) && std::fabs(s.x) < stop_bound && std::fabs(s.y) < stop_bound);
}

void start_tracks() {
  for (int m = 1; m <= methods; ++m) {
    Track& k = state.track[m];
    k = Track{};
    k.point = initial_run_state(m, state.Omega, state.h, method_P(m));
    k.line_mode = state.line_mode || mono();
    k.pen = point_pixel(k.point.x, k.point.y);
    k.stopped = at_bound(k.point);
  }
}

// One step of method m drawn as its own run draws it, in the method's colour (monochrome: its line style).
void step_track(int m) {
  Track& k = state.track[m];
  RunState& s = k.point;
  const long double previous_x = s.x, previous_y = s.y;
  advance_run(m, state.Omega, state.h, s);
  long double shown_x = s.x, shown_y = s.y;
  if (std::fabs(s.x) > clip_bound || std::fabs(s.y) > clip_bound) {
    clipped_point(previous_x, previous_y, s.x, s.y, shown_x, shown_y);
    k.clipped = true;
    k.line_mode = true;
  }
  const Pixel current = point_pixel(shown_x, shown_y);
  const int colour = method_colour(m);
  if (k.line_mode) {
    if (k.clipped) {
      platform::set_color(0);
      solid_thick();
      platform::line(k.pen.x, k.pen.y, current.x, current.y);
      platform::set_line_style(platform::dotted_line, 0xFFFF, platform::thick_width);
    } else {
      path_style(m);
    }
    platform::set_color(colour);
    platform::line(k.pen.x, k.pen.y, current.x, current.y);
  } else {
    platform::put_pixel(current.x, current.y, colour);
  }
  k.pen = current;
}

// One step of the race: every method not at its bound makes its step; one that reaches it shows its legend.
void race_tick(const Column& c) {
  for (int m = 1; m <= methods; ++m) {
    Track& k = state.track[m];
    if (k.stopped) continue;
    if (drawn(m)) {
      step_track(m);
    } else {
      advance_run(m, state.Omega, state.h, k.point);
    }
    if (at_bound(k.point)) {
      k.stopped = true;
      legend_values(c, m, k.point);
    }
  }
}

bool race_over() {
  for (int m = 1; m <= methods; ++m)
    if (!state.track[m].stopped) return false;
  return true;
}

void measure_plot(bool stable) {
  ScreenMeasures m{};
  m.max_x = platform::get_max_x();
  m.max_y = platform::get_max_y();
  platform::get_aspect_ratio(m.xasp, m.yasp);
  platform::set_text_style(platform::default_font, platform::horiz_dir, 1);
  m.th = platform::text_height("0");
  m.w0 = platform::text_width("0");
  m.wl = platform::text_width("-3.0");
  state.plot = compute_plot_layout(m, stable, mono());
}

// View 1 drawn afresh with the race as far as it had gone (no pacing; a key that leaves the view cuts it short).
void draw_paths_view() {
  const bool stable = all_stable();
  draw_plot_area(stable ? method_implicit_euler : method_explicit_euler, state.Omega, state.h, state.P, mono());
  state.plot = plot_layout();
  const Column c = column_layout();
  draw_titles(label_fill());
  draw_legend_frame(c);
  draw_keys(c);
  const int64_t ticks = state.ticks;
  start_tracks();
  for (int m = 1; m <= methods; ++m) {
    const Track& k = state.track[m];
    if (drawn(m)) {
      path_style(m);
      platform::put_pixel(k.pen.x, k.pen.y, method_colour(m));
    }
    if (k.stopped) legend_values(c, m, k.point);
  }
  textui::clear_float_errors();
  for (int64_t i = 0; i < ticks && !race_over() && !view_cut_short(); ++i) race_tick(c);
}

// The race from where it stands, at the run's pace, with its keys; Action::none once every method is at its bound.
Action race() {
  const Column c = column_layout();
  start_pacing(options().pace);
  Action leave = Action::none;
  while (!race_over()) {
    race_tick(c);
    ++state.ticks;
    const Action a = wait_for_next_step<Action>(racing_key);
    if (a != Action::step_on && a != Action::resync) {
      leave = a;
      break;
    }
  }
  textui::check_float_errors();
  return leave;
}

// ---------------------------------------------------------------------------------------------------
// Views 2 and 3: logarithmic scales

struct LogBox {
  int left, right, top, bottom;  // the plot's box in pixels
  int low, high;                 // powers of ten at the bottom and top
};

LogBox log_box(int low, int high) {
  const PlotLayout& g = state.plot;
  return {g.X0 - grid_lines * g.gx, g.xr, g.yt, g.Y0 + grid_lines * g.gy, low, std::max(high, low + 1)};
}

int error_row(const LogBox& b, long double e) {
  long double v = std::log10(e);
  v = std::clamp(v, static_cast<long double>(b.low), static_cast<long double>(b.high));
  return b.bottom - static_cast<int>(run_round((v - b.low) / (b.high - b.low) * (b.bottom - b.top)));
}

std::string power_text(int e) {
  std::string text = "1E";
  text += e < 0 ? '-' : '+';
  const int a = e < 0 ? -e : e;
  text += static_cast<char>('0' + a / 10);
  text += static_cast<char>('0' + a % 10);
  return text;
}

// The frame, the horizontal grid lines at the powers of ten with their numbers, the axes with arrow heads
// and names, as the run screen draws its own.
void draw_log_frame(const LogBox& b, std::string_view horizontal_name) {
  const PlotLayout& g = state.plot;
  solid_thin();
  platform::set_color(15);
  platform::rectangle(0, 0, g.max_x, g.max_y);
  platform::set_text_style(platform::default_font, platform::horiz_dir, 1);
  platform::set_text_justify(platform::right_text, platform::center_text);
  for (int e = b.low; e <= b.high; ++e) {
    const int r = error_row(b, std::pow(10.0L, static_cast<long double>(e)));
    if (e != b.low) {
      dotted_thin();
      platform::set_color(g.grid_colour);
      platform::line(b.left, r, b.right, r);
    }
    solid_thin();
    platform::set_color(g.axis_colour);
    platform::line(b.left - g.w0, r, b.left, r);
    platform::set_color(g.frame_colour);
    platform::out_text_xy(b.left - 2 * g.w0, r, power_text(e));
  }
  solid_thick();
  platform::set_color(g.axis_colour);
  platform::line(b.left, b.bottom, b.right + g.w0, b.bottom);
  platform::line(b.right + g.w0, b.bottom, b.right - g.w0, b.bottom - g.hth);
  platform::line(b.right + g.w0, b.bottom, b.right - g.w0, b.bottom + g.hth);
  platform::line(b.left, b.bottom, b.left, b.top - g.hth);
  platform::line(b.left + g.w0, b.top + g.th, b.left, b.top - g.hth);
  platform::line(b.left - g.w0, b.top + g.th, b.left, b.top - g.hth);
  platform::set_text_justify(platform::left_text, platform::bottom_text);
  platform::out_text_xy(b.left + 2 * g.w0, b.top + 2 * g.hth, "Blad");
  platform::set_text_justify(platform::right_text, platform::bottom_text);
  platform::out_text_xy(b.right, b.bottom - g.hth, horizontal_name);
}

// The short floating form of a scale's number: "6.3E-6", "1.5E+7"; "0" for 0.
std::string short_float_text(long double v) {
  if (v == 0) return "0";
  std::string text = trimmed(textui::float_text(v, 10));  // d.dE+eeee
  const size_t digits = text.find('E') + 2;
  while (digits + 1 < text.size() && text[digits] == '0') text.erase(digits, 1);
  return text;
}

// The numbers under a horizontal scale whose lines stand `room` pixels apart: `texts` as they are when
// they tell the values apart (`distinct`) and each fits with a blank to spare, otherwise all of `values`
// in the short floating form, so that no two numbers read the same or run into each other.
std::vector<std::string> scale_numbers(const std::vector<long double>& values, std::vector<std::string> texts,
                                       bool distinct, int room) {
  bool fit = distinct;
  for (const std::string& text : texts) fit = fit && static_cast<int>(text.size() + 1) * state.plot.w0 <= room;
  if (!fit)
    for (size_t i = 0; i < values.size(); ++i) texts[i] = short_float_text(values[i]);
  return texts;
}

// A vertical grid line with its tick and its number below the box.
void vertical_grid_line(const LogBox& b, int x, const std::string& number, bool grid) {
  const PlotLayout& g = state.plot;
  if (grid) {
    dotted_thin();
    platform::set_color(g.grid_colour);
    platform::line(x, b.top, x, b.bottom);
  }
  solid_thin();
  platform::set_color(g.axis_colour);
  platform::line(x, b.bottom, x, b.bottom + g.hth);
  platform::set_color(g.frame_colour);
  platform::set_text_justify(platform::center_text, platform::top_text);
  platform::out_text_xy(x, b.bottom + g.th, number);
}

// Method m run to its bound with the comparison's values: `each(t, error)` after every step. Gives the last point.
// View 2 runs each method twice (its scales, then its curve) rather than keep every step of a long run.
template <typename Each>
RunState for_each_error(int m, Each each) {
  RunState p = initial_run_state(m, state.Omega, state.h, method_P(m));
  while (!at_bound(p) && !view_cut_short()) {
    advance_run(m, state.Omega, state.h, p);
    each(p.t, point_error(state.Omega, p.t, p.x, p.y));
  }
  return p;
}

void draw_column(const Column& c) {
  draw_titles(label_fill());
  draw_legend_frame(c);
  draw_keys(c);
}

void draw_errors_view() {
  measure_plot(false);
  textui::clear_float_errors();
  const Column c = column_layout();
  long double smallest = 10, span = 0;
  RunState ends[methods + 1];
  for (int m = 1; m <= methods; ++m)
    ends[m] = for_each_error(m, [&](long double t, long double e) {
      if (e > 0) smallest = std::min(smallest, e);
      span = std::max(span, std::fabs(t));
    });
  if (state.cut_key != 0) return;
  if (span == 0) span = std::max(std::fabs(state.Tmax), std::fabs(state.h));
  const int low = std::max(static_cast<int>(std::floor(std::log10(smallest))), -12);
  const LogBox b = log_box(low, 1);
  draw_log_frame(b, "t");
  const auto column_of = [&](long double t) {
    return b.left + static_cast<int>(run_round(std::fabs(t) / span * (b.right - b.left)));
  };
  // As many decimals as tell the numbers apart: one or two, more for a short span.
  int decimals = span >= 10 ? 1 : 2;
  const auto distinct = [&] { return span / grid_lines * std::pow(10.0L, static_cast<long double>(decimals)) >= 1; };
  while (decimals < 5 && !distinct()) ++decimals;
  std::vector<long double> times;
  std::vector<std::string> texts;
  for (int i = 0; i <= 2 * grid_lines; i += 2) {
    times.push_back(span * i / (2 * grid_lines) * (state.Tmax < 0 ? -1 : 1));
    texts.push_back(trimmed(textui::fixed_text(times.back(), 7, decimals)));
  }
  texts = scale_numbers(times, texts, distinct(), column_of(times[1]) - column_of(times[0]));
  for (size_t i = 0; i < times.size(); ++i) vertical_grid_line(b, column_of(times[i]), texts[i], i > 0);
  for (int m = 1; m <= methods; ++m) {
    path_style(m);
    platform::set_color(method_colour(m));
    int px = b.left, py = b.bottom;
    int64_t points = 0;
    for_each_error(m, [&](long double t, long double e) {
      if (!(e > 0)) return;
      const int x = column_of(t), y = error_row(b, e);
      if (points == 0) platform::put_pixel(x, y, method_colour(m));
      else if (x != px || y != py) platform::line(px, py, x, y);
      ++points;
      px = x;
      py = y;
    });
    if (state.cut_key != 0) return;
    // A method that stops after its first step has no curve: its one point is marked as view 3 marks one.
    if (points == 1) {
      solid_thin();
      platform::rectangle(px - 1, py - 1, px + 1, py + 1);
    }
  }
  draw_column(c);
  for (int m = 1; m <= methods; ++m) legend_values(c, m, ends[m]);
  textui::clear_float_errors();
}

void compute_order() {
  OrderFigures& o = state.order;
  o = OrderFigures{};
  const long double span =
      std::min(std::fabs(state.Tmax), 2 * std::numbers::pi_v<long double> / std::fabs(state.Omega));
  // A quotient within a millionth of a whole number counts as that number (0.1 does not divide 1 exactly).
  // At most 2^58 steps, so that 16 N stays a 64-bit number (a key cuts such work short).
  const long double quotient = span / std::fabs(state.h) * (1 + 1e-12L);
  o.N = quotient >= 0x1p58L ? int64_t{1} << 58 : std::max<int64_t>(1, static_cast<int64_t>(std::floor(quotient)));
  o.time = 0;
  for (int64_t i = 0; i < o.N && !view_cut_short(); ++i) o.time = o.time + state.h;
  for (int m = 1; m <= methods; ++m) {
    for (int k = 0; k < order_steps; ++k) {
      const long double step = state.h / static_cast<long double>(1 << k);
      RunState p = initial_run_state(m, state.Omega, step, method_P(m));
      const int64_t steps = o.N << k;
      bool out = false;
      for (int64_t i = 0; i < steps && !out && !view_cut_short(); ++i) {
        advance_run(m, state.Omega, step, p);
        out = !(std::fabs(p.x) < stop_bound && std::fabs(p.y) < stop_bound);
      }
      o.error[m][k] = point_error(state.Omega, p.t, p.x, p.y);
      o.unstable[m][k] = out || !(o.error[m][k] > 0) || !std::isfinite(o.error[m][k]);
    }
    const int a = order_steps - 2, b = order_steps - 1;
    o.has_slope[m] = !o.unstable[m][a] && !o.unstable[m][b];
    if (o.has_slope[m]) o.slope[m] = std::log2(o.error[m][a] / o.error[m][b]);
  }
  o.cut_short = state.cut_key != 0;
}

void draw_order_view() {
  measure_plot(false);
  const Column c = column_layout();
  textui::clear_float_errors();
  compute_order();
  if (state.cut_key != 0) return;
  const OrderFigures& o = state.order;
  long double smallest = 10, largest = 0;
  for (int m = 1; m <= methods; ++m)
    for (int k = 0; k < order_steps; ++k)
      if (!o.unstable[m][k]) {
        smallest = std::min(smallest, o.error[m][k]);
        largest = std::max(largest, o.error[m][k]);
      }
  const int low = std::max(static_cast<int>(std::floor(std::log10(smallest))), -16);
  const int high = largest > 0 ? static_cast<int>(std::ceil(std::log10(largest))) : low + 1;
  const LogBox b = log_box(low, std::max(high, low + 1));
  draw_log_frame(b, "h");
  const PlotLayout& g = state.plot;
  const int margin = 6 * g.w0;  // room for the slopes left of the smallest step
  // The step h / 2^k stands at column k from the right: equal distances for the halvings.
  const auto column_of = [&](int k) {
    return b.right - margin - static_cast<int>(run_round(k * (b.right - b.left - 2 * margin) / (order_steps - 1.0L)));
  };
  std::vector<long double> steps;
  std::vector<std::string> texts;
  for (int k = 0; k < order_steps; ++k) {
    steps.push_back(std::fabs(state.h) / static_cast<long double>(1 << k));
    texts.push_back(trimmed(panel_string(steps.back())));
  }
  texts = scale_numbers(steps, texts, true, column_of(0) - column_of(1));
  for (int k = 0; k < order_steps; ++k) vertical_grid_line(b, column_of(k), texts[static_cast<size_t>(k)], true);
  struct Box {
    int x1, y1, x2, y2;
  };
  for (int m = 1; m <= methods; ++m) {
    const int colour = method_colour(m);
    for (int k = 0; k < order_steps; ++k) {
      const int x = column_of(k);
      if (o.unstable[m][k]) {
        // Unstable with this step: a cross on the top edge instead of a point.
        solid_thin();
        platform::set_color(colour);
        platform::line(x - g.hth, b.top - g.hth, x + g.hth, b.top + g.hth);
        platform::line(x - g.hth, b.top + g.hth, x + g.hth, b.top - g.hth);
        continue;
      }
      const int y = error_row(b, o.error[m][k]);
      solid_thin();
      platform::set_color(colour);
      platform::rectangle(x - 1, y - 1, x + 1, y + 1);
      if (k > 0 && !o.unstable[m][k - 1]) {
        path_style(m);
        platform::line(column_of(k - 1), error_row(b, o.error[m][k - 1]), x, y);
      }
    }
  }
  // Each slope left of its last segment's end, moved down while it would cover one written before.
  std::vector<Box> written;
  platform::set_text_style(platform::default_font, platform::horiz_dir, 1);
  platform::set_text_justify(platform::left_text, platform::top_text);
  for (int m = 1; m <= methods; ++m) {
    if (!o.has_slope[m]) continue;
    const std::string text = trimmed(slope_text(o.slope[m]));
    const int w = static_cast<int>(text.size()) * g.w0;
    const int mx = column_of(order_steps - 1) - g.w0 - w;
    int my = error_row(b, o.error[m][order_steps - 1]) - g.hth;
    for (bool moved = true; moved;) {
      moved = false;
      for (const Box& r : written)
        if (mx < r.x2 && mx + w > r.x1 && my < r.y2 && my + g.th > r.y1) {
          my = r.y2 + 1;
          moved = true;
        }
    }
    written.push_back({mx, my, mx + w, my + g.th});
    platform::set_color(method_colour(m));
    platform::out_text_xy(mx, my, text);
  }
  draw_column(c);
  for (int m = 1; m <= methods; ++m) {
    legend_line(c, m, 1, "nachylenie=", o.has_slope[m] ? slope_text(o.slope[m]) : std::string("  -"));
    bool any = false;
    for (int k = 0; k < order_steps; ++k) any = any || o.unstable[m][k];
    legend_line(c, m, 2, "", any ? std::string("niestab.") : std::string());
  }
  textui::clear_float_errors();  // a step that overflows counts as unstable, not as a fault
}

void draw_view() {
  state.steps_unlooked = 0;
  platform::clear_device();
  if (state.view == view_errors) {
    draw_errors_view();
  } else if (state.view == view_order) {
    draw_order_view();
  } else {
    draw_paths_view();
  }
}

// D: the screen to the printer with the labels white on black, as a run prints, or " AWARIA DRUKARKI ? ".
void print_comparison() {
  if (textui::printer_ready() != textui::printer_is_ready) {
    graphics::show_printer_trouble();
    return;
  }
  const Column c = column_layout();
  const bool colour_screen = !mono();
  if (colour_screen) draw_titles(0);
  draw_label(state.plot.tc, c.key_y[3], print_text, platform::default_font, 1, 15, 0, 15, platform::solid_fill);
  const bool taken = graphics::print_graphics(0);
  draw_label(state.plot.tc, c.key_y[3], key_texts[3], platform::default_font, 1, 0, 7, 7, platform::solid_fill);
  if (colour_screen) draw_titles(label_fill());
  if (!taken) graphics::show_printer_trouble();
}

}  // namespace

long double compared_P() {
  const DriverState& d = driver_state();
  return d.method == method_modified ? d.P : 1.0L;
}

void set_compared_methods(unsigned mask) { state.mask = mask; }

int method_colour(int m) { return textui::mono_display() ? 15 : colours[m]; }
std::string method_short_name(int m) { return std::string(short_names[m]); }

std::string slope_text(long double slope) { return textui::fixed_text(slope, 5, 2); }

const OrderFigures& order_figures() {
  const DriverState& d = driver_state();
  state.Omega = d.Omega;
  state.h = d.h;
  state.Tmax = d.Tmax;
  state.P = compared_P();
  state.cut_key = 0;
  state.steps_unlooked = 0;
  compute_order();
  state.cut_key = 0;
  return state.order;
}

Outcome run_comparison() {
  const DriverState& d = driver_state();
  state.Omega = d.Omega;
  state.h = d.h;
  state.Tmax = d.Tmax;
  state.P = compared_P();
  state.line_mode = d.line_mode;
  state.view = view_paths;
  state.ticks = 0;
  state.cut_key = 0;
  graphics::start_graphics();
  Outcome next = Outcome::to_menu;
  for (bool open = true; open;) {
    draw_view();
    Action a = Action::none;
    if (state.cut_key != 0) {
      a = key_action(state.cut_key, false);
      state.cut_key = 0;
    } else if (state.view == view_paths && !race_over()) {
      a = race();
    }
    if (a == Action::none) a = wait_view_key();
    switch (a) {
      case Action::show_paths: state.view = view_paths; break;
      case Action::show_errors: state.view = view_errors; break;
      case Action::show_order: state.view = view_order; break;
      case Action::help:
        textui::leave_graphics();
        dialogs::show_help(help_comparison);
        graphics::start_graphics();
        break;
      case Action::values:
        next = Outcome::compare_values;
        open = false;
        break;
      default:
        next = Outcome::to_menu;
        open = false;
        break;
    }
  }
  textui::leave_graphics();
  return next;
}

}  // namespace solver
