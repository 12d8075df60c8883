// Start-up settings of the text toolkit (scheme, colour words, machine epsilon) and the file-name helpers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "textui/box.h"

namespace textui {

// Toolkit start-up, first among the program's modules: video mode, monochrome scheme (from mode 7, or
// the first argument's second character M/m), colour words, empty screen stack, machine epsilon.
// May be called again (tests do); the screen stack is then dropped without restoring anything.
void init_settings(int argc, const char* const* argv);

uint16_t video_mode();        // the console's start-up mode (3 on every display; 7 = monochrome adapter)
bool mono_display();          // mode 7 or the command-line switch
uint16_t video_segment();     // 0xB000 when video_mode is 7, else 0xB800 (the console's one cell block either way)
uint8_t normal_background();  // 0
uint8_t normal_foreground();  // 15

// The colour words, by scheme (monochrome / colour).
ColorWord title_box_colors();  // 0x0007FFF7 / 0x1003FF67
ColorWord menu_colors();       // 0x0307F7F7 / 0x73F11140
ColorWord form_colors();       // equal to menu_colors
ColorWord help_colors();       // 0x70070000 / 0x10717777
ColorWord alert_colors();      // 0x0007F7F7 / 0x40F4FFFF

// The smallest power of two that added to 1 gives more than 1 in long double: 2^-63.
long double machine_epsilon();

// The directory in which the graphics start-up looks for its driver after PATH (at most 67 characters,
// ends in '/'). Empty until init_exits computes it.
const std::string& fallback_dir();
// The fallback rule on a directory d that ends in '/': when d is longer than 11 characters, the 11
// characters before its last one are removed; the result is cut to 67 characters.
std::string shorten_dir(std::string_view dir);
// Computes fallback_dir from the program's own directory (called by init_exits).
void compute_fallback_dir();

// The directory of the program file (resolved /proc/self/exe), ending in '/', cut to 80 characters
// before it is split (the fallback directory is made from it).
std::string program_dir();
// The whole directory of the program file, however long, followed by `file_name` (cut to 80).
std::string program_dir_path(std::string_view file_name);

// a..z to A..Z, every other character unchanged; cut to 80 characters.
std::string upper_case(std::string_view text);

// Classifies a file name (taken whole, so that a full path longer than 80 characters is checked as it is):
//   0 empty, " " or "..", or a name that exists but cannot be opened for reading, or one that neither
//     exists nor can be created;
//   1 an existing file that opens for reading, its name part not a device name;
//   2 no such name, but a file can be created under it (a probe is created exclusively and removed);
//   3 it opens for reading and its name part, upper-cased and cut to 8, is CON, PRN, LPT1, LPT2,
//     LPT3, COM1, COM2, NUL or AUX.
// Nothing that existed before the call is ever changed or removed. A probe that cannot be removed
// ends the program through the exit handler with a file error code.
uint8_t check_file_name(std::string_view name);

}  // namespace textui
