// The window display: the text screen and the graphics screen in one resizable desktop window, with sound.
#pragma once

#include <memory>
#include <string>

#include "platform/display.h"

namespace platform {

// True when a desktop can be reached (DISPLAY or WAYLAND_DISPLAY is set).
bool window_available();

// Opens the window and the audio device; the console starts in mode 3. On failure returns null and
// puts a one-line message in `error`.
std::unique_ptr<Display> make_window_display(std::string& error);

}  // namespace platform
