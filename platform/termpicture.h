// Pictures for a text terminal: the graphics screen in block characters with its texts as characters, or as sixel
// graphics.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// One character cell of the terminal.
struct TermCell {
  char32_t ch = U' ';
  uint8_t fg = 7, bg = 0;  // PC colours 0..15
  bool blink : 1 = false;
  bool underline : 1 = false;
  bool plain : 1 = false;  // the terminal's own colours (around the program's screen), fg and bg unused
  bool operator==(const TermCell&) const = default;
};
static_assert(sizeof(TermCell) == 8, "a cell in eight bytes: a frame reads and writes every cell of the grid");

// The cells of the whole terminal, row after row.
struct TermGrid {
  int cols = 0, rows = 0;
  std::vector<TermCell> cells;
  TermCell& at(int col, int row) { return cells[static_cast<size_t>(row) * cols + col]; }
  const TermCell& at(int col, int row) const { return cells[static_cast<size_t>(row) * cols + col]; }
};
void clear_grid(TermGrid& grid, int cols, int rows);  // every cell a plain blank

// A character of the 8x8 graphics font found in a picture: its top left pixel, code and colour.
struct FoundGlyph {
  int x, y;
  uint8_t code;
  uint8_t colour;
};

// The printable ASCII characters (33..126, but '_', which any line would be) of the 8x8 font drawn in the
// picture (`width` x `height` colour numbers), each where all eight rows match the glyph's pixels in one
// colour exactly, nothing of that colour touches it from above or below, and no stroke of the glyph's
// edge columns runs on beyond it (so that lines are not taken for dashes). Sorted by row, then column.
std::vector<FoundGlyph> find_glyphs(const uint8_t* pixels, int width, int height);

// Where a picture lies in the terminal, in cells.
struct CellBox {
  int left, top, cols, rows;
};
// The largest box of 4:3 on the glass (cells `cell_w` by `cell_h` pixels, or any pair in their
// proportion) within `cols` x `rows`, in the middle.
CellBox fit_box(int cols, int rows, int cell_w, int cell_h);

// The picture in block characters inside `box` of `grid` (whose other cells are left as they are).
// With `quadrants` each cell shows 2x2 parts (the Unicode quadrant blocks), otherwise 1x2 (half blocks,
// which every console font has). A cell takes the colour its pixels show most as background and, of the
// others, a bright one (8..15, the lines and marks) before a dark one, then the one with the most pixels,
// as foreground; a part shows the foreground whenever any of its pixels has it, so that lines one pixel
// wide stay visible. Texts of the 8x8 font are written as characters, each run of them from the cell
// where it starts, the runs of one line of text after one another with blanks between them, each line
// on one row (the row next to it when another line has taken its cells), in its colour on its background;
// the cells beside a line that show only its background on its pixel rows are blanks of that background.
void block_picture(const uint8_t* pixels, int width, int height, const CellBox& box, bool quadrants, TermGrid& grid);

