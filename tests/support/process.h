// Running a built program from a test: arguments, environment, standard
// input and working directory in; exit code and both output streams out.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sv::test {

struct ProcessResult {
  int exit_code = -1;  // the exit status, or 128 + signal number
  std::string out;
  std::string err;
};

struct ProcessSpec {
  std::string program;                 // a path, or a name looked up in the build's bin/
  std::vector<std::string> args;
  std::string input;                   // fed to standard input, then closed
  std::optional<std::string> cwd;      // working directory
  std::map<std::string, std::string> env;  // the whole environment (plus PATH)
  int timeout_seconds = 60;
};

ProcessResult run_process(const ProcessSpec& spec);

// A fresh empty directory under the system's temporary directory, removed
// when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& contents) const;
  std::string read(const std::string& name) const;

 private:
  std::string path_;
};

// The names in a directory, without "." and ".."; none when it cannot be read.
std::vector<std::string> directory_entries(const std::string& dir);

inline std::string bin_path(const std::string& program) {
  return std::string(SV_BIN_DIR) + "/" + program;
}

}  // namespace sv::test
