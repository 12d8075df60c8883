// Tests of text drawing against a plain pixel-by-pixel model: out_text_xy and replace_text_xy over random screens.
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "platform/fonts.h"
#include "platform/graph.h"
#include "tests/platform/graph_fixture.h"

namespace {

using namespace platform;

constexpr int screen_height = 350;  // of the mode the tests start in

// The rows of the mode in force.
int rows_now() { return get_max_y() + 1; }

// The model: a copy of the screen and the text drawn on it one pixel at a time, each pixel tested against the
// clip rectangle (screen coordinates, inclusive).
struct Model {
  std::vector<uint8_t> pixels;
  int left, top, right, bottom;

  void text(long long sx, long long sy, const std::string& s, int size, int colour) {
    for (size_t i = 0; i < s.size(); ++i)
      for (int py = 0; py < 8 * size; ++py)
        for (int px = 0; px < 8 * size; ++px) {
          if (!(font8x8[static_cast<uint8_t>(s[i])][py / size] & (0x80 >> (px / size)))) continue;
          const long long x = sx + static_cast<long long>(i) * 8 * size + px, y = sy + py;
          if (x < left || x > right || y < top || y > bottom) continue;
          pixels[y * max_width + x] = static_cast<uint8_t>(colour);
        }
  }
};

std::vector<uint8_t> screen_copy() {
  const uint8_t* f = framebuffer();
  return std::vector<uint8_t>(f, f + max_width * rows_now());
}

// "" when the screen equals the model, else the first differing pixel.
std::string first_difference(const std::vector<uint8_t>& expected) {
  const std::vector<uint8_t> actual = screen_copy();
  for (size_t i = 0; i < actual.size(); ++i)
    if (actual[i] != expected[i])
      return "pixel (" + std::to_string(i % max_width) + "," + std::to_string(i / max_width) + ") is " +
             std::to_string(actual[i]) + ", model " + std::to_string(expected[i]);
  return "";
}

// "" when every row that differs from `before` lies within the rows the surface noted as written since the last
// take_written_rows (the frames of the interactive displays look at those rows alone), else the first that does not.
std::string unnoted_change(const std::vector<uint8_t>& before) {
  const WrittenRows written = take_written_rows();
  const std::vector<uint8_t> now = screen_copy();
  for (size_t i = 0; i < now.size(); ++i) {
    const int row = static_cast<int>(i / max_width);
    if (now[i] != before[i] && (row < written.first || row > written.last))
      return "row " + std::to_string(row) + " changed outside the rows noted (" + std::to_string(written.first) + ".." +
             std::to_string(written.last) + ")";
  }
  return "";
}

std::string random_text(std::mt19937& rng, size_t length) {
  std::string s(length, ' ');
  for (char& c : s) c = static_cast<char>(rng() & 0xFF);  // every code, 0 and the blocks included
  return s;
}

// A random colour in every pixel (of the rows from `first_row` on), so that a pixel written where it should be
// left shows.
void fill_randomly(std::mt19937& rng, int first_row = 0) {
  set_viewport(0, 0, max_width - 1, rows_now() - 1, true);
  for (int y = first_row; y < rows_now(); ++y)
    for (int x = 0; x < max_width; ++x) put_pixel(x, y, static_cast<int>(rng() % 16));
}

class GraphText : public graphtest::FreshScreen {};

// The viewport of the cases and where a text of w x h pixels goes in it: at an edge (or at the opposite one)
// moved by an offset, so that each edge is met exactly and crossed by a pixel or more.
constexpr int view_left = 100, view_top = 50, view_right = 539, view_bottom = 299;
struct Place {
  const char* name;
  bool from_right, from_bottom;
  int dx, dy;
};
constexpr Place places[] = {
    {"inside", false, false, 17, 23},
    {"on the left edge", false, false, 0, 30},
    {"a pixel over the left", false, false, -1, 30},
    {"half over the left", false, false, -12, 30},
    {"on the right edge", true, false, 0, 30},
    {"a pixel over the right", true, false, 1, 30},
    {"on the top edge", false, false, 40, 0},
    {"a pixel over the top", false, false, 40, -1},
    {"on the bottom edge", false, true, 40, 0},
    {"a pixel over the bottom", false, true, 40, 1},
    {"over a corner", true, true, 5, 3},
    {"wholly outside", false, false, -200, 30},
};

struct Where {
  int x, y;          // the point passed, in viewport coordinates (left and top justification)
  long long sx, sy;  // the text's top-left corner on the screen
};
Where where(const Place& p, size_t length, int size) {
  const int w = static_cast<int>(length) * 8 * size, h = 8 * size;
  const int x = (p.from_right ? view_right - view_left + 1 - w : 0) + p.dx;
  const int y = (p.from_bottom ? view_bottom - view_top + 1 - h : 0) + p.dy;
  return {x, y, static_cast<long long>(x) + view_left, static_cast<long long>(y) + view_top};
}

TEST_F(GraphText, OutTextXYMatchesThePixelModelAtEveryPlaceAndBothSizes) {
  std::mt19937 rng;
  for (const int size : {1, 2})
    for (const Place& p : places)
      for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(std::string(p.name) + ", size " + std::to_string(size) + ", round " + std::to_string(round));
        fill_randomly(rng);
        set_viewport(view_left, view_top, view_right, view_bottom, true);
        set_text_style(default_font, horiz_dir, size);
        const int colour = static_cast<int>(rng() % 16);
        set_color(colour);
        const std::string text = random_text(rng, 1 + rng() % 9);
        Model model{screen_copy(), view_left, view_top, view_right, view_bottom};
        const Where at = where(p, text.size(), size);
        take_written_rows();
        out_text_xy(at.x, at.y, text);
        EXPECT_EQ(unnoted_change(model.pixels), "");
        model.text(at.sx, at.sy, text, size, colour);
        ASSERT_EQ(first_difference(model.pixels), "") << "text of " << text.size();
      }
}

