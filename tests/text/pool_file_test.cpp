// Reading the pool file: its lines, its check sum, its six failure messages,
// and where it is looked for.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "interp/text/input_map.h"
#include "tests/support/pool_test_support.h"
#include "tests/support/process.h"

namespace sv::test {
namespace {

class PoolFileTest : public TextTest {
 protected:
  PoolFileTest() { in.pool.make_printable_strings(); }
};

TEST_F(PoolFileTest, LinesBecomeStringsFrom256On) {
  ASSERT_TRUE(read_pool(pool_file_text("05hello\n00\n03a b\n")));
  EXPECT_EQ(in.pool.string_count, 259);
  EXPECT_EQ(string_text(256), "hello");
  EXPECT_EQ(string_text(257), "");
  EXPECT_EQ(string_text(258), "a b");
  EXPECT_EQ(in.pool.string_refs[257], StringPool::permanent_ref);
  EXPECT_EQ(terminal.text(), "");
}

TEST_F(PoolFileTest, LineShapes) {
  struct Case {
    const char* lines;
    const char* expected;  // the text of string 256
  };
  const Case cases[] = {
      {"05ab\n", "ab   "},                        // short: the line end and the rest become blanks
      {"03ab", "ab "},                            // short at the end of the file
      {"02abcdef\n", "ab"},                       // long: the rest of the line is skipped
      {"03abc\r\n", "abc"},                       // a carriage return and line feed end one line
      {"04ab\r\n", "ab  "}, {"02a\tb\n", "a\t"},  // tab survives the input map
      {"01\x7f\n", "\x1f"},                       // byte 127 reads as code 31
      {"01\xc8\n", "\x7f"},                       // eight-bit bytes read as 127 without the options
  };
  for (const Case& c : cases) {
    in.pool.make_printable_strings();
    std::string text = c.lines;
    if (text.back() != '\n') text += '\n';
    ASSERT_TRUE(read_pool(pool_file_text(text + "00\n"))) << c.lines << terminal.text();
    EXPECT_EQ(string_text(256), c.expected) << c.lines;
    EXPECT_EQ(string_text(257), "") << "the next line starts afresh after " << c.lines;
  }
}

TEST_F(PoolFileTest, FailureMessages) {
  char sum[10];
  std::snprintf(sum, sizeof sum, "%09u", static_cast<unsigned>(PoolString::check_sum));
  std::string wrong_sum = std::string("*") + (sum[8] == '9' ? "000000000" : sum);
  wrong_sum.back() = sum[8] == '9' ? '0' : static_cast<char>(sum[8] + 1);
  struct Case {
    std::string file;
    const char* message;
  };
  const Case cases[] = {
      {"", "! SV.POOL has no check sum.\n"},
      {"05hello\n", "! SV.POOL has no check sum.\n"},
      {std::string("*") + (sum + 1) + "\n", "! SV.POOL check sum doesn't have nine digits.\n"},
      {"*12345678x\n", "! SV.POOL check sum doesn't have nine digits.\n"},
      {"*", "! SV.POOL check sum doesn't have nine digits.\n"},
      {wrong_sum + "\n", "! SV.POOL doesn't match; SPLICE me again.\n"},
      {"5x\n", "! SV.POOL line doesn't begin with two digits.\n"},
      {"\n", "! SV.POOL line doesn't begin with two digits.\n"},
      {"0", "! SV.POOL line doesn't begin with two digits.\n"},
  };
  for (const Case& c : cases) {
    CapturedStream out;
    in.printer.set_terminal(out.file());
    in.pool.make_printable_strings();
    EXPECT_FALSE(read_pool(c.file)) << c.file;
    EXPECT_EQ(out.text(), c.message) << c.file;
  }
}

// The strings of pool lines as reading them a character at a time makes
// them: l characters through the input map, a line end before them and the
// rest become blanks, the rest of a longer line is passed over, a carriage
// return takes a line feed after it along.
std::vector<std::string> strings_one_by_one(const std::string& lines, const InputMap& map) {
  std::vector<std::string> strings;
  std::size_t at = 0;
  auto next = [&]() -> int { return at < lines.size() ? uint8_t(lines[at++]) : EOF; };
  auto is_line_end = [&](int c) {
    if (c == '\r' && at < lines.size() && lines[at] == '\n') ++at;
    return c == '\r' || c == '\n';
  };
  while (at < lines.size()) {
    const int c1 = next(), c2 = next();
    const int32_t l = 10 * (map[c1] - '0') + (map[c2] - '0');
    std::string text;
    bool ended = false;
    for (int32_t j = 0; j < l; ++j) {
      if (!ended) {
        const int c = next();
        ended = c == EOF || is_line_end(c);
        if (!ended) {
          text += static_cast<char>(map[c]);
          continue;
        }
      }
      text += ' ';
    }
    if (!ended)
      for (int c = next(); c != EOF && !is_line_end(c); c = next()) {
      }
    strings.push_back(text);
  }
  return strings;
}

TEST_F(PoolFileTest, RandomLinesReadAsCharacterByCharacter) {
  // Not line ends inside a line, so that every line begins with its length.
  static const char awkward[] = {'\t', '\x7f', '\xc8', '\0', ' ', '~', '!', '\x1f'};
  static const char* const line_ends[] = {"\n", "\r\n", "\r"};
  std::mt19937 random(17);
  for (int round = 0; round < 200; ++round) {
    std::string lines;
    for (int i = 0, n = int(random() % 12); i < n; ++i) {
      char length[3];
      std::snprintf(length, sizeof length, "%02u", unsigned(random() % 100));
      std::string text(random() % 110, 'q');
      for (char& c : text)
        if (random() % 15 == 0) c = awkward[random() % sizeof awkward];
      lines += length + text + line_ends[random() % 3];
    }
    in.pool.make_printable_strings();
    ASSERT_TRUE(read_pool(pool_file_text(lines))) << terminal.text();
    const std::vector<std::string> expected = strings_one_by_one(lines, in.printer.to_internal);
    ASSERT_EQ(in.pool.string_count, 256 + int(expected.size()));
    for (std::size_t k = 0; k < expected.size(); ++k)
      ASSERT_EQ(string_text(StrNumber(256 + k)), expected[k])
          << "round " << round << ", line " << k;
  }
}

TEST_F(PoolFileTest, LeavesEightThousandBytesFree) {
  // A pool just big enough for one line of 10 beside the printable forms
  // and the free room: a line of 11 is refused.
  int32_t used = in.pool.pool_used;
  for (auto [length, ok] : {std::pair{10, true}, std::pair{11, false}}) {
    Interpreter small;
    CapturedStream out;
    small.printer.set_terminal(out.file());
    small.printer.init();
    small.pool.reserve(used + 10 + StringPool::run_time_reserve);
    small.pool.make_printable_strings();
    std::string line = std::to_string(length) + std::string(length, 'x') + "\n";
    std::string text = pool_file_text(line);
    std::FILE* f = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), f);
    std::rewind(f);
    EXPECT_EQ(small.pool.read_pool_lines(f), ok) << length;
    std::fclose(f);
    EXPECT_EQ(out.text(), ok ? ""
                             : "! You have to increase POOLSIZE.\n(Give the option -mp with "
                               "at least " + std::to_string(smallest_pool_size()) + ".)\n")
        << length;
  }
}

