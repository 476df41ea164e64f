// inotify on directories, filtered by name.
#include "watch/file_watcher.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace sv::watch {
namespace {

// Turns raw inotify events into the answer whether a file that matters has changed. start() must
// succeed first; watch() then sets which names count in which directory, take_events() drains the
// queue through that filter, and settle() keeps calling it until the writes die down. Two sets
// carry the state between calls: the changed paths, kept until take_changed(), and the files
// written to but not yet closed, which hold settle() back.
constexpr uint32_t directory_events = IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO | IN_MOVED_FROM |
                                      IN_CREATE | IN_DELETE | IN_ATTRIB | IN_ONLYDIR;

bool ends_with(const std::string& s, const std::string& tail) {
  // The length is compared first, because the subtraction would wrap round for a name shorter than
  // the tail.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

FileWatcher::~FileWatcher() {
  // Closing the descriptor also ends all its watches, so they need no removal one by one.
  if (fd_ >= 0) close(fd_);
}

bool FileWatcher::start(std::string* error) {
  // Non-blocking, because take_events() reads until nothing is left and would otherwise hang on
  // the empty queue.
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0 && error) *error = std::string("cannot watch files: ") + std::strerror(errno);
  return fd_ >= 0;
}

void FileWatcher::watch(const std::vector<std::string>& files, const std::vector<std::string>& also,
                        const std::string& any_with_extension) {
  // Names are grouped by directory: "/w/./a.sv" and "/w/b.sv" become one entry "/w" with two
  // names.
  std::map<std::string, std::set<std::string>> wanted;
  for (const std::string& f : files) {
    std::filesystem::path p = std::filesystem::path(f).lexically_normal();
    wanted[p.parent_path().string()].insert(p.filename().string());
  }
  // Indexing alone creates the entry; with no names in it, only the extension can make a file
  // there count.
  for (const std::string& d : also) wanted[std::filesystem::path(d).lexically_normal().string()];
  extension_ = any_with_extension;
  std::map<int, Directory> next;
  for (auto& [dir, names] : wanted) {
    // The same directory gives the same watch descriptor back.
    int wd = inotify_add_watch(fd_, dir.empty() ? "/" : dir.c_str(), directory_events);
    if (wd < 0) continue;  // gone: its files will be missed by the run, which says so
    next[wd].path = dir;
    // Merged, not assigned, since two paths may lead to the same directory and so to one
    // descriptor.
    next[wd].names.insert(names.begin(), names.end());
  }
  // Old watches go only after the new ones are in place, so a directory wanted both times is
  // watched without a gap.
  for (const auto& [wd, d] : by_watch_)
    if (next.count(wd) == 0) inotify_rm_watch(fd_, wd);
  by_watch_ = std::move(next);
}

bool FileWatcher::take_events() {
  alignas(inotify_event) char buffer[16384];
  bool counted = false;
  for (;;) {
    ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return counted;
    for (char* p = buffer; p < buffer + n;) {
      auto* e = reinterpret_cast<inotify_event*>(p);
      // Steps on before any test, since the name's length varies by event and the branches below
      // continue the loop.
      p += sizeof(inotify_event) + e->len;
      // Must come before the lookup: an overflow event belongs to no watch. It adds no path, so a
      // true result can go with an empty take_changed().
      if (e->mask & IN_Q_OVERFLOW) {
        counted = true;  // events were lost: one of them may have counted
        continue;
      }
      auto d = by_watch_.find(e->wd);
      // Events without a name concern the directory itself or a watch that has ended.
      if (d == by_watch_.end() || e->len == 0) continue;
      std::string name = e->name;
      if (d->second.names.count(name) != 0 ||
          (!extension_.empty() && ends_with(name, extension_) && (e->mask & IN_ISDIR) == 0)) {
        counted = true;
        std::string path = (std::filesystem::path(d->second.path) / name).string();
        changed_.insert(path);
        // A write marks the file as open until it is closed, moved or deleted. Creation and
        // attribute changes count as changes but leave the mark alone.
        if (e->mask & IN_MODIFY)
          writing_.insert(path);
        else if (e->mask & (IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE))
          writing_.erase(path);
      }
    }
  }
}

void FileWatcher::settle(std::chrono::milliseconds quiet, std::chrono::milliseconds longest) {
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + longest;
  auto quiet_until = Clock::now() + quiet;
  for (;;) {
    auto now = Clock::now();
    if (now >= end || (now >= quiet_until && writing_.empty())) {
      writing_.clear();  // a writer that keeps its file open is not waited for again
      return;
    }
    // With the quiet time over and a file still open, this looks again every 5 ms, but never plans
    // past the end.
    auto until = std::min(std::max(quiet_until, now + std::chrono::milliseconds(5)), end);
    pollfd p{fd_, POLLIN, 0};
    // One is added because the conversion rounds down: 0.4 ms would become a wait of 0 and the
    // loop would spin.
    int ms = static_cast<int>(
                 std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count()) +
             1;
    // Only counted changes restart the quiet time; other files in the directory cannot prolong the
    // wait.
    if (poll(&p, 1, ms) > 0 && take_events()) quiet_until = Clock::now() + quiet;
  }
}

std::vector<std::string> FileWatcher::take_changed() {
  std::vector<std::string> out(changed_.begin(), changed_.end());
  changed_.clear();
  return out;
}

}  // namespace sv::watch
