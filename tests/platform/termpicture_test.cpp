// Tests of the terminal's pictures: texts found in the framebuffer, block characters that keep lines and texts, sixel
// images.
#include "platform/termpicture.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/fonts.h"
#include "platform/graph.h"
#include "tests/platform/graph_fixture.h"
#include "tests/support/headless_run.h"

namespace {

using namespace platform;

class TermPicture : public graphtest::FreshScreen {
 protected:
  static int height() { return get_max_y() + 1; }
};

// How many cells of `made` differ from `fresh` over cols x rows, and the first of them as "col,row".
struct GridDifference {
  int count = 0;
  std::string first;
};
GridDifference grid_difference(const TermGrid& made, const TermGrid& fresh, int cols, int rows) {
  GridDifference d;
  for (int row = 0; row < rows; ++row)
    for (int col = 0; col < cols; ++col)
      if (!(made.at(col, row) == fresh.at(col, row)) && d.count++ == 0)
        d.first = std::to_string(col) + "," + std::to_string(row);
  return d;
}

// A terminal's size and whether its block picture draws quadrants.
struct TermSize {
  int cols, rows;
  bool quadrants;
};

// The framebuffer's block picture made anew in `box` of a grid of the terminal's size.
TermGrid made_anew(const CellBox& box, const TermSize& s) {
  TermGrid fresh;
  clear_grid(fresh, s.cols, s.rows);
  block_picture(framebuffer(), max_width, get_max_y() + 1, box, s.quadrants, fresh);
  return fresh;
}

// The first cell of the grid that differs between `now` and `before` without being marked in `marked` (the
// box's cells, row after row; a cell outside the box is never marked), as "col,row"; empty when there is none.
std::string unmarked_change(const TermGrid& now, const TermGrid& before, const std::vector<uint8_t>& marked,
                            const CellBox& box) {
  for (int row = 0; row < now.rows; ++row)
    for (int col = 0; col < now.cols; ++col) {
      if (now.at(col, row) == before.at(col, row)) continue;
      const bool in_box = col >= box.left && col < box.left + box.cols && row >= box.top && row < box.top + box.rows;
      if (!in_box || !marked[static_cast<size_t>(row - box.top) * box.cols + col - box.left])
        return std::to_string(col) + "," + std::to_string(row);
    }
  return "";
}

void text_at(int x, int y, int colour, const std::string& text) {
  set_text_justify(left_text, top_text);
  set_color(colour);
  out_text_xy(x, y, text);
}

void filled(int x1, int y1, int x2, int y2, int colour) {
  set_fill_style(solid_fill, colour);
  bar(x1, y1, x2, y2);
}

// The texts found, as "x,y,colour:text" runs of glyphs 8 pixels apart.
std::vector<std::string> found_runs() {
  const std::vector<FoundGlyph> glyphs = find_glyphs(framebuffer(), max_width, get_max_y() + 1);
  std::vector<std::string> runs;
  int last_x = -100, last_y = -100, last_colour = -1;
  for (const FoundGlyph& g : glyphs) {
    if (g.y != last_y || g.colour != last_colour || g.x != last_x + 8)
      runs.push_back(std::to_string(g.x) + "," + std::to_string(g.y) + "," + std::to_string(g.colour) + ":");
    runs.back() += static_cast<char>(g.code);
    last_x = g.x, last_y = g.y, last_colour = g.colour;
  }
  return runs;
}

std::string joined(const std::vector<std::string>& v) {
  std::string out;
  for (const std::string& s : v) out += "[" + s + "]";
  return out;
}

// Each case draws on the blank screen and names the runs of text that must be found, no more.
struct GlyphCase {
  const char* name;
  void (*draw)();
  std::vector<std::string> runs;
};

const std::vector<GlyphCase> glyph_cases = {
    {"white on a blue label at odd places",
     [] {
       filled(90, 30, 200, 50, 1);
       text_at(101, 37, 15, "PARAMETRY");
     },
     {"101,37,15:PARAMETRY"}},
    {"black on the grey panel, blanks between words",
     [] {
       filled(450, 100, 610, 160, 7);
       text_at(459, 113, 0, "Omega =   1.00000");
     },
     {"459,113,0:Omega", "507,113,0:=", "539,113,0:1.00000"}},
    {"two lines 11 pixels apart",
     [] {
       filled(450, 100, 610, 160, 7);
       text_at(460, 110, 0, "x(t) = -0.5");
       text_at(460, 121, 0, "R(x,y) >= 2.5");
     },
     {"460,110,0:x(t)", "500,110,0:=", "516,110,0:-0.5", "460,121,0:R(x,y)", "516,121,0:>=", "540,121,0:2.5"}},
    {"text beside a line and above a frame",
     [] {
       set_color(14);
       line(40, 20, 40, 200);
       text_at(43, 60, 15, "-2.50");
       set_color(15);
       rectangle(20, 70, 120, 90);
     },
     {"43,60,15:-2.50"}},
    {"lines, dotted lines and circles are no text",
     [] {
       set_color(15);
       line(10, 10, 300, 10);
       line(10, 30, 17, 30);
       set_line_style(dotted_line, 0, norm_width);
       set_color(2);
       line(10, 50, 400, 50);
       line(60, 20, 60, 300);
       set_color(11);
       circle(200, 175, 80);
       set_line_style(solid_line, 0, thick_width);
       set_color(14);
       line(10, 250, 400, 250);
       line(300, 20, 300, 320);
     },
     {}},
    {"a star, whose middle row is full, between letters and beside a line",
     [] {
       filled(90, 30, 400, 50, 1);
       text_at(101, 37, 15, "N*h W");
       set_color(15);
       line(10, 80, 300, 80);
       text_at(301, 77, 15, "*");
     },
     {"101,37,15:N*h", "133,37,15:W"}},
    {"text overdrawn in its background's colour is gone",
     [] {
       filled(450, 100, 610, 160, 7);
       text_at(460, 120, 7, "0.79349");
     },
     {}},
};

TEST_F(TermPicture, TextsOfTheGraphicsFontAreFoundWhereTheyWereDrawn) {
  for (const GlyphCase& c : glyph_cases) {
    clear_device();
    set_line_style(solid_line, 0, norm_width);
    c.draw();
    EXPECT_EQ(joined(found_runs()), joined(c.runs)) << c.name;
  }
}

struct BoxCase {
  int cols, rows, cell_w, cell_h;
  CellBox box;
};

TEST(TermPictureBox, TheBoxIsTheLargest4To3OnTheGlassInTheMiddle) {
  const std::vector<BoxCase> cases = {
      {80, 25, 1, 2, {6, 0, 67, 25}},     // wide terminal: full height
      {80, 60, 1, 2, {0, 15, 80, 30}},    // tall terminal: full width
      {120, 45, 9, 18, {0, 0, 120, 45}},  // exactly 4:3 on the glass
      {120, 40, 9, 18, {6, 0, 107, 40}}, {100, 30, 10, 20, {10, 0, 80, 30}}, {1, 1, 1, 2, {0, 0, 1, 1}},
  };
  for (const BoxCase& c : cases) {
    const CellBox b = fit_box(c.cols, c.rows, c.cell_w, c.cell_h);
    EXPECT_EQ(b.left, c.box.left) << c.cols << "x" << c.rows;
    EXPECT_EQ(b.top, c.box.top) << c.cols << "x" << c.rows;
    EXPECT_EQ(b.cols, c.box.cols) << c.cols << "x" << c.rows;
    EXPECT_EQ(b.rows, c.box.rows) << c.cols << "x" << c.rows;
  }
}

// The run screen's kind of picture: a dotted grid, the dotted unit circle, thin lines, labels.
void run_like_picture() {
  set_color(15);
  rectangle(0, 0, 639, 349);
  set_line_style(dotted_line, 0, norm_width);
  set_color(2);
  for (int x = 40; x <= 400; x += 40) line(x, 40, x, 320);
  set_color(11);
  circle(220, 180, 90);
  set_line_style(solid_line, 0, norm_width);
  set_color(12);
  line(100, 60, 380, 300);  // a path one pixel wide
  filled(456, 30, 607, 80, 7);
  text_at(470, 40, 0, "Omega =");
  text_at(470, 60, 0, "R(x,y) =");
  filled(456, 100, 607, 116, 1);
  text_at(480, 104, 15, "KONIEC OBLICZEN");
  // Five lines 11 pixels apart: closer than the rows of a small terminal.
  filled(456, 130, 607, 195, 7);
  const char* lines[] = {"t = 1.5", "x(t) = 2.5", "y(t) = 3.5", "R = 4.5", "Blad = 5.5"};
  for (int k = 0; k < 5; ++k) text_at(464, 136 + 11 * k, 0, lines[k]);
}

std::string grid_row(const TermGrid& g, int row) {
  std::string out;
  for (int col = 0; col < g.cols; ++col) out += g.at(col, row).ch < 128 ? static_cast<char>(g.at(col, row).ch) : '#';
  return out;
}

// Cells covering pixels of `colour` that are no text: each must show that colour in some part of it.
TEST_F(TermPicture, BlocksKeepLinesOnePixelWideAndTheTextsAsCharacters) {
  const TermSize sizes[] = {{80, 25, true}, {120, 40, true}, {200, 60, true}, {80, 25, false}, {132, 50, false}};
  run_like_picture();
  const uint8_t* fb = framebuffer();
  for (const TermSize& s : sizes) {
    TermGrid grid;
    clear_grid(grid, s.cols, s.rows);
    const CellBox box = fit_box(s.cols, s.rows, 1, 2);
    block_picture(fb, max_width, height(), box, s.quadrants, grid);
    const std::string where =
        std::to_string(s.cols) + "x" + std::to_string(s.rows) + (s.quadrants ? " quadrants" : " halves");
    // The path (12) and the circle (11) show in every cell their pixels fall in.
    int missing = 0, checked = 0;
    for (int row = 0; row < box.rows; ++row)
      for (int col = 0; col < box.cols; ++col) {
        const int x0 = col * max_width / box.cols, x1 = (col + 1) * max_width / box.cols;
        const int y0 = row * height() / box.rows, y1 = (row + 1) * height() / box.rows;
        for (int colour : {11, 12}) {
          bool has = false;
          for (int y = y0; y < y1 && !has; ++y)
            for (int x = x0; x < x1 && !has; ++x) has = fb[y * max_width + x] == colour;
          if (!has) continue;
          ++checked;
          const TermCell& cell = grid.at(box.left + col, box.top + row);
          const bool shows = (cell.fg == colour && cell.ch != U' ') || (cell.bg == colour && cell.ch != U'\u2588');
          // Where both lines cross one cell, one of them is enough.
          if (!shows && cell.fg != 11 && cell.fg != 12 && cell.bg != 11 && cell.bg != 12) ++missing;
        }
      }
    EXPECT_GT(checked, 20) << where;
    EXPECT_EQ(missing, 0) << where << ": cells whose line vanished";
    // The texts read as characters, in their colours on their backgrounds.
    std::map<std::string, std::pair<int, int>> texts = {
        {"Omega =", {0, 7}},    {"R(x,y) =", {0, 7}},   {"KONIEC OBLICZEN", {15, 1}}, {"t = 1.5", {0, 7}},
        {"x(t) = 2.5", {0, 7}}, {"y(t) = 3.5", {0, 7}}, {"R = 4.5", {0, 7}},          {"Blad = 5.5", {0, 7}}};
    for (const auto& [text, colours] : texts) {
      bool found = false;
      for (int row = 0; row < s.rows && !found; ++row) {
        const size_t at = grid_row(grid, row).find(text);
        if (at == std::string::npos) continue;
        found = true;
        const TermCell& first = grid.at(static_cast<int>(at), row);
        EXPECT_EQ(first.fg, colours.first) << where << " " << text;
        EXPECT_EQ(first.bg, colours.second) << where << " " << text;
      }
      EXPECT_TRUE(found) << where << ": no \"" << text << "\"";
    }
    // Outside the box nothing is drawn.
    if (box.left > 0) { EXPECT_TRUE(grid.at(0, 0).plain) << where; }
  }
}

// The run screen's panels as the program draws them: one text a line with blanks inside, values
// right-aligned, lines 11 pixels apart on a grey panel whose edge is near the last line, key labels on
// bars, the scale numbers beside the frame and under the plot.
void panels_like_picture() {
  set_color(15);
  rectangle(0, 0, 639, 349);
  set_line_style(dotted_line, 0, norm_width);
  set_color(2);
  for (int x = 72; x <= 432; x += 72) line(x, 52, x, 326);
  for (int y = 65; y <= 325; y += 26) line(56, y, 440, y);
  set_line_style(solid_line, 0, norm_width);
  for (int k = 0; k < 11; ++k) text_at(k < 4 ? 16 : 8, 61 + 26 * k, 15, k < 4 ? "2.50" : "-0.50");
  const char* scale[] = {"-2.00", "-1.00", "0.00", "1.00", "2.00"};
  for (int k = 0; k < 5; ++k) text_at(108 + 72 * k, 333, 15, scale[k]);
  filled(456, 48, 608, 64, 1);
  text_at(496, 52, 15, "PARAMETRY");
  filled(456, 70, 608, 107, 7);
  text_at(460, 76, 0, "Omega =    1.00000");
  text_at(460, 87, 0, "    h =    0.10000");
  text_at(460, 98, 0, " Tmax =  500.00000");
  filled(456, 148, 608, 206, 7);
  const char* lines[] = {"    t  =  18.80000", "  x(t) =   2.53214", "  y(t) =  -0.28440", "R(x,y) =   2.54806",
                         " Blad  =   1.55125"};
  for (int k = 0; k < 5; ++k) text_at(460, 154 + 11 * k, 0, lines[k]);
  const char* keys[] = {"  Sp - stop/start   ", "   D - druk ekranu  ", "   N - n. wart. par.", " Esc - koniec obl.  "};
  for (int k = 0; k < 4; ++k) {
    filled(448, 246 + 24 * k, 616, 264 + 24 * k, 7);
    text_at(452, 252 + 24 * k, 0, keys[k]);
  }
}

// The words of `text` on one row of the grid, in order, with blanks (one or more) and nothing else
// between them; true when found.
bool whole_on_a_row(const TermGrid& g, const std::string& text, std::string& rows) {
  const size_t start = text.find_first_not_of(' ');
  const std::string first_word = text.substr(start, text.find(' ', start) - start);
  for (int row = 0; row < g.rows; ++row) {
    const std::string r = grid_row(g, row);
    if (testsupport::holds_words(r, text)) return true;
    if (r.find(first_word) != std::string::npos) rows += "\n  " + r;
  }
  return false;
}

// Every panel text, key label and scale number comes out whole, words on one row with only blanks
// between them and no block character inside, at every size from 80x25 up.
TEST_F(TermPicture, EveryTextComesOutWholeAtEverySize) {
  panels_like_picture();
  const std::vector<std::string> texts = {"PARAMETRY",
                                          "Omega = 1.00000",
                                          "h = 0.10000",
                                          "Tmax = 500.00000",
                                          "t = 18.80000",
                                          "x(t) = 2.53214",
                                          "y(t) = -0.28440",
                                          "R(x,y) = 2.54806",
                                          "Blad = 1.55125",
                                          "Sp - stop/start",
                                          "D - druk ekranu",
                                          "N - n. wart. par.",
                                          "Esc - koniec obl.",
                                          "2.50",
                                          "-0.50",
                                          "-2.00",
                                          "-1.00",
                                          "0.00",
                                          "1.00",
                                          "2.00"};
  struct Size {
    int cols, rows;
  };
  std::vector<Size> sizes = {{80, 25}, {100, 29}, {81, 25}, {90, 30}, {120, 40}, {132, 43}, {160, 50}};
  for (int cols = 80; cols <= 200; cols += 17)
    for (int rows = 25; rows <= 70; rows += 7) sizes.push_back({cols, rows});
  for (const Size& s : sizes) {
    for (const bool quadrants : {true, false}) {
      TermGrid grid;
      clear_grid(grid, s.cols, s.rows);
      block_picture(framebuffer(), max_width, height(), fit_box(s.cols, s.rows, 1, 2), quadrants, grid);
      for (const std::string& text : texts) {
        std::string rows;
        EXPECT_TRUE(whole_on_a_row(grid, text, rows))
            << s.cols << "x" << s.rows << (quadrants ? "" : " halves") << ": \"" << text << "\" not whole" << rows;
      }
      // The scale numbers beside the frame stay off the frame's column.
      const CellBox box = fit_box(s.cols, s.rows, 1, 2);
      for (int row = 0; row < box.rows; ++row)
        EXPECT_NE(grid.at(box.left, box.top + row).ch, U'-') << s.cols << "x" << s.rows << " row " << row;
    }
  }
}

// A picture kept between frames and made again only where the pixels changed is the picture made anew,
// cell for cell, through a run of changes: a path drawn on, panel values rewritten, texts appearing,
// moving and overdrawn, a label's bar recoloured, the screen cleared. So is one told which rows can have
// changed by the rows the graphics surface says it wrote (none of its writes goes unnoted).
TEST_F(TermPicture, APictureMadeAgainWhereItChangedIsThePictureMadeAnew) {
  const TermSize sizes[] = {{80, 25, true}, {100, 29, true}, {132, 50, false}, {200, 60, true}};
  for (const TermSize& s : sizes) {
    clear_device();
    panels_like_picture();
    const CellBox box = fit_box(s.cols, s.rows, 1, 2);
    BlockPicture kept, kept_by_rows;
    TermGrid grid, grid_by_rows;
    clear_grid(grid, s.cols, s.rows);
    clear_grid(grid_by_rows, s.cols, s.rows);
    unsigned draw = 7;  // a fixed series of changes, the same on every run
    const auto random = [&](int n) {
      draw = draw * 1103515245u + 12345u;
      return static_cast<int>((draw >> 8) % static_cast<unsigned>(n));
    };
    for (int step = 0; step < 42; ++step) {
      switch (step % 6) {
        case 0: {  // the path drawn on
          set_color(12);
          const int x = 60 + random(370), y = 55 + random(260);
          line(x, y, x + random(9) - 4, y + random(9) - 4);
          break;
        }
        case 1: {  // a value rewritten
          filled(532, 154 + 11 * (step % 5), 604, 161 + 11 * (step % 5), 7);
          text_at(532, 154 + 11 * (step % 5), 0, std::to_string(1000 + random(9000)) + ".5");
          break;
        }
        case 2:  // a text appearing at a place of its own
          text_at(random(560), random(330), 9 + random(6), "ABC xy");
          break;
        case 3:  // a text overdrawn in its background
          text_at(460, 76, 7, "Omega");
          text_at(460 + 8 * random(3), 76, 0, "Omega");
          break;
        case 4:  // a label's bar recoloured under its text
          filled(448, 270, 616, 288, random(2) ? 7 : 3);
          text_at(452, 276, 0, "   D - druk ekranu  ");
          break;
        default:
          if (step == 29) clear_device();
          set_color(14);
          put_pixel(random(640), random(350), 14);
          break;
      }
      update_block_picture(kept, framebuffer(), max_width, height(), box, s.quadrants, grid);
      const WrittenRows written = take_written_rows();
      update_block_picture(kept_by_rows, framebuffer(), max_width, height(), box, s.quadrants, grid_by_rows,
                           written.first, written.last);
      const TermGrid fresh = made_anew(box, s);
      for (const TermGrid* made : {&grid, &grid_by_rows}) {
        const GridDifference diff = grid_difference(*made, fresh, s.cols, s.rows);
        ASSERT_EQ(diff.count, 0) << s.cols << "x" << s.rows << " after step " << step << ", first at " << diff.first
                                 << (made == &grid ? "" : ", told the rows written");
      }
    }
  }
}

// A run's values whose signs come and go move their runs of text: the lines before and after them stand as they
// stood, and a line whose neighbour on its row grew or shrank finds its blanks again. Each frame the picture kept
// in a grid that holds its last cells is the picture made anew, and every cell that changed is marked written.
TEST_F(TermPicture, ValuesWhoseSignsComeAndGoLeaveThePictureMadeAnew) {
  const TermSize sizes[] = {{80, 25, true}, {80, 25, false}, {67, 25, true}, {132, 50, true}};
  for (const TermSize& s : sizes) {
    clear_device();
    panels_like_picture();
    const CellBox box = fit_box(s.cols, s.rows, 1, 2);
    BlockPicture kept;
    TermGrid grid;
    clear_grid(grid, s.cols, s.rows);
    filled(456, 214, 608, 232, 7);
    text_at(460, 220, 0, "L");
    text_at(508, 220, 0, "1.5");
    text_at(576, 220, 0, "R");
    std::vector<uint8_t> written, last_frame(framebuffer(), framebuffer() + max_width * height());
    update_block_picture(kept, framebuffer(), max_width, height(), box, s.quadrants, grid);
    take_written_rows();
    std::string x = "  2.53214", y = " -0.28440", t = " 18.80000";
    for (int frame = 0; frame < 24; ++frame) {
      // x changes sign every third frame, y every other one, t only its digits; every fourth frame a mark comes
      // or goes just right of y's panel, on its row of cells.
      const std::string x_now = frame % 3 == 0 ? (x[1] == '-' ? "  " : " -") + x.substr(2) : x;
      const std::string y_now = frame % 2 == 0 ? (y[1] == '-' ? "  " : " -") + y.substr(2) : y;
      std::string t_now = t;
      t_now[8] = static_cast<char>('0' + frame % 10);
      set_color(0);
      replace_text_xy(532, 165, x, 7, x_now);
      replace_text_xy(532, 176, y, 7, y_now);
      replace_text_xy(532, 154, t, 7, t_now);
      x = x_now, y = y_now, t = t_now;
      if (frame % 4 == 3) text_at(612, 176, frame % 8 == 3 ? 15 : 0, "+");
      // A value on a bar of its own that grows and shrinks at its end, taking and leaving a cell that the blanks
      // of the line after it on its row stopped at.
      text_at(532, 220, frame % 2 == 0 ? 0 : 7, "0");
      const TermGrid before = grid;
      const WrittenRows rows = take_written_rows();
      update_block_picture(kept, framebuffer(), max_width, height(), box, s.quadrants, grid, last_frame.data(),
                           rows.first, rows.last, &written, rows.rows);
      last_frame.assign(framebuffer(), framebuffer() + max_width * height());
      const GridDifference diff = grid_difference(grid, made_anew(box, s), s.cols, s.rows);
      ASSERT_EQ(diff.count, 0) << s.cols << "x" << s.rows << ", frame " << frame << ": first at " << diff.first;
      ASSERT_EQ(unmarked_change(grid, before, written, box), "")
          << s.cols << "x" << s.rows << ", frame " << frame << ": the cell changed unmarked";
    }
  }
}

// The texts' pixels as a kept picture must hold them: each found glyph's strokes, nothing else.
std::vector<uint8_t> text_pixels_of(const std::vector<FoundGlyph>& glyphs, int width, int height) {
  std::vector<uint8_t> marks(static_cast<size_t>(width) * height, 0);
  for (const FoundGlyph& g : glyphs)
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c)
        if (font8x8[g.code][r] & (0x80 >> c)) marks[static_cast<size_t>(g.y + r) * width + g.x + c] = 1;
  return marks;
}

