// The run screen's panels and labels: draw_label, the parameter and current-point panels, titles, keys, end labels.
#include "solver/panels.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "platform/graph.h"
#include "solver/exact_point.h"
#include "solver/methods.h"
#include "solver/run.h"
#include "textui/numtext.h"

namespace solver {

static_assert(std::endian::native == std::endian::little, "the text comparison reads characters as words");

namespace {

constexpr int value_lines = 5;     // t, x, y, R, error
constexpr size_t value_room = 23;  // a value text is cut to this many characters
constexpr int panel_colour = 7;
constexpr int panel_text_colour = 0;

// One value text of the current-point panel as it stands on the screen. For a text that has stood for more
// than one update, (low, high) is an open interval of values that all give the same text: a value inside it
// needs no formatting and no drawing.
struct ValueText {
  char text[value_room];  // the characters drawn, from the line's value column
  size_t size;            // how many (a single blank at the start of a run)
  bool has_bounds;        // low and high hold for the text
  double low, high;       // every v with low < v < high has this text
  // With the bounds, for a value shown as the square root of another: every square strictly between these two
  // has its root strictly between low and high (a root is correctly rounded). Made for the radius's line only;
  // empty unless 0 < low.
  double low_square, high_square;
  // The bounds are doubles rounded inwards: the test of every step loads them, and a double loads in one
  // operation where an extended real takes several.
};

// (low, high) as doubles inside it: each bound moved inwards by 2^-50 of itself, more than the two roundings
// (to the extended product, then to the double) can move it back. False, with no bounds, where the doubles would
// lose precision (a bound beyond 2^1000 or nearer 0 than 2^-1000, other than 0) or the interval is empty.
[[gnu::always_inline]] inline bool inner_doubles(long double low, long double high, double& inner_low,
                                                 double& inner_high) {
  constexpr long double inwards = 0x1p-50L, far = 0x1p1000L, near = 0x1p-1000L;
  const long double a = std::fabs(low), b = std::fabs(high);
  if (!(a < far && b < far) || (a != 0 && a < near) || (b != 0 && b < near)) return false;
  inner_low = static_cast<double>(low * (low > 0 ? 1 + inwards : 1 - inwards));
  inner_high = static_cast<double>(high * (high > 0 ? 1 - inwards : 1 + inwards));
  return inner_low < inner_high;
}

// A power of ten that powl gave: a run's values keep their exponents for many steps.
struct PowerSlot {
  int e = 0;
  long double power = 1;
};

// The panels of the run screen in force.
struct {
  PanelLayout layout{};                // positions computed by the last draw_panels
  int method = 0;                      // the run's method (its title; four parameter lines for method 3)
  ValueText values[value_lines] = {};  // the texts shown in the current-point panel
  bool out = false;                    // the point last shown there lies outside the bound: the stop reason
  Pixel esc_centre{0, 0};              // centre of the Esc key line, where printing puts its label
  bool full_redraw = false;            // draw whole texts on every update (checks of the shortcut)
  PowerSlot far_powers[8] = {};        // the powers beyond the table met last, by the exponent's low bits
  bool error_squares = false;          // the error line's squares hold for its text (from its bounds, inwards)
} state;

constexpr std::string_view header_texts[3] = {"    PARAMETRY    ", "  PUNKT BIEZACY  ", "      KLAWISZE      "};
constexpr std::string_view key_texts[4] = {"  Sp - stop/start   ", "   D - druk ekranu  ", "   N - n. wart. par.",
                                           " Esc - koniec obl.  "};
constexpr std::string_view point_labels[value_lines] = {"    t ", "  x(t)", "  y(t)", "R(x,y)", " Blad "};
constexpr std::string_view end_text = "  KONIEC OBLICZEN   ";
constexpr std::string_view bound_reason = "   R(x,y) >= 2.5    ";
constexpr std::string_view time_reason = "     t >= Tmax      ";

// Moves 0 < a < b each inwards by 2^-52 of itself: thousands of ulps, more than any error of the bounds below,
// and nothing against the width of a text's interval (at least 1e-9 of its values).
void shrink(long double& a, long double& b) {
  constexpr long double inwards = 0x1p-52L;
  a *= 1 + inwards;
  b *= 1 - inwards;
}

// 10^-400 .. 10^400 (the exponents a run's values reach), each within 200 ulps: a chain of products and quotients,
// each within half an ulp. Others come from powl.
constexpr int tens_reach = 400;
constexpr struct Tens {
  long double of[2 * tens_reach + 1];
  constexpr Tens() : of() {
    long double up = 1, down = 1;
    of[tens_reach] = 1;
    for (int i = 1; i <= tens_reach; ++i) {
      up *= 10;
      down /= 10;
      of[tens_reach + i] = up;
      of[tens_reach - i] = down;
    }
  }
} tens;

long double power_of_ten(int e) {
  if (e >= -tens_reach && e <= tens_reach) return tens.of[e + tens_reach];
  PowerSlot& slot = state.far_powers[e & 7];
  if (slot.e != e) slot = {e, std::pow(10.0L, static_cast<long double>(e))};
  return slot.power;
}

// Finds (low, high) for a fixed-form text " [-]digits.ddddd": it stands for +-N / 1e5 and every value strictly
// between +-(N -+ 0.5) / 1e5 rounds to it. Each bound is a correctly rounded quotient (within half an ulp),
// moved inwards, so the open interval lies inside the exact one.
bool fixed_text_bounds(std::string_view text, long double& low, long double& high) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  const bool minus = i < text.size() && text[i] == '-';
  if (minus) ++i;
  int64_t n = 0;
  int digits = 0, decimals = -1;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' && decimals < 0) {
      decimals = 0;
    } else if (c >= '0' && c <= '9' && digits < 12) {
      n = n * 10 + (c - '0');
      ++digits;
      if (decimals >= 0) ++decimals;
    } else {
      return false;
    }
  }
  if (decimals != 5 || n == 0) return false;
  long double a = static_cast<long double>(2 * n - 1) / 2e5L, b = static_cast<long double>(2 * n + 1) / 2e5L;
  shrink(a, b);
  low = minus ? -b : a;
  high = minus ? -a : b;
  return true;
}

