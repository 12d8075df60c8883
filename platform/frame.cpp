// The frame step: the screen last presented, what changed since, when a frame is due, how long a display may sleep.
#include "platform/frame.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <vector>

#include "platform/console.h"
#include "platform/display.h"
#include "platform/graph.h"
#include "platform/keyboard.h"
#include "platform/screensave.h"

namespace platform {

namespace {

// Cursor and attribute blink, as a VGA's: the cursor turns every quarter second, bit 7 every half second.
constexpr int64_t cursor_half_ms = 250;
constexpr int64_t attr_blink_half_ms = 500;

struct {
  FrameHost host{};  // the display using the frame step
  FrameOptions options;
  bool presented = false;            // a frame has been presented since frame_start
  bool graphics = false;             // the last frame was of the graphics screen
  int height = 0;                    // and its framebuffer rows
  std::vector<uint8_t> pixels;       // its framebuffer (graphics)
  WrittenRows written{0, -1, {}};    // the framebuffer's rows written since it (the others hold what it holds)
  uint64_t differ[row_set_words]{};  // the written rows that differ from it, as the last look found them
  uint8_t cells[screen_bytes]{};     // its cell block (text)
  TextView view{};                   // its cursor, mode and blink phases (text; cells point at `cells`)
  bool redraw = true;                // the whole screen is to be presented at the next frame
  bool pending = false;              // the screen changed while it was too early for a frame
  int64_t next_frame_ms = 0;         // the earliest clock for the next frame
  int64_t next_poll_look_ms = 0;     // when frame_poll next compares the screen with the last frame
  int64_t deferred_to = -1;          // the time frame_defer_ms last gave, until the wait for it begins
} state;

bool any_blinking_cell(const uint8_t* cells) {
  for (int i = 1; i < screen_bytes; i += 2)
    if (cells[i] & 0x80) return true;
  return false;
}

// The text screen as the core holds it now; the blink phases of `now` where the display draws them,
// else the cursor as the program sets it and every cell in its shown half.
TextView text_view(int64_t now) {
  TextView view{};
  view.cells = screen_block();
  view.row_bytes = text_cols * 2;
  view.columns = screen_columns();
  view.mono = current_mode() == mode_mono;
  const bool blink = state.options.draws_blink;
  view.blink_visible = !blink || (now / attr_blink_half_ms) % 2 == 0;
  const WindowCorners corners = window_corners();
  view.cursor_column = corners.left + where_x() - 1;
  view.cursor_row = corners.top + where_y() - 1;
  view.cursor_start = cursor_start_line();
  view.cursor_end = cursor_end_line();
  view.cursor_visible = cursor_shown() && (!blink || (now / cursor_half_ms) % 2 == 0);
  return view;
}

constexpr FrameRegion no_region{0, 0, -1, -1};

// The cells in which two cell blocks differ.
FrameRegion changed_cells(const uint8_t* before, const uint8_t* after) {
  FrameRegion r = no_region;
  for (int row = 0; row < text_rows; ++row) {
    const uint8_t* a = before + row * text_cols * 2;
    const uint8_t* b = after + row * text_cols * 2;
    if (std::memcmp(a, b, text_cols * 2) == 0) continue;
    int first = 0, last = text_cols - 1;
    while (a[first * 2] == b[first * 2] && a[first * 2 + 1] == b[first * 2 + 1]) ++first;
    while (a[last * 2] == b[last * 2] && a[last * 2 + 1] == b[last * 2 + 1]) --last;
    if (r.x1 < r.x0) r = FrameRegion{first, row, last, row};
    r.x0 = std::min(r.x0, first);
    r.x1 = std::max(r.x1, last);
    r.y1 = row;
  }
  return r;
}

// The pixel rows in which two framebuffers differ (whole rows wide), looked for among the rows `written` names
// from first to last; each of them marked in `differ`, every other row cleared there.
FrameRegion changed_rows(const uint8_t* before, const uint8_t* after, const WrittenRows& written, int first, int last,
                         uint64_t* differ) {
  std::fill_n(differ, row_set_words, 0);
  FrameRegion r = no_region;
  if (first > last) return r;
  const size_t row = max_width;
  for (int w = first >> 6; w <= last >> 6; ++w) {
    uint64_t bits = written.rows[w];
    if (w == first >> 6) bits &= ~0ull << (first & 63);
    if (w == last >> 6) bits &= ~0ull >> (63 - (last & 63));
    for (; bits; bits &= bits - 1) {
      const int y = w * 64 + __builtin_ctzll(bits);
      if (std::memcmp(before + y * row, after + y * row, row) == 0) continue;
      differ[w] |= 1ull << (y & 63);
      if (r.y1 < r.y0) r = FrameRegion{0, y, max_width - 1, y};
      r.y1 = y;
    }
  }
  return r;
}

// The rows written since the last frame, gathered from the surface, the first and last within `height`.
WrittenRows rows_written(int height) {
  const WrittenRows now = take_written_rows();
  WrittenRows& w = state.written;
  w.first = std::min(w.first, now.first);
  w.last = std::max(w.last, now.last);
  for (int k = 0; k < row_set_words; ++k) w.rows[k] |= now.rows[k];
  WrittenRows in = w;
  in.first = std::max(w.first, 0);
  in.last = std::min(w.last, height - 1);
  return in;
}

// The screen now against the last frame; `changed` tells whether a frame would show anything new.
FrameChange look(int64_t now, bool& changed) {
  FrameChange c{};
  c.graphics = graphics_mode();
  c.redraw = state.redraw;
  const bool comparable = state.presented && state.graphics == c.graphics;
  if (c.graphics) {
    c.height = std::clamp(get_max_y() + 1, 1, max_height);
    c.pixels = framebuffer();
    if (comparable && state.height == c.height) {
      // Only the rows written since the last frame can differ from it.
      const WrittenRows written = rows_written(c.height);
      c.before = state.pixels.data();
      c.changed = changed_rows(c.before, c.pixels, written, written.first, written.last, state.differ);
      c.rows = state.differ;
      if (c.changed.y1 < c.changed.y0) state.written = WrittenRows{0, -1, {}};  // they hold what it holds
    } else {
      c.changed = FrameRegion{0, 0, max_width - 1, c.height - 1};
    }
    changed = c.redraw || !c.before || c.changed.x1 >= c.changed.x0;
    return c;
  }
  c.text = text_view(now);
  if (!comparable) {
    c.changed = FrameRegion{0, 0, c.text.columns - 1, text_rows - 1};
    changed = true;
    return c;
  }
  c.before = state.cells;
  c.changed = changed_cells(state.cells, c.text.cells);
  const TextView& old = state.view;
  const TextView& now_view = c.text;
  changed = c.redraw || c.changed.x1 >= c.changed.x0 || old.columns != now_view.columns || old.mono != now_view.mono ||
            old.cursor_visible != now_view.cursor_visible ||
            (now_view.cursor_visible &&
             (old.cursor_column != now_view.cursor_column || old.cursor_row != now_view.cursor_row ||
              old.cursor_start != now_view.cursor_start || old.cursor_end != now_view.cursor_end)) ||
            (old.blink_visible != now_view.blink_visible && any_blinking_cell(now_view.cells));
  return c;
}

// The presented frame becomes the copy to compare with.
void keep(const FrameChange& c) {
  state.presented = true;
  state.graphics = c.graphics;
  if (c.graphics) {
    const size_t row = max_width;
    if (c.before && c.changed.y1 >= c.changed.y0) {
      // The rows that do not differ hold what the copy holds.
      for (int w = c.changed.y0 >> 6; w <= c.changed.y1 >> 6; ++w)
        for (uint64_t bits = c.rows[w]; bits; bits &= bits - 1) {
          const size_t at = static_cast<size_t>(w * 64 + __builtin_ctzll(bits)) * row;
          std::memcpy(state.pixels.data() + at, c.pixels + at, row);
        }
    } else if (!c.before) {
      state.pixels.assign(c.pixels, c.pixels + row * c.height);
    }
    state.height = c.height;
    state.written = WrittenRows{0, -1, {}};
    take_written_rows();  // what was written before this frame is in the copy
  } else {
    std::memcpy(state.cells, c.text.cells, screen_bytes);
    state.view = c.text;
    state.view.cells = state.cells;
  }
}

}  // namespace

void frame_start(const FrameHost& host, const FrameOptions& options) {
  assert(host.now_ms && host.take_input && host.present && host.open && "frame_start: every hook is needed");
  assert(options.frame_ms > 0 && "frame_start: a frame lasts at least a millisecond");
  state.host = host;
  state.options = options;
  state.presented = false;
  state.graphics = false;
  state.height = 0;
  state.pixels.clear();
  state.written = WrittenRows{0, -1, {}};
  state.redraw = true;
  state.pending = false;
  state.next_frame_ms = 0;
  state.next_poll_look_ms = 0;
  state.deferred_to = -1;
}

void frame_redraw() { state.redraw = true; }

bool frame_step(int64_t now) {
  if (!state.host.open || !state.host.open()) return false;
  // A change seen already waits for its frame time: no second look at the screen before then.
  if (state.pending && now < state.next_frame_ms) return false;
  bool changed = false;
  const FrameChange change = look(now, changed);
  if (!changed) {
    state.pending = false;
    return false;
  }
  if (now < state.next_frame_ms) {
    state.pending = true;
    return false;
  }
  state.pending = false;
  state.redraw = false;  // before presenting: the display may ask for one more frame while it presents
  state.host.present(change);
  keep(change);
  // A frame that took long to make waits twice as long for the next, so that the program keeps at
  // least half of the time.
  const int64_t spent = state.host.now_ms() - now;
  state.next_frame_ms = now + std::max(state.options.frame_ms, 2 * spent);
  return true;
}

int64_t frame_sleep_ms(int64_t now, int64_t deadline_ms) {
  int64_t until = -1;
  const auto take = [&until](int64_t at) {
    if (until < 0 || at < until) until = at;
  };
  if (deadline_ms >= 0) take(deadline_ms);
  if (state.options.longest_sleep_ms >= 0) take(now + state.options.longest_sleep_ms);
  if (state.pending || state.redraw) take(state.next_frame_ms);
  if (state.options.draws_blink && !graphics_mode()) {
    if (cursor_shown()) take((now / cursor_half_ms + 1) * cursor_half_ms);
    if (any_blinking_cell(screen_block())) take((now / attr_blink_half_ms + 1) * attr_blink_half_ms);
  }
  return until < 0 ? -1 : std::max<int64_t>(0, until - now);
}

int64_t frame_defer_ms(int64_t due_ms) {
  state.deferred_to = -1;
  const int64_t now = state.host.now_ms();
  if (now >= due_ms) {
    // Its time has come: made at once. A run that has fallen a frame behind still takes input and shows frames.
    if (now >= due_ms + state.options.frame_ms) frame_poll();
    return due_ms;
  }
  frame_step(now);  // what is made so far: shown now if a frame is due, else pending
  const int64_t next = state.next_frame_ms;
  if (next > due_ms) state.deferred_to = next;  // no frame comes before the next one's time
  // A pending frame comes at its time, during the wait; the one after it a frame time later at the earliest.
  else if ((state.pending || state.redraw) && due_ms < next + state.options.frame_ms)
    state.deferred_to = next + state.options.frame_ms;
  return state.deferred_to >= 0 ? state.deferred_to : due_ms;
}

void frame_wait_key() {
  const FrameHost& host = state.host;
  host.take_input(0);
  // A save key ends the wait too: the keyboard saves the screen now, not once the next key comes.
  while (host.open() && !key_waiting() && !screen_save_requested() && !signal_pending()) {
    frame_step(host.now_ms());
    host.take_input(frame_sleep_ms(host.now_ms(), -1));
  }
  frame_step(host.now_ms());
}

void frame_wait_until(int64_t deadline_ms, bool stop_on_key) {
  const FrameHost& host = state.host;
  // The wait to the time frame_defer_ms gave presents no frame there: the work put off until then comes first.
  const bool deferred = stop_on_key && deadline_ms == state.deferred_to;
  state.deferred_to = -1;
  // A run's wait to its next frame comes straight after a frame: the input that came meanwhile ends its sleep at
  // once, so it need not be looked for first (a look costs the run a call into the system each frame).
  if (!deferred) host.take_input(0);
  while (host.open() && !signal_pending()) {
    if (stop_on_key && key_waiting()) break;
    if (deferred && host.now_ms() >= deadline_ms) return;
    frame_step(host.now_ms());
    const int64_t now = host.now_ms();
    if (now >= deadline_ms) break;
    host.take_input(frame_sleep_ms(now, deadline_ms));
  }
  frame_step(host.now_ms());
}

void frame_poll() {
  const FrameHost& host = state.host;
  host.take_input(0);
  // Looking at the screen costs a comparison of it: once a frame time is enough.
  const int64_t now = host.now_ms();
  if (now >= state.next_poll_look_ms || state.redraw) {
    state.next_poll_look_ms = now + state.options.frame_ms;
    frame_step(now);
  }
}

}  // namespace platform