TEST_F(PoolFileTest, TheProgramsOwnPoolFileLoads) {
  load_own_pool();
  EXPECT_EQ(in.pool.string_count, PoolString::last + 1);
}

// --- Where the pool file is looked for -------------------------------------

// Runs with the working directory, SVBAS and the home drive set for the
// test, and restores them afterwards.
class PoolSearchTest : public TextTest {
 protected:
  PoolSearchTest() {
    old_cwd_ = std::filesystem::current_path();
    for (const char* name : {"SVBAS", "SVROOT"}) {
      if (const char* v = std::getenv(name)) old_values_.emplace_back(name, v);
      unsetenv(name);
    }
    std::filesystem::current_path(work.path());
  }
  ~PoolSearchTest() override {
    std::filesystem::current_path(old_cwd_);
    unsetenv("SVBAS");
    unsetenv("SVROOT");
    for (const auto& [name, value] : old_values_) setenv(name.c_str(), value.c_str(), 1);
  }

  // The first string of the pool file that was found.
  std::string loaded_marker() {
    if (!in.pool.load_pool_file()) return "failed: " + terminal.text();
    return string_text(256);
  }

  static std::string pool_with(const std::string& marker) {
    char length[8];
    std::snprintf(length, sizeof length, "%02zu", marker.size());
    return pool_file_text(length + marker + "\n");
  }

  TempDir work;  // the current directory
  TempDir bases;
  TempDir more_bases;

 private:
  std::filesystem::path old_cwd_;
  std::vector<std::pair<std::string, std::string>> old_values_;
};

TEST_F(PoolSearchTest, CurrentDirectoryComesFirst) {
  work.write("sv.poo", pool_with("here"));
  bases.write("sv.poo", pool_with("svbas"));
  setenv("SVBAS", bases.path().c_str(), 1);
  EXPECT_EQ(loaded_marker(), "here");
}

TEST_F(PoolSearchTest, ThenTheDirectoriesOfSvbasInOrder) {
  more_bases.write("sv.poo", pool_with("second"));
  std::string list = work.path() + "/nothing;" + bases.path() + ";" + more_bases.path();
  setenv("SVBAS", list.c_str(), 1);
  EXPECT_EQ(loaded_marker(), "second");
  bases.write("sv.poo", pool_with("first"));
  EXPECT_EQ(loaded_marker(), "first");
}

TEST_F(PoolSearchTest, ThenTheInstalledDefault) {
  // The default name lies under the installation's mount root, where the
  // build puts the program's own pool file.
  ASSERT_TRUE(in.pool.load_pool_file()) << terminal.text();
  EXPECT_EQ(in.pool.string_count, PoolString::last + 1);
}

TEST_F(PoolSearchTest, TheDefaultNameIsOnTheHomeDrive) {
  TempDir root;
  std::filesystem::create_directories(root.path() + "/quorx/svbases");
  root.write("quorx/svbases/sv.poo", pool_with("default"));
  setenv("SVROOT", root.path().c_str(), 1);
  for (char drive : {'\0', 'd'}) {
    in.options.home_drive = drive;
    EXPECT_EQ(loaded_marker(), "default") << (drive ? "drive d" : "no home drive");
  }
}

TEST_F(PoolSearchTest, NowhereToBeFound) {
  TempDir empty_root;
  setenv("SVROOT", empty_root.path().c_str(), 1);
  setenv("SVBAS", bases.path().c_str(), 1);
  EXPECT_FALSE(in.pool.load_pool_file());
  EXPECT_EQ(terminal.text(), "! I can't read SV.POOL.\n");
  EXPECT_EQ(in.pool.string_count, 256) << "the printable forms are made first";
}

}  // namespace
}  // namespace sv::test
