// Shared by the text tests and the interpreter fixture: an interpreter with
// its printer initialised and its pool reserved, whose terminal and log are
// captured in memory, and helpers to make strings and pool files.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "interp/interpreter.h"
#include "pool_strings.h"

namespace sv::test {

// A stream whose contents can be read back at any time.
class CapturedStream {
 public:
  CapturedStream() : file_(open_memstream(&data_, &size_)) {}
  ~CapturedStream() {
    std::fclose(file_);
    std::free(data_);
  }
  CapturedStream(const CapturedStream&) = delete;
  CapturedStream& operator=(const CapturedStream&) = delete;
  std::FILE* file() const { return file_; }
  std::string text() {
    std::fflush(file_);
    return std::string(data_, size_);
  }

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
  std::FILE* file_;
};

// The pool file text of the given lines (each already with its two-digit
// length), closed by this program's check sum.
inline std::string pool_file_text(const std::string& lines) {
  char sum[16];
  std::snprintf(sum, sizeof sum, "*%09u\n", static_cast<unsigned>(PoolString::check_sum));
  return lines + sum;
}

class TextTest : public ::testing::Test {
 protected:
  explicit TextTest(int32_t pool_size = 35000) {
    in.printer.set_terminal(terminal.file());
    in.printer.set_log(log.file());
    in.printer.init();
    in.pool.reserve(pool_size);
  }

  // The printer's character maps follow the options, so a test that sets
  // them calls this again.
  void reinit_printer() { in.printer.init(); }

  // Strings 0-255 and the program's own pool file, so that every named pool
  // string exists.
  void load_own_pool() {
    in.pool.make_printable_strings();
    std::FILE* f = std::fopen(SV_DATA_DIR "/quorx/svbases/sv.poo", "r");
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(in.pool.read_pool_lines(f));
    std::fclose(f);
  }

  StrNumber make_string(const std::string& text) {
    in.pool.ensure_pool_room(static_cast<int32_t>(text.size()));
    for (unsigned char c : text) in.pool.append_pool_char(c);
    return in.pool.finish_string();
  }

  std::string string_text(StrNumber s) const {
    const StringPool& p = in.pool;
    return std::string(p.pool_bytes.begin() + p.string_start[s],
                       p.pool_bytes.begin() + p.string_start[s + 1]);
  }

  // Reads a pool file given as text.
  bool read_pool(const std::string& text) {
    std::FILE* f = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), f);
    std::rewind(f);
    bool ok = in.pool.read_pool_lines(f);
    std::fclose(f);
    return ok;
  }

  CapturedStream terminal;
  CapturedStream log;
  Interpreter in;
};

}  // namespace sv::test
