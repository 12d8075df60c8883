// The text-window library under the graphics toolkit: display check, console reset, key read with a sound switch,
// tones, cursor, PATH search.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace twindows {

// Start-up, once, after the text toolkit's and before the printer channel and VPorts.
// Reads the display mode: 2 and 7 give the base attribute 0x07, 3 gives 0x17, any other 0.
// A 40-column mode (0 or 1) is refused: the console goes to mode 3, three tones sound and the
// program ends with code 0 before anything is shown.
// Clears the key variables, turns the sound on, sets the console to the start mode and clears it.
void init_TWindows();

// Back to the plain text console: the start mode (cleared, window = whole screen), the base
// attribute, the cursor shown. Also returns the display to text while the graphics screen is open.
void reset_text_screen();

// Waits for a key, then reads every key typed ahead; the last one counts. Does not empty the buffer
// first and sounds no tone. Alt+G flips the sound switch.
void tw_get_key();

// `count` short tones (782 Hz for odd n, 586 Hz for even n, n from count down to 1, 50 ms each),
// then 30 ms of silence; nothing when the sound is off or count is 0.
void tw_beep(uint8_t count);

// Hides the cursor, or shows it in lines 12-13 (start mode 7) or 6-7 (any other start mode).
void tw_set_cursor(bool visible);

// The directory in which `file_name` is found (cut to 79 characters): first relative to the current
// directory, then along PATH (entries separated by ':', '/' put between directory and name unless
// the entry ends in '/'). Only a regular file counts. The result is the absolute directory without
// its final '/', "/" for a file in the root directory, cut to 67 characters; "" when not found.
// The name is taken as given: Linux file names are case-sensitive.
std::string find_on_path(std::string_view file_name);
// The absolute, normalised path of the first regular file named `file_name`: relative to the current
// directory first, then in each entry of `path` in order (entries separated by ':', '/' put between
// directory and name unless the entry ends in '/'; an empty entry is the current directory, already
// tried). "" when there is none.
std::string search_path(std::string_view file_name, std::string_view path);
// The directory of the file search_path finds for `file_name` along `path`, as directory_part gives it;
// "" when there is none. find_on_path and the graphics driver search both are this search, each with
// its own cuts of the name, PATH and the directory.
std::string directory_on_path(std::string_view file_name, std::string_view path);
// The directory of an absolute file path without its final '/': "/" for a file in the root directory.
std::string directory_part(std::string_view full_path);

// The state the library keeps.
uint8_t tw_last_key();     // character of the last key read, a..z upper-cased, 0 for an extended key
uint16_t tw_key_code();    // scan code of an extended key * 256 + tw_last_key
bool tw_sound_on();        // true at start; Alt+G flips it
uint8_t base_attr();       // 0x07, 0x17 or 0 by the start mode
int tw_start_mode();       // the display mode found at start-up
bool tw_cursor_visible();  // the last value given to tw_set_cursor

// Key code of Alt+G: extended key 34.
inline constexpr uint16_t alt_g_code = 0x2200;

}  // namespace twindows
