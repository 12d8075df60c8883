// Saving the screen as a PNG picture when Ctrl+S or F12 is typed, without the program seeing the key.
#include "platform/screensave.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/console.h"
#include "platform/graph.h"
#include "platform/pictures.h"
#include "platform/render.h"
#include "platform/snapshot.h"
#include "platform/speaker.h"

namespace platform {

namespace {

// Requests are counted rather than flagged, so keys typed during a save each still get their own
// picture.
struct {
  int requests = 0;                            // save keys typed and not yet served
  bool saving = false;                         // a save (with its tone) is in progress
  bool (*sink)(const SavedScreen&) = nullptr;  // where saves go instead of files (the browser page)
  int sunk = 0;                                // pictures the sink has taken
} save;

constexpr int graphics_picture_height = 480;
constexpr int last_save_number = 99999;

// Three digits are a minimum width: 7 gives "-007.png" and 12345 gives "-12345.png".
std::string save_name(const std::string& base, int n) {
  char name[32];
  std::snprintf(name, sizeof name, "-%03d.png", n);
  return base + name;
}

// Takes the picture once, then hands it either to the sink or to a new numbered file; false when
// either refuses it.
bool save_screen() {
  std::vector<uint32_t> pixels;
  int width = 0, height = 0;
  screen_picture(pixels, width, height);
  uint32_t phys_x = 0, phys_y = 0;
  four_by_three_phys(width, height, phys_x, phys_y);
  if (save.sink) {
    if (save.sunk >= last_save_number) return false;
    const std::string name = save_name("kolventa", save.sunk + 1);
    // The pixels and the name are locals of this call, so a sink must copy whatever it keeps. The
    // count rises only after it accepts, so a refused picture's number is used again.
    if (!save.sink(SavedScreen{pixels.data(), width, height, phys_x, phys_y, name.c_str()})) return false;
    ++save.sunk;
    return true;
  }
  std::string png, error;
  if (!png_of_rgb(pixels.data(), width, height, PixelSize::aspect, phys_x, phys_y, png, error)) return false;
  return !write_numbered_file(save_name, "kolventa", last_save_number, png, error).empty();
}

}  // namespace

// Ctrl+S arrives as character 19; F12 has character 0 and is told by its extended code.
bool is_save_key(Key key) { return (key.ch == 19) || (key.ch == 0 && key.code == ext_f12); }

void request_screen_save() { ++save.requests; }

// A new sink starts numbering from 1 again; null sends saves back to files.
void set_screen_save_sink(bool (*take)(const SavedScreen& screen)) {
  save.sink = take;
  save.sunk = 0;
}

bool screen_save_requested() { return save.requests > 0 && !save.saving; }

void serve_screen_saves() {
  // A nested call returns at once, and its request stays counted for the outer loop to serve.
  if (save.saving) return;
  save.saving = true;
  while (save.requests > 0) {
    // Counted off before the attempt, so a failed save is not tried again.
    --save.requests;
    const bool saved = save_screen();
    // The program's own tone is interrupted by the save's signal and put back afterwards.
    const int tone_before = current_tone();
    sound(saved ? save_tone_hz : save_failed_hz);
    delay_ms(saved ? save_tone_ms : save_failed_ms);
    if (tone_before > 0) sound(tone_before);
    else nosound();
  }
  save.saving = false;
}

void screen_picture(std::vector<uint32_t>& pixels, int& width, int& height) {
  uint32_t palette[16];
  for (int c = 0; c < 16; ++c) palette[c] = palette_rgb(c);
  if (graphics_mode()) {
    const int rows = get_max_y() + 1;
    std::vector<uint32_t> shown(static_cast<size_t>(max_width) * static_cast<size_t>(rows));
    render_framebuffer(framebuffer(), max_width, rows, palette, shown.data());
    width = max_width;
    height = graphics_picture_height;
    pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
      const int from = y * rows / height;
      std::copy_n(shown.begin() + static_cast<std::ptrdiff_t>(from) * max_width, max_width,
                  pixels.begin() + static_cast<std::ptrdiff_t>(y) * max_width);
    }
    return;
  }
  TextView view{};
  view.cells = screen_block();
  view.row_bytes = 160;
  view.columns = screen_columns();
  view.mono = current_mode() == mode_mono;
  // Blinking text is drawn in its shown half, so it is never missing from a picture, and the
  // cursor is left out.
  view.blink_visible = true;
  view.cursor_visible = false;
  width = text_pixel_width;
  height = text_pixel_height;
  pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  render_text(view, palette, pixels.data());
}

}  // namespace platform
