// Error reporting and the error dialogue as the user meets them: scripted
// answers come in through the terminal input, and the transcript on the
// terminal and in the log is checked.
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <initializer_list>
#include <string>

#include "tests/support/pool_test_support.h"
#include "tests/support/process.h"

namespace sv {
namespace {

// Each test starts with a half-read terminal line, an open log and an error with two help lines at
// hand. It sets a mode, an output target and the answers, raises the error and compares the
// captured terminal and log. Mode and target are separate fields, so a test that sets the mode by
// hand often sets the target to match.
class ErrorsTest : public test::TextTest {
 protected:
  void SetUp() override {
    load_own_pool();
    // An empty script reports the end of terminal input, which ends the run, so a question no test
    // expected shows up as a thrown EndOfRun. Answers are removed as they are read; an empty queue
    // afterwards proves that they were asked for.
    in.input.console_reader = [this](std::string& line, std::size_t max) {
      if (answers.empty()) return false;
      line = answers.front().substr(0, max);
      answers.pop_front();
      return true;
    };
    in.input.init_input();
    in.errors.init();
    in.errors.run_history = history_clean;
    // The captured log stands for an open transcript of a job.
    in.files.log_open = true;
    // A nonzero name stands for a job under way. The test of an error before any file puts 0 here
    // to see the log opened.
    in.files.run_name = make_string("job");
    // Five characters are read, so the context breaks after "x = y" and leaves " + 1;" to come.
    // Several tests search for that first part.
    set_terminal_line("x = y + 1;", 5);
    message = make_string("Something is wrong");
    help1 = make_string("First help line.");
    help2 = make_string("Second help line.");
  }

  // The bottom level reads `text`, with `pos` characters of it already read.
  void set_terminal_line(const std::string& text, int pos) {
    // The text goes into the buffer from index 1, with the end character behind it and the free
    // part after that. For "x = y + 1;" with 5 read, the level starts at 1, stands at 6 and ends
    // at 11, and buffer_first is 12.
    InputStack& input = in.input;
    int start = 1;
    for (size_t i = 0; i < text.size(); ++i)
      input.line_buffer[start + i] = static_cast<ASCIICode>(text[i]);
    int end = start + static_cast<int>(text.size());
    input.line_buffer[end] = InputStack::end_line_char;
    // The current level is overwritten and input_depth left as it is, so call this only while no
    // other level lies above the terminal.
    input.current =
        InputLevel{TerminalLevel, static_cast<uint16_t>(start), static_cast<uint16_t>(start + pos),
                   static_cast<uint16_t>(end), terminal_name};
    input.buffer_first = static_cast<uint16_t>(end + 1);
    input.buffer_last = input.buffer_first;
  }

  // An error with the test's message and its two help lines.
  void give_error() {
    // The order matters: the help must be in place before report_error, which shows it and leaves
    // help_count at 0. The help is therefore set anew for each error.
    in.errors.error_head(message);
    in.errors.set_help({help1, help2});
    in.errors.report_error();
  }

  std::string text(StrNumber s) const { return string_text(s); }
  static size_t count(const std::string& hay, const std::string& needle) {
    size_t n = 0;
    // Stepping on by one, not by the needle's length, counts overlapping places: "aa" occurs twice
    // in "aaa".
    for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
    return n;
  }

