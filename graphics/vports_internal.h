// The state of VPorts shared by its three files (vports.cpp, viewports.cpp, hardcopy.cpp); not for other modules.
#pragma once

#include <cstdint>
#include <string>

#include "graphics/vports.h"

namespace graphics::detail {

struct VPortsState {
  bool ready = false;        // from init_VPorts to close_VPorts
  int driver = 0;            // adapter in force after init_VPorts
  int mode = 0;              // mode in force after init_VPorts
  int max_x = 0, max_y = 0;  // largest x and y of the screen
  VPortsColours colours{1, 15, 15, 15, 12, 14};

  // The viewport list: first and last (top); flags of the tiling and stacking modes.
  ViewportRec* first = nullptr;
  ViewportRec* top = nullptr;
  bool tiling_allowed = true;  // cleared by open_full_viewport
  bool stacking = false;       // every viewport opened now is temporary, until the list is emptied
  bool viewport_open = false;  // the list is not empty
  bool overlap_found = false;  // work flag of mark_overlaps
  // A record being opened, not yet in the list (freed if a message ends the program meanwhile).
  ViewportRec* pending = nullptr;

  // Memory: what VPorts holds now, the cap that tests set, and the figures of the last failure.
  uint32_t held = 0;
  uint32_t heap_limit = 0;
  MemoryFigures figures{};

  // Printing.
  uint8_t margin = 12;
  std::string margin_text = "12";
  bool cancelled = false;
  int result = 0;
};

VPortsState& vports_state();

// Frees both image buffers of a viewport (with their recorded sizes) and clears the pointers.
void release_images(ViewportRec& vp);
// Frees the record being opened, with any buffers it holds.
void release_pending();

}  // namespace graphics::detail