// Random screens changed at random, a few changes a frame as a run makes them and many at once: pixels far
// apart on the same rows, texts in every colour, values rewritten in place, texts overdrawn, bars and lines
// across texts. After each frame the kept picture (told the rows written or not, as first and last or each of
// them, keeping its own copy or given the frame before, writing every cell of its box or only those that can
// change in a grid that holds its last cells) holds the texts the whole picture shows, their pixels, and the
// cells of the picture made anew; writing only some cells, it marks every cell that changed.
TEST_F(TermPicture, APictureKeptThroughRandomChangesIsThePictureMadeAnew) {
  struct Draws {
    unsigned first;  // the random numbers' starting value
    int cols, rows;
    bool quadrants;
    int most_changes;  // a frame makes 1..most_changes changes
  };
  const Draws draws[] = {{1, 80, 25, true, 3}, {2, 81, 26, false, 3}, {3, 100, 29, true, 12}, {4, 132, 50, true, 30}};
  const char letters[] = "0123456789.-+=ABCxyzRtOmega()";
  for (const Draws& d : draws) {
    clear_device();
    panels_like_picture();
    unsigned state = d.first;
    const auto random = [&](int n) {
      state = state * 1103515245u + 12345u;
      return static_cast<int>((state >> 8) % static_cast<unsigned>(n));
    };
    const auto random_text = [&](int length) {
      std::string text;
      for (int k = 0; k < length; ++k) text += letters[random(static_cast<int>(sizeof letters) - 1)];
      return text;
    };
    // Values on the panels, rewritten in place as the run's panels are.
    std::vector<std::string> values(5, "0.00000");
    const CellBox box = fit_box(d.cols, d.rows, 1, 2);
    BlockPicture kept, kept_by_rows, kept_by_caller, kept_in_grid, kept_by_each_row, kept_in_grid_by_each_row;
    TermGrid grid, grid_by_rows, grid_by_caller, grid_kept, grid_by_each_row, grid_kept_by_each_row;
    for (TermGrid* g : {&grid, &grid_by_rows, &grid_by_caller, &grid_kept, &grid_by_each_row, &grid_kept_by_each_row})
      clear_grid(*g, d.cols, d.rows);
    std::vector<uint8_t> written_cells, written_cells_by_each_row;
    std::vector<uint8_t> last_frame(framebuffer(), framebuffer() + max_width * height());
    take_written_rows();
    for (int frame = 0; frame < 30; ++frame) {
      std::string made;
      for (int change = 1 + random(d.most_changes); change > 0; --change) {
        switch (random(7)) {
          case 0: {  // pixels far apart on one row
            const int y = random(height());
            put_pixel(random(200), y, random(16));
            put_pixel(440 + random(200), y, random(16));
            made += " pixels";
            break;
          }
          case 1: {  // a text of its own, anywhere, in any colour
            text_at(random(max_width), random(height()), random(16), random_text(1 + random(8)));
            made += " text";
            break;
          }
          case 2: {  // a value rewritten in place
            const size_t k = static_cast<size_t>(random(5));
            std::string now = values[k];
            for (int n = 1 + random(3); n > 0; --n) now[static_cast<size_t>(random(7))] = letters[random(10)];
            set_color(0);
            replace_text_xy(532, 154 + 11 * static_cast<int>(k), values[k], 7, now);
            values[k] = now;
            made += " value";
            break;
          }
          case 3:  // a text overdrawn in its background
            text_at(460, 76, 7, "Omega");
            text_at(460 + 8 * random(3), 76 + random(3), 0, "Omega");
            made += " overdrawn";
            break;
          case 4: {  // a bar, over texts or beside them
            const int x = random(600), y = random(height() - 20);
            filled(x, y, x + random(40), y + random(20), random(16));
            made += " bar";
            break;
          }
          case 5: {  // a short line, as a path is drawn
            set_color(random(16));
            const int x = random(max_width), y = random(height());
            line(x, y, x + random(21) - 10, y + random(21) - 10);
            made += " line";
            break;
          }
          default: {  // a pixel of the text's colour or its label's touching "PARAMETRY" on one side
            const int side = random(4), along = random(9 * 8 + 2);
            const int x = side == 0 ? 495 : side == 1 ? 568 : 495 + along;
            const int y = side == 2 ? 51 : side == 3 ? 60 : 52 + along % 8;
            put_pixel(x, y, random(2) ? 15 : 1);
            made += " touching";
            break;
          }
        }
      }
      update_block_picture(kept, framebuffer(), max_width, height(), box, d.quadrants, grid);
      const WrittenRows written = take_written_rows();
      update_block_picture(kept_by_rows, framebuffer(), max_width, height(), box, d.quadrants, grid_by_rows,
                           written.first, written.last);
      update_block_picture(kept_by_caller, framebuffer(), max_width, height(), box, d.quadrants, grid_by_caller,
                           last_frame.data(), written.first, written.last);
      const TermGrid grid_before = grid_kept, grid_before_by_each_row = grid_kept_by_each_row;
      update_block_picture(kept_in_grid, framebuffer(), max_width, height(), box, d.quadrants, grid_kept,
                           last_frame.data(), written.first, written.last, &written_cells);
      update_block_picture(kept_by_each_row, framebuffer(), max_width, height(), box, d.quadrants, grid_by_each_row,
                           nullptr, written.first, written.last, nullptr, written.rows);
      update_block_picture(kept_in_grid_by_each_row, framebuffer(), max_width, height(), box, d.quadrants,
                           grid_kept_by_each_row, last_frame.data(), written.first, written.last,
                           &written_cells_by_each_row, written.rows);
      const auto all_changes_marked = [&](const TermGrid& now, const TermGrid& before,
                                          const std::vector<uint8_t>& marked) {
        ASSERT_EQ(marked.size(), static_cast<size_t>(box.cols) * box.rows);
        ASSERT_EQ(unmarked_change(now, before, marked, box), "")
            << "draw " << d.first << ", frame " << frame << ": the cell changed unmarked"
            << (&marked == &written_cells ? "" : ", told each row written");
      };
      all_changes_marked(grid_kept, grid_before, written_cells);
      all_changes_marked(grid_kept_by_each_row, grid_before_by_each_row, written_cells_by_each_row);
      if (HasFatalFailure()) return;
      last_frame.assign(framebuffer(), framebuffer() + max_width * height());
      const std::vector<FoundGlyph> texts = find_glyphs(framebuffer(), max_width, height());
      const std::vector<uint8_t> marks = text_pixels_of(texts, max_width, height());
      const TermGrid fresh = made_anew(box, TermSize{d.cols, d.rows, d.quadrants});
      const std::string where = "draw " + std::to_string(d.first) + ", frame " + std::to_string(frame) + ":" + made;
      const auto how_told = [&](const void* made) {
        return where + (made == &kept || made == &grid                           ? ""
                        : made == &kept_by_rows || made == &grid_by_rows         ? ", told the rows written"
                        : made == &kept_in_grid || made == &grid_kept            ? ", writing only what changes"
                        : made == &kept_by_each_row || made == &grid_by_each_row ? ", told each row written"
                        : made == &kept_in_grid_by_each_row || made == &grid_kept_by_each_row
                            ? ", told each row written, writing only what changes"
                            : ", told the rows and the frame before");
      };
      for (const BlockPicture* picture :
           {&kept, &kept_by_rows, &kept_by_caller, &kept_in_grid, &kept_by_each_row, &kept_in_grid_by_each_row}) {
        const std::string how = how_told(picture);
        ASSERT_EQ(picture->glyphs.size(), texts.size()) << how;
        for (size_t k = 0; k < texts.size(); ++k) {
          const FoundGlyph& a = picture->glyphs[k];
          const FoundGlyph& b = texts[k];
          ASSERT_TRUE(a.x == b.x && a.y == b.y && a.code == b.code && a.colour == b.colour)
              << how << ": text " << k << " kept at " << a.x << "," << a.y << " '" << a.code << "', found at " << b.x
              << "," << b.y << " '" << b.code << "'";
        }
        ASSERT_TRUE(picture->text_pixels == marks) << how << ": the texts' pixels";
      }
      for (const TermGrid* made_grid :
           {&grid, &grid_by_rows, &grid_by_caller, &grid_kept, &grid_by_each_row, &grid_kept_by_each_row}) {
        const GridDifference diff = grid_difference(*made_grid, fresh, d.cols, d.rows);
        ASSERT_EQ(diff.count, 0) << how_told(made_grid) << ", first at " << diff.first;
      }
    }
  }
}

