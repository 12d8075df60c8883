// The keys that save the screen as a picture (Ctrl+S and F12): taken from the keys typed before the program sees them,
// served at its next wait.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/keyboard.h"

namespace platform {

// Ctrl+S (character 19) and F12 (extended code 134).
bool is_save_key(Key key);

// A display typed a save key: the screen is saved at the next wait or look at the keyboard.
void request_screen_save();

// A save key was typed and its save is still to come: a wait for a key ends for it.
bool screen_save_requested();

// Saves the screen for every request since the last call: kolventa-NNN.png in the current directory
// (the first free number from 001, never over an existing file), then one short tone (a long low one
// when the picture could not be written). The program's keys, screen and tone are left as they were.
// Called by the keyboard and the speaker after each wait; a save key typed during the save's own tone
// is served after it.
void serve_screen_saves();

// A saved screen for a display that keeps no files of its own (the browser page): the picture as
// screen_picture gives it, the pHYs figures of its 4:3 shape and the name it would have as a file.
struct SavedScreen {
  const uint32_t* pixels;
  int width, height;
  uint32_t phys_x, phys_y;
  const char* name;
};
// Where the saves go instead of numbered files (null: files again). `take` gives true once the picture is
// taken; its names count from kolventa-001.png as the files do, each taken one using up its number.
void set_screen_save_sink(bool (*take)(const SavedScreen& screen));

// The screen as it looks, in 0xRRGGBB: the text screen 720 x 400 in 9-dot cells (blinking cells in
// their shown half, no cursor), the graphics screen stretched to 640 x 480 (each pixel row repeated
// in turn), both in the 16 PC colours.
void screen_picture(std::vector<uint32_t>& pixels, int& width, int& height);

// The tone a save sounds, and for how long; the tone of a save that failed.
inline constexpr int save_tone_hz = 1000;
inline constexpr int save_tone_ms = 40;
inline constexpr int save_failed_hz = 220;
inline constexpr int save_failed_ms = 250;

}  // namespace platform
