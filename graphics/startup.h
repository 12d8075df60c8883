// The graphics start-up of a run: adapter detection, driver file and its directory, VPorts and the full-screen
// viewport.
#pragma once

#include <string>
#include <string_view>

#include "graphics/vports.h"

namespace graphics {

// The module's start-up: the next start_graphics is the first (it fills in the key-bar settings), and
// the exit path learns how to close a run's graphics.
void init_graphics_startup();

// Before each run, while the text screen shows: detects the adapter, finds the directory of its
// driver file (current directory, PATH, then the fallback directory), starts VPorts, sets the
// background to black, opens one full-screen viewport and sets graphics_active. The first call also
// records the screen extents and the colour scheme of the key bars and message boxes.
void start_graphics();

// The driver file of an adapter number: "CGA.BGI", "EGAVGA.BGI", "HERC.BGI", "ATT.BGI",
// "PC3270.BGI", or "" for an adapter without one.
std::string_view driver_file(int adapter);

// The directory that holds `file_name`, with its final '/', searched in the current directory and
// then along PATH (':' separates entries, '/' joins unless the entry ends in '/'); only a regular file
// counts; cut to 67 characters. "" when the name is empty or the file is nowhere.
std::string driver_search(std::string_view file_name);

// The full-screen viewport of the last start_graphics; the background colour it hands to VPorts (0).
ViewportRec* main_viewport();
int background_setting();
bool first_start();

}  // namespace graphics
