// The show and message statements in a run of sv: what the terminal and the
// transcript receive.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/process.h"

namespace sv::test {
namespace {

ProcessResult run_program(const TempDir& dir, const std::string& program) {
  dir.write("job.sv", program);
  return run_process({.program = "sv",
                      .args = {"-i", "job"},
                      .cwd = dir.path(),
                      .env = {{"SOURCE_DATE_EPOCH", "1700000000"}}});
}

// The text from `from` on, up to the next empty line.
std::string paragraph(const std::string& text, const std::string& from) {
  size_t start = text.find(from);
  if (start == std::string::npos) return "";
  size_t end = text.find("\n\n", start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

TEST(ShowRun, ShowsValuesDependenciesAndMessages) {
  TempDir dir;
  ProcessResult r = run_program(dir,
                                "keepgoingmode;\n"
                                "inspect 1/3, yes, \"q\";\n"
                                "a + b = 1;\n"
                                "inspect a, b, a + 2b, c + d;\n"
                                "inspectdeps;\n"
                                "say \"hi\";\n"
                                "finish\n");
  EXPECT_NE(r.out.find(">> 0.33333\n>> yes\n>> \"q\"\n"
                       ">> a\n>> -a+1\n>> -a+2\n>> d+c\n"
                       "b=-a+1\n"
                       "hi"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(dir.read("job.log").find(">> -a+2\n"), std::string::npos);
}

TEST(ShowRun, ErrorMessagesTakeTheProgramsHelp) {
  TempDir dir;
  ProcessResult r = run_program(dir,
                                "keepgoingmode;\n"
                                "sayerror \"boom\";\n"
                                "errorhelp \"look here%then there\";\n"
                                "sayerror \"again\";\n"
                                "sayerror 3;\n"
                                "finish\n");
  EXPECT_EQ(r.exit_code, 2) << r.out;
  const std::string log = dir.read("job.log");
  // The help goes to the transcript only: first the built-in help, then
  // the program's own, split at "%".
  EXPECT_NE(paragraph(log, "! boom.").find("not set any help for it"), std::string::npos) << log;
  EXPECT_EQ(r.out.find("not set any help"), std::string::npos);
  EXPECT_NE(paragraph(log, "! again.").find("look here\nthen there"), std::string::npos) << log;
  // A message that is not a string is shown and refused.
  EXPECT_NE(log.find(">> 3\n! Not a string."), std::string::npos) << log;
}

TEST(ShowRun, HaltOnShowStopsAfterEachShow) {
  TempDir dir;
  ProcessResult r = run_program(dir,
                                "keepgoingmode;\n"
                                "haltonshow := 1;\n"
                                "inspect 2;\n"
                                "inspectstats;\n"
                                "finish\n");
  EXPECT_NE(r.out.find(">> 2\n! OK.\nl.3 inspect 2;"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("still untouched)\n! OK.\nl.4 inspectstats;"), std::string::npos) << r.out;
  EXPECT_EQ(r.exit_code, 2);
}

}  // namespace
}  // namespace sv::test