// The same for a floating-form text "[ -]d.dE[+-]eeee": it stands for +-DD * 10^(e-1) with DD = 10..99, and
// every value strictly between +-(DD -+ 0.5) * 10^(e-1) rounds to it; for DD = 10 the interval starts at
// 9.95 * 10^(e-1), since below that the value keeps the lower exponent. Each bound is one product of the power
// (from a table or powl) and the end of DD's values already moved inwards by 2^-52 of itself, which leaves room
// for the power's error and the two roundings.
constexpr struct DigitEnds {
  long double low[100], high[100];  // for DD = 10 .. 99
  constexpr DigitEnds() : low(), high() {
    for (int dd = 10; dd < 100; ++dd) {
      low[dd] = (dd == 10 ? 9.95L : dd - 0.5L) * (1 + 0x1p-52L);
      high[dd] = (dd + 0.5L) * (1 - 0x1p-52L);
    }
  }
} digit_ends;

bool float_text_bounds(std::string_view text, long double& low, long double& high) {
  if (text.size() != 10 || (text[0] != ' ' && text[0] != '-') || text[2] != '.' || text[4] != 'E' ||
      (text[5] != '+' && text[5] != '-'))
    return false;
  const auto digit = [&](size_t i) { return text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1; };
  const int d1 = digit(1), d2 = digit(3);
  int e = 0;
  for (size_t i = 6; i < 10; ++i) {
    if (digit(i) < 0) return false;
    e = e * 10 + digit(i);
  }
  if (d1 < 1 || d2 < 0 || e > 4000) return false;
  if (text[5] == '-') e = -e;
  const long double unit = power_of_ten(e - 1);
  const int dd = d1 * 10 + d2;
  const long double a = digit_ends.low[dd] * unit, b = digit_ends.high[dd] * unit;
  low = text[0] == '-' ? -b : a;
  high = text[0] == '-' ? -a : b;
  return true;
}