// A block picture kept from one frame to the next: the picture it was made of, the texts found in it
// and the cells in blocks. Empty at first.
struct BlockPicture {
  bool made = false;  // made of a picture (of `width` x `height`)
  int width = 0, height = 0;
  CellBox box{};
  bool quadrants = false;
  std::vector<uint8_t> pixels;        // the picture the cells were made of, unless its caller keeps it
  std::vector<FoundGlyph> glyphs;     // the texts found in it, sorted as find_glyphs sorts them
  std::vector<uint8_t> text_pixels;   // 1 where a text's pixel is
  std::vector<TermCell> blocks;       // the box's cells in blocks, row after row, the texts left out
  std::vector<uint16_t> row_colours;  // per cell column and pixel row the colours shown (bit c), texts aside
  struct LineBackground {
    int x0, x1, y, colour, bg;
  };
  std::vector<LineBackground> backgrounds;  // the colour found behind each line of text
  // A line of text in cells: its runs `first`..`last` (in the order the texts are sorted), the column of
  // each, its row, its background, the column after its last character, its blanks (the columns
  // between its runs and beside it that show only its background), the columns looked at for them, and its
  // characters as written last, and its place among the lines of the frame before (npos for a line that came
  // in this frame).
  struct TextLine {
    size_t first, last;
    std::vector<int> cols;
    int row, bg, end;
    std::vector<int> between, beside;
    int reach_from, reach_to;
    std::string codes;
    size_t was = std::string::npos;
  };
  std::vector<int> runs_shape;  // the runs the lines were laid out for: place, colour, length of each
  std::vector<TextLine> lines;  // the lines as laid out, with their blanks
  // Of each line, what a frame looks at first: its row, the rows and columns of cells over its pixels, its
  // background and the columns its blanks were decided on (as in TextLine).
  struct LineRows {
    int row, top, bottom, left, right, bg, reach_from, reach_to;
  };
  std::vector<LineRows> line_rows;
  std::vector<uint8_t> taken;                        // the box's cells the lines have taken
  std::vector<int> col_first, col_last;              // the first and last cell of the box over each pixel column
  std::vector<int> row_first, row_last;              // and over each pixel row
  std::vector<uint64_t> plane_scratch, row_scratch;  // the text search's working memory, kept for the next frame
  std::vector<uint32_t> text_cells;                  // the box's cells the texts were written into (row * cols + col)
  // A frame's working memory, kept for the next so that a frame of a run allocates next to nothing: the runs of
  // changed pixels (a row, its first and last changed column, the colours they were or are now: bit c for colour
  // c), the cells made again, the runs of texts (a row's characters in one colour at most one blank apart, 0
  // for a blank) and the texts' cells of the frame before.
  struct ChangedSpan {
    int y, x0, x1;
    unsigned colours;
  };
  std::vector<ChangedSpan> spans;
  std::vector<uint8_t> cells_made;
  struct TextRun {
    int x, y;
    uint8_t colour;
    std::string codes;
  };
  std::vector<TextRun> runs;
  std::vector<uint32_t> text_cells_before;
  // The text search's lists of one frame, kept for the next: the places in `glyphs` of the texts looked for
  // again, the texts found, those that left and came, and the part of the list made anew.
  std::vector<size_t> texts_again;
  std::vector<FoundGlyph> texts_now, texts_left, texts_came, texts_merged;
};
// The same picture as block_picture, made again only where the pixels changed since `picture` was made
// (all of it at first, or when the size, the box's size or `quadrants` changed): the texts are found
// again only where a window of the font could see a changed pixel (each row's changes in runs, the
// windows of runs far apart searched apart), and only the cells whose pixels changed or that a text
// came into or left are made again.
// Where the caller knows that only rows first_row..last_row can differ from the picture it was made of, the
// others are neither compared nor copied.
void update_block_picture(BlockPicture& picture, const uint8_t* pixels, int width, int height, const CellBox& box,
                          bool quadrants, TermGrid& grid, int first_row = 0, int last_row = 1 << 30);
// The same, where the caller keeps the picture it was last made of (`before`, of the same size): it is
// compared with that, and keeps no copy of its own (a later call without `before` makes it anew).
void update_block_picture(BlockPicture& picture, const uint8_t* pixels, int width, int height, const CellBox& box,
                          bool quadrants, TermGrid& grid, const uint8_t* before, int first_row, int last_row);
// The same again, where `grid` holds the box's cells as the picture's last call left them: only the cells
// that can differ from those are written (all of them where the box moved or the picture is made anew), each
// marked in `written` (the box's cells, row after row; resized to them), so that a frame need compare no other
// cell. Without `written` every cell of the box is written. Where `rows` is given, of first_row..last_row only
// the rows it marks (bit y % 64 of rows[y / 64]) can differ from `before`.
void update_block_picture(BlockPicture& picture, const uint8_t* pixels, int width, int height, const CellBox& box,
                          bool quadrants, TermGrid& grid, const uint8_t* before, int first_row, int last_row,
                          std::vector<uint8_t>* written, const uint64_t* rows = nullptr);

// A rectangle of the scaled picture: columns x0..x1-1, rows y0..y1-1.
struct SixelPart {
  int x0, y0, x1, y1;
};

// The picture scaled (nearest pixel) to `out_w` x `out_h`, or the part `part` of it, as a sixel image
// from its DCS to its ST, with the 16 colours of `palette` (0xRRGGBB) in its colour registers.
void append_sixel(std::string& out, const uint8_t* pixels, int width, int height, int out_w, int out_h,
                  const uint32_t palette[16]);
void append_sixel(std::string& out, const uint8_t* pixels, int width, int height, int out_w, int out_h,
                  const SixelPart& part, const uint32_t palette[16]);

// The parts of the picture scaled to `out_w` x `out_h` that differ between `before` and `after` (both
// `width` x `height`), in whole cells of `cell_w` x `cell_h` pixels of the scaled picture: one
// rectangle for each run of cell rows with changes, as wide as their changes reach. Empty when the
// pictures are the same. Where the caller knows that only rows first_row..last_row can differ (and of them,
// where `rows` is given, only those it marks: bit y % 64 of rows[y / 64]), the others are not compared.
std::vector<SixelPart> changed_cells(const uint8_t* before, const uint8_t* after, int width, int height, int out_w,
                                     int out_h, int cell_w, int cell_h, int first_row = 0, int last_row = 1 << 30,
                                     const uint64_t* rows = nullptr);

}  // namespace platform
