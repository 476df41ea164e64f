// The input stack: lines from files and from the terminal, file levels and
// their limits, the first line, the pause for editing a line.
#include "interp/input/input_stack.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pool_strings.h"
#include "tests/input/input_fixture.h"

namespace sv::test {
namespace {

class InputStackTest : public InputFixture {
 protected:
  // The line just read, [buffer_first, buffer_last).
  std::string read_line() const {
    return std::string(in.input.line_buffer.begin() + in.input.buffer_first,
                       in.input.line_buffer.begin() + in.input.buffer_last);
  }
  // The current level's line, [level_start, level_end).
  std::string level_line() const {
    const InputLevel& level = in.input.current;
    return std::string(in.input.line_buffer.begin() + level.level_start,
                       in.input.line_buffer.begin() + level.level_end);
  }
  dos::FileVar open_text(const std::string& name) {
    dos::FileVar file = dos::make_file_var("", 1);
    in.files.set_file_name(name);
    EXPECT_TRUE(in.files.open_text_in(file));
    return file;
  }
};

TEST_F(InputStackTest, FileLinesWithAndWithoutLineFeed) {
  // Trailing blanks go, a carriage return and line feed end one line, a tab
  // survives, and a last line without a line feed is still a line.
  dir.write("lines.sv", "first  \nsecond\r\n\n\tlast");
  dos::FileVar file = open_text("lines.sv");
  std::vector<std::string> lines;
  while (in.input.read_file_line(file)) lines.push_back(read_line());
  EXPECT_EQ(lines, (std::vector<std::string>{"first", "second", "", "\tlast"}));
  EXPECT_FALSE(in.input.read_file_line(file));

  // An empty file has no line at all.
  dir.write("empty.sv", "");
  dos::FileVar empty = open_text("empty.sv");
  EXPECT_FALSE(in.input.read_file_line(empty));
}

TEST_F(InputStackTest, FileLevelEndsWithAClosingParenthesis) {
  dir.write("two.sv", "one\ntwo");
  in.files.run_name = PoolString::DefaultJobName;
  set_line("two");
  in.files.begin_input_file();
  EXPECT_EQ(level_line(), "one");
  ASSERT_TRUE(in.input.next_line());
  EXPECT_EQ(level_line(), "two");
  EXPECT_EQ(in.input.line_number, 2);
  EXPECT_EQ(in.input.line_buffer[in.input.current.level_end], InputStack::end_line_char);
  EXPECT_FALSE(in.input.next_line());  // the file has ended: back at the terminal
  EXPECT_EQ(in.input.open_files, 0);
  EXPECT_EQ(in.input.input_depth, 0);
  EXPECT_EQ(in.input.paren_depth, 0);
  EXPECT_EQ(in.input.line_number, 0);
  EXPECT_EQ(in.input.current.level_kind, TerminalLevel);
  EXPECT_NE(terminal().find("(two.sv)"), std::string::npos) << terminal();
}

TEST_F(InputStackTest, SeventhFileLevelIsACapacityError) {
  in.files.run_name = PoolString::DefaultJobName;
  for (int k = 1; k <= InputStack::max_in_open; ++k) {
    in.input.open_file_level();
    EXPECT_EQ(in.input.current.level_kind, k);
  }
  EXPECT_THROW(in.input.open_file_level(), EndOfRun);
  EXPECT_EQ(in.input.open_files, 6);
  EXPECT_NE(terminal().find(text(PoolString::OpenFilesName) + "=6]"), std::string::npos)
      << terminal();
}

TEST_F(InputStackTest, ThirtyFirstLevelIsACapacityError) {
  in.files.run_name = PoolString::DefaultJobName;
  for (int k = 0; k < InputStack::stack_size; ++k) in.input.push_level();
  EXPECT_THROW(in.input.push_level(), EndOfRun);
  EXPECT_NE(terminal().find(text(PoolString::InputStackSizeName) + "=30]"), std::string::npos)
      << terminal();
}

TEST_F(InputStackTest, LineBeyondTheBufferEndsTheRun) {
  in.files.run_name = PoolString::DefaultJobName;
  dir.write("long.sv", std::string(600, 'x') + "\n");
  {
    // Before a base is loaded there is nothing to show the context with.
    dos::FileVar file = open_text("long.sv");
    EXPECT_THROW(in.input.read_file_line(file), AbortRun);
    EXPECT_NE(terminal().find("Buffer size exceeded!\n"), std::string::npos);
  }
  {
    in.base_ident = PoolString::BaseMakerIdent;
    in.input.buffer_peak = 0;
    dos::FileVar file = open_text("long.sv");
    EXPECT_THROW(in.input.read_file_line(file), EndOfRun);
    EXPECT_NE(terminal().find(text(PoolString::BufferSizeName) + "=500]"), std::string::npos)
        << terminal();
  }
}

TEST_F(InputStackTest, TypedLines) {
  typed = {"typed   ", std::string("ab\x1a"
                                   "c")};
  ASSERT_TRUE(in.input.read_terminal_line());
  EXPECT_EQ(read_line(), "typed");
  EXPECT_FALSE(in.input.read_terminal_line());  // code 26 ends the terminal input
  EXPECT_FALSE(in.input.read_terminal_line());  // and so does the end of the input

  // Too long a line is cut at 128 characters.
  typed = {std::string(200, 'y')};
  ASSERT_TRUE(in.input.read_terminal_line());
  EXPECT_EQ(read_line(), std::string(128, 'y'));
}

TEST_F(InputStackTest, TerminalInputGoesIntoTheLogOnly) {
  char* log_text = nullptr;
  std::size_t log_size = 0;
  std::FILE* log = open_memstream(&log_text, &log_size);
  in.printer.set_log(log);
  in.printer.target = to_both;
  typed = {"reply  "};
  in.input.prompt_input('>');
  EXPECT_EQ(read_line(), "reply");
  EXPECT_EQ(in.input.line_buffer[in.input.buffer_last], InputStack::end_line_char);
  EXPECT_EQ(in.printer.target, to_both);
  std::fflush(log);
  EXPECT_EQ(std::string(log_text, log_size), ">reply\n");
  EXPECT_EQ(terminal(), ">");
  in.printer.set_log(nullptr);
  std::fclose(log);
  std::free(log_text);

  // The end of the terminal input here is fatal.
  in.files.run_name = PoolString::DefaultJobName;
  in.printer.target = to_terminal;
  EXPECT_THROW(in.input.terminal_input(), EndOfRun);
}

TEST_F(InputStackTest, FirstLineFromTheCommandLine) {
  in.options.command_line_text = "  story ";
  in.options.first_line_pending = true;
  ASSERT_TRUE(in.input.get_first_line());
  EXPECT_EQ(terminal(), "**  story \n");
  EXPECT_FALSE(in.options.first_line_pending);
  const InputLevel& level = in.input.current;
  EXPECT_EQ(level.level_pos, level.level_start + 2);
  EXPECT_EQ(level_line(), "  story");
  EXPECT_EQ(in.input.buffer_first, level.level_end + 1);
}

TEST_F(InputStackTest, FirstLineIsAskedForUntilItHoldsSomething) {
  typed = {"", "   ", "story"};
  ASSERT_TRUE(in.input.get_first_line());
  EXPECT_EQ(terminal(),
            "**Please type the name of your input file.\n"
            "**Please type the name of your input file.\n**");
  EXPECT_EQ(level_line(), "story");
  EXPECT_EQ(in.input.current.level_pos, in.input.current.level_start);

  // At the end of the terminal input there is no first line.
  in.input.init_input();
  EXPECT_FALSE(in.input.get_first_line());
  EXPECT_NE(terminal().find("**\n! End of file on the terminal... why?"), std::string::npos);
}

TEST_F(InputStackTest, LinePauseLetsTheUserReplaceTheLine) {
  dir.write("paused.sv", "old text\nkept\n");
  in.files.run_name = PoolString::DefaultJobName;
  in.symbols.internal[31] = unity;
  typed = {"new", ""};
  set_line("paused");
  in.files.begin_input_file();
  EXPECT_EQ(level_line(), "new");
  EXPECT_NE(terminal().find("old text" + text(PoolString::PromptLineEdit)), std::string::npos)
      << terminal();
  ASSERT_TRUE(in.input.next_line());  // an empty reply keeps the line
  EXPECT_EQ(level_line(), "kept");

  // Modes that never stop do not pause.
  in.errors.interaction_mode = mode_no_stop;
  in.input.buffer_first = in.input.current.level_start;
  typed = {"unwanted"};
  in.input.buffer_last = in.input.buffer_first;
  in.input.offer_line_edit();
  EXPECT_EQ(typed.size(), 1u);
}

TEST_F(InputStackTest, TerminalLevelAsksForMoreOrEndsTheRun) {
  in.files.run_name = PoolString::DefaultJobName;
  set_line("");
  typed = {"more"};
  ASSERT_TRUE(in.input.next_line());
  EXPECT_EQ(level_line(), "more");
  EXPECT_TRUE(in.files.log_open);  // opened before the prompt
  EXPECT_NE(terminal().find(text(PoolString::EmptyLinePrompt) + "\n*"), std::string::npos)
      << terminal();

  in.errors.interaction_mode = mode_no_stop;
  EXPECT_THROW(in.input.next_line(), EndOfRun);
}

}  // namespace
}  // namespace sv::test
