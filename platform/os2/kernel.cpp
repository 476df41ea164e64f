// The process and semaphore calls on Linux (see kernel.h). Owns the table of
// mapped segments and the exit list.
#include "platform/os2/kernel.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace sv::os2 {

namespace {

// Zero, negative and oversized values become 0xFFFF, so a failure can never read as api_ok; ENOENT
// (2) stays 2.
ApiResult error_code(int err) { return err > 0 && err < 0xFFFF ? err : 0xFFFF; }

// Mapped segments, so that Dos16SizeSeg and Dos16FreeSeg know their size and
// whether this process created the name.
struct MappedSegment {
  void* address = nullptr;
  std::uint32_t size = 0;
  bool owner = false;
  std::array<char, 256> name{};
  int fd = -1;       // kept open: the segment is read through it, and its size asked
  dev_t device = 0;  // the object it is, to tell when its name is removed or reused
  ino_t inode = 0;
};
constexpr int max_segments = 16;
std::mutex segments_lock;
std::array<MappedSegment, max_segments> segments;

bool object_name(const char* name, std::string& out) {
  if (!name) return false;
  std::size_t n = std::strlen(name);
  // The slash added below makes at most 251 characters, which fits MappedSegment::name.
  if (n == 0 || n > 250 || std::strchr(name, '/')) return false;
  out = std::string("/") + name;
  return true;
}

ApiResult map_segment(int fd, std::uint32_t size, const std::string& name, bool owner,
                      void** address) {
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  int err = errno;
  struct stat st {};
  if (p == MAP_FAILED || fstat(fd, &st) != 0) {
    if (p != MAP_FAILED)
      munmap(p, size);
    else
      errno = err;
    close(fd);
    return error_code(errno);
  }
  std::lock_guard<std::mutex> hold(segments_lock);
  for (auto& s : segments) {
    if (s.address) continue;
    s.address = p;
    s.size = size;
    s.owner = owner;
    std::snprintf(s.name.data(), s.name.size(), "%s", name.c_str());
    s.fd = fd;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    *address = p;
    return api_ok;
  }
  munmap(p, size);
  close(fd);
  return error_code(EMFILE);
}

// The mapped segment that holds the bytes [address, address + n), or null.
// The caller holds segments_lock.
MappedSegment* segment_holding(const void* address, std::size_t n) {
  auto at = reinterpret_cast<std::uintptr_t>(address);
  for (auto& s : segments) {
    auto base = reinterpret_cast<std::uintptr_t>(s.address);
    if (s.address && at >= base && at - base <= s.size && n <= s.size - (at - base)) return &s;
  }
  return nullptr;
}

// Faults in attached segments. The owner of a segment may shrink it under
// the attached process (ftruncate); its pages past the new end then raise
// SIGBUS when touched. The semaphore calls touch them under a guard: the
// fault jumps back and the call fails instead of ending the process. A
// fault outside a guard goes on as it would have gone without this handler.
thread_local sigjmp_buf* fault_exit = nullptr;
struct sigaction bus_before {};
std::atomic<bool> bus_guard_installed{false};

void on_bus_fault(int sig, siginfo_t* info, void* context) {
  if (sigjmp_buf* to = fault_exit) {
    fault_exit = nullptr;
    siglongjmp(*to, 1);
  }
  if (bus_before.sa_flags & SA_SIGINFO) {
    bus_before.sa_sigaction(sig, info, context);
    return;
  }
  if (bus_before.sa_handler != SIG_DFL && bus_before.sa_handler != SIG_IGN) {
    bus_before.sa_handler(sig);
    return;
  }
  // As the crash handler does: the exit list, then the default action.
  run_exit_list(static_cast<std::uint16_t>(128 + sig));
  signal(sig, SIG_DFL);
  raise(sig);
}

void install_bus_guard() {
  if (bus_guard_installed.exchange(true)) return;
  struct sigaction action {};
  action.sa_sigaction = on_bus_fault;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigaction(SIGBUS, &action, &bus_before);
}

// Runs f with faults in attached segments turned into a false result.
template <class F>
bool guarded(F f) {
  if (!bus_guard_installed.load()) {
    f();
    return true;
  }
  sigjmp_buf here;
  if (sigsetjmp(here, 1) != 0) return false;
  fault_exit = &here;
  f();
  fault_exit = nullptr;
  return true;
}

// For FUTEX_WAIT, value is the word's expected content; for FUTEX_WAKE it is the greatest number
// of waiters to wake.
long futex(RamSemaphore* word, int op, std::uint32_t value, const timespec* timeout) {
  return syscall(SYS_futex, word, op, value, timeout, nullptr, 0);
}

ApiResult wait_on(RamSemaphore* sem, std::int32_t timeout_ms);

}  // namespace