  std::deque<std::string> answers;
  StrNumber message = 0, help1 = 0, help2 = 0;
};

// --- Reporting without the dialogue -------------------------------------------

TEST_F(ErrorsTest, HelpGoesToTheLogOnlyWhenTheModeShowsTheTerminal) {
  // No answers are scripted, so a stop for a question in this mode would end the run and fail the
  // test.
  in.errors.interaction_mode = mode_no_stop;
  in.printer.target = to_both;
  give_error();
  std::string term = terminal.text(), lg = log.text();
  EXPECT_NE(term.find("! Something is wrong."), std::string::npos) << term;
  EXPECT_NE(term.find("x = y"), std::string::npos) << term;
  EXPECT_EQ(term.find("First help line."), std::string::npos) << term;
  EXPECT_NE(lg.find("First help line.\nSecond help line.\n"), std::string::npos) << lg;
  EXPECT_EQ(in.errors.run_history, history_errors);
  EXPECT_EQ(in.errors.help_count, 0);
  EXPECT_EQ(in.errors.statement_error_tally, 1);
}

TEST_F(ErrorsTest, SilentModeWritesNothingToTheTerminal) {
  in.errors.interaction_mode = mode_silent;
  in.printer.target = to_log;
  give_error();
  EXPECT_EQ(terminal.text(), "");
  EXPECT_NE(log.text().find("First help line."), std::string::npos);
}

TEST_F(ErrorsTest, HundredthErrorOfAStatementEndsTheRun) {
  in.errors.interaction_mode = mode_scroll;
  // No statement ends between these calls, so the tally climbs to 99 without harm; the call after
  // the loop makes it 100 and is the one that must throw.
  for (int i = 1; i < 100; ++i) give_error();
  EXPECT_EQ(in.errors.run_history, history_errors);
  EXPECT_THROW(give_error(), EndOfRun);
  EXPECT_EQ(in.errors.run_history, history_fatal);
  EXPECT_NE(terminal.text().find(text(PoolString::TooManyErrors)), std::string::npos);
}

TEST_F(ErrorsTest, UserHelpReplacesTheHelpLinesOnce) {
  in.errors.interaction_mode = mode_scroll;
  in.printer.target = to_both;
  in.errors.use_user_help = true;
  // A single percent sign breaks the line and a doubled one prints as one sign, so this text gives
  // "one" and then "two%three".
  in.errors.user_help = make_string("one%two%%three%");
  give_error();
  std::string lg = log.text();
  EXPECT_NE(lg.find("one\ntwo%three\n"), std::string::npos) << lg;
  EXPECT_EQ(lg.find("First help line."), std::string::npos) << lg;
  EXPECT_FALSE(in.errors.use_user_help);
  // The flag was dropped by the first report, so the same error now shows its own help lines
  // again.
  give_error();
  EXPECT_NE(log.text().find("First help line."), std::string::npos);
}

// --- The dialogue ------------------------------------------------------------

TEST_F(ErrorsTest, EmptyAnswerPassesTheErrorOver) {
  answers = {""};
  give_error();
  EXPECT_NE(terminal.text().find(text(PoolString::PromptQuery)), std::string::npos);
  EXPECT_EQ(in.errors.interaction_mode, mode_ask);
  EXPECT_TRUE(answers.empty());
}

TEST_F(ErrorsTest, HelpTwiceGivesTheFixedSecondHelp) {
  // The first answer prints the two help lines and uses them up, so the second finds none and gets
  // the fixed text. The empty answer then leaves the dialogue. Capital and small letters count
  // alike.
  answers = {"H", "h", ""};
  give_error();
  std::string term = terminal.text();
  size_t first = term.find("First help line.\nSecond help line.\n");
  size_t second = term.find(text(PoolString::HelpAlreadyGiven));
  ASSERT_NE(first, std::string::npos) << term;
  ASSERT_NE(second, std::string::npos) << term;
  EXPECT_LT(first, second);
  EXPECT_NE(term.find(text(PoolString::HelpReadManual)), std::string::npos);
}

TEST_F(ErrorsTest, HelpWithoutHelpLinesSaysSo) {
  answers = {"H", ""};
  // Leaving out set_help is the point here: the error reaches the dialogue with no help lines at
  // all.
  in.errors.error_head(message);
  in.errors.report_error();
  EXPECT_NE(terminal.text().find(text(PoolString::HelpNoneAvailable)), std::string::npos);
}

TEST_F(ErrorsTest, UnknownAnswerShowsTheMenu) {
  answers = {"?", ""};
  give_error();
  std::string term = terminal.text();
  EXPECT_NE(term.find(text(PoolString::MenuQuietModes)), std::string::npos) << term;
  EXPECT_NE(term.find(text(PoolString::MenuDelete)), std::string::npos) << term;
  // No input file is being read, so editing is not offered.
  EXPECT_EQ(term.find(text(PoolString::MenuEdit)), std::string::npos) << term;
  // One prompt comes before the unknown answer and one after the menu, so the menu leads back to
  // the question and does not pass the error over.
  EXPECT_EQ(count(term, text(PoolString::PromptQuery)), 2u);
}

TEST_F(ErrorsTest, DeletionAnswerShowsTheContextAgainWithItsOwnHelp) {
  // Fifteen of the seventeen one-letter tokens go; the context then shows
  // the last two still to come.
  set_terminal_line("a b c d e f g h i j k l m n o p q", 0);
  // Deleting reads tokens through these same fields, so two recognisable values are put in to show
  // that the interrupted token comes back afterwards.
  in.input.tok_cmd = 42;
  in.input.tok_mod = 7;
  // Both digits form one number. Had only the first counted, one token would be gone and the
  // second context would break after "a".
  answers = {"15", "H", ""};
  give_error();
  std::string term = terminal.text();
  // The label appears once with the error itself and once more after the deletion.
  EXPECT_EQ(count(term, text(PoolString::ContextTerminalLabel)), 2u) << term;
  EXPECT_NE(term.find("a b c d e f g h i j k l m n o\n"), std::string::npos) << term;
  EXPECT_NE(term.find(" p q\n"), std::string::npos) << term;
  EXPECT_NE(term.find(text(PoolString::HelpDeleted1)), std::string::npos) << term;
  EXPECT_EQ(term.find("First help line."), std::string::npos) << term;
  EXPECT_EQ(in.input.tok_cmd, 42);  // the current token is restored
  EXPECT_EQ(in.input.tok_mod, 7);
  EXPECT_TRUE(in.errors.ok_to_interrupt);
}

TEST_F(ErrorsTest, ModeAnswers) {
  struct Case {
    const char* answer;
    InteractionMode mode;
    StrNumber name;
  };
  for (const Case& c : {Case{"Q", mode_silent, PoolString::PrimSilentMode},
                        Case{"r", mode_no_stop, PoolString::PrimKeepGoingMode},
                        Case{"S", mode_scroll, PoolString::PrimRollMode}}) {
    SCOPED_TRACE(c.answer);
    // One interpreter serves the three passes, and each answer leaves another mode behind, so
    // mode, target and script are set afresh every time.
    in.errors.interaction_mode = mode_ask;
    in.printer.target = to_both;
    // Any count other than 0 would do. Without the reset the tally would end at 8, not 1.
    in.errors.statement_error_tally = 7;
    answers = {c.answer};
    give_error();
    EXPECT_EQ(in.errors.interaction_mode, c.mode);
    EXPECT_EQ(in.errors.statement_error_tally, 1);  // reset, then this error
    EXPECT_NE(log.text().find(text(PoolString::ModeSwitchIntro) + text(c.name)), std::string::npos);
  }
}

TEST_F(ErrorsTest, QuietDropsTheTerminalRunKeepsItWithoutStopping) {
  in.printer.target = to_both;
  answers = {"Q"};
  give_error();
  EXPECT_EQ(in.printer.target, to_log);
  // The captured text keeps growing, so an unchanged length shows that the second error wrote
  // nothing to the terminal.
  size_t before = terminal.text().size();
  give_error();
  EXPECT_EQ(terminal.text().size(), before);

  // The first half left the interpreter silent and writing to the log alone; both must be undone
  // before another question can be asked.
  in.errors.interaction_mode = mode_ask;
  in.printer.target = to_both;
  answers = {"R"};
  give_error();
  EXPECT_EQ(in.printer.target, to_both);
  before = terminal.text().size();
  give_error();  // no answer is read: the script is empty and nothing fails
  EXPECT_GT(terminal.text().size(), before);
  // The search starts at the second error's output, because the question answered with R belongs
  // to the text before it.
  EXPECT_EQ(terminal.text().find("First help line.", before), std::string::npos);
}

TEST_F(ErrorsTest, QuitAnswerEndsTheRunWithErrorHistory) {
  answers = {"x"};
  EXPECT_THROW(give_error(), EndOfRun);
  EXPECT_EQ(in.errors.interaction_mode, mode_scroll);
  // Leaving at the user's wish counts as a run with errors, not as a fatal one, unlike the end of
  // terminal input in the dialogue.
  EXPECT_EQ(in.errors.run_history, history_errors);
  EXPECT_FALSE(in.errors.edit_requested);
}

TEST_F(ErrorsTest, InsertAnswerWithTextOnTheSameLine) {
  answers = {"Ia:=b"};
  give_error();
  const InputStack& input = in.input;
  // The inserted text becomes a level of its own above the interrupted line, so it is read first
  // and the old line then goes on where it stopped.
  ASSERT_EQ(input.input_depth, 1);
  const InputLevel& level = input.current;
  EXPECT_TRUE(level.is_text());
  EXPECT_EQ(level.level_name, terminal_name);
  std::string line(input.line_buffer.begin() + level.level_start,
                   input.line_buffer.begin() + level.level_end);
  // The answer's letter is overwritten with a blank and not cut off, so "Ia:=b" is read as "
  // a:=b".
  EXPECT_EQ(line, " a:=b");
  EXPECT_EQ(level.level_pos, level.level_start);
  EXPECT_EQ(input.line_buffer[level.level_end], InputStack::end_line_char);
  EXPECT_EQ(input.buffer_first, level.level_end + 1);
  // The line below is intact.
  EXPECT_EQ(input.input_levels[0].level_pos, 6);
}

TEST_F(ErrorsTest, LoneInsertAnswerAsksForTheLine) {
  answers = {"i", "draw p"};
  give_error();
  EXPECT_NE(terminal.text().find(text(PoolString::PromptInsert)), std::string::npos);
  const InputLevel& level = in.input.current;
  std::string line(in.input.line_buffer.begin() + level.level_start,
                   in.input.line_buffer.begin() + level.level_end);
  // The text typed at the second prompt is taken whole: it has no command letter to blank out,
  // hence no leading blank.
  EXPECT_EQ(line, "draw p");
  EXPECT_TRUE(answers.empty());
}

TEST_F(ErrorsTest, UsedUpInsertedLinesAreClosedBeforeTheNextQuestion) {
  answers = {"Ifirst"};
  give_error();
  ASSERT_EQ(in.input.input_depth, 1);
  // A position beyond level_end marks a line as read to its end, its end character included. The
  // next error must drop such a level before asking, which brings the depth back to 0.
  in.input.current.level_pos = static_cast<uint16_t>(in.input.current.level_end + 1);
  answers = {""};
  give_error();
  EXPECT_EQ(in.input.input_depth, 0);
}

// The file level is built by hand, without a stream behind it: the dialogue needs just its line,
// its name and the line number.
class ErrorsInFileTest : public ErrorsTest {
 protected:
  void SetUp() override {
    // The terminal line must stand first, since the file level is stacked on it and its text goes
    // behind that line in the same buffer.
    ErrorsTest::SetUp();
    // A file level above the terminal, reading line 17 of "glyphs.sv".
    in.input.open_file_level();
    InputStack& input = in.input;
    const std::string line = "fill z1--z2--cycle;";
    for (size_t i = 0; i < line.size(); ++i)
      input.line_buffer[input.current.level_start + i] = static_cast<ASCIICode>(line[i]);
    input.current.level_end = static_cast<uint16_t>(input.current.level_start + line.size());
    // Four characters are read, which puts the break right after "fill".
    input.current.level_pos = static_cast<uint16_t>(input.current.level_start + 4);
    input.line_buffer[input.current.level_end] = InputStack::end_line_char;
    input.buffer_first = static_cast<uint16_t>(input.current.level_end + 1);
    input.current.level_name = file_name = make_string("glyphs.sv");
    input.line_number = 17;
  }
  StrNumber file_name = 0;
};

TEST_F(ErrorsInFileTest, EditAnswerRecordsTheFileAndLine) {
  answers = {"E"};
  EXPECT_THROW(give_error(), EndOfRun);
  EXPECT_TRUE(in.errors.edit_requested);
  // String numbers are compared here, not texts: the recorded name must be the very string the
  // level carries.
  EXPECT_EQ(in.errors.edit_file_name, file_name);
  EXPECT_EQ(in.errors.edit_line_number, 17);
  EXPECT_EQ(in.errors.interaction_mode, mode_scroll);
  std::string term = terminal.text();
  EXPECT_NE(term.find(text(PoolString::EditRequestFile) + "glyphs.sv" +
                      text(PoolString::AtLineFragment) + "17"),
            std::string::npos)
      << term;
  // Only the file is shown, not the terminal below it.
  EXPECT_EQ(term.find("x = y"), std::string::npos) << term;
}

TEST_F(ErrorsInFileTest, MenuOffersEditingWhileAFileIsRead) {
  answers = {"?", ""};
  give_error();
  EXPECT_NE(terminal.text().find(text(PoolString::MenuEdit)), std::string::npos);
}

TEST_F(ErrorsTest, EditAnswerWithoutAFileShowsTheMenu) {
  // With only the terminal being read, E is treated like an unknown answer. The run goes on, and a
  // second answer is needed to leave the dialogue.
  answers = {"E", ""};
  give_error();
  EXPECT_FALSE(in.errors.edit_requested);
  EXPECT_NE(terminal.text().find(text(PoolString::MenuQuietModes)), std::string::npos);
}

TEST_F(ErrorsTest, EndOfTerminalInputInTheDialogueIsFatal) {
  // The reader fails at the first question, as it would when standard input has run out.
  answers = {};
  EXPECT_THROW(give_error(), EndOfRun);
  EXPECT_EQ(in.errors.run_history, history_fatal);
  EXPECT_NE(log.text().find(text(PoolString::HelpEndOfTerminalInput)), std::string::npos);
}

// --- Ending errors ------------------------------------------------------------

TEST_F(ErrorsTest, CapacityErrorNamesTheResourceAndSize) {
  StrNumber what = make_string("widget table size");
  in.printer.target = to_both;
  EXPECT_THROW(in.errors.capacity_error(what, 1234), EndOfRun);
  EXPECT_EQ(in.errors.run_history, history_fatal);
  EXPECT_EQ(in.errors.interaction_mode, mode_scroll);
  std::string term = terminal.text();
  EXPECT_NE(term.find(text(PoolString::CapacityExceeded) + "widget table size=1234]"),
            std::string::npos)
      << term;
  // The log is open, so the context and the help reach it.
  EXPECT_NE(log.text().find(text(PoolString::HelpCapacity1).substr(0, 40)), std::string::npos)
      << log.text();
}

TEST_F(ErrorsTest, InternalErrorDependsOnEarlierErrors) {
  // While the history is clean the message names the place, here "knots". After earlier errors it
  // puts the blame on them and leaves the name out.
  StrNumber what = make_string("knots");
  EXPECT_THROW(in.errors.internal_error(what), EndOfRun);
  EXPECT_NE(terminal.text().find(text(PoolString::InternalErrorHead) + "knots)"),
            std::string::npos);

  // The first call left the history fatal, so it is set back to stand for a run that has merely
  // reported errors.
  in.errors.run_history = history_errors;
  in.errors.interaction_mode = mode_scroll;
  size_t before = terminal.text().size();
  EXPECT_THROW(in.errors.internal_error(what), EndOfRun);
  // Only the new output is searched, since the first message did contain "knots".
  std::string later = terminal.text().substr(before);
  EXPECT_NE(later.find(text(PoolString::InternalErrorAfterErrors)), std::string::npos);
  EXPECT_EQ(later.find("knots"), std::string::npos);
  EXPECT_EQ(in.errors.run_history, history_fatal);
}

TEST_F(ErrorsTest, EndingErrorInSilentModeStillReachesTheLog) {
  in.errors.interaction_mode = mode_silent;
  // Even with no output chosen, an ending error turns the log back on because it is open, while
  // the silent mode keeps the terminal empty.
  in.printer.target = to_nothing;
  EXPECT_THROW(in.errors.abort_with_message(help1), EndOfRun);
  EXPECT_EQ(terminal.text(), "");
  std::string lg = log.text();
  EXPECT_NE(lg.find(text(PoolString::FatalErrorHead)), std::string::npos) << lg;
  EXPECT_NE(lg.find("First help line."), std::string::npos) << lg;
}

TEST_F(ErrorsTest, EndingErrorWithoutALogSkipsTheReport) {
  // The run name set up earlier stays, so a job exists and no log is opened on the way out.
  // Without a log the full report is skipped, which is why the tally stays at 0.
  in.printer.set_log(nullptr);
  in.files.log_open = false;
  in.printer.target = to_terminal;
  EXPECT_THROW(in.errors.abort_with_message(help1), EndOfRun);
  EXPECT_EQ(in.errors.run_history, history_fatal);
  EXPECT_EQ(terminal.text().find("First help line."), std::string::npos);
  EXPECT_EQ(in.errors.statement_error_tally, 0);
}

TEST_F(ErrorsTest, EndingErrorBeforeAnyFileOpensTheLog) {
  // No job yet: the log is opened under the default job name, in the current
  // directory, and the report reaches it.
  test::TempDir dir;
  // The working directory belongs to the whole process, so it is saved and put back before the
  // temporary directory is removed at the end of the test.
  char old_dir[4096];
  ASSERT_NE(getcwd(old_dir, sizeof old_dir), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  in.printer.set_log(nullptr);
  in.files.log_open = false;
  in.files.run_name = 0;
  EXPECT_THROW(in.errors.capacity_error(make_string("gadgets"), 9), EndOfRun);
  EXPECT_TRUE(in.files.log_open);
  // The log is still open and its last lines may sit in the stream's buffer; reading the file by
  // name would miss them without this flush.
  std::fflush(in.printer.log_file());
  ASSERT_EQ(chdir(old_dir), 0);
  std::string name = text(PoolString::DefaultJobName) + text(PoolString::LogExtension);
  std::string lg = dir.read(name);
  EXPECT_NE(lg.find("gadgets=9]"), std::string::npos) << lg;
  EXPECT_NE(lg.find(text(PoolString::HelpCapacity1).substr(0, 40)), std::string::npos) << lg;
}

// --- The break key ------------------------------------------------------------

TEST_F(ErrorsTest, InterruptStopsAndOffersNoDeletion) {
  in.errors.interaction_mode = mode_no_stop;
  in.printer.target = to_log;
  in.errors.interrupt_pending = 1;
  // At an ordinary error "3" would delete three tokens; the empty answer then ends the pause.
  answers = {"3", ""};
  in.errors.pause_for_interrupt();
  std::string term = terminal.text();
  EXPECT_NE(term.find(text(PoolString::Interrupted)), std::string::npos) << term;
  // The digit is no deletion here: it brings the menu, without the deletion line.
  EXPECT_NE(term.find(text(PoolString::MenuQuietModes)), std::string::npos) << term;
  EXPECT_EQ(term.find(text(PoolString::MenuDelete)), std::string::npos) << term;
  EXPECT_EQ(in.errors.interrupt_pending, 0);
  // Deletion is barred only during the pause and must be allowed again for the next error.
  EXPECT_TRUE(in.errors.may_delete_tokens);
  EXPECT_EQ(in.errors.interaction_mode, mode_ask);
  EXPECT_EQ(in.printer.target, to_both);
}

TEST_F(ErrorsTest, InterruptStaysPendingWhileInterruptsAreOff) {
  in.errors.interrupt_pending = 1;
  in.errors.ok_to_interrupt = false;
  in.errors.pause_for_interrupt();
  // The request is kept, not lost, so it can be honoured once interrupts are allowed again. No
  // answers are scripted, so a question here would throw.
  EXPECT_EQ(in.errors.interrupt_pending, 1);
  EXPECT_EQ(terminal.text(), "");
}

// --- The context display --------------------------------------------------------

class ContextTest : public ErrorsTest {
 protected:
  // The log is detached so that the terminal alone gets the two lines. The result is the whole
  // captured text, so a test that has printed something earlier must cut that part off.
  std::string shown() {
    in.printer.set_log(nullptr);
    in.files.log_open = false;
    in.printer.target = to_terminal;
    in.errors.display_input_context();
    in.printer.end_line();
    return terminal.text();
  }
  std::string label() { return text(PoolString::ContextTerminalLabel) + " "; }
};

TEST_F(ContextTest, AtTheStartOfALine) {
  set_terminal_line("abc def", 0);
  // Nothing is read yet, so the first line is the bare label. The second is indented by the
  // label's width, putting the rest where the read part stops.
  EXPECT_EQ(shown(), label() + "\n" + std::string(label().size(), ' ') + "abc def\n");
}

TEST_F(ContextTest, AtTheEndOfALine) {
  set_terminal_line("abc def", 7);
  // Everything is read, so the second line is blanks alone: the label's width plus the seven
  // characters above.
  EXPECT_EQ(shown(), label() + "abc def\n" + std::string(label().size() + 7, ' ') + "\n");
}

TEST_F(ContextTest, LongLineIsCutAtTheHalfWidth) {
  // 200 characters, 120 of them read: the first line ends at the half width
  // behind the three-character mark, the second fills the line width.
  std::string line;
  for (int i = 0; i < 200; ++i) line += static_cast<char>('a' + i % 26);
  set_terminal_line(line, 120);
  const size_t half = in.options.context_half_width, width = in.options.context_line_width;
  const std::string mark = text(PoolString::ContextEllipsis);
  ASSERT_EQ(mark.size(), 3u);
  std::string first = label() + mark;
  // What fits of the read part is its tail, ending at character 119. With a half width of 50 and 8
  // characters of label and mark, 42 characters remain, from 78 to 119. Both sizes are worked out
  // before the text is appended.
  first += line.substr(120 - (half - first.size()), half - first.size());
  // The unread part starts below the break, at the half width, and gives up three places at its
  // end to the mark.
  std::string second = std::string(half, ' ') + line.substr(120, width - half - 3) + mark;
  EXPECT_EQ(shown(), first + "\n" + second + "\n");
  EXPECT_EQ(first.size(), half);
  EXPECT_EQ(second.size(), width);
}

TEST_F(ContextTest, ShortRestIsShownWhole) {
  // The sixty read characters and the label overrun the half width, so the first line is cut
  // there, but the ten still to come fit and get no mark.
  std::string line(60, 'q');
  line += "0123456789";
  set_terminal_line(line, 60);
  std::string out = shown();
  size_t nl = out.find('\n');
  EXPECT_EQ(nl, static_cast<size_t>(in.options.context_half_width));
  EXPECT_EQ(out.substr(nl + 1), std::string(in.options.context_half_width, ' ') + "0123456789\n");
}

TEST_F(ContextTest, InsertedLineAboveTheTerminal) {
  answers = {"Ifoo"};
  give_error();
  terminal.text();
  // The inserted line is " foo" after its letter was blanked. Two characters read give " f", and
  // with the blank behind the label the search text has two blanks.
  in.input.current.level_pos = static_cast<uint16_t>(in.input.current.level_start + 2);
  // The dialogue has already shown a context for the error, so only what the next display adds is
  // looked at.
  size_t before = terminal.text().size();
  std::string out = shown().substr(before);
  // Both levels are shown: the inserted line first, then the terminal's.
  size_t inserted = out.find(text(PoolString::ContextInsertedLabel) + "  f");
  size_t bottom = out.find(label() + "x = y");
  EXPECT_NE(inserted, std::string::npos) << out;
  EXPECT_NE(bottom, std::string::npos) << out;
  EXPECT_LT(inserted, bottom);
}

}  // namespace
}  // namespace sv