// Narrows (low, high) around v to the values written in the same form as v, so that the one test low < v < high
// also keeps the form: the fixed form holds for 0.0001 <= |v|, -999.99999 <= v <= 9999.99999 (and for 0, which
// has no interval here), the floating form outside.
// The values next to the edges of the fixed form, outside it.
const struct FormEdges {
  long double below_small = std::nextafter(textui::panel_fixed_small, 0.0L);
  long double above_top = std::nextafter(textui::panel_fixed_high, 2 * textui::panel_fixed_high);
  long double below_bottom = std::nextafter(textui::panel_fixed_low, 2 * textui::panel_fixed_low);
} edges;

[[gnu::always_inline]] inline void keep_form(long double v, long double& low, long double& high) {
  constexpr long double small = textui::panel_fixed_small, top = textui::panel_fixed_high,
                        bottom = textui::panel_fixed_low;
  // The form from comparisons with the edges on v's side of 0, the floating form first (the commoner for bounds):
  // 0 takes the negative side's fixed form, NaN the floating form below the bottom.
  if (v > 0) {
    if (v < small) {
      high = std::min(high, small);
    } else if (v > top) {
      low = std::max(low, top);
    } else {
      low = std::max(low, edges.below_small);
      high = std::min(high, edges.above_top);
    }
  } else if (v < 0 && v > -small) {
    low = std::max(low, -small);
  } else if (!(v >= bottom)) {
    high = std::min(high, bottom);
  } else {
    low = std::max(low, edges.below_bottom);
    high = std::min(high, -edges.below_small);
  }
}

// The squares of a text's bounds moved inwards by 2^-60 of themselves, so that a square above low_square has a
// root above low (and below high under high_square) however the products and the root round: each product is
// within 2^-64 of itself, and a root 2^-62 of itself beyond a bound is a unit of its last place beyond it.
// Then to the doubles inside them. Bounds whose squares would leave the doubles' range get none.
void set_squares(ValueText& shown, long double low, long double high) {
  shown.low_square = std::numeric_limits<double>::max();
  shown.high_square = 0;
  if (!(low > 0x1p-8000L && low < high && high < 0x1p8000L)) return;
  const long double low_square = low * low * (1 + 0x1p-60L), high_square = high * high * (1 - 0x1p-60L);
  double inner_low = 0, inner_high = 0;
  if (!inner_doubles(low_square, high_square, inner_low, inner_high)) return;
  shown.low_square = inner_low;
  shown.high_square = inner_high;
}

void label_with_equals(int x, int y, std::string_view label) {
  std::string text(label);
  text += " = ";
  platform::out_text_xy(x, y, text);
}

// One value line: the old text in the panel colour, then the new one in black, or only the stretch from
// the first to the last differing character when both have the same length (every other character is the
// same glyph in the same place, which the two writes would leave as it is).
// Whether every value strictly between v - d and v + d has the text shown, known from its bounds alone.
[[gnu::always_inline]] inline bool text_holds(const ValueText& shown, long double v, long double d = 0) {
  return !state.full_redraw && shown.has_bounds && v - d > shown.low && v + d < shown.high;
}

