// The parts of svwatch on their own: its command line, reading transcripts
// (lines broken at the line length, files opened, files written, the first
// error with its place and context), running a program under a time limit,
// and the inotify watcher.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "tests/support/process.h"
#include "watch/command_line.h"
#include "watch/file_watcher.h"
#include "watch/run_error.h"
#include "watch/sv_runner.h"
#include "watch/transcript_files.h"

namespace sv::watch {
namespace {

using Ask = CommandLine::Ask;
using namespace std::chrono_literals;

// Drives the pieces directly and compares plain results, so that a failure points at one piece and
// not at the watch as a whole. The transcript tests chain their calls: transcript_lines feeds
// trace_files, both feed first_error, and describe turns the error into text. The runner tests
// start real processes and the watcher tests write real files, so their waits are part of what is
// checked: shortening one can turn a right result into a failure.
TEST(WatchCommandLine, SplitsItsOwnOptionsSvsAndTheFirstLine) {
  CommandLine c = read_command_line(
      {"-t", "AVA", "--limit=2.5", "--scratch", "-trap", "-i", "\\proofmode;", "include", "demo"});
  ASSERT_EQ(c.ask, Ask::Watch) << c.problem;
  EXPECT_EQ(*c.options.text, "AVA");
  EXPECT_EQ(c.options.time_limit, 2.5);
  EXPECT_TRUE(c.options.scratch);
  EXPECT_TRUE(c.options.trap);
  // -trap is both noted in the trap flag and kept among sv's options, in the order given;
  // --scratch before it is not handed on.
  EXPECT_EQ(c.options.sv_options, (std::vector<std::string>{"-trap", "-i"}));
  EXPECT_EQ(c.options.first_line, "\\proofmode; include demo");
  // After the first word everything is the first line, dashes and all.
  c = read_command_line({"demo", "-t", "x"});
  EXPECT_EQ(c.options.first_line, "demo -t x");
  EXPECT_FALSE(c.options.text);
  // The "--" is dropped and ends the options, which is the way to a first line that itself begins
  // with a dash.
  c = read_command_line({"-t:fi", "--png=a.png", "--once", "--", "-odd"});
  EXPECT_EQ(*c.options.text, "fi");
  EXPECT_EQ(c.options.png, "a.png");
  EXPECT_TRUE(c.options.once);
  EXPECT_EQ(c.options.first_line, "-odd");
}

// Each row is one whole command line. A lone "-i" is refused because it is an option for sv and
// leaves no first line, while "-h" wins although a first line follows it.
TEST(WatchCommandLine, AsksAndRefusals) {
  const struct {
    std::vector<std::string> args;
    Ask ask;
  } cases[] = {
      {{"--help"}, Ask::Help},
      {{"-h", "demo"}, Ask::Help},
      {{"--version"}, Ask::Version},
      {{}, Ask::Bad},
      {{"-i"}, Ask::Bad},
      {{"--limit=0", "demo"}, Ask::Bad},
      {{"--limit=x", "demo"}, Ask::Bad},
      {{"--colour", "demo"}, Ask::Bad},
      {{"-t"}, Ask::Bad},
      {{"--png=", "demo"}, Ask::Bad},
  };
  for (const auto& c : cases) {
    CommandLine line = read_command_line(c.args);
    EXPECT_EQ(line.ask, c.ask) << (c.args.empty() ? "(nothing)" : c.args[0]);
    // Only a refusal owes the user a reason, so problem is not looked at for the other rows.
    if (c.ask == Ask::Bad) {
      EXPECT_FALSE(line.problem.empty());
    }
  }
  // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
  // version itself open.
  EXPECT_EQ(version_text().rfind("svwatch (SCRIVELLE) ", 0), 0u);
}

TEST(WatchTranscript, JoinsLinesBrokenAtTheLineLength) {
  std::string full(79, 'x');
  // The 79 x's fill the line, so "yz" is joined to them; the 78 w's fall one short, so "next"
  // stays a line of its own. Five lines in give four out.
  auto lines = transcript_lines(full + "\nyz\nshort\n" + std::string(78, 'w') + "\nnext", 79);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], full + "yz");
  EXPECT_EQ(lines[2], std::string(78, 'w'));
  EXPECT_EQ(transcript_lines(std::string(72, 'a') + "\r\nb\r\n", 72),
            std::vector<std::string>{std::string(72, 'a') + "b"});
}

// A run that included bad.sv from inc.sv, with two errors in bad.sv.
const char* included_error_log =
    "This is SCRIVELLE, Version 2.0 [3a] (base=plain 27.1.4)  4 JAN 2027 20:01\n"
    "**inc\n"
    "(inc.sv (parts/bad.sv\n"
    ">> foo\n"
    "! Not a coord; (0,0) has been used.\n"
    "<to be read again> \n"
    "                   )\n"
    "l.3 sweep(at(1,1) straight foo)\n"
    "                               ;\n"
    "A coord was expected here, written (x,y).\n"
    "Press Return to go on.\n"
    "\n"
    ">> unknown nib currentnib\n"
    "! Improper option value.\n"
    "<to be read again> \n"
    "                   ;\n"
    "l.3 sweep(at(1,1) straight foo);\n"
    "                                \n"
    "The option has been ignored; press Return to go on.\n"
    "\n"
    "[65] ) (after.sv) )\n"
    "Font metrics written on inc.tfm.\n"
    "Output written on inc.2400gf (1 glyph, 104 bytes).\n";

