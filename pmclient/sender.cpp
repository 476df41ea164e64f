// The sender of svpm's drawing requests (see sender.h). One request at a
// time: the arguments go in, done_sem is set, request_sem is cleared, and
// the sender waits until svpm clears done_sem again. While it waits it looks
// at end_sem and at svpm's process, so an svpm that ended is noticed at once.
#include "pmclient/sender.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

// Runs svpm as a child process and turns each drawing call into one round trip through a shared
// segment. PmScreen converts screen coordinates and calls DisplaySender, whose request methods all
// pack 16-bit arguments and go through send and wait_acknowledgement. A successful start has to
// come first, since send answers NotRunning without a segment and a live process. The child's fate
// is kept in pid_ and status_, which reap alone fills in from waitpid. No lock guards the segment
// or these fields, so a sender belongs to one thread at a time.
extern char** environ;

namespace sv::pm {

using namespace os2;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int wait_slice_ms = 20;

bool is_clear(RamSemaphore* sem) { return std::atomic_ref<RamSemaphore>(*sem).load() == 0; }

// Clamped at both ends: 300 ms left gives 20, 7 gives 7, and a deadline already past gives 0
// rather than a negative timeout.
int slice_until(Clock::time_point deadline) {
  auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::max<long long>(0, std::min<long long>(left, wait_slice_ms)));
}

// The process id separates concurrent senders and the counter separates names within one process;
// attempt shifts the last part on a retry.
std::string fresh_segment_name(int attempt) {
  static std::atomic<unsigned> counter{0};
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return "svpm-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" +
         std::to_string((now.tv_nsec / 1000 + attempt) % 1000000);
}

// The bare name at the end relies on posix_spawnp, which searches PATH when the name holds no
// slash.
std::string svpm_program(const SenderOptions& options) {
  if (!options.program.empty()) return options.program;
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    auto beside = self.parent_path() / "svpm";
    if (std::filesystem::exists(beside, ec)) return beside.string();
  }
  return "svpm";
}

// Inherited entries that the options override are dropped first, so the child does not see two
// values for one key.
std::vector<std::string> child_environment(const SenderOptions& options) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string entry = *e;
    std::string key = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& [k, v] : options.environment) replaced |= k == key;
    if (!replaced) env.push_back(entry);
  }
  for (const auto& [k, v] : options.environment) env.push_back(k + "=" + v);
  return env;
}

// The result points into the strings' own buffers, so the vector passed in must stay alive and
// unchanged until the spawn; the null ends the list as exec requires.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (auto& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

}  // namespace

const char* send_result_text(SendResult r) {
  switch (r) {
    case SendResult::Acknowledged:
      return "acknowledged";
    case SendResult::Ended:
      return "svpm ended without acknowledging the request";
    case SendResult::TimedOut:
      return "svpm did not answer in time";
    case SendResult::NotRunning:
      return "svpm is not running";
    case SendResult::TooLarge:
      return "the request does not fit in the segment";
  }
  return "?";
}

DisplaySender::~DisplaySender() { stop(); }

bool DisplaySender::start(const SenderOptions& options, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    stop();
    return false;
  };
  if (segment_.attached() || pid_ > 0) return fail("already started");
  timeout_ms_ = options.timeout_ms;
  void* base = nullptr;
  // Any value but api_ok would do here: it lets the loop make its first attempt.
  ApiResult r = api_bad_name;
  for (int attempt = 0; attempt < 8 && r != api_ok; ++attempt) {
    name_ = fresh_segment_name(attempt);
    r = Dos16AllocShrSeg(options.segment_size, name_.c_str(), &base);
  }
  if (r != api_ok)
    return fail("cannot allocate the shared segment (error " + std::to_string(r) + ")");
  segment_ = RequestSegment(base, options.segment_size);
  // All three are set before svpm exists. A done_sem left clear would pass for svpm having
  // attached.
  Dos16SemSet(segment_.request_sem());
  Dos16SemSet(segment_.done_sem());
  Dos16SemSet(segment_.end_sem());

  std::vector<std::string> args{svpm_program(options)};
  args.insert(args.end(), options.leading_args.begin(), options.leading_args.end());
  args.push_back("-p" + name_);
  std::vector<std::string> env = child_environment(options);
  auto argv = pointers(args), envp = pointers(env);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!options.stderr_path.empty())
    posix_spawn_file_actions_addopen(&actions, 2, options.stderr_path.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
  int spawned = posix_spawnp(&pid_, args[0].c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself. pid_ goes back to -1 so that stop and reap see
  // no child.
  if (spawned != 0) {
    pid_ = -1;
    return fail("cannot start " + args[0] + ": " + std::strerror(spawned));
  }
  // svpm clears done_sem once it has attached.
  SendResult attached = wait_acknowledgement();
  if (attached == SendResult::Acknowledged) return true;
  // Ended can also come from end_sem while the process is still exiting; status_ is then empty and
  // the general text below is used.
  if (attached == SendResult::Ended && status_)
    return fail("svpm ended with status " + std::to_string(*status_) + " before attaching");
  return fail(std::string("svpm did not attach: ") + send_result_text(attached));
}

SendResult DisplaySender::open(std::uint16_t width, std::uint16_t height) {
  std::uint16_t args[] = {width, height};
  return send(REQ_OPEN, args);
}

SendResult DisplaySender::blank_rect(std::int16_t left, std::int16_t right, std::int16_t top,
                                     std::int16_t bottom) {
  // The casts keep the bit pattern: -1 travels as 65535 and signed_argument turns it back into -1.
  std::uint16_t args[] = {static_cast<std::uint16_t>(left), static_cast<std::uint16_t>(right),
                          static_cast<std::uint16_t>(top), static_cast<std::uint16_t>(bottom)};
  return send(REQ_BLANK_RECT, args);
}

SendResult DisplaySender::paint_row(std::int16_t row, std::uint16_t first_colour,
                                    std::span<const std::int16_t> boundaries) {
  // The upper limit keeps n = size - 1 within 16 bits. Whether the request fits is decided in
  // send: a 65536-byte segment has room for 32760 arguments, so n may reach 32756.
  if (boundaries.empty() || boundaries.size() > 65536) return SendResult::TooLarge;
  std::vector<std::uint16_t> args{static_cast<std::uint16_t>(row), first_colour,
                                  static_cast<std::uint16_t>(boundaries.size() - 1)};
  for (std::int16_t b : boundaries) args.push_back(static_cast<std::uint16_t>(b));
  return send(REQ_PAINT_ROW, args);
}

SendResult DisplaySender::close() { return send(REQ_CLOSE, {}); }

SendResult DisplaySender::send(std::uint16_t code, std::span<const std::uint16_t> arguments) {
  if (!segment_.attached() || !running()) return SendResult::NotRunning;
  if (arguments.size() > segment_.argument_room()) return SendResult::TooLarge;
  segment_.set_code(code);
  for (std::size_t i = 0; i < arguments.size(); ++i) segment_.set_argument(i, arguments[i]);
  // done_sem must be set before request_sem is cleared. The other way round, a quick svpm could
  // acknowledge first and the set would wipe that out, leaving the sender to wait for its
  // deadline.
  Dos16SemSet(segment_.done_sem());
  Dos16SemClear(segment_.request_sem());
  return wait_acknowledgement();
}

SendResult DisplaySender::wait_acknowledgement() {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms_);
  for (;;) {
    if (Dos16SemWait(segment_.done_sem(), slice_until(deadline)) == api_ok)
      return SendResult::Acknowledged;
    // done_sem is looked at once more because svpm may have cleared it and ended just after the
    // wait above gave up.
    if (is_clear(segment_.end_sem()) || reap(false))
      return is_clear(segment_.done_sem()) ? SendResult::Acknowledged : SendResult::Ended;
    if (Clock::now() >= deadline) return SendResult::TimedOut;
  }
}