// Shows `text`, the panel text of v, on the line of `shown`: only the changed stretch is drawn, and a text that
// stands for the second time gets its bounds.
// The squares of the bounds are made only for the radius (with_squares), which is tested by its square.
[[gnu::always_inline]] inline void show_text(ValueText& shown, long double v, const char* text, int column, int row,
                                             int char_width, bool with_squares = false) {
  static_assert(textui::panel_text_size <= value_room, "a panel text fits its line");
  static_assert(value_lines <= platform::held_text_lines && textui::panel_text_size <= platform::held_text_room,
                "every value line can be held by the surface");
  const size_t size = textui::panel_text_size;
  size_t first = 0, end = size;
  if (!state.full_redraw && size == shown.size) {
    // The first and the last differing character from the two words of the texts (eight characters and two),
    // without a loop whose exit the processor would guess wrong on every other update.
    static_assert(textui::panel_text_size == 10, "the comparison reads a text as a word and a half-word");
    uint64_t old_head, new_head;
    uint16_t old_tail, new_tail;
    std::memcpy(&old_head, shown.text, 8);
    std::memcpy(&new_head, text, 8);
    std::memcpy(&old_tail, shown.text + 8, 2);
    std::memcpy(&new_tail, text + 8, 2);
    const uint64_t head = old_head ^ new_head;
    const unsigned tail = static_cast<unsigned>(old_tail ^ new_tail);
    if (head == 0 && tail == 0) {
      first = size;
    } else {
      first = head ? std::countr_zero(head) / 8 : 8 + std::countr_zero(tail) / 8;
      end = tail ? 8 + (31 - std::countl_zero(tail)) / 8 + 1 : (63 - std::countl_zero(head)) / 8 + 1;
    }
    if (first == size) {
      // The same text twice: from now on values in its interval skip the formatting.
      if (!shown.has_bounds) {
        const std::string_view now(shown.text, shown.size);
        long double low = 0, high = 0;
        shown.has_bounds =
            textui::panel_fixed_form(v) ? fixed_text_bounds(now, low, high) : float_text_bounds(now, low, high);
        if (shown.has_bounds) keep_form(v, low, high);
        shown.has_bounds = shown.has_bounds && low < high && inner_doubles(low, high, shown.low, shown.high);
        if (shown.has_bounds && with_squares) set_squares(shown, low, high);
      }
      return;
    }
  } else {
    first = 0;
    end = shown.size;
  }
  const int x = column + static_cast<int>(first) * char_width;
  const std::string_view old_part(shown.text + first, end - first);
  if (state.full_redraw || size != shown.size) end = size;
  const std::string_view new_part(text + first, end - first);
  // The line's cells are held by the surface (they show its text in black on the panel colour and nothing else):
  // the surface keeps the new text and draws its changed characters when the pixels are next looked at. Otherwise the
  // old stretch in the panel colour and the new one in black, in one pass over the pixels when both have the same
  // length, and the line held from then on where its cells allow it.
  const int line = static_cast<int>(&shown - state.values);
  const bool cells = !state.full_redraw && char_width == 8;
  if (!cells || size != shown.size || !platform::change_held_text(line, std::string_view(text, size))) {
    platform::set_color(panel_text_colour);
    platform::replace_text_xy(x, row, old_part, panel_colour, new_part);
    if (cells)
      platform::hold_text_line(line, column, row, std::string_view(text, size), panel_text_colour, panel_colour);
  }
  std::memcpy(shown.text, text, size);
  shown.size = size;
  shown.has_bounds = false;
}

// v by reference: the text is made from its bits where it lies, without storing it again.
[[gnu::always_inline]] inline void redraw_value(ValueText& shown, const long double& v, int column, int row,
                                                int char_width, bool with_squares = false) {
  if (text_holds(shown, v)) return;
  char text[textui::panel_text_size];
  textui::panel_text(v, text);
  show_text(shown, v, text, column, row, char_width, with_squares);
}

}  // namespace

void draw_label(int x, int y, std::string_view text, int font, int char_size, int text_colour, int fill_colour,
                int frame_colour, int fill_pattern) {
  if (text.size() > 80) text = text.substr(0, 80);
  platform::set_text_style(font, platform::horiz_dir, char_size);
  const int hh = platform::text_height(text);
  const int hw = static_cast<int>(run_round((platform::text_width("0") + platform::text_width(text)) * 0.5L));
  platform::set_text_justify(platform::center_text, platform::center_text);
  platform::set_fill_style(fill_pattern, fill_colour);
  platform::bar(x - hw, y - hh, x + hw, y + hh);
  platform::set_color(text_colour);
  platform::out_text_xy(x, y, text);
  if (frame_colour > 0) {
    platform::set_color(frame_colour);
    platform::set_line_style(platform::solid_line, 0xFFFF, platform::norm_width);
    platform::rectangle(x - hw, y - hh, x + hw, y + hh);
  }
}