// Stands in for a look at the disk: trace_files asks it which names after a parenthesis are files,
// so "(0,0)" and "(1 glyph" in the log open nothing.
bool fixture_file(const std::string& n) {
  return n == "inc.sv" || n == "parts/bad.sv" || n == "after.sv";
}

TEST(WatchTranscript, FollowsTheFilesOpenedAndThoseOpenAtTheFirstError) {
  auto lines = transcript_lines(included_error_log, sv_line_length);
  FileTrace t = trace_files(lines, fixture_file);
  // after.sv is opened only after both errors, so it belongs to the files opened but not to those
  // open at the first error.
  EXPECT_EQ(t.opened, (std::vector<std::string>{"inc.sv", "parts/bad.sv", "after.sv"}));
  EXPECT_EQ(t.open_at_error, (std::vector<std::string>{"inc.sv", "parts/bad.sv"}));
  // The name ends at the blank before "(1 glyph", and the log has no line for a transcript, hence
  // the nullopt below.
  EXPECT_EQ(written_file(lines, glyphs_written), "inc.2400gf");
  EXPECT_EQ(written_file(lines, metrics_written), "inc.tfm");
  EXPECT_EQ(written_file(lines, transcript_written), std::nullopt);
  // Parentheses of the text pair up without closing a file.
  t = trace_files(transcript_lines("(a.sv (b.sv >> (1,2) (x)\n! Oops.\n\n", 79),
                  [](const std::string& n) { return n == "a.sv" || n == "b.sv"; });
  // "(1,2)" and "(x)" are closed before the error. Had either closing parenthesis been taken for
  // the end of a file, b.sv would be missing here.
  EXPECT_EQ(t.open_at_error, (std::vector<std::string>{"a.sv", "b.sv"}));
}

TEST(WatchTranscript, ReadsTheFirstErrorWithItsPlaceContextAndHelp) {
  auto lines = transcript_lines(included_error_log, sv_line_length);
  auto e = first_error(lines, trace_files(lines, fixture_file));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->message, "Not a coord; (0,0) has been used.");
  EXPECT_EQ(e->shown, "foo");
  // Two files are open at the error and the inner one, opened last, is the place; the 3 comes from
  // "l.3".
  EXPECT_EQ(e->file, "parts/bad.sv");
  EXPECT_EQ(e->line, 3);
  // The context keeps its leading and trailing blanks, because the column where the second half of
  // each pair starts shows how far sv had read.
  EXPECT_EQ(e->context, (std::vector<std::string>{"<to be read again> ", "                   )",
                                                  "l.3 sweep(at(1,1) straight foo)",
                                                  "                               ;"}));
  // The help stops at the empty line, so nothing of the second error gets in.
  EXPECT_EQ(e->help, (std::vector<std::string>{"A coord was expected here, written (x,y).",
                                               "Press Return to go on."}));
  auto d = describe(*e);
  EXPECT_EQ(d[0], "! Not a coord; (0,0) has been used.");
  // The place stands third here, where the error also shows a value, and second in the case below,
  // which has none.
  EXPECT_EQ(d[2], "parts/bad.sv, line 3");

  // An error on the first line: no file, no line number.
  lines = transcript_lines(
      "**nothere\n! Cannot find file 'nothere.sv'.\n<*> nothere\n           \n"
      "Please type another input file name\n! The run cannot go on.\n",
      sv_line_length);
  e = first_error(lines, trace_files(lines, fixture_file));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->message, "Cannot find file 'nothere.sv'.");
  EXPECT_EQ(e->line, 0);
  EXPECT_EQ(e->file, "");
  EXPECT_EQ(e->context.size(), 2u);
  // No empty line closes this help; the next line that begins with "!" does, and that second
  // message is not taken for the first error.
  EXPECT_EQ(e->help, std::vector<std::string>{"Please type another input file name"});
  EXPECT_EQ(describe(*e)[1], "on the first line");

  // A log without a "!" line gives no error at all, even with an empty trace.
  EXPECT_FALSE(first_error(transcript_lines("(a.sv [65] )\n", 79), {}));
}

// Runs a script through the shell with one variable added and HOME taken away, so that the script
// can print both effects; limit is in seconds.
RunOutcome run_shell(const std::string& script, double limit) {
  return run_with_limit({.program = "/bin/sh",
                         .args = {"-c", script},
                         .directory = "/tmp",
                         .env = {{"WATCH_PART", "seen"}},
                         .unset = {"HOME"},
                         .time_limit = limit});
}

TEST(WatchRunner, CollectsTheRunWithItsDirectoryEnvironmentAndEmptyInput) {
  // cat ends at once only if the input is empty. If it waited for a terminal, the run would hit
  // the 5 second limit and timed_out would be true.
  RunOutcome r = run_shell("pwd; echo $WATCH_PART ${HOME:-none}; cat; echo err >&2; exit 4", 5);
  ASSERT_TRUE(r.started) << r.failure;
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 4);
  // Standard error lands in the same text as standard output, in the order written.
  EXPECT_EQ(r.terminal, "/tmp\nseen none\nerr\n");
}