ApiResult Dos16SetPrty(std::uint16_t scope, std::uint16_t priority_class, std::int16_t delta,
                       std::uint16_t process_id) {
  // The host has one class for ordinary programs: regular with delta 0
  // (and an unchanged class) leave the process as it is.
  if (scope != priority_scope_process || process_id != 0) return error_code(EINVAL);
  if (priority_class != priority_class_regular && priority_class != priority_class_unchanged)
    return error_code(EINVAL);
  if (delta != 0) return error_code(EINVAL);
  return api_ok;
}

ApiResult Dos16AllocShrSeg(std::uint32_t size, const char* name, void** address) {
  std::string object;
  if (!object_name(name, object)) return api_bad_name;
  if (size == 0) return error_code(EINVAL);
  // O_EXCL makes a second creation under the same name fail, so one process at most becomes the
  // owner.
  int fd = shm_open(object.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return error_code(errno);
  // A new object has length zero; growing it fills it with zeros, so a semaphore inside starts out
  // clear.
  if (ftruncate(fd, size) != 0) {
    int err = errno;
    close(fd);
    shm_unlink(object.c_str());
    return error_code(err);
  }
  ApiResult r = map_segment(fd, size, object, true, address);
  // map_segment has already closed the descriptor, so the name is all that is left to undo.
  if (r != api_ok) shm_unlink(object.c_str());
  return r;
}

ApiResult Dos16GetShrSeg(const char* name, void** address) {
  std::string object;
  if (!object_name(name, object)) return api_bad_name;
  int fd = shm_open(object.c_str(), O_RDWR, 0);
  if (fd < 0) return error_code(errno);
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_size <= 0 || st.st_size > 0x7FFFFFFF) {
    close(fd);
    return error_code(EINVAL);
  }
  install_bus_guard();
  return map_segment(fd, static_cast<std::uint32_t>(st.st_size), object, false, address);
}

