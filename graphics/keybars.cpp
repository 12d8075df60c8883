// Graphics key bars and message boxes: drawn over the screen, and the covered picture, text settings and colours put
// back.
#include "graphics/keybars.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/graph.h"
#include "textui/errors.h"
#include "textui/keys.h"

namespace graphics {

namespace {

struct SavedImage {
  void* data = nullptr;  // image of the covered rectangle, none when null
  unsigned size = 0;     // its size in bytes
};

struct {
  int max_x = 639, max_y = 349;  // the screen's largest x and y, recorded at the first start of graphics
  GraphScheme scheme{15, 4, 4, 0, 7, 1};
  SavedImage bar;      // the screen under the last saved key bar
  SavedImage message;  // the screen under the message box
  // Text settings and colours in force when the last key bar was drawn.
  platform::TextSettings text{};
  int colour = 15;
  int bk_colour = 0;
  // Key bar geometry: text height and "M" width at size 1, the description line's width, text position.
  int h = 8, mw = 8, desc_width = 0, text_x = 0, text_y = 0;
  // Message box geometry: message width, its text height, the reference point.
  int w = 0, th = 8, cx = 0, cy = 0;
  // The two strings of the last bar.
  std::string keys, descriptions;
} state;

constexpr int message_height_factor = 3;
constexpr size_t max_message = 80;

struct BarRow {
  std::string_view keys, descriptions;
};

const std::string blanks64(64, ' ');

constexpr BarRow bar_table[13] = {
    {"Esc         ", "    - powrot"},
    {"Esc              Enter        ", "    - powrot           - start"},
    {"D                  Space                 P                        ",
     "  - druk ekranu          - dalej obl.      - porownanie parametrow"},
    {"D                  Space                 W                     ",
     "  - druk ekranu          - dalej obl.      - porownanie wynikow"},
    {"", ""},  // variant 5: 64 blanks, filled in by key_bar_text
    {"        AWARIA DRUKARKI ?               Esc         ", "                                            - powrot"},
    {" ", "Esc - koniec drukowania"},
    {"Esc                             Space               ", "    - przerwanie przykladu            - kolejny etap"},
    {"Esc                            (obliczenia pomocnicze w toku)",
     "    - przerwanie przykladu                                   "},
    {"Esc         ", "    - koniec"},
    {"Esc                D            Enter, Space                ",
     "    - powrot         - druk                  - zm. l. krokow"},
    {"F1            Esc             D           Enter, Space                ",
     "   - pomoc        - powrot      - druk                 - zm. l. krokow"},
    {"Esc             D           Space                                ",
     "    - powrot      - druk          - nastepne rownanie rozniczkowe"},
};

// Heap blocks of the images: running out of memory here is a fatal run-time error.
void* image_alloc(unsigned size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (!block) textui::run_error(textui::error_heap_exhausted);
  return block;
}

void release(SavedImage& image) {
  std::free(image.data);
  image = SavedImage{};
}

// Puts an image back at screen coordinates, whatever the clipping viewport (images are not clipped).
void put_back(const SavedImage& image, int x, int y) {
  const platform::ViewportSettings view = platform::get_view_settings();
  platform::put_image(x - view.left, y - view.top, image.data);
}

// Nearest integer, a half to the even neighbour.
int round_even(long double value) { return static_cast<int>(std::nearbyint(value)); }

}  // namespace

void init_graph_keys(int max_x, int max_y, bool mono, int graph_mode) {
  state.max_x = max_x;
  state.max_y = max_y;
  if (mono) {
    state.scheme = GraphScheme{15, 0, 0, 0, 15, 1};
  } else {
    state.scheme = GraphScheme{15, 4, 4, 0, 7, graph_mode == 1 ? 1 : 2};
  }
  // Both image stores empty: whatever they held belonged to a screen that is gone.
  release(state.bar);
  release(state.message);
}

GraphScheme graph_scheme() { return state.scheme; }
int graph_max_x() { return state.max_x; }
int graph_max_y() { return state.max_y; }

KeyBarText key_bar_text(int variant) {
  if (variant < 1 || variant > 13) return KeyBarText{"", ""};
  if (variant == 5) return KeyBarText{blanks64, ""};
  const BarRow& row = bar_table[variant - 1];
  return KeyBarText{row.keys, row.descriptions};
}

void graph_keys(int variant, bool save) {
  const int X = state.max_x, Y = state.max_y;
  platform::set_viewport(0, 0, X, Y, true);
  hide_graph_keys();
  state.text = platform::get_text_settings();
  state.colour = platform::get_color();
  state.bk_colour = platform::get_bk_color();
  platform::set_text_style(platform::default_font, platform::horiz_dir, 1);
  platform::set_text_justify(platform::right_text, platform::bottom_text);
  state.h = platform::text_height("0j");
  state.mw = platform::text_width("M");
  const KeyBarText text = key_bar_text(variant);
  state.keys = std::string(text.keys);
  state.descriptions = std::string(text.descriptions);

  const int x1 = 0, y1 = Y - 3 * state.h, x2 = X, y2 = Y - state.h;
  if (save) {
    state.bar.size = platform::image_size(x1, y1, x2, y2);
    state.bar.data = image_alloc(state.bar.size);
    platform::get_image(x1, y1, x2, y2, state.bar.data);
  }
  int fill = 0;
  if (variant != 5) {
    state.desc_width = platform::text_width(state.descriptions);
    state.text_x = (X + state.desc_width) / 2;
    state.text_y = Y - round_even(1.5L * state.h);
    fill = state.scheme.bar_fill;
  }
  platform::set_fill_style(platform::solid_fill, fill);
  platform::bar(x1, y1, x2, y2);
  if (variant != 5) {
    platform::set_color(state.scheme.key_colour);
    platform::out_text_xy(state.text_x, state.text_y, state.keys);
    platform::set_color(state.scheme.desc_colour);
    platform::out_text_xy(state.text_x, state.text_y, state.descriptions);
  }
}

void hide_graph_keys() {
  if (!state.bar.data) return;
  put_back(state.bar, 0, state.max_y - 3 * state.h);
  release(state.bar);
  platform::set_text_style(state.text.font, state.text.direction, state.text.char_size);
  platform::set_text_justify(state.text.horiz, state.text.vert);
  platform::set_color(state.colour);
  platform::set_bk_color(state.bk_colour);
}

void graph_message(std::string_view message_in) {
  std::string message(message_in.substr(0, max_message));
  const int x0 = platform::get_x(), y0 = platform::get_y();
  graph_keys(1, true);
  platform::set_color(state.scheme.message_colour);
  platform::set_text_style(platform::default_font, platform::horiz_dir, state.scheme.message_size);
  const int mw = state.mw;
  state.th = platform::text_height("0j");
  state.cx = state.max_x - 4 * mw;
  state.cy = round_even(state.max_y * 0.75L);
  // A message too wide for the room left of cx loses its last characters, so that the box stays on
  // the screen.
  while (!message.empty() && state.cx - 3 * mw - platform::text_width(message) < 0) message.pop_back();
  state.w = platform::text_width(message);

  const int bx1 = state.cx - 3 * mw - state.w, by1 = state.cy - message_height_factor * state.th;
  const int bx2 = state.cx + 3 * mw, by2 = state.cy + 2 * state.th;
  state.message.size = platform::image_size(bx1, by1, bx2, by2);
  state.message.data = image_alloc(state.message.size);
  platform::get_image(bx1, by1, bx2, by2, state.message.data);
  platform::set_fill_style(platform::solid_fill, state.scheme.message_fill);
  platform::bar(bx1, by1, bx2, by2);
  platform::set_line_style(platform::solid_line, 0, platform::thick_width);
  platform::rectangle(state.cx - 2 * mw - state.w, state.cy - 2 * state.th, state.cx + 2 * mw, state.cy + state.th);
  platform::set_line_style(platform::solid_line, 0, platform::norm_width);
  platform::out_text_xy(state.cx, state.cy, message);

  textui::wait_esc();
  hide_graph_message();
  platform::move_to(x0, y0);
  textui::set_last_key('.');
}

void hide_graph_message() {
  if (state.message.data) {
    put_back(state.message, state.cx - 3 * state.mw - state.w, state.cy - message_height_factor * state.th);
    release(state.message);
  }
  hide_graph_keys();
}

bool graph_keys_saved() { return state.bar.data != nullptr; }
bool graph_message_saved() { return state.message.data != nullptr; }

}  // namespace graphics