// Two texts of one colour may share a pixel ('.' and the ':' four rows below it): when one of them goes,
// the other keeps that pixel as a text's, whether it was searched again or not (a pixel that only the
// ':' sees, beyond the '.''s reach or within it).
TEST_F(TermPicture, ATextThatGoesLeavesTheTextItOverlappedWhole) {
  struct Case {
    const char* name;
    int break_x, break_y;  // the pixel that makes the ':' no text
  };
  const Case cases[] = {{"the '.' not searched again", 106, 71}, {"the '.' searched again", 101, 69}};
  for (const Case& c : cases) {
    clear_device();
    text_at(100, 60, 15, ".");
    text_at(100, 64, 15, ":");
    const CellBox box = fit_box(80, 25, 1, 2);
    BlockPicture kept;
    TermGrid grid;
    clear_grid(grid, 80, 25);
    update_block_picture(kept, framebuffer(), max_width, height(), box, true, grid);
    ASSERT_EQ(kept.glyphs.size(), 2u) << c.name << ": both found to begin with";
    put_pixel(c.break_x, c.break_y, 15);
    update_block_picture(kept, framebuffer(), max_width, height(), box, true, grid);
    const std::vector<FoundGlyph> texts = find_glyphs(framebuffer(), max_width, height());
    ASSERT_EQ(texts.size(), 1u) << c.name;
    EXPECT_EQ(texts[0].code, '.') << c.name;
    ASSERT_EQ(kept.glyphs.size(), 1u) << c.name;
    EXPECT_TRUE(kept.text_pixels == text_pixels_of(texts, max_width, height())) << c.name << ": the '.' kept whole";
  }
}