PanelLayout compute_panel_layout(const PlotLayout& g, int method) {
  PanelLayout p{};
  p.title_x = static_cast<int>(run_round(g.max_x * 0.5L));
  p.title_y = g.th + g.hth;
  p.title_step = 2 * g.th;
  p.spacing = g.th + 3;
  p.panel1_lines = method == method_modified ? 4 : 3;
  p.header1_y = 7 * g.th;
  p.panel1_top = 9 * g.th;
  p.panel1_bottom = p.panel1_top + g.th + p.panel1_lines * p.spacing - 3;
  p.header2_y = p.panel1_bottom + 3 * g.th;
  p.panel2_top = p.panel1_bottom + 5 * g.th;
  p.panel2_bottom = p.panel2_top + g.th + value_lines * p.spacing - 3;
  p.header3_y = p.panel2_bottom + 3 * g.th;
  p.key_step = 2 * p.spacing;
  for (int k = 1; k <= 4; ++k) p.key_y[k - 1] = p.header3_y + k * p.key_step;
  return p;
}

void draw_panels(int method, long double P, long double Omega, long double h, long double Tmax, int label_fill) {
  const PlotLayout& g = plot_layout();
  state.method = method;
  state.layout = compute_panel_layout(g, method);
  const PanelLayout& p = state.layout;

  platform::set_fill_style(platform::solid_fill, panel_colour);
  platform::bar(g.pl, p.panel1_top, g.pr, p.panel1_bottom);
  platform::set_color(panel_text_colour);
  platform::set_text_style(platform::default_font, platform::horiz_dir, 1);
  std::string_view labels[4];
  long double values[4];
  int count = 0;
  if (method == method_modified) {
    labels[count] = "    P";
    values[count++] = P;
  }
  labels[count] = "Omega";
  values[count++] = Omega;
  labels[count] = "    h";
  values[count++] = h;
  labels[count] = " Tmax";
  values[count++] = Tmax;
  platform::set_text_justify(platform::right_text, platform::top_text);
  for (int i = 0; i < count; ++i) label_with_equals(g.tc - g.w0, p.panel1_top + g.hth + i * p.spacing, labels[i]);
  platform::set_text_justify(platform::left_text, platform::top_text);
  for (int i = 0; i < count; ++i) {
    std::string text = textui::real_to_text(values[i], 10);
    if (text.size() > 15) text.resize(15);
    platform::out_text_xy(g.tc - g.w0, p.panel1_top + g.hth + i * p.spacing, text);
  }

  platform::set_fill_style(platform::solid_fill, panel_colour);
  platform::bar(g.pl, p.panel2_top, g.pr, p.panel2_bottom);
  platform::set_color(panel_text_colour);
  platform::set_text_justify(platform::right_text, platform::top_text);
  for (int i = 0; i < value_lines; ++i) label_with_equals(g.tc, p.panel2_top + g.hth + i * p.spacing, point_labels[i]);

  draw_run_labels(label_fill);
  for (int k = 0; k < 4; ++k)
    draw_label(g.tc, p.key_y[k], key_texts[k], platform::default_font, 1, 0, 7, 7, platform::solid_fill);
  state.esc_centre = {static_cast<int16_t>(g.tc), static_cast<int16_t>(p.key_y[3])};
}

const PanelLayout& panel_layout() { return state.layout; }

void reset_point_panel() {
  for (ValueText& v : state.values) {
    v.text[0] = ' ';
    v.size = 1;
    v.has_bounds = false;
  }
  state.out = false;
  state.error_squares = false;
  reset_exact_point();
}

