// Run-time errors: raising one through the exit handler, and the codes of file and floating-point errors.
#include "textui/errors.h"

#include <cassert>
#include <cerrno>
#include <cfenv>

#include "platform/display.h"

namespace textui {

void run_error(int code) {
  assert(code > 0 && code <= 255 && "run_error takes a run-time error code 1..255");
  if (platform::halting()) platform::halt_at_once(code);
  platform::halt(code);
}

int file_error_code(int errno_value) {
  switch (errno_value) {
    case ENOENT: return 2;  // file not found
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return 3;  // path not found
    case EMFILE:
    case ENFILE: return 4;  // too many open files
    case EACCES:
    case EPERM:
    case EROFS:
    case EBUSY:
    case ETXTBSY:
    case EISDIR: return 5;  // file access denied
    case EBADF: return 6;   // invalid file handle
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return 101;  // disk write error
    case EIO: return 100;     // disk read error
    default: return 5;
  }
}

#if defined(FE_DIVBYZERO)
constexpr int watched_float_flags = FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID;
#else
constexpr int watched_float_flags = 0;  // WebAssembly keeps no floating-point exception flags
#endif

void clear_float_errors() { std::feclearexcept(watched_float_flags); }

int float_error_code([[maybe_unused]] int raised_flags) {
#if defined(FE_DIVBYZERO)
  if (raised_flags & FE_DIVBYZERO) return 200;
  if (raised_flags & FE_OVERFLOW) return 205;
  if (raised_flags & FE_INVALID) return 207;
#endif
  return 0;
}

void check_float_errors() {
  int code = float_error_code(std::fetestexcept(watched_float_flags));
  if (code == 0) return;
  clear_float_errors();
  run_error(code);
}

}  // namespace textui
