// The temporary-name service of the run time: a fresh file whose name starts
// with a given prefix, in the directory named by TMP if that is an existing
// directory, else in the root of the current drive (on the host: /tmp), else
// in the current directory. Owns the open stream. On the host the file is
// removed from its directory as soon as it is open, so that it can never be
// left behind, whatever way the program ends.
#pragma once

#include <cstdio>
#include <string>

namespace sv::host {

class TempFile {
 public:
  TempFile() = default;
  ~TempFile() { close(); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // Makes the name and creates the file for reading and writing in binary
  // mode. On failure returns false and name() still tells the name tried.
  bool create(const char* prefix);
  // Closes the file (and deletes it, if it still has a name). Safe to repeat.
  void close();

  std::FILE* stream() const { return stream_; }
  const std::string& name() const { return name_; }

 private:
  std::FILE* stream_ = nullptr;
  std::string name_;
  bool linked_ = false;  // the name still refers to the file
};

// The directory where temporary files go, as described above.
std::string temp_directory();

}  // namespace sv::host
