// The error dialogue as the user meets it: sv reads a program whose text
// holds errors the scanner finds, the answers come line by line on standard
// input, and the terminal transcript, the log and the exit code are checked.
// The programs are made of empty statements, comments and the end command
// around their errors, so that nothing but the scanner's errors occurs.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/sv_run.h"

namespace sv::test {
namespace {

// Texts of the dialogue (as the pool file has them).
const std::string invalid_char = "! Text line contains an invalid character.";
const std::string prompt = "\n? ";
const std::string help_invalid =
    "A character that is neither printable nor a blank, tab or form feed";
const std::string second_help = "The help above is all there is for this error.";
const std::string ellipsis = "...";

// sv making a base from nothing, reading prog.sv with `answers` typed.
SvRun run_program(const std::string& program, const std::string& answers,
                  std::vector<std::string> options = {},
                  std::map<std::string, std::string> env = {}) {
  options.insert(options.begin(), "-i");
  return run_sv_program(program, options, answers, {}, env);
}

TEST(Dialogue, CleanProgramAndTheEndCommand) {
  // Nothing after the end command is read: the invalid character there is
  // never met.
  SvRun r = run_program("; % a comment\n\n;\nfinish \x01\n", "");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_FALSE(has(r.out, "! ")) << r.out;
  // Nothing of the development trace of tokens reaches the user.
  EXPECT_FALSE(has(r.out, "[83]")) << r.out;
  EXPECT_FALSE(has(r.log, "[83]")) << r.log;
}

TEST(Dialogue, HelpTwiceThenGoOn) {
  SvRun r = run_program(";\x01;\nfinish\n", "H\nH\n\n");
  const std::string& out = r.out;
  EXPECT_EQ(r.exit_code, 2) << out;
  EXPECT_TRUE(has(out, invalid_char + "\nl.1 ;^^?\n" + std::string(8, ' ') + ";\n")) << out;
  EXPECT_EQ(count(out, prompt), 3u) << out;
  EXPECT_EQ(count(out, help_invalid), 1u) << out;
  EXPECT_TRUE(has(out, second_help + "\nLook at the context lines above")) << out;
  EXPECT_TRUE(has(r.log, "? H\n")) << r.log;  // the answers are in the log
}

TEST(Dialogue, DeletingTokensAfterAStatementError) {
  // The comma cannot begin a statement; answering 3 deletes it and the next
  // two tokens, the context shows where reading now stands, and the run goes
  // on with the rest of the line.
  SvRun r = run_program(", say \"skipped\"; say \"kept\"; finish\n", "3\n\n");
  const std::string& out = r.out;
  EXPECT_EQ(r.exit_code, 2) << out;
  EXPECT_TRUE(has(out, "l.1 , say \"skipped\"\n" + std::string(19, ' ') + "; say \"kept\"; finish"))
      << out;
  EXPECT_EQ(count(out, prompt), 2u) << out;
  EXPECT_TRUE(has(out, "\nkept")) << out;
  EXPECT_FALSE(has(out, "\nskipped")) << out;
  EXPECT_TRUE(has(r.log, "? 3\n")) << r.log;
}

TEST(Dialogue, InsertedLinesAndTheirContext) {
  // The inserted text is on the answer's line, or typed after a prompt of
  // its own; an error inside it shows both levels, the inserted line above
  // the file's.
  const std::string nested = invalid_char + "\n<insert>  ;^^?\n" + std::string(14, ' ') +
                             ";\nl.1 ;^^?\n" + std::string(8, ' ') + ";\n";
  SvRun same = run_program(";\x01;\nfinish\n", "I;\x02;\n\n");
  EXPECT_EQ(count(same.out, invalid_char), 2u) << same.out;
  EXPECT_TRUE(has(same.out, nested)) << same.out;

  SvRun asked = run_program(";\x01;\nfinish\n", "I\n ;\x02;\n\n");
  EXPECT_TRUE(has(asked.out, "text> ")) << asked.out;
  EXPECT_TRUE(has(asked.out, nested)) << asked.out;
  EXPECT_EQ(asked.exit_code, 2);
}

TEST(Dialogue, ModeAnswers) {
  // Two errors: the answer to the first decides what the second does.
  const std::string program = "\x01;\n\x02;\nfinish\n";
  struct Case {
    const char* answer;
    const char* mode_name;
    bool second_on_terminal;
  };
  const Case cases[] = {
      {"Q", "silentmode", false}, {"R", "keepgoingmode", true}, {"S", "rollmode", true}};
  for (const Case& c : cases) {
    SvRun r = run_program(program, std::string(c.answer) + "\n");
    const std::string& out = r.out;
    EXPECT_EQ(r.exit_code, 2) << c.answer;
    EXPECT_TRUE(has(out, "OK, going on in " + std::string(c.mode_name))) << c.answer << out;
    EXPECT_EQ(count(out, prompt), 1u) << c.answer << out;  // never stops again
    EXPECT_EQ(count(out, invalid_char), c.second_on_terminal ? 2u : 1u) << c.answer << out;
    EXPECT_EQ(count(r.log, invalid_char), 2u) << c.answer << r.log;
  }
}

TEST(Dialogue, ExitAnswerEndsTheRunAndFinishesTheLog) {
  SvRun r = run_program("\x01;\n\x02;\nfinish\n", "X\n");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(count(r.log, invalid_char), 1u) << r.log;  // the second is never reached
  EXPECT_TRUE(has(r.out, "Transcript written on prog.log.")) << r.out;
  EXPECT_TRUE(has(r.log, "? X\n")) << r.log;
}

TEST(Dialogue, EditAnswerNamesTheFileAndLineAndHandsOff) {
  TempDir dir;
  dir.write("prog.sv", ";\n;\x01;\nfinish\n");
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

TEST(Dialogue, MenuForAnAnswerItDoesNotTake) {
  // A number is not taken as a deletion here: deletions are never offered
  // for an error found while scanning.
  SvRun r = run_program("\x01;\nfinish\n", "3\nwhat?\n\n");
  const std::string& out = r.out;
  EXPECT_EQ(count(out, "Press Return to go on, or answer with one of these letters:"), 2u) << out;
  EXPECT_TRUE(has(out, ", or E to end it and edit the file shown;")) << out;
  EXPECT_FALSE(has(out, "a number from 1 to 99")) << out;
  EXPECT_EQ(count(out, prompt), 3u);
  EXPECT_EQ(r.exit_code, 2);
}

TEST(Dialogue, HundredErrorsInOneStatementEndTheRun) {
  SvRun r = run_program(std::string(120, '\x01') + "\nfinish\n", "", {"-n"});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(count(r.log, invalid_char), 100u);
  EXPECT_TRUE(has(r.log, "(That makes 100 errors in one statement")) << r.log;

  // A semicolon ends a statement, and with it the count.
  std::string statements;
  for (int i = 0; i < 120; ++i) statements += "\x01;";
  SvRun many = run_program(statements + "\nfinish\n", "", {"-n"});
  EXPECT_EQ(many.exit_code, 2);
  EXPECT_EQ(count(many.log, invalid_char), 120u);
}

TEST(Dialogue, ScannerErrorsInBatchMode) {
  SvRun r = run_program(";\"no end\n4095.999999;\nfinish\n", "", {"-b"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_FALSE(has(r.out, "! ")) << r.out;  // the terminal stays quiet
  // The string runs to the line's end: nothing is left to show after it.
  EXPECT_TRUE(has(r.log, "! Unterminated string has been dropped.\nl.1 ;\"no end\n" +
                             std::string(12, ' ') + "\n"))
      << r.log;
  EXPECT_TRUE(has(r.log, "! Number too large; 4095.99998 has been used.\nl.2 4095.999999\n" +
                             std::string(15, ' ') + ";\n"))
      << r.log;
  EXPECT_TRUE(has(r.log, "Numbers written in the input must be less than 4096.")) << r.log;
}

TEST(Dialogue, LongLineContextIsCutAtTheHalfWidth) {
  // In test mode the context lines are 64 wide, the first cut at 32: the
  // first line ends at the error, the second holds what is still to come.
  const std::string before(50, ';'), after = std::string(80, ';');
  SvRun r = run_program(before + "\x01" + after + "\nfinish\n", "", {"-n", "-trap"});
  const std::string& log = r.log;
  const std::size_t at = log.find(invalid_char + "\n");
  ASSERT_NE(at, std::string::npos) << log;
  const std::size_t first_start = at + invalid_char.size() + 1;
  const std::size_t first_end = log.find('\n', first_start);
  const std::string first = log.substr(first_start, first_end - first_start);
  const std::string second =
      log.substr(first_end + 1, log.find('\n', first_end + 1) - first_end - 1);
  EXPECT_EQ(first, "l.1 " + ellipsis + std::string(22, ';') + "^^?");
  EXPECT_EQ(second, std::string(32, ' ') + std::string(29, ';') + ellipsis);
}

TEST(Dialogue, BreakKeyPausesAtTheNextLine) {
  // sv shows each line before it is read (the line-pause internal); while
  // it waits at the second line the break key is pressed. Once that line is
  // in, the run pauses with the interrupt error, the context at the start
  // of the line; going on, the rest of the program is read.
  TempDir dir;
  dir.write("prog.sv", "stepping := 1;\n;\n;\nfinish\n");
  const std::string script =
      "mkfifo answers\n"
      "\"$SV\" -i prog <answers >out.txt 2>&1 &\n"
      "sv=$!\n"
      "exec 3>answers\n"
      "n=0\n"
      "until [ \"$(grep -c '=>' out.txt)\" -ge 1 ] || [ $n -ge 400 ]; do sleep 0.05; n=$((n+1)); "
      "done\n"
      "kill -INT $sv\n"
      "sleep 0.2\n"
      "printf '\\n\\n\\n\\n' >&3\n"
      "exec 3>&-\n"
      "wait $sv\n"
      "code=$?\n"
      "cat out.txt\n"
      "exit $code\n";
  ProcessResult r = run_process({.program = "/bin/sh",
                                 .args = {"-c", script},
                                 .cwd = dir.path(),
                                 .env = {{"SV", bin_path("sv")}}});
  EXPECT_EQ(r.exit_code, 2) << r.out;
  EXPECT_TRUE(has(r.out, "=>\n! Interrupted.\nl.2 \n    ;\n")) << r.out;
  EXPECT_EQ(count(r.out, prompt), 1u) << r.out;
  EXPECT_TRUE(has(dir.read("prog.log"), "You pressed the break key")) << dir.read("prog.log");
}

}  // namespace
}  // namespace sv::test
