// Leaving graphics, the final clean-up and the exit handler with its boxes.
#pragma once

namespace textui {

// True while the graphics screen is open: the graphics start-up sets it, leave_graphics clears it.
bool graphics_active();
void set_graphics_active(bool active);
// How the graphics screen is closed: the graphics toolkit registers it at its start-up, and
// leave_graphics, final_cleanup and the exit handler call it while graphics_active is set.
void set_graphics_close(void (*close)());

// The program's exit hooks: registers exit_handler as the program's one exit procedure and installs the
// failure handlers (heap exhaustion 203, uncaught exceptions, fatal signals on an
// alternate signal stack: stack overflow 202, faults in the 216 range, integer division by zero 200).
void init_exits();

// The registered close if graphics is open; then show the last saved text screen again; graphics_active false.
void leave_graphics();
// Closes graphics if open, resets the console to video_mode, pops every saved screen, shows the
// cursor and clears the screen in the attribute the last pop restored.
void final_cleanup();

// The exit procedure: nothing for code 0; " stacja? " and status 152 for 152; otherwise graphics
// closed, the message of the code in a box, a key, a clean console and exit status 0.
void exit_handler(int code);
// The message the exit handler shows for `code` (null for 0; " stacja? " for 152).
const char* exit_message(int code);

// The module's start state: no graphics open, fallback_dir computed from the program's directory.
void reset_exits();

}  // namespace textui