void update_point_panel(long double t, long double x, long double y, long double Omega, Pixel current) {
  const PlotLayout& g = plot_layout();
  platform::set_text_style(platform::default_font, platform::horiz_dir, 1);
  platform::set_text_justify(platform::left_text, platform::top_text);
  const int column = g.tc - g.w0;
  const int row = state.layout.panel2_top + g.hth;
  // Five calls rather than a loop over an array: a long double stored and at once loaded again stalls.
  const int step = state.layout.spacing;
  redraw_value(state.values[0], t, column, row, g.w0);
  redraw_value(state.values[1], x, column, row + step, g.w0);
  redraw_value(state.values[2], y, column, row + 2 * step, g.w0);
  // The radius's root is taken only when its square leaves the squares of the shown text's bounds.
  ValueText& shown_radius = state.values[3];
  const long double radius_squared = point_radius_squared(x, y);
  if (state.full_redraw || !shown_radius.has_bounds || !(radius_squared > shown_radius.low_square) ||
      !(radius_squared < shown_radius.high_square))
    redraw_value(shown_radius, std::sqrt(radius_squared), column, row + 3 * step, g.w0, true);
  // The error from the turned exact point is shown when every value within its bound has its text: the shown
  // text's interval holds them all, or panel_text_within says so of the new text; otherwise point_error's own.
  // While a text stands, the turned error's square is held against the squares of its interval first, so that the
  // root is taken only when the text may change.
  const TurnedSquare square = turned_point_square(Omega, t, x, y);
  ValueText& shown_error = state.values[4];
  if (state.full_redraw || !square.turned || !state.error_squares || !(square.value > shown_error.low_square) ||
      !(square.value < shown_error.high_square)) {
    const int error_row = row + 4 * step;
    state.error_squares = false;
    if (!square.turned) {
      redraw_value(shown_error, square.value, column, error_row, g.w0);
    } else if (const TurnedError turned = turned_error_of(square.value);
               !text_holds(shown_error, turned.error, turned.bound)) {
      char text[textui::panel_text_size];
      long double error = turned.error;
      if (!textui::panel_text_within(error, turned.bound, text)) {
        error = exact_point_error(Omega, t, x, y);
        textui::panel_text(error, text);
      }
      show_text(shown_error, error, text, column, error_row, g.w0);
    }
    // The squares of the interval moved inwards by the farthest a turned error may lie from point_error's, and
    // by 2^-58 of themselves for the roundings: a square strictly between them has a root e with e - bound and
    // e + bound inside the interval, as text_holds asks.
    if (!state.full_redraw && shown_error.has_bounds) {
      set_squares(shown_error, (shown_error.low + turned_farthest) * (1 + 0x1p-58L),
                  (shown_error.high - turned_farthest) * (1 - 0x1p-58L));
      state.error_squares = true;
    }
  }
  state.out = std::fabs(x) >= stop_bound || std::fabs(y) >= stop_bound;
  platform::set_color(15);
  platform::move_to(current.x, current.y);
}

std::string_view point_panel_text(int line) {
  assert(line >= 0 && line < value_lines && "point_panel_text: lines are 0..4");
  return std::string_view(state.values[line].text, state.values[line].size);
}

void set_full_panel_redraw(bool full) { state.full_redraw = full; }

void draw_run_labels(int fill) {
  const PanelLayout& p = state.layout;
  const PlotLayout& g = plot_layout();
  draw_label(p.title_x, p.title_y, method_title(state.method), platform::default_font, 1, 15, fill, 15,
             platform::solid_fill);
  if (state.method == method_modified)
    draw_label(p.title_x, p.title_y + p.title_step, modified_method_subtitle, platform::default_font, 1, 15, fill, 15,
               platform::solid_fill);
  const int header_y[3] = {p.header1_y, p.header2_y, p.header3_y};
  for (int i = 0; i < 3; ++i)
    draw_label(g.tc, header_y[i], header_texts[i], platform::default_font, 1, 15, fill, 15, platform::solid_fill);
  if (run_ended()) draw_end_labels(fill);
}

void draw_end_labels(int fill) {
  const PanelLayout& p = state.layout;
  const PlotLayout& g = plot_layout();
  const bool out = state.out;
  draw_label(g.tc, p.header3_y, out ? bound_reason : time_reason, platform::default_font, 1, 15, fill, 15,
             platform::solid_fill);
  draw_label(g.tc, p.key_y[0], end_text, platform::default_font, 1, 15, fill, 15, platform::solid_fill);
}

Pixel esc_line_centre() { return state.esc_centre; }

}  // namespace solver
