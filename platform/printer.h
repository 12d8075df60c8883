// The printer channel: the first parallel printer (or a device, named pipe or file given by path) as a raw byte
// channel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

inline constexpr const char* default_printer_path = "/dev/lp0";

// Open the channel once at start-up for raw output; a regular file is appended to, never truncated.
// When it cannot be opened the program still runs and the status reads "off line".
// Two page printers instead of a channel: "lp" (the spooler's default queue) or "lp:QUEUE" hands each
// print to the spooler, and "PATH.png" writes each to a new picture file (PATH.png, PATH-2.png, ...).
// Both take the print's ESC/P stream and lay it down as a picture of its dots, black on white paper,
// turned as on paper, at 60 x 72 dots per inch. The spooler reads ready while its queue accepts jobs,
// the picture files while their directory can be written.
void open_printer(const std::string& path);
void close_printer();
bool printer_open();

// The PC firmware's printer status byte: bit 0 time-out, bit 3 I/O error, bit 4 selected,
// bit 5 out of paper, bit 7 not busy. 0 when the channel is not open ("off line").
// A file or a pipe is always ready (0x90).
uint8_t printer_status();
// The firmware's status byte for a parallel port's status register (as LPGETSTATUS reads it).
uint8_t printer_status_from_port(int port_status);

// A channel that takes no bytes (a printer that stopped, a pipe whose reader stopped reading) is given
// up once it has taken nothing for this long; it is looked at again this often while waiting.
inline constexpr int64_t printer_stall_ms = 10000;
inline constexpr int64_t printer_look_ms = 10;

// Write bytes unchanged. Returns 0 on success, otherwise a file error code below 200
// (a closed pipe, a full disk, a device that went away, a channel that took nothing for
// printer_stall_ms); never raises a signal. While the channel takes nothing, the program waits for it
// and for the keyboard together: a key typed meanwhile is left to `give_up` (when given), which reads
// it and answers true to stop waiting. A channel given up on reads as timed out (status 0x11) and
// fails every write at once until it takes bytes again.
int printer_write(const void* data, size_t size, bool (*give_up)() = nullptr);

// A print begins, and ends: `complete` when it was neither cancelled nor failed. A page printer hands over
// its picture only then; returns 0 or a file error code below 200 (the spooler refused the job, the
// picture could not be written). Nothing to do for a channel.
void printer_begin_page();
int printer_end_page(bool complete);

}  // namespace platform
