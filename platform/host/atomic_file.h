// Output files that appear whole or not at all. An AtomicFile writes under a
// temporary name in the directory of its real name and renames the
// temporary into place only on commit(), so a run stopped at any moment
// leaves the previous file (or none) under the real name, never half a file.
//
// The temporary is hidden and carries the real name: ".NAME.part-XXXXXX".
// One that a kill left behind is recognisable as such and may be removed.
// Temporaries still open when the program calls exit() are removed then;
// discard_temporaries_now() removes them from a signal handler.
//
// A real name that is not a regular file (a device, a pipe) is opened as it
// is: there is nothing to rename, and commit() only closes it. So is a file
// that may be written in a directory where no new name may be made.
//
// The run time offers it as sv::dos::AtomicFile (platform/dos/atomic_file.h);
// it lives in the host layer so that every writer, the screen's images
// included, can use it.
#pragma once

#include <cstdio>
#include <string>

namespace sv::host {

class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile();  // discards what was not committed
  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&& other) noexcept;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Makes the temporary beside `path` and opens it for binary writing (and
  // reading). A file open before is discarded first. False, with errno
  // kept, when the temporary cannot be made.
  bool open(const std::string& path);
  std::FILE* stream() const { return stream_; }
  const std::string& path() const { return path_; }            // the real name
  const std::string& temporary() const { return temporary_; }  // empty when direct
  bool is_open() const { return stream_ != nullptr; }

  // Flushes, closes and renames the temporary into place. False on any
  // failure (a write error seen on the stream included); the temporary is
  // then removed and the real name left as it was.
  bool commit();
  // Closes the stream and removes the temporary. Safe to repeat.
  void discard();

 private:
  std::FILE* stream_ = nullptr;
  std::string path_;       // the real name, as given
  std::string target_;     // where the rename goes (a symbolic link followed)
  std::string temporary_;  // the temporary's name; empty for a direct file
  int slot_ = -1;          // its entry in the table of open temporaries
};

// The hidden temporary name that an AtomicFile for `path` uses, without its
// six-character unique ending: "DIR/.NAME.part-".
std::string temporary_prefix(const std::string& path);

// Removes every temporary still open. Async-signal-safe: only unlink() is
// called, on names kept in a fixed table.
void discard_temporaries_now();

}  // namespace sv::host