ApiResult read_segment(const void* address, std::uint32_t offset, void* to, std::uint32_t n) {
  int fd = -1;
  std::uint32_t offset_in_segment = 0;
  {
    std::lock_guard<std::mutex> hold(segments_lock);
    const auto* at = static_cast<const std::uint8_t*>(address) + offset;
    if (MappedSegment* s = segment_holding(at, n)) {
      fd = s->fd;
      offset_in_segment =
          static_cast<std::uint32_t>(at - static_cast<const std::uint8_t*>(s->address));
    }
  }
  if (fd < 0) {
    std::memcpy(to, static_cast<const std::uint8_t*>(address) + offset, n);
    return api_ok;
  }
  // Through the descriptor: bytes past a shrunken end are a short read.
  auto* out = static_cast<std::uint8_t*>(to);
  for (std::uint32_t done = 0; done < n;) {
    ssize_t got = pread(fd, out + done, n - done, static_cast<off_t>(offset_in_segment) + done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return error_code(got < 0 ? errno : EFAULT);
    done += static_cast<std::uint32_t>(got);
  }
  return api_ok;
}

bool segment_name_removed(const void* address) {
  std::string name;
  dev_t device = 0;
  ino_t inode = 0;
  {
    std::lock_guard<std::mutex> hold(segments_lock);
    MappedSegment* s = segment_holding(address, 0);
    if (!s) return false;
    name = s->name.data();
    device = s->device;
    inode = s->inode;
  }
  int fd = shm_open(name.c_str(), O_RDONLY, 0);
  if (fd < 0) return errno == ENOENT;
  struct stat st {};
  bool same = fstat(fd, &st) == 0 && st.st_dev == device && st.st_ino == inode;
  close(fd);
  return !same;
}

std::uint32_t parent_process_id() { return static_cast<std::uint32_t>(getppid()); }

ApiResult Dos16SizeSeg(const void* address, std::uint32_t* size) {
  std::lock_guard<std::mutex> hold(segments_lock);
  for (auto& s : segments) {
    // The test of address itself keeps a null argument from matching a free slot.
    if (s.address == address && address) {
      *size = s.size;
      return api_ok;
    }
  }
  return error_code(EINVAL);
}

ApiResult Dos16FreeSeg(void* address) {
  std::lock_guard<std::mutex> hold(segments_lock);
  for (auto& s : segments) {
    if (s.address != address || !address) continue;
    munmap(s.address, s.size);
    if (s.fd >= 0) close(s.fd);
    if (s.owner) shm_unlink(s.name.data());
    s = MappedSegment{};
    return api_ok;
  }
  return error_code(EINVAL);
}

ApiResult Dos16SemWait(RamSemaphore* sem, std::int32_t timeout_ms) {
  ApiResult result = api_ok;
  if (!guarded([&] { result = wait_on(sem, timeout_ms); })) return error_code(EFAULT);
  return result;
}

ApiResult Dos16SemSet(RamSemaphore* sem) {
  if (!guarded([&] { std::atomic_ref<RamSemaphore>(*sem).store(1, std::memory_order_release); }))
    return error_code(EFAULT);
  return api_ok;
}

ApiResult Dos16SemClear(RamSemaphore* sem) {
  if (!guarded([&] { std::atomic_ref<RamSemaphore>(*sem).store(0, std::memory_order_release); }))
    return error_code(EFAULT);
  if (futex(sem, FUTEX_WAKE, 0x7FFFFFFF, nullptr) < 0) return error_code(errno);
  return api_ok;
}

namespace {
ApiResult wait_on(RamSemaphore* sem, std::int32_t timeout_ms) {
  std::atomic_ref<RamSemaphore> word(*sem);
  timespec deadline{};
  if (timeout_ms >= 0) {
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += timeout_ms / 1000;
    deadline.tv_nsec += static_cast<long>(timeout_ms % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
      deadline.tv_sec += 1;
      deadline.tv_nsec -= 1000000000L;
    }
  }
  for (;;) {
    RamSemaphore seen = word.load(std::memory_order_acquire);
    if (seen == 0) return api_ok;
    timespec left{};
    const timespec* limit = nullptr;
    if (timeout_ms >= 0) {
      timespec now;
      clock_gettime(CLOCK_MONOTONIC, &now);
      long long ns =
          (deadline.tv_sec - now.tv_sec) * 1000000000LL + (deadline.tv_nsec - now.tv_nsec);
      if (ns <= 0) return api_timeout;
      left.tv_sec = static_cast<time_t>(ns / 1000000000LL);
      left.tv_nsec = static_cast<long>(ns % 1000000000LL);
      limit = &left;
    }
    // Not the private form: the word may be shared with another process.
    if (futex(sem, FUTEX_WAIT, seen, limit) != 0) {
      int err = errno;
      if (err == EAGAIN || err == EINTR) continue;
      if (err == ETIMEDOUT) return api_timeout;
      return error_code(err);
    }
  }
}

}  // namespace

// The exit list. Adding happens in ordinary code; running may happen in a
// signal handler, so the list is a fixed array and the run is claimed with
// one atomic exchange.
namespace {
constexpr int max_exit_routines = 8;
std::array<std::atomic<ExitRoutine>, max_exit_routines> exit_routines{};
std::atomic<bool> exit_list_ran{false};
// std::atexit takes a function without arguments; a normal exit reports code 0.
void run_exit_list_at_exit() { run_exit_list(0); }
}  // namespace

namespace {
std::atomic<bool (*)()> termination_hook{nullptr};
std::atomic<int> termination_signals{0};

void on_terminating_signal(int sig) {
  bool (*hook)() = termination_hook.load();
  // Just the first signal is offered to the hook. If the hook accepts, the handler returns and the
  // program goes on to close itself.
  if (termination_signals.fetch_add(1) == 0 && hook && hook()) return;
  // The shell's convention: SIGTERM (15) gives 143.
  run_exit_list(static_cast<std::uint16_t>(128 + sig));
  // With the default action restored, the raised signal ends the process once this handler
  // returns, and the parent sees the true cause.
  signal(sig, SIG_DFL);
  raise(sig);
}

// No hook here: returning to the program after a crash would only repeat the fault.
void on_crash_signal(int sig) {
  run_exit_list(static_cast<std::uint16_t>(128 + sig));
  signal(sig, SIG_DFL);
  raise(sig);
}

std::once_flag handlers_once;
void install_handlers() {
  std::call_once(handlers_once, [] {
    std::atexit(run_exit_list_at_exit);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
      struct sigaction action {};
      action.sa_handler = on_terminating_signal;
      sigemptyset(&action.sa_mask);
      sigaction(sig, &action, nullptr);
    }
    // Leave crash handlers that are already in place (a sanitizer's) alone.
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
      struct sigaction old {};
      // The null action merely queries the present handler.
      if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
      struct sigaction action {};
      action.sa_handler = on_crash_signal;
      sigemptyset(&action.sa_mask);
      sigaction(sig, &action, nullptr);
    }
  });
}
}  // namespace