// A small sixel reader: the colour numbers of the picture, and the size its raster attributes give.
bool read_sixel(const std::string& s, int& w, int& h, std::vector<int>& pixels, std::string& error) {
  const size_t start = s.find("q\"1;1;");
  if (s.rfind("\x1bP", 0) != 0 || start == std::string::npos || s.substr(s.size() - 2) != "\x1b\\") {
    error = "no DCS q ... ST";
    return false;
  }
  size_t i = start + 6;
  w = std::atoi(s.c_str() + i);
  i = s.find(';', i) + 1;
  h = std::atoi(s.c_str() + i);
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
  pixels.assign(static_cast<size_t>(w) * h, -1);
  int colour = 0, x = 0, band = 0;
  while (i < s.size() - 2) {
    const char c = s[i];
    if (c == '#') {
      ++i;
      colour = std::atoi(s.c_str() + i);
      while (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == ';') ++i;
    } else if (c == '$') {
      x = 0, ++i;
    } else if (c == '-') {
      x = 0, ++band, ++i;
    } else {
      int repeat = 1;
      if (c == '!') {
        repeat = std::atoi(s.c_str() + i + 1);
        ++i;
        while (std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
      }
      const int bits = s[i] - 63;
      if (bits < 0 || bits > 63) {
        error = "bad byte at " + std::to_string(i);
        return false;
      }
      for (int n = 0; n < repeat; ++n, ++x)
        for (int r = 0; r < 6; ++r)
          if ((bits >> r) & 1) {
            const int y = band * 6 + r;
            if (x >= w || y >= h) {
              error = "pixel outside the raster at " + std::to_string(x) + "," + std::to_string(y);
              return false;
            }
            pixels[static_cast<size_t>(y) * w + x] = colour;
          }
      ++i;
    }
  }
  return true;
}

TEST_F(TermPicture, SixelImagesReadBackAsThePictureScaled) {
  run_like_picture();
  uint32_t palette[16];
  for (int c = 0; c < 16; ++c) palette[c] = palette_rgb(c);
  struct Size {
    int w, h;
  };
  for (const Size size : {Size{640, 350}, Size{320, 240}, Size{1000, 750}, Size{97, 61}}) {
    std::string out;
    append_sixel(out, framebuffer(), max_width, height(), size.w, size.h, palette);
    int w = 0, h = 0;
    std::vector<int> got;
    std::string error;
    ASSERT_TRUE(read_sixel(out, w, h, got, error)) << error;
    ASSERT_EQ(w, size.w);
    ASSERT_EQ(h, size.h);
    int wrong = 0;
    std::string first;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int expected = framebuffer()[(y * height() / h) * max_width + x * max_width / w];
        if (got[static_cast<size_t>(y) * w + x] != expected && wrong++ == 0)
          first = std::to_string(x) + "," + std::to_string(y) + ": " +
                  std::to_string(got[static_cast<size_t>(y) * w + x]) + " for " + std::to_string(expected);
      }
    EXPECT_EQ(wrong, 0) << size.w << "x" << size.h << " first at " << first;
    // The colour registers hold the palette in percent.
    EXPECT_NE(out.find("#1;2;0;0;67"), std::string::npos) << "blue 0x0000AA";
    EXPECT_NE(out.find("#14;2;100;100;33"), std::string::npos) << "yellow 0xFFFF55";
  }
}

