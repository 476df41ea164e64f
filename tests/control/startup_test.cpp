// End-to-end checks of sv's start-up: the greeting, the first line, the pool
// file, the first input file and the transcript, and the exit codes.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/process.h"

namespace sv::test {
namespace {

// The common start of the greeting; tests append what follows in parentheses, "(base maker)" with
// -i or "(no base preloaded)" without a base.
const char* const banner = "This is SCRIVELLE, Version 2.0 [3a]";

// Runs sv with dir as its current directory, so files a test writes there are found and the
// transcript lands there. With the default empty input, the first read from the terminal meets its
// end.
ProcessResult run_sv(const TempDir& dir, std::vector<std::string> args, std::string input = "",
                     std::map<std::string, std::string> env = {}) {
  // emplace keeps an entry that is already there, so a test can pass its own time. The fixed
  // default is what lets the transcript's date be compared.
  env.emplace("SOURCE_DATE_EPOCH", "1700000000");  // 2023-11-14 22:13 UTC
  return run_process({.program = "sv", .args = std::move(args), .input = std::move(input),
                      .cwd = dir.path(), .env = std::move(env)});
}

TEST(Startup, GreetsAndAsksForTheFirstLineFromAnEmptyDirectory) {
  TempDir dir;
  ProcessResult r = run_sv(dir, {"-i"});
  // The whole output is compared, so an extra message before the prompt would fail here too.
  EXPECT_EQ(r.out, std::string(banner) + " (base maker)\n**\n! End of file on the terminal... why?\n");
  EXPECT_EQ(r.exit_code, 3);
}

// A line of blanks counts as empty. The second prompt then meets the end of the input, hence exit
// code 3.
TEST(Startup, AnEmptyLineAsksForTheFileName) {
  TempDir dir;
  ProcessResult r = run_sv(dir, {"-i"}, "   \n");
  EXPECT_NE(r.out.find("**\nPlease type the name of your input file.\n**"), std::string::npos)
      << r.out;
  EXPECT_EQ(r.exit_code, 3);
}

TEST(Startup, FirstInputFileOpensTheTranscript) {
  TempDir dir;
  dir.write("hello.sv", "% a font program\nfinish\n");
  ProcessResult r = run_sv(dir, {"-i", "hello"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  // The name is given without its extension: the prompt line shows it as given, the opened file
  // appears with .sv added, and the transcript takes the same stem.
  EXPECT_NE(r.out.find("**hello\n(hello.sv"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Transcript written on hello.log."), std::string::npos) << r.out;
  std::string log = dir.read("hello.log");
  // rfind with position 0 can match only at the very start, so this checks that the transcript
  // begins with the greeting.
  EXPECT_EQ(log.rfind(std::string(banner) + " (base maker)", 0), 0u) << log;
  EXPECT_NE(log.find("14 NOV 2023 22:13"), std::string::npos) << log;
  EXPECT_NE(log.find("\n**hello\n"), std::string::npos) << log;
}

TEST(Startup, LongFileNameIsFoundFromItsShortForm) {
  TempDir dir;
  dir.write("MyFontFamily.sv", "finish\n");
  ProcessResult r = run_sv(dir, {"-i", "myfontfamily"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  // The file is found although its case differs, and the terminal shows the name as it was asked
  // for, not as it is on disk.
  EXPECT_NE(r.out.find("(myfontfamily.sv"), std::string::npos) << r.out;
}

TEST(Startup, MissingInputFileInBatchModesEndsTheRun) {
  TempDir dir;
  // Both runs share the directory and the job name, so each log is read before the next run
  // starts.
  for (const char* mode : {"-b", "-n"}) {
    ProcessResult r = run_sv(dir, {"-i", mode, "nosuchfile"});
    EXPECT_EQ(r.exit_code, 3) << mode << r.out;
    // No file was read, so the transcript has the default job name.
    std::string log = dir.read("svout.log");
    EXPECT_NE(log.find("**nosuchfile\n"), std::string::npos) << mode << log;
    EXPECT_NE(log.find("! The run cannot go on."), std::string::npos) << mode << log;
  }
}

// A bad option does not end the run: "a" after it still becomes the first line.
TEST(Startup, InvalidOptionIsReportedAndTheRestIsTheFirstLine) {
  TempDir dir;
  dir.write("a.sv", "finish\n");
  ProcessResult r = run_sv(dir, {"-i", "-bx", "a"});
  EXPECT_NE(r.out.find("\n--- Invalid command line option: -bx\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("**a\n"), std::string::npos) << r.out;
}

// Without -i a base is needed. None is found here, so the run ends with code 3 after the greeting.
TEST(Startup, WithoutABaseTheRunCannotStart) {
  TempDir dir;
  ProcessResult r = run_sv(dir, {"hello"});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_NE(r.out.find(std::string(banner) + " (no base preloaded)\n"), std::string::npos);
}

struct PoolCase {
  const char* contents;
  const char* message;
};

// The cases go through the checks on the file: no line starting with "*" before the end, eight
// digits instead of nine, nine digits that do not match, and a string line whose length is not two
// digits.
TEST(Startup, DamagedPoolFileInTheCurrentDirectoryStopsTheRun) {
  const PoolCase cases[] = {
      {"", "! SV.POOL has no check sum.\n"},
      {"05hello\n", "! SV.POOL has no check sum.\n"},
      {"*12345678\n", "! SV.POOL check sum doesn't have nine digits.\n"},
      {"*123456789\n", "! SV.POOL doesn't match; SPLICE me again.\n"},
      {"x5hello\n", "! SV.POOL line doesn't begin with two digits.\n"},
  };
  for (const PoolCase& c : cases) {
    TempDir dir;
    // The file on disk has a three-letter extension, although the messages call it SV.POOL.
    dir.write("sv.poo", c.contents);
    ProcessResult r = run_sv(dir, {"-i", "x"});
    EXPECT_EQ(r.exit_code, 3) << c.contents;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.contents << "\n" << r.out;
    // The pool file is checked before the first-line prompt, so "**" must not appear.
    EXPECT_EQ(r.out.find("**"), std::string::npos) << "no greeting after a pool failure";
  }
}

TEST(Startup, UnreadablePoolFileStopsTheRun) {
  TempDir dir;
  // SVROOT points to a directory without a pool file. The other tests do not set it and start
  // without such a file in their own directory.
  ProcessResult r = run_sv(dir, {"-i"}, "", {{"SVROOT", dir.path()}});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_NE(r.out.find("! I can't read SV.POOL.\n"), std::string::npos) << r.out;
}

TEST(Startup, VerboseOptionPrintsIdentificationAndMemoryStatistics) {
  TempDir dir;
  dir.write("a.sv", "finish\n");
  ProcessResult r = run_sv(dir, {"-i", "-v", "a"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("SCRIVELLE 2.0 [3a], native build"), std::string::npos) << r.out;
  // Every page fits in memory by default: no expanded memory, no file.
  size_t stats = r.out.find("\nm");
  ASSERT_NE(stats, std::string::npos) << r.out;
  // Cuts out the statistics line alone: stats is at the newline before the "m", so the text starts
  // one further and stops before the next newline.
  std::string line = r.out.substr(stats + 1, r.out.find('\n', stats + 1) - stats - 1);
  EXPECT_EQ(line.find(" e"), std::string::npos) << line;
  EXPECT_EQ(line.find(" f"), std::string::npos) << line;
  EXPECT_EQ(line.substr(line.size() - 3), " s0") << line;
}

// The emulated memories set by the environment reach sv's paging.
TEST(Startup, MemorySettingsReachThePaging) {
  TempDir dir;
  dir.write("a.sv", "finish\n");
  ProcessResult r = run_sv(dir, {"-i", "-v", "a"}, "", {{"SV_DOS_MEMORY", "16K"}, {"SV_EMS", "1"}});
  EXPECT_EQ(r.exit_code, 0);
  // With little ordinary memory and some expanded memory, the "e" part appears that the default
  // run above must not show.
  EXPECT_NE(r.out.find("\nm3+7 e16+16 s0\n"), std::string::npos) << r.out;
  // 1K is too little to start with. This failure has its own exit code, 254, and its message goes
  // to standard error.
  r = run_sv(dir, {"-i", "a"}, "", {{"SV_DOS_MEMORY", "1K"}});
  EXPECT_EQ(r.exit_code, 254);
  EXPECT_EQ(r.err, "\n*** Out of memory\n");
}

// Winding up names what is still open: the file, and every conditional,
// innermost first, with the line it began on.
TEST(WindUp, ReportsOpenFilesAndConditionals) {
  TempDir dir;
  dir.write("c.sv", "when yes:\n  when 1<2: finish\n");
  ProcessResult r = run_sv(dir, {"-i", "c"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("(c.sv )\nUnfinished at the end: when (from line 2)\n"
                       "Unfinished at the end: when (from line 1)\n"),
            std::string::npos)
      << r.out;
}

}  // namespace
}  // namespace sv::test