// Old text in one colour, then new text in another: the same pixels as two plain writes, for texts of the same
// length (the one-pass case) and of other lengths, at every place, both sizes, and with the viewport not clipping.
TEST_F(GraphText, ReplaceTextXYLeavesThePixelsOfTwoWritesInTurn) {
  std::mt19937 rng;
  for (const bool clip : {true, false})
    for (const int size : {1, 2})
      for (const Place& p : places)
        for (const int extra : {0, 0, 0, 2, -1}) {
          SCOPED_TRACE(std::string(p.name) + ", size " + std::to_string(size) + ", length change " +
                       std::to_string(extra) + (clip ? "" : ", viewport not clipping"));
          fill_randomly(rng);
          set_viewport(view_left, view_top, view_right, view_bottom, clip);
          set_text_style(default_font, horiz_dir, size);
          const int old_colour = static_cast<int>(rng() % 16), colour = static_cast<int>(rng() % 16);
          const size_t length = 2 + rng() % 8;
          const std::string old_text = random_text(rng, length), new_text = random_text(rng, length + extra);
          Model model{screen_copy(), clip ? view_left : 0, clip ? view_top : 0, clip ? view_right : max_width - 1,
                      clip ? view_bottom : screen_height - 1};
          const Where at = where(p, length, size);
          set_color(colour);
          take_written_rows();
          replace_text_xy(at.x, at.y, old_text, old_colour, new_text);
          EXPECT_EQ(unnoted_change(model.pixels), "");
          model.text(at.sx, at.sy, old_text, size, old_colour);
          model.text(at.sx, at.sy, new_text, size, colour);
          ASSERT_EQ(first_difference(model.pixels), "");
          EXPECT_EQ(get_color(), colour) << "the drawing colour stays";
        }
}