// Parts: the cells of the scaled picture that show changed pixels, in runs of cell rows.
TEST_F(TermPicture, OnlyTheCellsWithChangesAreSentAgainAsSixelParts) {
  run_like_picture();
  const std::vector<uint8_t> before(framebuffer(), framebuffer() + max_width * height());
  uint32_t palette[16];
  for (int c = 0; c < 16; ++c) palette[c] = palette_rgb(c);
  const int out_w = 800, out_h = 600, cw = 10, ch = 20;
  EXPECT_TRUE(changed_cells(before.data(), before.data(), max_width, height(), out_w, out_h, cw, ch).empty());
  // Two changes far apart in rows: one part each, in whole cells, around where they are shown.
  put_pixel(100, 20, 13);
  put_pixel(500, 300, 13);
  const std::vector<SixelPart> parts =
      changed_cells(before.data(), framebuffer(), max_width, height(), out_w, out_h, cw, ch);
  ASSERT_EQ(parts.size(), 2u);
  const int shown_x[2] = {100 * out_w / max_width, 500 * out_w / max_width};
  const int shown_y[2] = {20 * out_h / height(), 300 * out_h / height()};
  for (int k = 0; k < 2; ++k) {
    const SixelPart& p = parts[static_cast<size_t>(k)];
    EXPECT_EQ(p.x0 % cw, 0);
    EXPECT_EQ(p.y0 % ch, 0);
    EXPECT_TRUE(p.x1 % cw == 0 || p.x1 == out_w);
    EXPECT_TRUE(p.y1 % ch == 0 || p.y1 == out_h);
    EXPECT_TRUE(p.x0 <= shown_x[k] && shown_x[k] < p.x1) << k << ": " << p.x0 << ".." << p.x1;
    EXPECT_TRUE(p.y0 <= shown_y[k] && shown_y[k] < p.y1) << k << ": " << p.y0 << ".." << p.y1;
    EXPECT_LE(p.x1 - p.x0, 2 * cw) << "one pixel changed: a cell or two";
    // The part read back is that rectangle of the whole scaled picture.
    std::string out;
    append_sixel(out, framebuffer(), max_width, height(), out_w, out_h, p, palette);
    int w = 0, h = 0;
    std::vector<int> got;
    std::string error;
    ASSERT_TRUE(read_sixel(out, w, h, got, error)) << error;
    ASSERT_EQ(w, p.x1 - p.x0);
    ASSERT_EQ(h, p.y1 - p.y0);
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int sx = (p.x0 + x) * max_width / out_w, sy = (p.y0 + y) * height() / out_h;
        wrong += got[static_cast<size_t>(y) * w + x] != framebuffer()[sy * max_width + sx];
      }
    EXPECT_EQ(wrong, 0) << k;
  }
}

