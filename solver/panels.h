// The run screen's panels and labels: framed labels, the parameter and current-point panels, keys, titles, end labels.
#pragma once

#include <string_view>

#include "solver/plot_area.h"

namespace solver {

// A filled box one "0" wider than the text and twice its height high, the text centred in it, and a frame
// when frame_colour > 0. Leaves the text style, justification, fill style, colour and line style it set.
void draw_label(int x, int y, std::string_view text, int font, int char_size, int text_colour, int fill_colour,
                int frame_colour, int fill_pattern);

// Where the panels and labels stand, computed by draw_panels from the plot layout and the method.
struct PanelLayout {
  int title_x, title_y, title_step;
  int spacing;       // between text lines in the panels
  int panel1_lines;  // 4 for method 3, else 3
  int header1_y, panel1_top, panel1_bottom;
  int header2_y, panel2_top, panel2_bottom;
  int header3_y;
  int key_step;
  int key_y[4];  // centres of the four key lines; the fourth is the Esc line
};
PanelLayout compute_panel_layout(const PlotLayout& g, int method);

// The panels with their labels and the parameters, the title and headers (draw_run_labels with
// label_fill), the four key lines; the Esc line's centre is kept for printing.
void draw_panels(int method, long double P, long double Omega, long double h, long double Tmax, int label_fill);
const PanelLayout& panel_layout();

// The five value texts of the current-point panel all become a single blank (the start of a run), and the
// exact point starts again (solver/exact_point.h).
void reset_point_panel();
// Redraws t, x, y, R and the error of the point (old text in the panel colour, then the new one in black),
// the error being shown_point_error's, whose text is point_error's;
// keeps whether (x, y) lies beyond 2.5 for the end labels, then colour 15 and the pen on `current`. Only the characters
// that differ from the old text are drawn again, which leaves exactly the pixels of drawing the whole texts; a value
// that lies where its shown fixed-form text is sure to stay the same is neither formatted nor drawn.
void update_point_panel(long double t, long double x, long double y, long double Omega, Pixel current);
// The value text now shown on line 0..4 of the current-point panel.
std::string_view point_panel_text(int line);
// Draw the whole old and new texts on every update (for checking the shortcut against the plain way).
void set_full_panel_redraw(bool full);

// The title (two lines for method 3) and the three headers with `fill`, and the end labels when the run
// has ended.
void draw_run_labels(int fill);
// The stop reason over the third header and "  KONIEC OBLICZEN   " over the first key line.
void draw_end_labels(int fill);

// The centre of the Esc key line.
Pixel esc_line_centre();

}  // namespace solver
