// SDL2 as the window display calls it: its functions looked up at run time, so that only a window loads SDL.
//
// The program links no SDL library: the headless and terminal displays start with the C++ runtime,
// libpng and zlib alone. When the window display is chosen, load_sdl opens libSDL2-2.0.so.0 and takes
// the address of every function below; the window's files call them as sdl().Name(...). SDL's headers
// give the types and constants at build time.
#pragma once

#include <SDL2/SDL.h>

#include <string>

// SDL's window-system details (SDL_syswm.h) bring Xlib's names; the one call that needs them takes the
// structure by pointer.
struct SDL_SysWMinfo;

namespace platform {

// The SDL functions in use, by their names without the SDL_ prefix (laid out by hand: a list of
// macro calls, which the formatter would reflow differently on every pass).
// clang-format off
#define KOLVENTA_SDL_CALLS(X)                                                                                   \
  X(Init) X(Quit) X(InitSubSystem) X(QuitSubSystem) X(GetError) X(SetHint) X(SetHintWithPriority)              \
  X(GetCurrentVideoDriver) X(CreateWindow) X(DestroyWindow) X(SetWindowMinimumSize) X(GetWindowDisplayMode)    \
  X(GetDisplayUsableBounds) X(GetWindowFlags) X(SetWindowFullscreen) X(GetWindowSurface)                       \
  X(UpdateWindowSurface) X(UpdateWindowSurfaceRects) X(LockSurface) X(UnlockSurface) X(ConvertPixels)          \
  X(FillRect) X(MapRGB) X(StartTextInput) X(PollEvent) X(WaitEventTimeout) X(Delay) X(GetTicks64)              \
  X(GetPerformanceCounter) X(GetPerformanceFrequency) X(OpenAudioDevice) X(CloseAudioDevice)                   \
  X(PauseAudioDevice) X(LockAudioDevice) X(UnlockAudioDevice)
// clang-format on

struct SdlCalls {
// NOLINTNEXTLINE(bugprone-macro-parentheses): the argument names a member, it is no expression
#define KOLVENTA_SDL_MEMBER(name) decltype(&::SDL_##name) name = nullptr;
  KOLVENTA_SDL_CALLS(KOLVENTA_SDL_MEMBER)
#undef KOLVENTA_SDL_MEMBER
  SDL_bool (*GetWindowWMInfo)(SDL_Window* window, SDL_SysWMinfo* info) = nullptr;
};

// The library the window display loads.
inline constexpr const char* sdl_library_name = "libSDL2-2.0.so.0";

// Loads SDL (once; later calls only say whether it worked) from `library`. False with a one-line
// message in `error` when the library cannot be opened or lacks one of the functions.
bool load_sdl(std::string& error, const char* library = sdl_library_name);
// The functions of the loaded SDL; only after load_sdl has returned true.
const SdlCalls& sdl();

}  // namespace platform
