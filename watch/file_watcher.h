// The watch on a run's files: inotify on the directories that hold them
// (so that an editor that saves by writing a new file and renaming it over
// the old one is seen as well as one that writes in place), the names that
// matter in each, and the settling of a burst of writes into one change.
// Owns the inotify descriptor and its watches.
#pragma once

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace sv::watch {

class FileWatcher {
 public:
  FileWatcher() = default;
  ~FileWatcher();
  FileWatcher(const FileWatcher&) = delete;
  FileWatcher& operator=(const FileWatcher&) = delete;

  // False, with the reason, when inotify cannot be had.
  bool start(std::string* error);
  int descriptor() const { return fd_; }

  // The files whose changes count (absolute paths); directories watched
  // for them and no longer needed are dropped. Also counted, when
  // any_with_extension is not empty: a change to any file of that
  // extension in those directories or in `also` (used after a run that
  // failed, when a missing file may be about to appear).
  void watch(const std::vector<std::string>& files, const std::vector<std::string>& also = {},
             const std::string& any_with_extension = "");

  // Reads the events waiting; true when one of them concerns a counted file.
  bool take_events();

  // After a change: waits until no counted change has come for `quiet` and
  // no counted file written to is still open (but no longer than `longest`
  // in all), so that a burst of writes ends in one run, and a writer slow
  // between truncating a file and filling it is waited for.
  void settle(std::chrono::milliseconds quiet, std::chrono::milliseconds longest);

  // The counted files that changed since the last call, for the report.
  std::vector<std::string> take_changed();

 private:
  struct Directory {
    std::string path;
    std::set<std::string> names;
  };
  int fd_ = -1;
  std::map<int, Directory> by_watch_;
  std::string extension_;
  std::set<std::string> changed_;
  std::set<std::string> writing_;  // written to and not yet closed
};

}  // namespace sv::watch
