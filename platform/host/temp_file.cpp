// The temporary-name service on the host: mkstemp makes the name and creates
// the file in one step, so no other process can take the name in between.
#include "platform/host/temp_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace sv::host {

namespace {

bool is_directory(const char* path) {
  struct stat st;
  return path != nullptr && *path != '\0' && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string temp_directory() {
  const char* tmp = std::getenv("TMP");
  if (is_directory(tmp)) return tmp;
  if (is_directory("/tmp")) return "/tmp";
  return ".";
}

bool TempFile::create(const char* prefix) {
  close();
  name_ = temp_directory();
  if (name_.back() != '/') name_ += '/';
  name_ += prefix;
  name_ += "XXXXXX";
  int fd = ::mkstemp(name_.data());  // read and write permission for the owner
  if (fd < 0) return false;
  stream_ = ::fdopen(fd, "w+b");
  if (stream_ == nullptr) {
    ::close(fd);
    ::unlink(name_.c_str());
    return false;
  }
  // Unbuffered, so that a failing write is seen by the write that fails.
  std::setvbuf(stream_, nullptr, _IONBF, 0);
  linked_ = ::unlink(name_.c_str()) != 0;
  return true;
}

void TempFile::close() {
  if (stream_ == nullptr) return;
  std::fclose(stream_);
  stream_ = nullptr;
  if (linked_) ::unlink(name_.c_str());
  linked_ = false;
}

}  // namespace sv::host
