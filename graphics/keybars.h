// Key bars across the bottom of the graphics screen and message boxes that wait for Esc, each putting back what it
// covered.
#pragma once

#include <cstdint>
#include <string_view>

namespace graphics {

// The colours and size chosen at the first start of graphics.
struct GraphScheme {
  int message_colour;  // message text and frame: 15
  int message_fill;    // message box fill: 0 monochrome, 4 colour
  int key_colour;      // key names: 0 monochrome, 4 colour
  int desc_colour;     // key descriptions: 0
  int bar_fill;        // key bar fill: 15 monochrome, 7 colour
  int message_size;    // character size of messages: 1, or 2 in colour when graph_mode is not 1
};

// The first start of graphics: the screen's largest x and y, the scheme for `mono` and `graph_mode`,
// both image stores empty.
void init_graph_keys(int max_x, int max_y, bool mono, int graph_mode);
GraphScheme graph_scheme();
int graph_max_x();
int graph_max_y();

// The two strings of a key bar variant (1..13; any other gives two empty strings).
struct KeyBarText {
  std::string_view keys;
  std::string_view descriptions;
};
KeyBarText key_bar_text(int variant);

// Draws the key bar of `variant`; with `save` the screen under it is saved and hide_graph_keys puts
// it back. Leaves the clipping viewport at the whole screen.
void graph_keys(int variant, bool save);
// Puts back the screen under the last saved bar and the text settings and colours of that moment.
void hide_graph_keys();

// The message (cut to 80 characters) in a box with the bar "Esc - powrot": waits for Esc (a tone
// per key), then puts everything back and leaves last_key as '.'.
void graph_message(std::string_view message);
// Puts back the screen under the message box, if saved, then hide_graph_keys.
void hide_graph_message();

// True while a key bar image or a message box image is saved.
bool graph_keys_saved();
bool graph_message_saved();

}  // namespace graphics
