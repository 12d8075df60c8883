// The window display's sound: the speaker's tones as square waves on one audio device, or silence.
#pragma once

namespace platform {

// Opens the audio device once SDL runs (nothing where the machine plainly has no sound: the program
// then runs silent) and starts its callback.
void open_window_audio();
// Closes the device; harmless when none is open.
void close_window_audio();
// Starts a tone (hz > 0) or stops it, at the moment of the call.
void window_tone(int hz);

}  // namespace platform