// The justification moves both texts alike: centred and right-bottom texts of the same length, inside and
// over an edge, equal two writes placed where their corner goes.
TEST_F(GraphText, ReplaceTextXYPlacesBothTextsByTheJustification) {
  struct Justify {
    int horiz, vert;
    int shift_x, shift_y;  // corner minus the point passed, in units of w and h halves
  };
  const Justify justifications[] = {{center_text, center_text, -1, -1}, {right_text, bottom_text, -2, -2}};
  std::mt19937 rng;
  for (const Justify& j : justifications)
    for (const int dx : {0, -3, 200})
      for (const int size : {1, 2}) {
        SCOPED_TRACE("justification " + std::to_string(j.horiz) + "," + std::to_string(j.vert) + ", dx " +
                     std::to_string(dx) + ", size " + std::to_string(size));
        fill_randomly(rng);
        set_viewport(view_left, view_top, view_right, view_bottom, true);
        set_text_style(default_font, horiz_dir, size);
        set_text_justify(j.horiz, j.vert);
        const std::string old_text = random_text(rng, 6), new_text = random_text(rng, 6);
        const int w = 6 * 8 * size, h = 8 * size;
        const int x = w + dx, y = h + 10;  // the corner starts dx from the left edge when right-justified
        Model model{screen_copy(), view_left, view_top, view_right, view_bottom};
        set_color(0);
        replace_text_xy(x, y, old_text, 7, new_text);
        const long long sx = view_left + x + j.shift_x * w / 2, sy = view_top + y + j.shift_y * h / 2;
        model.text(sx, sy, old_text, size, 7);
        model.text(sx, sy, new_text, size, 0);
        ASSERT_EQ(first_difference(model.pixels), "");
      }
}

// Texts whose last column is the screen's last one or a few before it, in the last rows of every mode: the last
// character of an odd count drawn alone, and every pixel beside the text left as it was.
// Replacements of the same length and plain writes, both sizes, every colour.
TEST_F(GraphText, TextsAtTheRightAndBottomEdgesOfTheScreenMatchThePixelModel) {
  std::mt19937 rng(437);
  for (const int mode : {vga_lo, vga_med, vga_hi})
    for (const int size : {1, 2})
      for (const int gap : {0, 1, 7, 8, 9, 16})
        for (size_t length = 1; length <= 5; ++length) {
          SCOPED_TRACE("mode " + std::to_string(mode) + ", size " + std::to_string(size) + ", " + std::to_string(gap) +
                       " pixels from the edge, length " + std::to_string(length));
          set_graph_mode(mode);
          fill_randomly(rng, rows_now() - 24);
          set_viewport(0, 0, max_width - 1, rows_now() - 1, static_cast<bool>(rng() % 2));
          set_text_style(default_font, horiz_dir, size);
          const int colour = static_cast<int>(rng() % 16), old_colour = static_cast<int>(rng() % 16);
          const std::string old_text = random_text(rng, length), new_text = random_text(rng, length);
          const int x = max_width - gap - static_cast<int>(length) * 8 * size, y = rows_now() - 8 * size;
          Model model{screen_copy(), 0, 0, max_width - 1, rows_now() - 1};
          set_color(colour);
          take_written_rows();
          replace_text_xy(x, y, old_text, old_colour, new_text);
          EXPECT_EQ(unnoted_change(model.pixels), "");
          model.text(x, y, old_text, size, old_colour);
          model.text(x, y, new_text, size, colour);
          ASSERT_EQ(first_difference(model.pixels), "") << "replacement";
          out_text_xy(x, y, old_text);
          EXPECT_EQ(unnoted_change(model.pixels), "");
          model.text(x, y, old_text, size, colour);
          ASSERT_EQ(first_difference(model.pixels), "") << "plain write";
        }
}

