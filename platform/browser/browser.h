// The browser display: the program in a web page, on a canvas, with keys, sound and time from the browser.
#pragma once

#include <memory>
#include <string>

#include "platform/display.h"

namespace platform {

// Takes the page's canvas, its keys and its clock; the console starts in mode 3 (7 with the page's
// monochrome switch). A key script in the page's address is typed as if by the user before the
// keyboard takes over. On failure returns null and puts a one-line message in `error`.
std::unique_ptr<Display> make_browser_display(std::string& error);

}  // namespace platform
