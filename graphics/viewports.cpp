// VPorts viewports: opening with border, title and footer, tiling and stacking with saved images, world coordinates.
#include <cassert>
#include <cstdlib>
#include <string>

#include "graphics/vports.h"
#include "graphics/vports_internal.h"
#include "platform/graph.h"

namespace graphics {

namespace {

// The state lives in vports.cpp (detail::VPortsState); this file reads it through this reference.
detail::VPortsState& state = detail::vports_state();

// Longer titles and footers lose their tail in open_viewport before anything is drawn.
constexpr size_t max_label = 72;

// The surface's drawing state into a record.
void read_surface_state(ViewportRec& vp) {
  vp.bk_colour = static_cast<int16_t>(platform::get_bk_color());
  vp.colour = static_cast<int16_t>(platform::get_color());
  const platform::TextSettings t = platform::get_text_settings();
  vp.text_settings[0] = static_cast<int16_t>(t.font);
  vp.text_settings[1] = static_cast<int16_t>(t.direction);
  vp.text_settings[2] = static_cast<int16_t>(t.char_size);
  vp.text_settings[3] = static_cast<int16_t>(t.horiz);
  vp.text_settings[4] = static_cast<int16_t>(t.vert);
  const platform::LineSettings l = platform::get_line_settings();
  vp.line_settings[0] = static_cast<int16_t>(l.style);
  // The 16-bit pattern may turn negative here, 0xFFFF being kept as -1; activate_top casts it back
  // to uint16_t, which gives 0xFFFF again.
  vp.line_settings[1] = static_cast<int16_t>(l.pattern);
  vp.line_settings[2] = static_cast<int16_t>(l.thickness);
  const platform::FillSettings f = platform::get_fill_settings();
  vp.fill_settings[0] = static_cast<int16_t>(f.pattern);
  vp.fill_settings[1] = static_cast<int16_t>(f.colour);
}

// Clear the device and give the surface its defaults with the library's two colours.
void reset_screen() {
  // The colours come last because graph_defaults resets them too.
  platform::clear_device();
  platform::graph_defaults();
  platform::set_bk_color(state.colours.background);
  platform::set_color(state.colours.foreground);
}

// Runs before a new viewport touches the surface, so that the current top can later resume with
// its own pen position, colours and styles. With none open, the new one starts from a cleared
// screen.
void save_drawing_state() {
  if (state.top) {
    state.top->cp_x = static_cast<int16_t>(platform::get_x());
    state.top->cp_y = static_cast<int16_t>(platform::get_y());
    read_surface_state(*state.top);
  } else {
    reset_screen();
  }
}

// Edges are inclusive: a right edge at 99 overlaps a left edge at 99, but not one at 100.
bool overlap(const ViewportRec& a, const ViewportRec& b) {
  return !(a.outer_bottom < b.outer_top || b.outer_bottom < a.outer_top || a.outer_right < b.outer_left ||
           b.outer_right < a.outer_left);
}

// Marks the viewports that p will disturb; p must not be in the list yet, or it would mark itself.
// The second pass spreads marks from each marked viewport to later ones that overlap it. One pass
// in list order is enough, since a newly marked viewport is still ahead of q.
void mark_overlaps(ViewportRec& p) {
  state.overlap_found = false;
  for (ViewportRec* q = state.first; q; q = q->next) q->marked = false;
  for (ViewportRec* q = state.first; q; q = q->next) {
    if (overlap(*q, p)) q->marked = state.overlap_found = true;
  }
  if (!state.overlap_found) return;
  for (ViewportRec* q = state.first; q; q = q->next) {
    if (!q->marked || !q->next) continue;
    for (ViewportRec* r = q->next; r; r = r->next) {
      if (overlap(*r, *q)) r->marked = state.overlap_found = true;
    }
  }
}

// Copies the screen inside q's outer rectangle as two images split at split_row: with a height of
// 100, rows 0 to 49 and 50 to 99. Coordinates count from q's own corner, and the surface viewport
// is left on q, so the caller must set its own afterwards.
void save_area(ViewportRec& q) {
  q.upper_image = vports_alloc(q.upper_size);
  vports_message(q.upper_image != nullptr, msg_memory);
  q.lower_image = vports_alloc(q.lower_size);
  vports_message(q.lower_image != nullptr, msg_memory);
  platform::set_viewport(q.outer_left, q.outer_top, q.outer_right, q.outer_bottom, true);
  platform::get_image(0, 0, q.width_less_1, q.split_row, q.upper_image);
  platform::get_image(0, q.split_row + 1, q.width_less_1, q.height_less_1, q.lower_image);
  q.contents_saved = true;
}

// Must run before p's area is cleared. When stacking, p itself keeps the picture it covers; when
// tiling, each overlapped viewport keeps its own contents. Once on, stacking lasts until
// activate_top finds no viewport left.
void register_viewport(ViewportRec& p) {
  state.stacking = state.stacking || !state.tiling_allowed;
  if (state.stacking) {
    if (state.first) save_area(p);  // the screen under p; the first viewport saves nothing
  } else {
    mark_overlaps(p);
    if (state.overlap_found) {
      for (ViewportRec* q = state.first; q; q = q->next) {
        // A viewport already saved is skipped: a second save would overwrite the pointers to its
        // buffers.
        if (q->marked && !q->contents_saved) save_area(*q);
      }
    }
  }
  p.prev = state.top;
  p.next = nullptr;
  if (state.top) state.top->next = &p;
  if (!state.first) state.first = &p;
  state.top = &p;
  p.temporary = state.stacking;
}

}  // namespace

// In a stacked viewport contents_saved is cleared after the save, so its images are recognised by
// temporary and a predecessor; the first viewport covered nothing and has none.
bool holds_images(const ViewportRec& vp) { return vp.contents_saved || (vp.temporary && vp.prev != nullptr); }

void open_viewport(ViewportRec*& vp, int x, int y, int width, int height, int border, std::string_view title_in,
                   std::string_view footer_in) {
  const std::string title(title_in.substr(0, max_label));
  const std::string footer(footer_in.substr(0, max_label));
  vports_message(state.ready, msg_not_initialized);
  // With max_x 639, x = 0 and width 640 just fit, while x = 1 and width 640 give 641 and are
  // refused.
  vports_message(0 <= x && x < state.max_x && 0 <= y && y < state.max_y && width >= 20 && height >= 20 &&
                     x + width <= state.max_x + 1 && y + height <= state.max_y + 1 && border >= 0 && border <= 7,
                 msg_open_viewport);
  save_drawing_state();

  auto* p = static_cast<ViewportRec*>(vports_alloc(sizeof(ViewportRec)));
  vports_message(p != nullptr, msg_memory);
  *p = ViewportRec{};
  // Until register_viewport links the record, no list holds it; pending keeps track of it
  // meanwhile.
  state.pending = p;

  p->width_less_1 = static_cast<int16_t>(width - 1);
  p->height_less_1 = static_cast<int16_t>(height - 1);
  p->split_row = static_cast<int16_t>(p->height_less_1 / 2);
  // The outer rectangle stays fixed for overlap tests and images; the inner one shrinks below for
  // border, title and footer.
  p->left = p->outer_left = static_cast<int16_t>(x);
  p->right = p->outer_right = static_cast<int16_t>(x + p->width_less_1);
  p->top = p->outer_top = static_cast<int16_t>(y);
  p->bottom = p->outer_bottom = static_cast<int16_t>(y + p->height_less_1);

  const unsigned upper = platform::image_size(0, 0, p->width_less_1, p->split_row);
  const unsigned lower = platform::image_size(0, p->split_row + 1, p->width_less_1, p->height_less_1);
  vports_message(upper != 0 && lower != 0, msg_viewport_memory);
  p->upper_size = static_cast<uint16_t>(upper);
  p->lower_size = static_cast<uint16_t>(lower);

  register_viewport(*p);
  state.pending = nullptr;
  // Taken before the border and labels change colours and styles, so activate_top can undo those
  // changes and the new viewport inherits the settings in force before it.
  read_surface_state(*p);

  platform::set_viewport(p->outer_left, p->outer_top, p->outer_right, p->outer_bottom, true);
  platform::clear_viewport();
  // save_area may have set this for p. Left true, it would make activate_top release the picture
  // of the screen under p.
  p->contents_saved = false;

  if (border > 0) {
    platform::set_color(state.colours.frame);
    platform::set_line_style(platform::solid_line, 0, platform::norm_width);
    // Nested one-pixel frames: width 100 and border 2 draw columns 0 and 99, then 1 and 98.
    for (int i = 0; i < border; ++i) platform::rectangle(i, i, p->width_less_1 - i, p->height_less_1 - i);
    p->left = static_cast<int16_t>(p->left + border);
    p->top = static_cast<int16_t>(p->top + border);
    p->right = static_cast<int16_t>(p->right - border);
    p->bottom = static_cast<int16_t>(p->bottom - border);
    platform::set_viewport(p->left, p->top, p->right, p->bottom, true);
  }

  if (!title.empty() || !footer.empty()) {
    platform::set_text_style(platform::default_font, platform::horiz_dir, 1);
    platform::set_text_justify(platform::center_text, 1);
    const int cx = (p->right - p->left) / 2 + 1;
    if (!title.empty()) {
      platform::set_color(state.colours.title);
      platform::out_text_xy(cx, 6, title);
      platform::set_line_style(platform::solid_line, 0, platform::norm_width);
      platform::set_color(state.colours.frame);
      platform::line(0, 12, p->right - p->left, 12);
      // The title takes 13 rows, 0 to 11 for the text and 12 for the line, so the inner area
      // starts just below the line.
      p->top = static_cast<int16_t>(p->top + 13);
      platform::set_viewport(p->left, p->top, p->right, p->bottom, true);
    }
    if (!footer.empty()) {
      platform::set_color(state.colours.footer);
      platform::set_text_justify(platform::right_text, 1);
      const int fx = (p->right - p->left) - 6;
      // Measured after the title has moved top. If bottom - top is 100, fy is 94, the text is
      // placed at 96 and the line at 88; taking 13 off bottom makes 87 the last inner row.
      const int fy = (p->bottom - p->top) - 6;
      platform::out_text_xy(fx, fy + 2, footer);
      platform::set_color(state.colours.frame);
      platform::line(0, fy - 6, p->right - p->left, fy - 6);
      p->bottom = static_cast<int16_t>(p->bottom - 13);
    }
  }

  p->cp_x = 0;
  p->cp_y = static_cast<int16_t>(p->bottom - p->top);
  vp = p;
  // This order matters: set_scale needs viewport_open, which activate_top sets, and works on the
  // final inner rectangle.
  activate_top();
  set_scale(0.0L, 0.0L, 100.0L, 100.0L);
}

void open_full_viewport(ViewportRec*& vp, int border, std::string_view title, std::string_view footer) {
  // Makes register_viewport choose stacking, for this viewport and those opened over it.
  state.tiling_allowed = false;
  open_viewport(vp, 0, 0, state.max_x + 1, state.max_y + 1, border, title, footer);
}

// Makes the surface match the top record after the list has changed. With no top it returns the
// library to its starting state: empty list, tiling allowed again, cleared screen.
void activate_top() {
  ViewportRec* t = state.top;
  if (t) {
    platform::set_viewport(t->left, t->top, t->right, t->bottom, true);
    platform::set_bk_color(t->bk_colour);
    platform::set_color(t->colour);
    platform::set_text_style(t->text_settings[0], t->text_settings[1], t->text_settings[2]);
    platform::set_text_justify(t->text_settings[3], t->text_settings[4]);
    platform::set_line_style(t->line_settings[0], static_cast<uint16_t>(t->line_settings[1]), t->line_settings[2]);
    platform::set_fill_style(t->fill_settings[0], t->fill_settings[1]);
    platform::move_to(t->cp_x, t->cp_y);
    if (t->contents_saved) {
      detail::release_images(*t);  // the saved contents are dropped, not drawn
      t->contents_saved = false;
    }
    state.viewport_open = true;
  } else {
    state.first = nullptr;
    state.viewport_open = false;
    state.stacking = false;
    state.tiling_allowed = true;
    reset_screen();
  }
}

// Walks from newest to oldest, reading prev before the record is freed. Covered pictures are not
// redrawn, because activate_top clears the whole screen once top is null.
void close_all_viewports() {
  vports_message(state.ready, msg_not_initialized);
  ViewportRec* vp = state.top;
  while (vp) {
    ViewportRec* prev = vp->prev;
    // The image rule says which viewports hold buffers; a buffer left by a save that failed halfway
    // is released too.
    detail::release_images(*vp);
    vports_free(vp, sizeof(ViewportRec));
    vp = prev;
  }
  state.top = nullptr;
  activate_top();
}

// Sets factors and offsets so that x * sx + ox is 0 at xmin and y * sy + oy is 0 at ymax. For a
// 640 by 350 inner area and limits 0 to 100, sx is 6.4, sy is -3.5 and oy is 350; sy is negative
// because screen rows grow downward.
void set_scale(Real48 xmin, Real48 ymin, Real48 xmax, Real48 ymax) {
  vports_message(state.viewport_open, msg_closed_viewport);
  vports_message(r48_less(xmin, xmax) && r48_less(ymin, ymax), msg_scale);
  ViewportRec& t = *state.top;
  t.xmin = xmin;
  t.ymin = ymin;
  t.xmax = xmax;
  t.ymax = ymax;
  const Real48 dx = r48_sub(xmax, xmin);
  const Real48 dy = r48_sub(ymax, ymin);
  t.sx = r48_div(real48(t.right - t.left + 1), dx);
  t.ox = r48_mul(r48_neg(xmin), t.sx);
  t.sy = r48_div(real48(t.top - t.bottom - 1), dy);
  t.oy = r48_mul(r48_neg(ymax), t.sy);
  // Takes the positive scale of the axis with the smaller world span; equal spans use the vertical
  // one, 3.5 in the example above.
  t.s = r48_less(dx, dy) ? t.sx : r48_neg(t.sy);
  // The world position (xmin, ymin) and the pen below both start at the bottom left corner.
  t.world_x = xmin;
  t.world_y = ymin;
  t.world_zero = real48(0.0L);
  t.world_flag = true;
  t.cp_x = 0;
  t.cp_y = static_cast<int16_t>(t.bottom - t.top);
  platform::move_to(t.cp_x, t.cp_y);
}

// Limits are rounded before they are compared, so two that differ only beyond 40 significant bits
// count as equal and fail the scale check.
void set_scale(long double xmin, long double ymin, long double xmax, long double ymax) {
  set_scale(real48(xmin), real48(ymin), real48(xmax), real48(ymax));
}

ViewportRec* first_viewport() { return state.first; }
ViewportRec* top_viewport() { return state.top; }

int viewport_count() {
  int count = 0;
  for (const ViewportRec* vp = state.first; vp; vp = vp->next) ++count;
  return count;
}

bool tiling_allowed() { return state.tiling_allowed; }
bool stacking() { return state.stacking; }
bool viewport_open() { return state.viewport_open; }

}  // namespace graphics
