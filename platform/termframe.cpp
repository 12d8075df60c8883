// The terminal's frames: the text screen or the graphics picture composed in cells, and the bytes that change what the
// terminal shows into it.
//
// Keeps what the terminal shows (its cells, the attributes in force, where its cursor stands, the
// sixel picture's place) so that a frame sends only what changed, cleared and whole after a redraw;
// composes the text screen cell for cell, the notice of a terminal too small, and the graphics screen as
// a sixel picture or in block characters (platform/termpicture.h). The display writes each frame at once.
#include "platform/termframe.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/graph.h"
#include "platform/render.h"
#include "platform/termpicture.h"

namespace platform {

namespace {

// The sixel picture is at most twice the screen's own size, so that a frame stays small.
constexpr int sixel_most_width = 1280;

// The PC colours as ANSI colour numbers (the PC has blue at 1 and red at 4, ANSI the other way round).
constexpr int ansi_of_pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// What the terminal shows now.
enum class Shown { nothing, cells, sixel };

struct {
  TermGeometry term;  // the terminal, as the display last told it
  Shown shown = Shown::nothing;
  TermGrid grid;  // the cells shown (Shown::cells)
  TermCell pen;   // the attributes in force on the terminal
  bool pen_known = false;
  int at_col = -1, at_row = -1;  // where the terminal's cursor stands, -1: not known
  bool cursor_on = false;        // the cursor is shown
  int cursor_shape = -1;         // the shape sent last (1 block, 3 underline)
  int sixel_at[6] = {-1};        // the sixel picture shown: width, height, column, row, cell width, height
  bool full_redraw = true;       // clear and send everything at the next frame
  uint32_t palette[16]{};
  BlockPicture blocks;                  // the graphics screen in block characters, made again where it changed
  bool blocks_shown = false;            // the frame shown last is `blocks`, made of the frame step's frame before
  bool blocks_kept = false;             // and `next` holds it as `grid` does: the next frame writes only what changes
  std::vector<uint8_t> blocks_written;  // the box's cells the block picture wrote in this frame
  TermGrid next;                        // the frame being composed
  std::string out;                      // the frame's bytes
} frames;

// ---- Output ----

// A number in decimal onto the frame's bytes (no string of its own: a frame writes many of them).
void put_number(int n) {
  char digits[12];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, n);
  frames.out.append(digits, end.ptr);
}

void move_to(int col, int row) {
  if (frames.at_col == col && frames.at_row == row) return;
  frames.out += "\x1b[";
  put_number(row + 1);
  frames.out += ';';
  put_number(col + 1);
  frames.out += 'H';
  frames.at_col = col;
  frames.at_row = row;
}

void set_pen(const TermCell& cell) {
  if (frames.pen_known && frames.pen.plain == cell.plain && frames.pen.fg == cell.fg && frames.pen.bg == cell.bg &&
      frames.pen.blink == cell.blink && frames.pen.underline == cell.underline)
    return;
  frames.out += "\x1b[0";
  if (!cell.plain) {
    if (cell.blink) frames.out += ";5";
    if (cell.underline) frames.out += ";4";
    const int fg = ansi_of_pc[cell.fg & 7] + ((cell.fg & 8) ? 90 : 30);
    const int bg = ansi_of_pc[cell.bg & 7] + ((cell.bg & 8) ? 100 : 40);
    frames.out += ';';
    put_number(fg);
    frames.out += ';';
    put_number(bg);
  }
  frames.out += 'm';
  frames.pen = cell;
  frames.pen_known = true;
}

void put_utf8(char32_t c) {
  if (c < 0x80) {
    frames.out += static_cast<char>(c);
  } else if (c < 0x800) {
    frames.out += static_cast<char>(0xC0 | (c >> 6));
    frames.out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    frames.out += static_cast<char>(0xE0 | (c >> 12));
    frames.out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    frames.out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The changed cells of `frames.next` against the cells shown (all of them after a full redraw).
void send_cells(bool all) {
  const TermGrid& next = frames.next;
  for (int row = 0; row < next.rows; ++row) {
    for (int col = 0; col < next.cols; ++col) {
      const TermCell& cell = next.at(col, row);
      if (!all && frames.grid.at(col, row) == cell) continue;
      move_to(col, row);
      set_pen(cell);
      put_utf8(cell.ch);
      // Without line wrap the cursor stays in the last column.
      frames.at_col = col + 1 < next.cols ? col + 1 : -1;
      if (frames.at_col < 0) frames.at_row = -1;
    }
  }
  std::swap(frames.grid, frames.next);  // every frame composes all of `next` anew
}

// The cells of `box` that the block picture wrote in this frame (`frames.blocks_written`), where they differ
// from the cells shown, in the order send_cells takes them; every other cell is as shown. `next` and the cells
// shown stay the same.
void send_written_cells(const CellBox& box) {
  const TermGrid& next = frames.next;
  for (int row = 0; row < box.rows; ++row) {
    const uint8_t* written = frames.blocks_written.data() + static_cast<size_t>(row) * box.cols;
    for (int c = 0; c < box.cols; ++c) {
      if (!written[c]) continue;
      const int col = box.left + c, grid_row = box.top + row;
      const TermCell& cell = next.at(col, grid_row);
      TermCell& shown = frames.grid.at(col, grid_row);
      if (shown == cell) continue;
      move_to(col, grid_row);
      set_pen(cell);
      put_utf8(cell.ch);
      shown = cell;
      // Without line wrap the cursor stays in the last column.
      frames.at_col = col + 1 < next.cols ? col + 1 : -1;
      if (frames.at_col < 0) frames.at_row = -1;
    }
  }
}

void show_cursor(bool on) {
  if (on == frames.cursor_on) return;
  frames.out += on ? "\x1b[?25h" : "\x1b[?25l";
  frames.cursor_on = on;
}

// ---- Composing ----

void compose_notice() {
  clear_grid(frames.next, frames.term.cols, frames.term.rows);
  const std::string lines[] = {
      "Terminal jest za maly: " + std::to_string(frames.term.cols) + " x " + std::to_string(frames.term.rows) +
          " znakow.",
      "Potrzeba co najmniej 80 x 25.",
      "Powieksz okno terminala - program pracuje dalej.",
      "Klawisze nacisniete teraz sa pomijane.",
  };
  // Each line cut into pieces as wide as the terminal, the whole in the middle.
  std::vector<std::string> pieces;
  for (const std::string& line : lines)
    for (size_t at = 0; at < line.size(); at += static_cast<size_t>(frames.term.cols))
      pieces.push_back(line.substr(at, static_cast<size_t>(frames.term.cols)));
  const int top = std::max(0, (frames.term.rows - static_cast<int>(pieces.size())) / 2);
  for (size_t i = 0; i < pieces.size() && top + static_cast<int>(i) < frames.term.rows; ++i) {
    const int left = std::max(0, (frames.term.cols - static_cast<int>(pieces[i].size())) / 2);
    for (size_t c = 0; c < pieces[i].size(); ++c)
      frames.next.at(left + static_cast<int>(c), top + static_cast<int>(i)).ch =
          static_cast<unsigned char>(pieces[i][c]);
  }
}

// The cell colours of an attribute, in colour or as the monochrome adapter shows it.
TermCell text_cell(uint8_t ch, uint8_t attr, bool mono) {
  TermCell cell;
  cell.ch = cp437_to_unicode(ch);
  cell.blink = (attr & 0x80) != 0;
  if (!mono) {
    cell.fg = attr & 0x0F;
    cell.bg = (attr >> 4) & 0x07;
    return cell;
  }
  const int low = attr & 0x77;
  if (low == 0x00) cell.fg = cell.bg = 0;
  else if (low == 0x70) cell.fg = 0, cell.bg = 7;
  else cell.fg = (attr & 0x08) ? 15 : 7, cell.bg = 0, cell.underline = (attr & 0x07) == 0x01;
  return cell;
}

// The text screen in the middle of the terminal; the cursor's place on the terminal in `cursor_col/row`.
void compose_text(int& cursor_col, int& cursor_row) {
  clear_grid(frames.next, frames.term.cols, frames.term.rows);
  const int columns = screen_columns();
  const int left = (frames.term.cols - columns) / 2, top = (frames.term.rows - text_rows) / 2;
  const uint8_t* cells = screen_block();
  const bool mono = current_mode() == mode_mono;
  for (int row = 0; row < text_rows; ++row)
    for (int col = 0; col < columns; ++col) {
      const uint8_t* c = cells + row * text_cols * 2 + col * 2;
      frames.next.at(left + col, top + row) = text_cell(c[0], c[1], mono);
    }
  const WindowCorners corners = window_corners();
  cursor_col = left + corners.left + where_x() - 1;
  cursor_row = top + corners.top + where_y() - 1;
}

// ---- Frames ----

// The cell size in pixels, when the terminal has told its size in pixels.
bool cell_pixels(int& w, int& h) {
  if (frames.term.area_w <= 0 || frames.term.area_h <= 0) return false;
  w = frames.term.area_w / frames.term.cols;
  h = frames.term.area_h / frames.term.rows;
  return w > 0 && h > 0;
}

void begin_frame(bool clear) {
  frames.out.clear();
  frames.out += "\x1b[?2026h";  // synchronized output, where the terminal has it
  if (clear) {
    frames.out += "\x1b[0m\x1b[2J";
    frames.pen_known = false;
    frames.at_col = frames.at_row = -1;
  }
}

void end_frame() {
  frames.out += "\x1b[?2026l";
  frames.full_redraw = false;
}

void compose_text_frame() {
  frames.blocks_shown = false;
  frames.blocks_kept = false;
  const bool clear = frames.full_redraw || frames.shown != Shown::cells;
  begin_frame(clear);
  int cursor_col = 0, cursor_row = 0;
  const bool fits = !term_too_small(frames.term);
  if (fits) compose_text(cursor_col, cursor_row);
  else compose_notice();
  if (clear) clear_grid(frames.grid, frames.term.cols, frames.term.rows);
  send_cells(clear);
  const CursorLines lines = cursor_scan_lines(cursor_start_line(), cursor_end_line());
  const bool cursor = fits && cursor_shown() && lines.visible && cursor_col >= 0 && cursor_col < frames.term.cols &&
                      cursor_row >= 0 && cursor_row < frames.term.rows;
  if (cursor) {
    const int shape = lines.first <= cell_lines / 2 ? 1 : 3;  // blinking block or blinking underline
    if (shape != frames.cursor_shape && !frames.term.linux_console) {
      frames.out += "\x1b[" + std::to_string(shape) + " q";
      frames.cursor_shape = shape;
    }
    frames.at_col = frames.at_row = -1;
    move_to(cursor_col, cursor_row);
  }
  show_cursor(cursor);
  end_frame();
  frames.shown = Shown::cells;
}

// `before`: the framebuffer of the frame before, where it has the same size (a sixel frame then sends
// only the cells that changed), else null.
void compose_graphics_frame(const uint8_t* pixels, int height, const uint8_t* before, int first_row, int last_row,
                            const uint64_t* rows) {
  const bool blocks_of_before = frames.blocks_shown && before;
  const bool blocks_kept = blocks_of_before && frames.blocks_kept;
  frames.blocks_shown = false;
  frames.blocks_kept = false;
  int cw = 0, ch = 0;
  const bool fits = !term_too_small(frames.term);
  if (fits && frames.term.sixel && cell_pixels(cw, ch) && frames.term.rows >= 2) {
    // The picture at 4:3, as large as the terminal allows, one row kept free below it (no scrolling).
    const int room_w = frames.term.cols * cw, room_h = (frames.term.rows - 1) * ch;
    int w = std::min(room_w, room_h * 4 / 3);
    w = std::min(w, sixel_most_width);
    const int h = w * 3 / 4;
    const int col = std::max(0, (frames.term.cols - (w + cw - 1) / cw) / 2);
    const int row = std::max(0, (frames.term.rows - 1 - (h + ch - 1) / ch) / 2);
    // The same place and size as the picture shown: only the cells that changed are sent again.
    const int at[6] = {w, h, col, row, cw, ch};
    const bool again = !frames.full_redraw && frames.shown == Shown::sixel &&
                       std::memcmp(at, frames.sixel_at, sizeof at) == 0 && before;
    begin_frame(!again);
    show_cursor(false);
    if (again) {
      for (const SixelPart& part :
           changed_cells(before, pixels, max_width, height, w, h, cw, ch, first_row, last_row, rows)) {
        frames.at_col = frames.at_row = -1;
        move_to(col + part.x0 / cw, row + part.y0 / ch);
        append_sixel(frames.out, pixels, max_width, height, w, h, part, frames.palette);
      }
    } else {
      frames.at_col = frames.at_row = -1;
      move_to(col, row);
      append_sixel(frames.out, pixels, max_width, height, w, h, frames.palette);
    }
    frames.at_col = frames.at_row = -1;
    end_frame();
    std::memcpy(frames.sixel_at, at, sizeof at);
    frames.shown = Shown::sixel;
    return;
  }
  const bool clear = frames.full_redraw || frames.shown != Shown::cells;
  begin_frame(clear);
  // The cells' shape: the terminal's own when it tells it, else the usual one of twice as high as wide.
  if (!cell_pixels(cw, ch)) cw = 1, ch = 2;
  const CellBox box = fits ? fit_box(frames.term.cols, frames.term.rows, cw, ch) : CellBox{};
  const bool quadrants = !frames.term.linux_console;
  if (fits && blocks_kept && !clear && frames.next.cols == frames.term.cols && frames.next.rows == frames.term.rows) {
    // `next` and the cells shown hold the picture of the frame before: only the cells it writes can differ.
    update_block_picture(frames.blocks, pixels, max_width, height, box, quadrants, frames.next, before, first_row,
                         last_row, &frames.blocks_written, rows);
    send_written_cells(box);
    frames.blocks_shown = frames.blocks_kept = true;
    show_cursor(false);
    end_frame();
    frames.shown = Shown::cells;
    return;
  }
  if (fits) {
    // Around the picture, blanks in black.
    TermCell blank;
    blank.fg = 7;
    blank.bg = 0;
    frames.next.cols = frames.term.cols;
    frames.next.rows = frames.term.rows;
    frames.next.cells.assign(static_cast<size_t>(frames.term.cols) * frames.term.rows, blank);
    // Made of the frame before: only the rows the frame step names can differ from it.
    if (blocks_of_before)
      update_block_picture(frames.blocks, pixels, max_width, height, box, quadrants, frames.next, before, first_row,
                           last_row, nullptr, rows);
    else update_block_picture(frames.blocks, pixels, max_width, height, box, quadrants, frames.next);
    frames.blocks_shown = true;
  } else {
    compose_notice();
  }
  if (clear) clear_grid(frames.grid, frames.term.cols, frames.term.rows);
  send_cells(clear);
  if (fits) {
    // The picture composed is kept as shown, for the next frame to write only what changes.
    frames.next = frames.grid;
    frames.blocks_kept = true;
  }
  show_cursor(false);
  end_frame();
  frames.shown = Shown::cells;
}

}  // namespace

bool term_too_small(const TermGeometry& term) { return term.cols < term_need_cols || term.rows < term_need_rows; }

void term_frames_start() {
  frames.shown = Shown::nothing;
  frames.grid = TermGrid{};
  frames.sixel_at[0] = -1;
  frames.blocks = BlockPicture{};
  frames.blocks_shown = frames.blocks_kept = false;
  for (int c = 0; c < 16; ++c) frames.palette[c] = palette_rgb(c);
  term_frames_forget();
}

void term_frames_forget() {
  frames.pen_known = false;
  frames.at_col = frames.at_row = -1;
  frames.cursor_on = false;
  frames.cursor_shape = -1;
  frames.full_redraw = true;
}

void term_frames_redraw() {
  frames.full_redraw = true;
  frames.blocks_shown = frames.blocks_kept = false;
}

const std::string& term_text_frame(const TermGeometry& term) {
  frames.term = term;
  compose_text_frame();
  return frames.out;
}

const std::string& term_graphics_frame(const TermGeometry& term, const uint8_t* pixels, int height,
                                       const uint8_t* before, int first_row, int last_row, const uint64_t* rows) {
  frames.term = term;
  compose_graphics_frame(pixels, height, before, first_row, last_row, rows);
  return frames.out;
}

}  // namespace platform
