// SDL2's functions, looked up in the library at run time when the window display is chosen.
#include "platform/sdl_calls.h"

#include <dlfcn.h>

#include <cassert>

namespace platform {

namespace {

struct {
  SdlCalls calls;       // the functions, all set once `loaded`
  bool loaded = false;  // SDL is loaded and every function found
} state;

// The address of `name` in `library`, into `slot`; false when it is not there.
template <typename Function>
bool find(void* library, const char* name, Function& slot, std::string& error) {
  slot = reinterpret_cast<Function>(dlsym(library, name));
  if (slot) return true;
  error = std::string("the SDL library found lacks ") + name;
  return false;
}

}  // namespace

bool load_sdl(std::string& error, const char* library) {
  if (state.loaded) return true;
  // Kept for the rest of the process: SDL's threads and its clean-up may run until the end.
  void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    error = std::string("cannot load SDL for the window (") + library + "): " + (why ? why : "not found");
    return false;
  }
  SdlCalls calls;
  bool found = true;
#define KOLVENTA_SDL_FIND(name) found = found && find(handle, "SDL_" #name, calls.name, error);
  KOLVENTA_SDL_CALLS(KOLVENTA_SDL_FIND)
#undef KOLVENTA_SDL_FIND
  found = found && find(handle, "SDL_GetWindowWMInfo", calls.GetWindowWMInfo, error);
  if (!found) {
    error = "cannot load SDL for the window: " + error + " (" + library + ")";
    dlclose(handle);
    return false;
  }
  state.calls = calls;
  state.loaded = true;
  return true;
}

const SdlCalls& sdl() {
  assert(state.loaded && "sdl(): SDL is not loaded");
  return state.calls;
}

}  // namespace platform
