// The frame step: what every interactive display needs from the core between its frames.
//
// A display that shows the screen on a real device (a window, a terminal, a browser page) keeps three
// jobs of its own: reading its input, presenting a frame, sleeping. The frame step owns the rest:
//  - the copy of the screen last presented and which cells or pixel rows changed since;
//  - whether a frame is due (at most one each `frame_ms`, a slow frame waits twice its cost);
//  - how long the display may sleep before a pending frame, a blink turn or the caller's deadline;
//  - the shapes of Display::wait_key, wait_until and poll on top of those three jobs.
// One display uses it at a time; frame_start begins anew. The headless display keeps its virtual
// clock and needs none of it.
#pragma once

#include <cstdint>

#include "platform/render.h"

namespace platform {

// An inclusive rectangle of text cells (text screen) or pixels (graphics screen); empty when x1 < x0.
struct FrameRegion {
  int x0, y0, x1, y1;
};

// A frame to present, as frame_step hands it to the display.
struct FrameChange {
  bool graphics;          // the graphics screen (else the text screen)
  int height;             // the framebuffer's rows (graphics)
  const uint8_t* pixels;  // the framebuffer, max_width bytes a row (graphics)
  TextView text;          // the text screen with its blink phases (text)
  // The screen of the last frame presented (pixels or cells), where it is of the same screen and size;
  // null when there is nothing to compare with (the first frame, the other screen, another height).
  const uint8_t* before;
  FrameRegion changed;  // what differs from `before` (the whole screen when before is null); empty when
                        // only the cursor, a blink phase or a redraw asked for makes the frame
  // The rows of `changed` that differ from `before` (bit y % 64 of rows[y / 64]; graphics), those between them
  // the same; null where every row of `changed` may differ. Until the next frame step.
  const uint64_t* rows;
  bool redraw;  // frame_redraw was called since the last frame
};

// What the display does for the frame step. The hooks are plain functions over the display's own state.
struct FrameHost {
  int64_t (*now_ms)();  // the display's clock
  // Sleeps at most `sleep_ms` (0: not at all, -1: without limit) until input or a signal comes, and takes
  // in what came (keys into the keyboard buffer).
  void (*take_input)(int64_t sleep_ms);
  void (*present)(const FrameChange& change);  // shows the frame now
  bool (*open)();                              // false once the display can show nothing more
};

struct FrameOptions {
  int64_t frame_ms = 34;          // the shortest time between two frames (34: at most 30 a second)
  bool draws_blink = false;       // the display draws the cursor's and attributes' blink itself (a VGA's phases)
  int64_t longest_sleep_ms = -1;  // the longest one sleep may last (-1: no limit; for a display whose sleep
                                  // a signal cannot wake)
};

// Begins anew for a display: nothing presented yet, a frame due at once.
void frame_start(const FrameHost& host, const FrameOptions& options);
// The whole screen is to be presented again at the next frame (the display's surface was lost or resized).
void frame_redraw();

// Presents a frame if the screen changed since the last one and a frame is due at `now`; a change that
// comes too early is kept pending. True when a frame was presented.
bool frame_step(int64_t now);
// How long the display may sleep at `now` before it must step again: until the pending frame, the next
// blink turn, `deadline_ms` (-1: none) or the longest sleep, whichever comes first; -1 without limit.
int64_t frame_sleep_ms(int64_t now, int64_t deadline_ms);

// Display::defer_until for a display that uses the frame step: the clock until which work due at `due_ms` (a
// paced run's next step) can be put off unseen, because no frame comes before it. Called before that work, with
// everything due until now made: a frame due now is presented first. The wait until the time it gives
// (frame_wait_until with a key ending it) presents no frame at its end: the work put off is made first, and
// the next call presents it. `due_ms` itself when a frame could show the work at once.
int64_t frame_defer_ms(int64_t due_ms);

// The bodies of Display::wait_key, wait_until and poll for a display that uses the frame step.
void frame_wait_key();
void frame_wait_until(int64_t deadline_ms, bool stop_on_key);
void frame_poll();

}  // namespace platform
