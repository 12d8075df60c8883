// VPorts: its start and end, its colours, its allocation wrapper with the memory figures, and its message routine.
#include "graphics/vports.h"

#include <unistd.h>

#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <malloc.h>
#include <string>

#include "graphics/vports_internal.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/graph.h"
#include "twindows/twindows.h"

namespace graphics {

namespace {

// All of VPorts' state; its fields are described in vports_internal.h.
detail::VPortsState state;

constexpr size_t max_dir = 79;
// The file init_VPorts looks for along PATH when it is given no directory: where a development
// installation keeps its graphics driver files.
constexpr const char* marker_file = "EGAVGA.BGI";

constexpr std::string_view message_table[12] = {
    "VPorts not initialized (use init_VPorts)",
    "Error in call of  open_viewport",
    "An attempt to use a closed viewport",
    "Invalid scale/axis parameters",
    "",
    "Incompatible parameters of load_viewport",
    "An attempt to call init_VPorts twice",
    "Viewport memory exceeds 128 KB",
    "Temporary viewports must be closed first",
    "Memory overflow or fragmentation",
    "Invalid graphic print mode",
    "Invalid page number of a documentation volume",
};

uint32_t clamp32(unsigned long long value) {
  return value > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                      : static_cast<uint32_t>(value);
}

// What the system can still give the process, in bytes: MemAvailable of /proc/meminfo, or the
// free physical pages where that is missing.
unsigned long long system_available() {
  std::ifstream meminfo("/proc/meminfo");
  std::string label;
  unsigned long long kb = 0;
  std::string unit;
  while (meminfo >> label >> kb) {
    std::getline(meminfo, unit);
    if (label == "MemAvailable:") return kb * 1024ULL;
  }
  const long pages = ::sysconf(_SC_AVPHYS_PAGES);
  const long page = ::sysconf(_SC_PAGESIZE);
  return pages > 0 && page > 0 ? static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(page) : 0;
}

// Bytes held by VPorts: every record, and both buffers of every viewport that holds them.
uint32_t heap_in_use() {
  unsigned long long used = 0;
  for (const ViewportRec* vp = state.first; vp; vp = vp->next) {
    used += sizeof(ViewportRec);
    if (holds_images(*vp)) used += vp->upper_size + vp->lower_size;
  }
  return clamp32(used);
}

}  // namespace

namespace detail {

VPortsState& vports_state() { return state; }

void release_images(ViewportRec& vp) {
  if (vp.upper_image) vports_free(vp.upper_image, vp.upper_size);
  if (vp.lower_image) vports_free(vp.lower_image, vp.lower_size);
  vp.upper_image = nullptr;
  vp.lower_image = nullptr;
}

void release_pending() {
  if (!state.pending) return;
  release_images(*state.pending);
  vports_free(state.pending, sizeof(ViewportRec));
  state.pending = nullptr;
}

}  // namespace detail

std::string_view vports_message_text(int code) {
  return code >= 0 && code < 12 ? message_table[code] : std::string_view();
}

VPortsColours vports_colours() { return state.colours; }
void set_vports_colours(const VPortsColours& colours) { state.colours = colours; }

void set_default_background(int colour) {
  VPortsColours colours = vports_colours();
  colours.background = static_cast<int16_t>(colour);
  set_vports_colours(colours);
}

void init_VPorts(int driver, int mode, std::string_view driver_dir) {
  std::string dir(driver_dir.substr(0, max_dir));
  vports_message(!state.ready, msg_init_twice);
  state.driver = driver;
  state.mode = mode;
  if (dir.empty()) dir = twindows::find_on_path(marker_file);
  platform::init_graph(state.driver, state.mode, dir);
  const int result = platform::graph_result();
  vports_message(result == platform::gr_ok, result);
  if (driver == platform::adapter_detect && state.driver == platform::adapter_vga) {
    // VGA runs in the 640x350 mode of EGA, not in the 640x480 mode that detection chooses.
    platform::set_graph_mode(platform::vga_med);
    state.mode = platform::vga_med;
  }
  state.max_x = platform::get_max_x();
  state.max_y = platform::get_max_y();
  state.stacking = false;
  state.tiling_allowed = true;
  state.first = nullptr;
  state.top = nullptr;
  state.viewport_open = false;
  set_print_margin(12);
  state.ready = true;
}

void close_VPorts() {
  vports_message(state.ready, msg_not_initialized);
  close_all_viewports();
  platform::close_graph();
  state.ready = false;
}

void vports_message(bool ok, int code) {
  if (ok) return;
  detail::release_pending();
  if (state.ready) close_VPorts();
  twindows::reset_text_screen();
  if (code < 0) {
    platform::write_line("Graph message:- ");
    platform::write_line("");
    platform::write_line(platform::grapherror_msg(code));
  } else {
    std::string line = "VPorts message:- ";
    line += ' ';
    line += vports_message_text(code);
    platform::write_line(line);
  }
  if (code == msg_memory) {
    const MemoryFigures& f = state.figures;
    platform::write_line("Number of opened viewports: " + std::to_string(f.open_count));
    platform::write_line("Heap memory used .........: " + std::to_string(f.heap_used));
    platform::write_line("Extra memory needed ......: " + std::to_string(f.extra_needed));
    platform::write_line("System.MemAvail ..........: " + std::to_string(f.mem_avail));
    platform::write_line("System.MaxAvail ..........: " + std::to_string(f.max_avail));
  }
  twindows::tw_beep(3);
  twindows::tw_get_key();
  platform::halt(1);
}

int vports_heap_error(uint32_t size) {
  MemoryFigures& f = state.figures;
  const unsigned long long from_system = system_available();
#if defined(__EMSCRIPTEN__)
  const struct mallinfo heap = ::mallinfo();  // the browser build's C library has only the older call
#else
  const struct mallinfo2 heap = ::mallinfo2();
#endif
  // MemAvail: the allocator's free blocks inside the process plus what the system can still give.
  f.mem_avail = clamp32(from_system + heap.fordblks);
  // MaxAvail: the largest block one request can get, a fresh mapping from the system.
  f.max_avail = clamp32(from_system);
  f.extra_needed = size;
  f.open_count = static_cast<uint16_t>(viewport_count());
  f.heap_used = heap_in_use();
  return 1;
}

MemoryFigures memory_figures() { return state.figures; }

void* vports_alloc(size_t size) {
  void* block = nullptr;
  const bool within_cap = state.heap_limit == 0 || state.held + size <= state.heap_limit;
  if (within_cap) block = std::malloc(size);
  if (!block) {
    vports_heap_error(clamp32(size));
    return nullptr;
  }
  state.held = clamp32(state.held + size);
  return block;
}

void vports_free(void* block, size_t size) {
  if (!block) return;
  std::free(block);
  assert(state.held >= size && "vports_free: more freed than VPorts holds");
  state.held -= static_cast<uint32_t>(size);
}

void set_vports_heap_limit(uint32_t bytes) { state.heap_limit = bytes; }

bool vports_ready() { return state.ready; }
int graph_driver() { return state.driver; }
int graph_mode() { return state.mode; }
int screen_max_x() { return state.max_x; }
int screen_max_y() { return state.max_y; }

}  // namespace graphics
