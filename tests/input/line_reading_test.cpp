// Lines read from files in one piece give what reading them a character at
// a time gives: the same characters, the same line ends (a line feed, a
// carriage return and line feed in text mode, a lone carriage return, the end
// of the file), the same look-ahead and stream afterwards, and the same
// overflow of the line buffer. Random files of awkward characters are read
// both ways; the one-at-a-time reading is written out here as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "interp/input/input_stack.h"
#include "pool_strings.h"
#include "tests/input/input_fixture.h"

namespace sv::test {
namespace {

// One line as next_element finds it, at most room characters; nullopt at
// the end of the file, and `cut` set when the line had more.
std::optional<std::string> line_one_by_one(dos::FileVar& f, std::size_t room, bool& cut) {
  cut = false;
  if (dos::at_end(f) || dos::open_failed(f)) return std::nullopt;
  std::string line;
  while (!dos::at_line_end(f) && !dos::open_failed(f)) {
    if (line.size() == room) {
      cut = true;
      return line;
    }
    line += static_cast<char>(f.look_ahead());
    dos::next_element(f);
  }
  if (!dos::at_end(f)) dos::next_element(f);
  return line;
}

std::optional<std::string> line_at_once(dos::FileVar& f, std::size_t room, bool& cut) {
  cut = false;
  if (dos::at_end(f) || dos::open_failed(f)) return std::nullopt;
  std::string line(room, '\0');
  const dos::TextLine got = dos::read_text_line(f, reinterpret_cast<uint8_t*>(line.data()), room);
  line.resize(got.length);
  cut = !got.complete;
  return line;
}

// Files of lines over characters that matter: the line ends, a zero byte,
// blanks, codes the input map changes, and plain letters, some runs of them
// long enough to fill a block.
std::string random_file(std::mt19937& random) {
  static const char alphabet[] = {'\n', '\r', '\0', ' ', 'a', 'b', '\x7f', '\xc8', '\t', '%'};
  std::string text;
  const int pieces = static_cast<int>(random() % 40);
  for (int i = 0; i < pieces; ++i) {
    if (random() % 5 == 0)
      text.append(random() % 300, 'x');
    else
      text += alphabet[random() % sizeof alphabet];
  }
  return text;
}

class LineReadingTest : public InputFixture {
 protected:
  dos::FileVar open(const std::string& name, bool text) {
    dos::FileVar file = dos::make_file_var("", 1);
    dos::assign_name(file, name);
    dos::open_for_reading(file, text);
    EXPECT_NE(file.stream, nullptr) << name;
    return file;
  }
};

TEST_F(LineReadingTest, AtOnceReadsAsOneByOne) {
  std::mt19937 random(2024);
  for (int round = 0; round < 400; ++round) {
    const std::string text = random_file(random);
    dir.write("random.sv", text);
    const bool text_mode = round % 3 != 0;
    // Mostly room for every line; sometimes so little that lines are cut.
    const std::size_t room = round % 4 == 0 ? 1 + random() % 12 : 1000;
    dos::FileVar one = open("random.sv", text_mode), all = open("random.sv", text_mode);
    EXPECT_TRUE(all.can_seek);
    for (int line = 0;; ++line) {
      SCOPED_TRACE("round " + std::to_string(round) + ", line " + std::to_string(line));
      bool cut_one = false, cut_all = false;
      const auto expected = line_one_by_one(one, room, cut_one);
      const auto got = line_at_once(all, room, cut_all);
      ASSERT_EQ(got, expected);
      ASSERT_EQ(cut_all, cut_one);
      ASSERT_EQ(all.look_ahead(), one.look_ahead());
      ASSERT_EQ(all.element_read, one.element_read);
      ASSERT_EQ(std::feof(all.stream), std::feof(one.stream));
      ASSERT_EQ(std::ftell(all.stream), std::ftell(one.stream));
      if (!expected) break;
    }
  }
}

TEST_F(LineReadingTest, StreamsThatCannotSeekAreReadOneByOne) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string text = "ab\rcd\r\nef\n\ngh";
  ASSERT_EQ(write(fds[1], text.data(), text.size()), ssize_t(text.size()));
  close(fds[1]);
  dos::FileVar pipe_var = dos::make_file_var("", 1);
  pipe_var.stream = fdopen(fds[0], "r");
  pipe_var.is_text = true;
  dos::next_element(pipe_var);
  EXPECT_FALSE(pipe_var.can_seek);
  std::vector<std::string> lines;
  bool cut = false;
  while (auto line = line_at_once(pipe_var, 100, cut)) lines.push_back(*line);
  EXPECT_EQ(lines, (std::vector<std::string>{"ab", "cd", "ef", "", "gh"}));
}

// The interpreter's lines: the input map applied, trailing blanks dropped,
// the peak of the buffer kept.
TEST_F(LineReadingTest, FileLinesPassTheInputMap) {
  std::mt19937 random(7);
  const auto& to_internal = in.printer.to_internal;
  for (int round = 0; round < 100; ++round) {
    std::string text;
    for (int i = 0; i < 5; ++i) {
      std::string line(random() % 120, 'p');
      for (char& c : line)
        if (random() % 9 == 0) c = "\x7f\xc8\x01\t ~ "[random() % 7];
      text += line + (i % 2 ? "\r\n" : "\n");
    }
    dir.write("mapped.sv", text);
    dos::FileVar one = open("mapped.sv", true);
    dos::FileVar file = open("mapped.sv", true);
    in.input.buffer_peak = 0;
    uint16_t peak = 0;
    bool cut = false;
    while (auto line = line_one_by_one(one, 1000, cut)) {
      std::string expected;
      for (unsigned char c : *line) expected += static_cast<char>(to_internal[c]);
      if (!line->empty()) peak = std::max<uint16_t>(peak, uint16_t(1 + line->size()));
      while (!expected.empty() && expected.back() == ' ') expected.pop_back();
      ASSERT_TRUE(in.input.read_file_line(file));
      EXPECT_EQ(std::string(in.input.line_buffer.begin() + 1,
                            in.input.line_buffer.begin() + in.input.buffer_last),
                expected);
      EXPECT_EQ(in.input.buffer_peak, peak);
    }
    EXPECT_FALSE(in.input.read_file_line(file));
  }
}

// The buffer's last position never holds a character: a line that needs it
// is the overflow, with the characters before it in place.
TEST_F(LineReadingTest, OverflowComesAtTheLastPosition) {
  in.base_ident = PoolString::BaseMakerIdent;
  const int fits = InputStack::buf_size - 2;  // positions 1 to 498
  dir.write("fits.sv", std::string(fits - 1, 'y') + "z\n" + "next\n");
  dos::FileVar file = open("fits.sv", true);
  ASSERT_TRUE(in.input.read_file_line(file));
  EXPECT_EQ(in.input.buffer_last, fits + 1);
  EXPECT_EQ(in.input.line_buffer[fits], 'z');
  EXPECT_EQ(in.input.buffer_peak, fits + 1);
  ASSERT_TRUE(in.input.read_file_line(file));
  EXPECT_EQ(in.input.buffer_last, 5);

  dir.write("long.sv", std::string(fits, 'y') + "z\n");
  dos::FileVar long_file = open("long.sv", true);
  in.input.buffer_peak = 0;
  EXPECT_THROW(in.input.read_file_line(long_file), EndOfRun);
  EXPECT_EQ(in.input.buffer_peak, InputStack::buf_size);
  EXPECT_EQ(in.input.current.level_end, fits);
  EXPECT_EQ(in.input.line_buffer[fits], 'y');
}

}  // namespace
}  // namespace sv::test