// Held text lines against the texts they stand for. One random programme runs twice on the same random screen:
// once with the lines held (hold_text_line after drawing a line's text on its background, change_held_text for
// each new text, and, where either refuses, replace_text_xy as a caller does), once with replace_text_xy alone.
// Between the changes come other drawing over and beside the lines (lines, bars, pixels, texts, images, clearing
// the viewport), viewports that cut lines, holds on cells that do not show the text, lines held over each other,
// and reads of the pixels (framebuffer, get_pixel, get_image): every read must give the same in both runs, and
// the rows the held run changed between two frames must lie within the rows it noted.
TEST_F(GraphText, HeldLinesLeaveThePixelsOfTheReplacementsTheyStandFor) {
  enum Kind { hold, change, line_over, bar_over, pixel_over, text_over, image_back, clear_view, viewport, read };
  struct Op {
    Kind kind;
    int line, x, y, a, b;  // the line, a point or rectangle, colours or sizes, as the kind needs
    std::string text;
    bool flag;
  };
  struct Line {
    long long sx, sy;  // the top-left corner on the screen
    int colour, background;
    std::string text;  // what the caller has drawn there
    bool used = false;
  };
  std::mt19937 rng(2026);
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  // The programme, made before either run: a change's new text depends only on the texts before it.
  std::vector<Op> ops;
  std::vector<Line> plan(held_text_lines);
  for (int i = 0; i < 6000; ++i) {
    const int r = pick(100);
    Op op{read, pick(held_text_lines), 0, 0, 0, 0, "", false};
    if (r < 10 || !plan[op.line].used) {
      Line& l = plan[op.line];
      op.kind = hold;
      // Mostly on a row of their own inside the screen; some over others or over the screen's edge.
      op.x = pick(10) == 0 ? max_width - 8 * pick(12) : 8 * pick(60) + pick(3);
      op.y = pick(10) == 0 ? pick(screen_height) : 20 + 12 * op.line;
      op.text = random_text(rng, 1 + pick(pick(4) == 0 ? held_text_room + 2 : 12));
      op.a = pick(16);
      op.b = pick(16);
      op.flag = pick(8) != 0;  // drawn on its background first, else on whatever lies there
      l = {op.x, op.y, op.a, op.b, op.text, true};
    } else if (r < 75) {
      Line& l = plan[op.line];
      op.kind = change;
      op.text = l.text;
      for (int k = 1 + pick(3); k > 0; --k)
        op.text[static_cast<size_t>(pick(static_cast<int>(l.text.size())))] = static_cast<char>(rng());
      l.text = op.text;
    } else if (r < 78) {
      op.kind = line_over;
      op.x = pick(max_width), op.y = pick(screen_height), op.a = pick(max_width), op.b = pick(screen_height);
      op.flag = pick(2);  // thick
    } else if (r < 80) {
      op.kind = bar_over;
      op.x = pick(max_width), op.y = pick(screen_height), op.a = op.x + pick(40), op.b = op.y + pick(20);
    } else if (r < 83) {
      op.kind = pixel_over;
      op.x = pick(max_width), op.y = pick(screen_height);
    } else if (r < 86) {
      op.kind = text_over;
      op.x = pick(max_width), op.y = pick(screen_height), op.text = random_text(rng, 1 + pick(6));
      op.flag = pick(2);  // as a replacement of a text of the same length
    } else if (r < 88) {
      op.kind = image_back;
      op.x = pick(max_width - 40), op.y = pick(120), op.a = pick(max_width - 40), op.b = pick(120);
    } else if (r < 89) {
      op.kind = clear_view;
    } else if (r < 92) {
      op.kind = viewport;
      op.flag = pick(3) != 0;  // the whole screen, else a part that may cut lines
      op.x = pick(300), op.y = pick(60), op.a = op.x + 100 + pick(239), op.b = op.y + 40 + pick(200);
    } else {
      op.kind = read;
      op.x = pick(3), op.y = pick(max_width), op.a = pick(120);
    }
    ops.push_back(op);
  }

  int changes_held = 0, holds_refused = 0;  // in the held run
  // One run: every read's result in order.
  const auto run = [&](bool held) {
    std::mt19937 screen_rng(7);
    fill_randomly(screen_rng);
    set_text_style(default_font, horiz_dir, 1);
    set_text_justify(left_text, top_text);
    take_written_rows();
    std::vector<uint8_t> frame = screen_copy();
    std::vector<std::vector<uint8_t>> reads;
    std::vector<Line> lines(held_text_lines);
    std::vector<uint8_t> image(image_size(0, 0, 39, 9));
    for (const Op& op : ops) {
      const ViewportSettings v = get_view_settings();
      switch (op.kind) {
        case hold: {
          Line& l = lines[static_cast<size_t>(op.line)];
          l = {op.x, op.y, op.a, op.b, op.text, true};
          if (op.flag) {
            set_fill_style(solid_fill, l.background);
            bar(static_cast<int>(l.sx - v.left), static_cast<int>(l.sy - v.top),
                static_cast<int>(l.sx - v.left) + 8 * static_cast<int>(l.text.size()) - 1,
                static_cast<int>(l.sy - v.top) + 7);
          }
          set_color(l.colour);
          out_text_xy(static_cast<int>(l.sx - v.left), static_cast<int>(l.sy - v.top), l.text);
          if (held)
            holds_refused += !hold_text_line(op.line, static_cast<int>(l.sx - v.left), static_cast<int>(l.sy - v.top),
                                             l.text, l.colour, l.background);
          break;
        }
        case change: {
          Line& l = lines[static_cast<size_t>(op.line)];
          const bool kept = held && change_held_text(op.line, op.text);
          changes_held += kept;
          if (!kept) {
            set_color(l.colour);
            replace_text_xy(static_cast<int>(l.sx - v.left), static_cast<int>(l.sy - v.top), l.text, l.background,
                            op.text);
            // Held again where the cells allow it, as the run screen's panel does.
            if (held)
              holds_refused += !hold_text_line(op.line, static_cast<int>(l.sx - v.left), static_cast<int>(l.sy - v.top),
                                               op.text, l.colour, l.background);
          }
          l.text = op.text;
          break;
        }
        case line_over:
          set_color(pick(16));
          set_line_style(solid_line, 0xFFFF, op.flag ? thick_width : norm_width);
          line(op.x - v.left, op.y - v.top, op.a - v.left, op.b - v.top);
          break;
        case bar_over:
          set_fill_style(solid_fill, op.a % 16);
          bar(op.x - v.left, op.y - v.top, op.a - v.left, op.b - v.top);
          break;
        case pixel_over: put_pixel(op.x - v.left, op.y - v.top, op.x % 16); break;
        case text_over:
          set_color(op.y % 16);
          if (op.flag) replace_text_xy(op.x - v.left, op.y - v.top, op.text, op.x % 16, op.text);
          else out_text_xy(op.x - v.left, op.y - v.top, op.text);
          break;
        case image_back:
          get_image(op.x - v.left, op.y - v.top, op.x - v.left + 39, op.y - v.top + 9, image.data());
          put_image(op.a - v.left, op.b - v.top, image.data());
          break;
        case clear_view: clear_viewport(); break;
        case viewport:
          if (op.flag) set_viewport(0, 0, max_width - 1, screen_height - 1, true);
          else set_viewport(op.x, op.y, op.a, op.b, true);
          break;
        case read:
          if (op.x == 0) {
            reads.push_back(screen_copy());
          } else if (op.x == 1) {
            reads.push_back({static_cast<uint8_t>(get_pixel(op.y - v.left, op.a - v.top))});
          } else {
            const std::string unnoted = unnoted_change(frame);
            if (!unnoted.empty()) ADD_FAILURE() << (held ? "held: " : "plain: ") << unnoted;
            frame = screen_copy();
            reads.push_back(frame);
          }
          break;
      }
    }
    reads.push_back(screen_copy());
    set_viewport(0, 0, max_width - 1, screen_height - 1, true);
    return reads;
  };
  // The random colours of the foreign drawing come from one generator in both runs.
  const std::mt19937 colours = rng;
  const std::vector<std::vector<uint8_t>> plain = run(false);
  rng = colours;
  const std::vector<std::vector<uint8_t>> held = run(true);
  ASSERT_EQ(held.size(), plain.size());
  for (size_t k = 0; k < plain.size(); ++k) {
    ASSERT_EQ(held[k].size(), plain[k].size()) << "read " << k;
    if (held[k] == plain[k]) continue;
    size_t i = 0;
    while (held[k][i] == plain[k][i]) ++i;
    FAIL() << "read " << k << ": pixel (" << i % max_width << "," << i / max_width << ") is " << int{held[k][i]}
           << " held, " << int{plain[k][i]} << " drawn";
  }
  // Both ways were taken often: the lines were held and changed, and refused where their cells did not allow it.
  EXPECT_GT(changes_held, 500);
  EXPECT_GT(holds_refused, 100);
}

}  // namespace
