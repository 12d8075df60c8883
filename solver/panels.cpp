// The run screen's panels and labels: draw_label, the parameter and current-point panels, titles, keys, end labels.
#include "solver/panels.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/graph.h"
#include "solver/methods.h"
#include "solver/run.h"
#include "textui/numtext.h"

namespace solver {

namespace {

constexpr int value_lines = 5;     // t, x, y, R, error
constexpr size_t value_room = 23;  // a value text is cut to this many characters
constexpr int panel_colour = 7;
constexpr int panel_text_colour = 0;

// One value text of the current-point panel as it stands on the screen.
struct ValueText {
  char text[value_room];
  size_t size;
};

// The panels of the run screen in force.
struct {
  PanelLayout layout{};                 // positions computed by the last draw_panels
  int method = 0;                       // the run's method (its title; four parameter lines for method 3)
  ValueText values[value_lines] = {};   // the texts shown in the current-point panel
  long double x = 1, y = 0;             // the point last shown there: it decides the stop reason
  Pixel esc_centre{0, 0};               // centre of the Esc key line, where printing puts its label
  bool full_redraw = false;             // draw whole texts on every update (checks of the shortcut)
} state;

constexpr std::string_view header_texts[3] = {"    PARAMETRY    ", "  PUNKT BIEZACY  ", "      KLAWISZE      "};
constexpr std::string_view key_texts[4] = {"  Sp - stop/start   ", "   D - druk ekranu  ", "   N - n. wart. par.",
                                           " Esc - koniec obl.  "};
constexpr std::string_view point_labels[value_lines] = {"    t ", "  x(t)", "  y(t)", "R(x,y)", " Blad "};
constexpr std::string_view end_text = "  KONIEC OBLICZEN   ";
constexpr std::string_view bound_reason = "   R(x,y) >= 2.5    ";
constexpr std::string_view time_reason = "     t >= Tmax      ";

void label_with_equals(int x, int y, std::string_view label) {
  std::string text(label);
  text += " = ";
  platform::out_text_xy(x, y, text);
}

// One value line: the old text in the panel colour, then the new one in black, or only the stretch from
// the first to the last differing character when both have the same length (every other character is the
// same glyph in the same place, which the two writes would leave as it is).
void redraw_value(ValueText& shown, const std::string& text, int column, int row, int char_width) {
  const size_t size = text.size() < value_room ? text.size() : value_room;
  size_t first = 0, end = size;
  if (!state.full_redraw && size == shown.size) {
    while (first < size && shown.text[first] == text[first]) ++first;
    if (first == size) return;
    while (end > first && shown.text[end - 1] == text[end - 1]) --end;
  } else {
    first = 0;
    end = shown.size;
  }
  const int x = column + static_cast<int>(first) * char_width;
  platform::set_color(panel_colour);
  platform::out_text_xy(x, row, std::string_view(shown.text + first, end - first));
  if (state.full_redraw || size != shown.size) end = size;
  platform::set_color(panel_text_colour);
  platform::out_text_xy(x, row, std::string_view(text.data() + first, end - first));
  std::memcpy(shown.text, text.data(), size);
  shown.size = size;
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
  }
  state.x = 1;
  state.y = 0;
}

void update_point_panel(long double t, long double x, long double y, long double Omega, Pixel current) {
  const PlotLayout& g = plot_layout();
  platform::set_text_style(platform::default_font, platform::horiz_dir, 1);
  platform::set_text_justify(platform::left_text, platform::top_text);
  const int column = g.tc - g.w0;
  int row = state.layout.panel2_top + g.hth;
  const long double values[value_lines] = {t, x, y, point_radius(x, y), point_error(Omega, t, x, y)};
  for (int i = 0; i < value_lines; ++i, row += state.layout.spacing)
    redraw_value(state.values[i], textui::real_to_text(values[i], 10), column, row, g.w0);
  state.x = x;
  state.y = y;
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
  const bool out = std::fabs(state.x) >= 2.5L || std::fabs(state.y) >= 2.5L;
  draw_label(g.tc, p.header3_y, out ? bound_reason : time_reason, platform::default_font, 1, 15, fill, 15,
             platform::solid_fill);
  draw_label(g.tc, p.key_y[0], end_text, platform::default_font, 1, 15, fill, 15, platform::solid_fill);
}

Pixel esc_line_centre() { return state.esc_centre; }

}  // namespace solver
