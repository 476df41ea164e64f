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

// SIGTERM and SIGHUP (a timeout, a closed terminal), and SIGINT until the
// break key's handler takes it over, are requests to end the run. The first
// one stores the termination value into the flag (see below; a request that
// comes before there is a flag waits for it), and from then on standard
// input is at its end: a read that it interrupts, and every later one,
// reports the end of the input. Later requests are absorbed, so that the
// ending the first one started is finished; only when that ending has taken
// grace_ms or more does a later request end the process at once: at_once is
// called (it must be async-signal-safe), then the process exits with status
// 3. Installed first thing in main; later calls change the grace and hook.
void install_stop_handlers(long long grace_ms, void (*at_once)());
inline constexpr long long default_ending_grace_ms = 5000;
bool stop_handlers_installed();

// The flag that a request to end stores `value` into, handed over by the
// thread that reads the terminal: a request another thread takes is passed
// on to it. nullptr takes the flag back (its owner is going). The break
// key's smaller value never replaces a larger one that is pending.
void set_termination_flag(volatile std::sig_atomic_t* flag, int value);
// A request to end has come.
bool termination_requested();

}  // namespace sv::host