// Told the rows the surface wrote (first and last, or each of them), the parts are those of the whole comparison,
// through random changes; and every scaled pixel that shows a changed pixel lies in a part.
TEST_F(TermPicture, SixelPartsToldTheRowsWrittenAreThoseOfTheWholePicture) {
  run_like_picture();
  const int out_w = 800, out_h = 600, cw = 10, ch = 20;
  unsigned draw = 11;
  const auto random = [&](int n) {
    draw = draw * 1103515245u + 12345u;
    return static_cast<int>((draw >> 8) % static_cast<unsigned>(n));
  };
  std::vector<uint8_t> before(framebuffer(), framebuffer() + max_width * height());
  take_written_rows();
  for (int frame = 0; frame < 40; ++frame) {
    for (int k = random(4); k >= 0; --k) {
      if (random(2)) {
        put_pixel(random(max_width), random(height()), random(16));
      } else {
        set_color(random(16));
        const int x = random(max_width), y = random(height());
        line(x, y, x + random(41) - 20, y + random(41) - 20);
      }
    }
    const WrittenRows written = take_written_rows();
    const std::vector<SixelPart> whole =
        changed_cells(before.data(), framebuffer(), max_width, height(), out_w, out_h, cw, ch);
    const std::vector<SixelPart> told = changed_cells(before.data(), framebuffer(), max_width, height(), out_w, out_h,
                                                      cw, ch, written.first, written.last);
    const std::vector<SixelPart> told_each = changed_cells(before.data(), framebuffer(), max_width, height(), out_w,
                                                           out_h, cw, ch, written.first, written.last, written.rows);
    for (const std::vector<SixelPart>* parts : {&told, &told_each}) {
      const char* how = parts == &told ? "" : ", told each row";
      ASSERT_EQ(parts->size(), whole.size()) << "frame " << frame << how;
      for (size_t k = 0; k < whole.size(); ++k) {
        const SixelPart& p = (*parts)[k];
        ASSERT_TRUE(p.x0 == whole[k].x0 && p.y0 == whole[k].y0 && p.x1 == whole[k].x1 && p.y1 == whole[k].y1)
            << "frame " << frame << ", part " << k << how;
      }
    }
    for (int y = 0; y < out_h; ++y)
      for (int x = 0; x < out_w; ++x) {
        const size_t at = static_cast<size_t>(y * height() / out_h) * max_width + x * max_width / out_w;
        if (before[at] == framebuffer()[at]) continue;
        const bool inside = std::any_of(whole.begin(), whole.end(), [&](const SixelPart& p) {
          return x >= p.x0 && x < p.x1 && y >= p.y0 && y < p.y1;
        });
        ASSERT_TRUE(inside) << "frame " << frame << ": scaled pixel " << x << "," << y << " in no part";
      }
    before.assign(framebuffer(), framebuffer() + max_width * height());
  }
}

}  // namespace
