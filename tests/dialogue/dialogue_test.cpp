// The error dialogue as the user meets it: sv reads a program whose text
// holds errors, the answers come line by line on standard input, and the
// terminal transcript, the log and the exit code are checked. Until the
// statement loop exists, sv only reads the tokens of its input; the tests
// turn on its development trace ("[command] token" per token) to see which
// tokens were read.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace sv::test {
namespace {

// Texts of the dialogue (as the pool file has them).
const std::string invalid_char = "! Text line contains an invalid character.";
const std::string prompt = "\n? ";
const std::string help_invalid =
    "A character that is neither printable nor a blank, tab or form feed";
const std::string second_help = "The help above is all there is for this error.";
const std::string ellipsis = "...";

struct SvRun {
  ProcessResult result;
  std::string log;
};

// sv making a base from nothing, reading prog.sv with `answers` typed.
SvRun run_program(const std::string& program, const std::string& answers,
                  std::vector<std::string> options = {},
                  std::map<std::string, std::string> env = {}) {
  TempDir dir;
  dir.write("prog.sv", program);
  env.emplace("SOURCE_DATE_EPOCH", "1700000000");
  env.emplace("SV_DEV_TOKEN_TRACE", "1");
  std::vector<std::string> args = {"-i"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back("prog");
  SvRun run;
  run.result =
      run_process({.program = "sv", .args = args, .input = answers, .cwd = dir.path(), .env = env});
  run.log = dir.read("prog.log");
  return run;
}

std::size_t count(const std::string& hay, const std::string& needle) {
  std::size_t n = 0;
  for (std::size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1))
    ++n;
  return n;
}

bool has(const std::string& hay, const std::string& needle) {
  return hay.find(needle) != std::string::npos;
}

// The traced symbols, in the order they were read.
std::string traced_symbols(const std::string& out) {
  std::string names;
  for (std::size_t at = out.find("[41] "); at != std::string::npos; at = out.find("[41] ", at + 1))
    names += out.substr(at + 5, out.find('\n', at) - at - 5) + " ";
  return names;
}

TEST(Dialogue, CleanProgramEndsWithTheInput) {
  SvRun r = run_program("alpha beta;\ngamma", "");
  EXPECT_EQ(r.result.exit_code, 0) << r.result.out;
  EXPECT_EQ(traced_symbols(r.result.out), "alpha beta gamma ");
  EXPECT_TRUE(has(r.result.out, "(prog.sv\n")) << r.result.out;
  // Without the variable nothing of the trace reaches the user.
  TempDir dir;
  dir.write("prog.sv", "alpha beta;\n");
  ProcessResult plain = run_process({.program = "sv", .args = {"-i", "prog"}, .cwd = dir.path()});
  EXPECT_FALSE(has(plain.out, "[41]")) << plain.out;
  EXPECT_FALSE(has(dir.read("prog.log"), "[41]"));
}

TEST(Dialogue, EndCommandStopsReading) {
  SvRun r = run_program("one finish two\n", "");
  EXPECT_EQ(r.result.exit_code, 0);
  EXPECT_EQ(traced_symbols(r.result.out), "one ");
}

TEST(Dialogue, HelpTwiceThenGoOn) {
  SvRun r = run_program("a \x01 b\n", "H\nH\n\n");
  const std::string& out = r.result.out;
  EXPECT_EQ(r.result.exit_code, 2) << out;
  EXPECT_TRUE(has(out, invalid_char + "\nl.1 a ^^?\n" + std::string(9, ' ') + " b\n")) << out;
  EXPECT_EQ(count(out, prompt), 3u) << out;
  EXPECT_EQ(count(out, help_invalid), 1u) << out;
  EXPECT_TRUE(has(out, second_help + "\nLook at the context lines above")) << out;
  EXPECT_EQ(traced_symbols(out), "a b ");
  // The answers are in the log; the help the user has seen is not repeated
  // on the terminal.
  EXPECT_TRUE(has(r.log, "? H\n")) << r.log;
}

TEST(Dialogue, InsertedLinesAreReadFirst) {
  // On the answer's line, and after a prompt of its own.
  SvRun same = run_program("a \x01 b\n", "Ix y\n");
  EXPECT_EQ(traced_symbols(same.result.out), "a x y b ");
  SvRun asked = run_program("a \x01 b\n", "I\nx y\n");
  EXPECT_EQ(traced_symbols(asked.result.out), "a x y b ");
  EXPECT_TRUE(has(asked.result.out, "text> ")) << asked.result.out;

  // An error inside the inserted text shows both levels, the inserted line
  // above the file's.
  SvRun nested = run_program("a \x01 b\n", "Ix \x02 y\n\n");
  const std::string& out = nested.result.out;
  EXPECT_EQ(traced_symbols(out), "a x y b ");
  const std::size_t second = out.find(invalid_char, out.find(invalid_char) + 1);
  ASSERT_NE(second, std::string::npos) << out;
  EXPECT_TRUE(has(out.substr(second), invalid_char + "\n<insert>  x ^^?\n" + std::string(15, ' ') +
                                          " y\nl.1 a ^^?\n" + std::string(9, ' ') + " b\n"))
      << out;
}

TEST(Dialogue, ModeAnswers) {
  // Two errors: the answer to the first decides what the second does.
  const std::string program = "a \x01 b\nc \x02 d\n";
  struct Case {
    const char* answer;
    const char* mode_name;
    bool second_on_terminal;
  };
  const Case cases[] = {
      {"Q", "silentmode", false}, {"R", "keepgoingmode", true}, {"S", "rollmode", true}};
  for (const Case& c : cases) {
    SvRun r = run_program(program, std::string(c.answer) + "\n");
    const std::string& out = r.result.out;
    EXPECT_EQ(r.result.exit_code, 2) << c.answer;
    EXPECT_TRUE(has(out, "OK, going on in " + std::string(c.mode_name))) << c.answer << out;
    EXPECT_EQ(count(out, prompt), 1u) << c.answer << out;  // never stops again
    EXPECT_EQ(count(out, invalid_char), c.second_on_terminal ? 2u : 1u) << c.answer << out;
    EXPECT_EQ(count(r.log, invalid_char), 2u) << c.answer << r.log;
    EXPECT_EQ(traced_symbols(r.log), "a b c d ") << c.answer;
  }
}

TEST(Dialogue, ExitAnswerEndsTheRunAndFinishesTheLog) {
  SvRun r = run_program("a \x01 b\nc\n", "X\n");
  EXPECT_EQ(r.result.exit_code, 2);
  EXPECT_EQ(traced_symbols(r.result.out), "a ");
  EXPECT_TRUE(has(r.result.out, "Transcript written on prog.log.")) << r.result.out;
  EXPECT_TRUE(has(r.log, "? X\n")) << r.log;
}

TEST(Dialogue, EditAnswerNamesTheFileAndLineAndHandsOff) {
  TempDir dir;
  dir.write("prog.sv", "a\nb \x01 c\n");
  ProcessResult r = run_process({.program = "sv",
                                 .args = {"-i", "-a:edit.cmd", "prog"},
                                 .input = "E\n",
                                 .cwd = dir.path(),
                                 .env = {{"QUORXED", "edit %2 line %1"}}});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_TRUE(has(r.out, "Edit request for file prog.sv at line 2")) << r.out;
  const std::string command = dir.read("edit.cmd");
  EXPECT_TRUE(has(command, "prog.sv line 2\n")) << command;
}

TEST(Dialogue, MenuForAnUnknownAnswer) {
  SvRun r = run_program("4096 a\n", "what?\n\n");
  const std::string& out = r.result.out;
  EXPECT_TRUE(has(out, "Press Return to go on, or answer with one of these letters:")) << out;
  EXPECT_TRUE(has(out, ", or E to end it and edit the file shown;")) << out;
  EXPECT_FALSE(has(out, "a number from 1 to 99")) << out;
  EXPECT_EQ(count(out, prompt), 2u);
  EXPECT_EQ(traced_symbols(out), "a ");
}

TEST(Dialogue, HundredErrorsInOneStatementEndTheRun) {
  std::string program;
  for (int i = 0; i < 120; ++i) program += "\x01";
  SvRun r = run_program(program + "\n", "", {"-n"});
  EXPECT_EQ(r.result.exit_code, 3);
  EXPECT_EQ(count(r.log, invalid_char), 100u);
  EXPECT_TRUE(has(r.log, "(That makes 100 errors in one statement")) << r.log;

  // A semicolon ends a statement, and with it the count.
  std::string statements;
  for (int i = 0; i < 120; ++i) statements += "\x01;";
  SvRun many = run_program(statements + "\n", "", {"-n"});
  EXPECT_EQ(many.result.exit_code, 2);
  EXPECT_EQ(count(many.log, invalid_char), 120u);
}

TEST(Dialogue, ScannerErrorsInBatchMode) {
  SvRun r = run_program("x 4095.999999 y\n\"no end\nz\n", "", {"-b"});
  EXPECT_EQ(r.result.exit_code, 2);
  EXPECT_FALSE(has(r.result.out, "! ")) << r.result.out;  // the terminal stays quiet
  EXPECT_TRUE(has(r.log, "! Number too large; 4095.99998 has been used.\nl.1 x 4095.999999\n"))
      << r.log;
  EXPECT_TRUE(has(r.log, "[42] 4095.99998\n")) << r.log;
  // The string runs to the line's end: nothing is left to show after it.
  EXPECT_TRUE(has(r.log, "! Unterminated string has been dropped.\nl.2 \"no end\n" +
                             std::string(11, ' ') + "\n"))
      << r.log;
  EXPECT_EQ(traced_symbols(r.log), "x y z ");
}

TEST(Dialogue, LongLineContextIsCutAtTheHalfWidth) {
  // In test mode the context lines are 64 wide, the first cut at 32.
  std::string before, after;
  for (int i = 0; i < 50; ++i) before += static_cast<char>('a' + i % 26);
  for (int i = 0; i < 80; ++i) after += static_cast<char>('A' + i % 26);
  SvRun r = run_program(before + "\x01" + after + "\n", "", {"-n", "-trap"});
  const std::string& log = r.log;
  const std::size_t at = log.find(invalid_char + "\n");
  ASSERT_NE(at, std::string::npos) << log;
  const std::size_t first_start = at + invalid_char.size() + 1;
  const std::size_t first_end = log.find('\n', first_start);
  const std::string first = log.substr(first_start, first_end - first_start);
  const std::string second =
      log.substr(first_end + 1, log.find('\n', first_end + 1) - first_end - 1);
  EXPECT_EQ(first.size(), 32u) << first;
  EXPECT_EQ(first.substr(0, 7), "l.1 " + ellipsis) << first;
  EXPECT_EQ(first.substr(first.size() - 3), "^^?") << first;
  EXPECT_EQ(second.size(), 64u) << second;
  EXPECT_EQ(second, std::string(32, ' ') + after.substr(0, 29) + ellipsis) << second;
}

}  // namespace
}  // namespace sv::test
