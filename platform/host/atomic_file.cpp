// Output files written under a hidden temporary name and renamed into place
// when complete; the table of open temporaries that exit() and the signal
// handlers clear.
#include "platform/host/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

namespace sv::host {
namespace {

// The open temporaries, for removal at exit() and from signal handlers. A
// slot is free (0), being filled (1) or holds a name (2); the handler reads
// only slots in state 2, whose name is complete.
constexpr int slot_count = 64;
struct Slot {
  std::atomic<int> state{0};
  char name[PATH_MAX];
};
Slot slots[slot_count];

void remove_at_exit() { discard_temporaries_now(); }

int claim_slot(const std::string& name) {
  static const bool registered = (std::atexit(remove_at_exit), true);
  (void)registered;
  if (name.size() >= PATH_MAX) return -1;
  for (int i = 0; i < slot_count; ++i) {
    int expected = 0;
    if (slots[i].state.compare_exchange_strong(expected, 1)) {
      std::memcpy(slots[i].name, name.c_str(), name.size() + 1);
      slots[i].state.store(2);
      return i;
    }
  }
  return -1;  // more open at once than the table holds: no removal at a stop
}

void release_slot(int& slot) {
  if (slot >= 0) slots[slot].state.store(0);
  slot = -1;
}

// Six characters unlikely to repeat between processes and calls.
std::string unique_ending() {
  static std::atomic<unsigned> counter{0};
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  unsigned long long x =
      (static_cast<unsigned long long>(getpid()) << 32) ^
      static_cast<unsigned long long>(now.tv_nsec) ^
      (static_cast<unsigned long long>(counter.fetch_add(1)) * 0x9E3779B97F4A7C15ull);
  x ^= x >> 29;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 32;
  static constexpr char digits[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string ending;
  for (int i = 0; i < 6; ++i) {
    ending += digits[x % 62];
    x /= 62;
  }
  return ending;
}

}  // namespace

std::string temporary_prefix(const std::string& path) {
  std::size_t slash = path.rfind('/');
  std::string directory = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  return directory + "." + base + ".part-";
}

AtomicFile::~AtomicFile() { discard(); }

AtomicFile::AtomicFile(AtomicFile&& other) noexcept { *this = std::move(other); }

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
  if (this != &other) {
    discard();
    stream_ = std::exchange(other.stream_, nullptr);
    path_ = std::move(other.path_);
    target_ = std::move(other.target_);
    temporary_ = std::move(other.temporary_);
    slot_ = std::exchange(other.slot_, -1);
    other.path_.clear();
    other.target_.clear();
    other.temporary_.clear();
  }
  return *this;
}

bool AtomicFile::open(const std::string& path) {
  discard();
  path_ = path;
  target_ = path;
  temporary_.clear();
  if (path.empty() || path.back() == '/') {
    errno = path.empty() ? ENOENT : EISDIR;
    return false;
  }
  // Writing through a symbolic link writes the file it points to; a link
  // that points nowhere is written as fopen would, through the link.
  struct stat info {};
  bool direct = false;
  if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) != nullptr)
      target_ = resolved;
    else
      direct = true;
  }
  bool exists = stat(target_.c_str(), &info) == 0;
  if (exists && !S_ISREG(info.st_mode)) direct = true;
  if (direct) {
    stream_ = std::fopen(path.c_str(), "wb");
    return stream_ != nullptr;
  }

  std::string prefix = temporary_prefix(target_);
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary_ = prefix + unique_ending();
    fd = ::open(temporary_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    int saved = errno;
    temporary_.clear();
    // A directory that takes no new name, holding a file that may be
    // written: the file is written in place, as before there were
    // temporaries.
    if ((saved == EACCES || saved == EPERM) && exists && ::access(target_.c_str(), W_OK) == 0) {
      stream_ = std::fopen(path.c_str(), "wb");
      return stream_ != nullptr;
    }
    errno = saved;
    return false;
  }
  slot_ = claim_slot(temporary_);
  // A file that is replaced keeps its permissions.
  if (exists) (void)fchmod(fd, info.st_mode & 07777);
  stream_ = fdopen(fd, "w+b");
  if (stream_ == nullptr) {
    int saved = errno;
    ::close(fd);
    ::unlink(temporary_.c_str());
    release_slot(slot_);
    temporary_.clear();
    errno = saved;
    return false;
  }
  return true;
}

bool AtomicFile::commit() {
  if (stream_ == nullptr) return false;
  bool ok = std::fflush(stream_) == 0 && !std::ferror(stream_);
  int saved = errno;
  if (std::fclose(stream_) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  stream_ = nullptr;
  if (temporary_.empty()) {
    errno = saved;
    return ok;
  }
  if (ok && std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) ::unlink(temporary_.c_str());
  release_slot(slot_);
  temporary_.clear();
  errno = saved;
  return ok;
}

void AtomicFile::discard() {
  int saved = errno;
  if (stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  release_slot(slot_);
  temporary_.clear();
  errno = saved;
}

void discard_temporaries_now() {
  for (Slot& slot : slots)
    if (slot.state.load() == 2) ::unlink(slot.name);
}

}  // namespace sv::host
