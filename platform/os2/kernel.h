// The process and semaphore calls of the small OS/2-like layer on Linux:
// named shared segments (POSIX shared-memory objects), RAM semaphores (a
// 32-bit word waited on with a futex, so that two processes synchronise
// through a segment), the exit list, beeps, threads and the process priority.
// Nothing here touches the window system, so a sender links only this part.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sv::os2 {

// Results of the calls: 0 is success, anything else an error code (errno
// values where the host gave one).
using ApiResult = std::uint16_t;
inline constexpr ApiResult api_ok = 0;
inline constexpr ApiResult api_timeout = 640;  // a timed wait ran out
inline constexpr ApiResult api_bad_name = 123;

// Process priority.
inline constexpr std::uint16_t priority_scope_process = 0;
inline constexpr std::uint16_t priority_class_unchanged = 0;
inline constexpr std::uint16_t priority_class_regular = 2;
ApiResult Dos16SetPrty(std::uint16_t scope, std::uint16_t priority_class, std::int16_t delta,
                       std::uint16_t process_id);

// A named shared segment is the POSIX shared-memory object "/" + name; the
// name must be non-empty, at most 250 characters, without '/'. The address
// stays valid until the process ends (or, for the owner, Dos16FreeSeg).
ApiResult Dos16AllocShrSeg(std::uint32_t size, const char* name, void** address);
ApiResult Dos16GetShrSeg(const char* name, void** address);
ApiResult Dos16SizeSeg(const void* address, std::uint32_t* size);
// Unmaps the segment; the owner's call also removes the name.
ApiResult Dos16FreeSeg(void* address);
// Copies n bytes at address + offset out of a segment: through its
// descriptor when the bytes lie in a mapped segment, so that a segment its
// owner has shrunk gives an error (the bytes are not there) instead of a
// fault; other memory is copied as it is.
ApiResult read_segment(const void* address, std::uint32_t offset, void* to, std::uint32_t n);
// Whether the name of the mapped segment at address is gone, or now names
// another object: its owner freed it, or ended and someone removed it.
bool segment_name_removed(const void* address);
// The process that started this one (it stays the same until that process
// ends; then the system's adopter becomes the parent).
std::uint32_t parent_process_id();

// RAM semaphores: a 32-bit word, set when nonzero, clear when zero. In a
// process that has attached to another's segment, a semaphore whose page
// the owner has cut off (by shrinking the segment) makes the calls fail
// with an error code instead of ending the process.
using RamSemaphore = std::uint32_t;
inline constexpr std::int32_t wait_indefinitely = -1;
// Waits until the semaphore is clear; timeout in milliseconds or
// wait_indefinitely. api_timeout when the time ran out.
ApiResult Dos16SemWait(RamSemaphore* sem, std::int32_t timeout_ms);
ApiResult Dos16SemSet(RamSemaphore* sem);
// Clears the semaphore and wakes every waiter, in this or another process.
ApiResult Dos16SemClear(RamSemaphore* sem);

// The exit list: routines run once when the process ends, however it ends
// (normal exit, std::exit, or a terminating signal; a kill that cannot be
// caught runs nothing). A routine ends by calling Dos16ExitList with
// exit_list_done; that call returns, and the next routine runs.
using ExitRoutine = void (*)(std::uint16_t termination_code);
inline constexpr std::uint16_t exit_list_add = 1;
inline constexpr std::uint16_t exit_list_done = 3;
ApiResult Dos16ExitList(std::uint16_t action, ExitRoutine routine);
// Runs the exit list now (at most once in the process's life). Safe in a
// signal handler. The window system's signal handling calls it.
void run_exit_list(std::uint16_t termination_code);
// A terminating signal (SIGTERM, SIGINT, SIGHUP, SIGQUIT) first asks the
// hook, when one is set, to end the program in an orderly way; when the hook
// declines, or at a second signal, the exit list runs and the signal ends the
// process. Crashing signals run the exit list too.
void set_termination_hook(bool (*hook)());

// A beep: the terminal bell (when standard error is a terminal) and a line
// on standard error naming the tone.
ApiResult Dos16Beep(std::uint16_t frequency_hz, std::uint16_t duration_ms);

// The run time: its version (major × 100 + minor tells the system version;
// this layer answers 10.30, a 1.3 system), and its thread start. The stack
// size is a minimum: the host's threads get at least 256 KiB.
struct RunTimeVersion {
  unsigned major, minor;
};
RunTimeVersion run_time_version();
using ThreadRoutine = void (*)(void* argument);
int begin_thread(ThreadRoutine routine, std::size_t stack_size, void* argument);

}  // namespace sv::os2
