// Runs that are told to stop from outside: SIGTERM and SIGHUP at random
// moments end a run like a fatal error (exit code 3, the transcript closed
// with every line the terminal showed, the glyph file finished so that a
// reader takes it), also while the run waits for the terminal; a run killed
// outright still leaves in its transcript what it had finished; the break
// key still only pauses the run.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "tests/output/gf_reader.h"
#include "tests/output/output_fixture.h"
#include "tests/robust/child.h"
#include "tests/support/text_search.h"

namespace sv::test {
namespace {

using namespace std::chrono_literals;

// Ships a glyph and says a numbered line, for ever.
const char* endless_font =
    "bracketpair ( );\n"
    "nominalsize := 10; xdensity := 1; ydensity := 1;\n"
    "image img; img := blankimage; augment img outline (0,0)~~(4,0)~~(4,4)~~closed;\n"
    "number n; n := 0;\n"
    "loopalways: n := n + 1; when n > 4000: n := 1; endwhen glyphcode := n; glyphwidth := 5;\n"
    "  glyphdx := 6; deliver img; say \"line \" & asdecimal n; endloop\n";

const std::map<std::string, std::string> environment = {{"SOURCE_DATE_EPOCH", "1700000000"}};

// The numbered lines, in order, of every complete line of the text.
std::vector<std::string> said_lines(const std::string& text) {
  std::vector<std::string> lines;
  static const std::regex said("^line [0-9]+$");
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = text.substr(start, end - start);
    // A glyph's progress mark may follow the line it ends.
    if (size_t mark = line.find(" ["); mark != std::string::npos) line.resize(mark);
    if (std::regex_match(line, said)) lines.push_back(line);
  }
  return lines;
}

struct KilledRun {
  TempDir dir;
  int exit_code = -1;
  std::string terminal;
  std::string log() const { return dir.read("prog.log"); }
};

// Starts the endless font, lets it run until it has said its first line and
// then for `extra` more, sends the signal and waits for the end.
void kill_font_run(KilledRun& run, int signal_number, std::chrono::milliseconds extra) {
  run.dir.write("prog.sv", endless_font);
  Child sv("sv", {"-i", "-n", "prog"}, run.dir.path(), environment);
  ASSERT_TRUE(sv.read_until([](const std::string& out) { return has(out, "line 1 "); }, 30s))
      << sv.output();
  sv.read_until([](const std::string&) { return false; }, extra);
  sv.send(signal_number);
  run.exit_code = sv.wait(60s);
  run.terminal = sv.output();
}

TEST(Termination, SignalsAtRandomMomentsEndTheRunWithItsFilesFinished) {
  std::random_device device;
  const unsigned seed = device();
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delay_ms(0, 400);
  for (int signal_number : {SIGTERM, SIGHUP, SIGTERM, SIGHUP, SIGTERM}) {
    const int delay = delay_ms(random);
    const std::string what = "signal " + std::to_string(signal_number) + " after " +
                             std::to_string(delay) + " ms (seed " + std::to_string(seed) + ")";
    KilledRun run;
    kill_font_run(run, signal_number, std::chrono::milliseconds(delay));
    EXPECT_EQ(run.exit_code, 3) << what << "\n" << run.terminal.substr(run.terminal.size() - 600);
    const std::string log = run.log();
    // Every line the terminal showed is in the transcript, which was
    // closed after the message of the end.
    const std::vector<std::string> shown = said_lines(run.terminal);
    EXPECT_FALSE(shown.empty()) << what;
    EXPECT_EQ(said_lines(log), shown) << what;
    EXPECT_TRUE(has(log, "(The run has stopped: a signal from outside told it to end.)\n")) << what;
    EXPECT_TRUE(has(run.terminal, "Transcript written on prog.log.")) << what;
    // The glyph file has its postamble and every glyph shipped.
    std::smatch written;
    ASSERT_TRUE(std::regex_search(run.terminal, written,
                                  std::regex("Output written on prog\\.72gf \\(([0-9]+) glyphs")))
        << what;
    const GfFile gf = decode_gf(file_contents(run.dir.file("prog.72gf")));
    EXPECT_TRUE(gf.problems.empty()) << what << ": " << gf.problems.front();
    EXPECT_EQ(gf.glyphs.size(), std::stoul(written[1])) << what;
    EXPECT_GE(gf.glyphs.size(), shown.size()) << what;
  }
}

// Killed outright, a run cannot finish anything; but every line it ended
// is on disk, up to the one the terminal was showing when it went.
TEST(Termination, AKilledRunLeavesTheLinesItFinished) {
  KilledRun run;
  kill_font_run(run, SIGKILL, 200ms);
  EXPECT_EQ(run.exit_code, 128 + SIGKILL);
  std::vector<std::string> shown = said_lines(run.terminal);
  ASSERT_FALSE(shown.empty());
  shown.pop_back();
  const std::vector<std::string> logged = said_lines(run.log());
  ASSERT_GE(logged.size(), shown.size());
  EXPECT_TRUE(std::equal(shown.begin(), shown.end(), logged.begin()));
}

// A run waiting for a line of the terminal (after "*", and at the error
// prompt) stops waiting when it is told to end.
TEST(Termination, ARunWaitingForTheTerminalEnds) {
  const std::pair<const char*, const char*> cases[] = {
      {"say \"waiting\";\n", "*"},
      {"number x; x = 1; x = 2;\n", "? "},
  };
  for (int signal_number : {SIGTERM, SIGHUP}) {
    for (auto [program, prompt] : cases) {
      TempDir dir;
      dir.write("prog.sv", program);
      Child sv("sv", {"-i", "prog"}, dir.path(), environment);
      const std::string wanted = prompt;
      ASSERT_TRUE(sv.read_until(
          [&](const std::string& out) { return out.size() >= wanted.size() &&
                                               out.compare(out.size() - wanted.size(),
                                                           wanted.size(), wanted) == 0; },
          30s))
          << program << sv.output();
      sv.send(signal_number);
      EXPECT_EQ(sv.wait(30s), 3) << program << sv.output();
      EXPECT_TRUE(has(dir.read("prog.log"),
                      "(The run has stopped: a signal from outside told it to end.)\n"))
          << program << dir.read("prog.log");
    }
  }
}

// The break key pauses the run at the error prompt, where X ends it as a
// run with errors.
TEST(Termination, TheBreakKeyStillPauses) {
  KilledRun run;
  run.dir.write("prog.sv", endless_font);
  Child sv("sv", {"-i", "prog"}, run.dir.path(), environment);
  ASSERT_TRUE(sv.read_until([](const std::string& out) { return has(out, "line 1 "); }, 30s));
  sv.send(SIGINT);
  ASSERT_TRUE(sv.read_until([](const std::string& out) { return has(out, "\n? "); }, 30s))
      << sv.output();
  EXPECT_TRUE(has(sv.output(), "! Interrupted"));
  sv.type("X\n");
  EXPECT_EQ(sv.wait(30s), 2) << sv.output();
}

}  // namespace
}  // namespace sv::test