void set_termination_hook(bool (*hook)()) {
  // Stored before the handlers go in, so the first signal already finds it.
  termination_hook.store(hook);
  install_handlers();
}

ApiResult Dos16ExitList(std::uint16_t action, ExitRoutine routine) {
  if (action == exit_list_done) return api_ok;  // this routine is finished; the next one runs
  if (action != exit_list_add || !routine) return error_code(EINVAL);
  install_handlers();
  for (auto& slot : exit_routines) {
    // A failed exchange puts the slot's content into expected, which the second test uses to
    // accept a routine already listed without adding it twice.
    ExitRoutine expected = nullptr;
    if (slot.compare_exchange_strong(expected, routine)) return api_ok;
    if (expected == routine) return api_ok;
  }
  return error_code(ENOMEM);
}

void run_exit_list(std::uint16_t termination_code) {
  // The first caller claims the run; the atexit call after an earlier run finds nothing to do.
  if (exit_list_ran.exchange(true)) return;
  for (auto& slot : exit_routines) {
    ExitRoutine r = slot.load();
    if (r) r(termination_code);
  }
}

ApiResult Dos16Beep(std::uint16_t frequency_hz, std::uint16_t duration_ms) {
  if (frequency_hz < 37 || frequency_hz > 32767) return error_code(EINVAL);
  char line[96];
  int n = std::snprintf(line, sizeof line, "%s%s: beep %u Hz for %u ms\n", isatty(2) ? "\a" : "",
                        program_invocation_short_name, static_cast<unsigned>(frequency_hz),
                        static_cast<unsigned>(duration_ms));
  if (n > 0 && write(2, line, static_cast<std::size_t>(n)) < 0) return error_code(errno);
  return api_ok;
}

RunTimeVersion run_time_version() { return {10, 30}; }

namespace {
// Carries two values through the single pointer pthread_create passes on.
struct ThreadStart {
  ThreadRoutine routine;
  void* argument;
};
void* thread_main(void* p) {
  ThreadStart start = *static_cast<ThreadStart*>(p);
  // Freed before the routine starts, so nothing leaks if the routine never returns.
  delete static_cast<ThreadStart*>(p);
  start.routine(start.argument);
  return nullptr;
}
}  // namespace

// Returns 1 for success, not a thread identifier, and -1 on failure. The thread is detached and
// cannot be joined, so a caller must learn of its end some other way.
int begin_thread(ThreadRoutine routine, std::size_t stack_size, void* argument) {
  constexpr std::size_t least_stack = 256 * 1024;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack_size < least_stack ? least_stack : stack_size);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  auto* start = new ThreadStart{routine, argument};
  pthread_t id;
  int err = pthread_create(&id, &attr, thread_main, start);
  pthread_attr_destroy(&attr);
  if (err != 0) {
    // thread_main never ran, so the record still belongs to this function.
    delete start;
    return -1;
  }
  return 1;
}

}  // namespace sv::os2
