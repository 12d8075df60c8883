// The PC speaker and the clock: tones in hertz, waits in milliseconds, the time in milliseconds.
#pragma once

#include <cstdint>

namespace platform {

// Start a tone of `hz` hertz (0 or less stops it); it sounds until stopped. Only changes reach the
// display: starting the tone that already sounds, or stopping when all is quiet, is no event.
void sound(int hz);
// Stop the tone.
void nosound();
// Wait `ms` milliseconds (0 or less: return at once). Keys typed meanwhile stay in the buffer.
void delay_ms(int ms);
// Wait until the clock reaches `deadline_ms` or a key waits, whichever comes first; true when a key waits.
// This is how a paced computation waits: it sleeps, never spins.
bool wait_key_until(int64_t deadline_ms);
// A paced computation's wait for its next step, due at `due_ms`: true when a key waits that came before
// the step's time (the caller reads it and asks again), false once the step is to be made. Where the display
// lets work be put off until its next frame (Display::defer_until), the wait sleeps on to then and returns
// at once for each step whose time has come meanwhile, so that a paced run wakes once a frame rather than
// once a step; a key ends the sleep at once, and the steps made before it are those due before it came.
// Elsewhere it is wait_key_until(due_ms).
bool wait_step_until(int64_t due_ms);
// The clock: milliseconds since the display started (virtual on the headless display).
int64_t clock_ms();
// The tone now sounding, 0 for none.
int current_tone();
// Forget the tone without telling the display: set_display calls it for a new display.
void reset_speaker();

}  // namespace platform