TEST(WatchRunner, StopsARunThatHangs) {
  auto start = std::chrono::steady_clock::now();
  RunOutcome r = run_shell("sleep 30", 0.3);
  EXPECT_TRUE(r.timed_out);
  EXPECT_EQ(r.signal, SIGTERM);
  // One that will not stop when asked is killed, and so is what it started.
  r = run_shell("trap '' TERM; sleep 30 & sleep 30; wait", 0.3);
  EXPECT_TRUE(r.timed_out);
  EXPECT_EQ(r.signal, SIGKILL);
  // The bound covers both runs above. It lies well under the 30 seconds of the sleeps, so waiting
  // for any of them to finish would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  // A program that cannot be started is told apart from one that ran and failed: started is false
  // and failure holds the reason.
  r = run_with_limit({.program = "/nonexistent/sv", .directory = "/tmp"});
  EXPECT_FALSE(r.started);
  EXPECT_FALSE(r.failure.empty());
}

class WatcherTest : public ::testing::Test {
 protected:
  // The watcher is started but has no directories yet, so these three writes leave no events
  // behind for the tests.
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(watcher.start(&why)) << why;
    dir.write("a.sv", "one");
    dir.write("b.sv", "two");
    dir.write("a.log", "");
  }
  // Whether a counted change arrives within a short deadline.
  bool changed(std::chrono::milliseconds wait = 2000ms) {
    // Polls every 5 ms and returns at the first counted change. Where a test expects false, the
    // full wait is spent, which is why those calls pass a short one.
    auto deadline = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < deadline) {
      if (watcher.take_events()) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }
  // Declared before the watcher, so it is destroyed after it.
  test::TempDir dir;
  FileWatcher watcher;
};

TEST_F(WatcherTest, SeesWritesInPlaceAndRenamesOverButNotOtherFiles) {
  // All the files share one directory and so one watch; the two writes below do raise events, and
  // only the filter by name keeps them out.
  watcher.watch({dir.file("a.sv")});
  dir.write("a.log", "written by the run");
  dir.write("b.sv", "not read");
  EXPECT_FALSE(changed(200ms));
  dir.write("a.sv", "saved in place");
  EXPECT_TRUE(changed());
  // One save can raise several events, but the path is reported once.
  EXPECT_EQ(watcher.take_changed(), std::vector<std::string>{dir.file("a.sv")});
  // An editor that writes a new file and renames it over the old one.
  dir.write("a.sv.new", "saved by rename");
  EXPECT_FALSE(changed(100ms));
  // The rename reaches the watcher under the new name, a.sv, which is the one that counts;
  // a.sv.new did not.
  std::filesystem::rename(dir.file("a.sv.new"), dir.file("a.sv"));
  EXPECT_TRUE(changed());
  // After a failed run any program file of a watched directory counts.
  watcher.watch({}, {dir.path()}, ".sv");
  // c.sv was never named, so it can count only through the extension.
  dir.write("c.sv", "new");
  EXPECT_TRUE(changed());
}

TEST_F(WatcherTest, SettlesABurstOfWritesIntoOneChange) {
  watcher.watch({dir.file("a.sv"), dir.file("b.sv")});
  std::thread writer([&] {
    for (int i = 0; i < 10; ++i) {
      dir.write(i % 2 ? "a.sv" : "b.sv", std::to_string(i));
      std::this_thread::sleep_for(5ms);
    }
  });
  EXPECT_TRUE(changed());
  // The writer pauses about 5 ms between writes, so 250 ms of quiet cannot fall inside the burst,
  // and 5000 ms leaves the overall limit out of play.
  watcher.settle(250ms, 5000ms);  // quiet for longer than any pause of the writer
  writer.join();
  EXPECT_FALSE(changed(100ms));  // the burst was taken whole
  // Ten writes alternate between two files, and the changes taken by changed() and by settle()
  // gather in one set.
  EXPECT_EQ(watcher.take_changed().size(), 2u);
}

TEST_F(WatcherTest, WaitsForAFileBeingWrittenToBeClosed) {
  watcher.watch({dir.file("a.sv")});
  std::FILE* f = std::fopen(dir.file("a.sv").c_str(), "w");  // truncated: a change
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(changed());
  // The file stays open for 150 ms after being emptied, far longer than the 10 ms of quiet asked
  // for below, so only the wait for its closing can hold settle() back.
  std::thread writer([&] {
    std::this_thread::sleep_for(150ms);
    std::fputs("the whole program", f);
    std::fclose(f);
  });
  auto start = std::chrono::steady_clock::now();
  watcher.settle(10ms, 3000ms);
  // A little less than 150 ms, because the writer's sleep may begin before the clock is read.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 140ms);
  writer.join();
  EXPECT_EQ(dir.read("a.sv"), "the whole program");
}

}  // namespace
}  // namespace sv::watch
