// The system's print spooler (CUPS through its `lp` and `lpstat` commands): is a queue taking jobs, and a job handed to
// it.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// A print queue's name as the spooler allows it and as it can be passed safely as one argument:
// 1 to 127 printable ASCII characters without blank, '/', '#', '\\', quotes or ','; not starting with '-'.
bool valid_queue_name(std::string_view queue);

// True when `lp` is on PATH and the queue (empty: the system's default queue) accepts jobs, as
// `lpstat` tells. Programs are run directly, never through a shell, and given at most a few seconds.
bool spooler_accepts(const std::string& queue);

// Hands `document` to the queue (empty: the default) with `lp`, reading it from standard input, under
// the job name "kolventa". True when lp took it (exit status 0); false when it refused or could not run.
bool spooler_print(const std::string& queue, const std::string& document);

}  // namespace platform
