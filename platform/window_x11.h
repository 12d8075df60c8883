// The window display on X11: a lost X connection ends the program, a silent X server is let go of, pictures sent
// without a round trip.
#pragma once

#include <SDL2/SDL.h>

namespace platform {

// Puts the program's own handler of a broken X connection in place of libX11's, in the libX11 that
// SDL has loaded (nothing on another window system). Then a lost connection says so on one line and
// ends the program with status 1 (or a waiting signal's status) without touching the connection again.
// A request the X server refuses (the window destroyed by another program) ends it the same way, outside
// the window's close.
void watch_x_connection();
// Starts the watchdog thread for the window's X connection (X11 only): when a signal has waited more
// than 3 s with the program held inside the window system, or the close takes that long, it closes the
// connection under the program, which then ends as on a lost connection. With no signal waiting and no
// close it sleeps until one comes (the signal pipe, note_progress, close_watched wake it).
void start_x_watchdog(SDL_Window* window);
// The size of the window's drawable area as the X server has it (X11 only; false elsewhere). Without a
// window manager SDL's own idea of it goes wrong after a change to or from full screen: this one holds.
bool x_window_size(SDL_Window* window, int& w, int& h);
// Sends the rectangles of the window's surface to the X server as they are, without waiting for it to take them
// (SDL's own update of the surface waits for the X server's answer every time). False where they cannot go so
// (another window system, a window whose pixels are not 0xRRGGBB): SDL's update is the way then.
bool x_put_rects(SDL_Window* window, const SDL_Surface* surface, const SDL_Rect* rects, int count);
// Lets go of what x_put_rects made for the window; before the window is destroyed.
void x_put_end();
// The X connection's socket, which a wait may poll for the window's events (X11 only, while the watchdog
// runs); -1 elsewhere and once the connection is lost.
int x_connection_fd();
// Sends what libX11 holds for the X server and says whether events wait in libX11's own queue: libX11
// reads events off the socket in many of its calls (a flush among them), and those no poll of the socket
// sees any more.
bool x_events_queued();
// The program is back at the display (not held up inside the window system); a signal waiting now is
// watched from now, even where its byte in the signal pipe has been taken.
void note_progress();
// The X server went away: nothing may be sent to it any more.
bool x_connection_lost();
// Runs `close` (the window's destruction and SDL's end) under watch: a connection lost meanwhile comes
// back here. False when it was lost (what SDL holds is then given back with the process).
bool close_watched(void (*close)());
// Ends the watchdog and puts libX11's own handler back (only where the connection still stands).
void forget_x_connection();

}  // namespace platform