bool DisplaySender::wait_end(int timeout_ms) {
  if (!segment_.attached()) return reap(false);
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (Dos16SemWait(segment_.end_sem(), slice_until(deadline)) == api_ok) return true;
    if (reap(false)) return true;
    if (Clock::now() >= deadline) return false;
  }
}

std::optional<int> DisplaySender::wait_exit(int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!reap(false)) {
    // Empty when time runs out or no child was ever started.
    if (pid_ <= 0 || Clock::now() >= deadline) return status_;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return status_;
}

bool DisplaySender::running() { return pid_ > 0 && !reap(false); }

bool DisplaySender::reap(bool block) {
  // A child can be collected by waitpid only once, so the first result is kept and answers later
  // calls.
  if (status_) return true;
  if (pid_ <= 0) return false;
  int st = 0;
  if (waitpid(pid_, &st, block ? 0 : WNOHANG) != pid_) return false;
  // An exit with 3 gives 3; an end by SIGKILL (9) gives 137.
  status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return true;
}

void DisplaySender::stop() {
  if (pid_ > 0 && !reap(false)) {
    // As if the user closed the window; then, if need be, for good.
    kill(pid_, SIGTERM);
    // Tests whether there is a status, not its value: an exit status of 0 counts as ended. After
    // SIGKILL the blocking reap makes sure the process is gone before the segment is freed.
    if (!wait_exit(2000)) {
      kill(pid_, SIGKILL);
      reap(true);
    }
  }
  if (segment_.attached()) Dos16FreeSeg(segment_.base());
  // Emptied so that the destructor, running after a failed start, does not free the segment again.
  segment_ = RequestSegment();
}

bool PmScreen::start_screen() {
  ready_ = sender_.start(options_) && sender_.open(width_, depth_) == SendResult::Acknowledged;
  return ready_;
}

void PmScreen::blank_area(std::int16_t left, std::int16_t right, std::int16_t top,
                          std::int16_t bottom) {
  // Left 10, right 20, top 0, bottom 8 becomes columns 10..19 and rows 1..8; bottom stays as it is
  // because the exclusive end and the count from 1 cancel out.
  if (ready_)
    note(sender_.blank_rect(left, static_cast<std::int16_t>(right - 1),
                            static_cast<std::int16_t>(top + 1), bottom));
}

void PmScreen::paint_row(std::int16_t r, int b, const std::int16_t* a, int n) {
  // a must hold n + 1 boundaries. With b = 1 and a = {0, 5, 9}, n is 2: columns 0..4 are set and
  // 5..8 clear.
  if (ready_ && n >= 0)
    note(sender_.paint_row(static_cast<std::int16_t>(r + 1), b ? 1 : 0,
                           std::span<const std::int16_t>(a, static_cast<std::size_t>(n) + 1)));
}

void PmScreen::end_screen() {
  // The close is acknowledged before svpm's window is told of it, so the end needs a wait of its
  // own.
  if (ready_ && sender_.close() == SendResult::Acknowledged) sender_.wait_end(options_.timeout_ms);
  ready_ = false;
}

// An svpm that no longer answers leaves the screen unusable: later
// operations do nothing, as when the screen could not be started.
void PmScreen::note(SendResult r) {
  // This includes TooLarge, where svpm still runs: end_screen then sends no close, and the
  // sender's destructor ends the process.
  if (r != SendResult::Acknowledged) ready_ = false;
}

}  // namespace sv::pm
