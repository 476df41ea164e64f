// The terminal on the host: standard input and output, the console device,
// and the break key, which is SIGINT.
#pragma once

#include <csignal>
#include <cstdio>
#include <string>

namespace sv::host {

// A stream of its own on the terminal (standard input for reading, standard
// output for writing), which may be closed without closing the standard
// streams. Unbuffered, so that it keeps its place among them.
std::FILE* open_console(bool for_writing);
// The null device.
std::FILE* open_null(const char* mode);

// One line of standard input without its line end; false at the end of the
// input before any character, and when a termination signal came while
// waiting. Characters after the first max are dropped.
bool read_stdin_line(std::string& line, std::size_t max);
bool stdin_is_terminal();

// SIGINT stores value into *flag; nullptr restores the handler that was in
// place before the first call.
void set_break_flag(volatile std::sig_atomic_t* flag, int value);

// SIGTERM and SIGHUP (a timeout, a closed terminal) store value into *flag,
// so that the run can end as it ends after a fatal error; a second signal of
// the same kind ends the process at once. From the first one on, standard
// input is at its end: a read that it interrupts, and every later one,
// reports the end of the input. The break key's smaller value never
// replaces a larger one that is pending.
void set_termination_flag(volatile std::sig_atomic_t* flag, int value);

}  // namespace sv::host
