// What a run says and does at the screen's end: with SV_SCREEN_WAIT=1 the
// run waits for its window to be closed, and SIGINT, SIGTERM and SIGHUP
// each end that wait (the svpm window here, headless; the X window on an
// Xvfb of the test's own when there is one); the image file is named when
// written; -g:h on an adapter without Hercules graphics says so.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>

#include "tests/robust/child.h"
#include "tests/screen/screen_model.h"
#include "tests/support/sv_run.h"
#include "tests/support/text_search.h"
// Xlib last: its macros must not meet the names above.
#include "tests/support/x_server.h"

namespace sv::test {
namespace {

using namespace std::chrono_literals;

// Runs the drawing with the environment until it waits for its window,
// sends the signal and expects the run to end by itself soon after.
void expect_signal_ends_the_wait(const std::map<std::string, std::string>& env,
                                 const std::string& waiting) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    TempDir dir;
    dir.write("prog.sv", drawing);
    Child sv("sv", {"-b", "prog"}, dir.path(), env);
    ASSERT_TRUE(sv.read_until([&](const std::string& out) { return has(out, waiting); }, 30s))
        << sv.output();
    sv.read_until([](const std::string&) { return false; }, 100ms);
    sv.send(signal_number);
    const int status = sv.wait(10s);
    EXPECT_GE(status, 0) << "the run still waited: " << sv.output();
    EXPECT_LT(status, 128) << "the run was ended by the signal itself: " << sv.output();
  }
}

TEST(ScreenWait, SignalsEndTheWaitForTheSvpmWindow) {
  expect_signal_ends_the_wait({{"SOURCE_DATE_EPOCH", "1700000000"},
                               {"SV_SCREEN", "svpm"},
                               {"SVPM_HEADLESS", "1"},
                               {"SVPM_PNG", ""},
                               {"SV_SCREEN_WAIT", "1"}},
                              "The screen stays until you close its window.");
}

TEST(ScreenWait, SignalsEndTheWaitForTheWindow) {
  std::string xvfb = find_on_path("Xvfb");
  if (xvfb.empty()) GTEST_SKIP() << "no X server for the window: Xvfb is not installed";
  XServer server;
  std::string why;
  if (!server.start(xvfb, why, "800x600x24"))
    GTEST_SKIP() << "no X server could be started: " << why;
  expect_signal_ends_the_wait(
      {{"SOURCE_DATE_EPOCH", "1700000000"}, {"DISPLAY", server.display()}, {"SV_SCREEN_WAIT", "1"}},
      "the screen stays until you close its window");
}

TEST(ScreenEnd, TheImageIsNamedWhenWritten) {
  TempDir dir;
  dir.write("prog.sv", drawing);
  ProcessResult r = run_process({.program = "sv",
                                 .args = {"-b", "prog"},
                                 .cwd = dir.path(),
                                 .env = {{"SOURCE_DATE_EPOCH", "1700000000"}}});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_TRUE(has(r.out, "\nScreen image written on prog.png.\n")) << r.out;
  EXPECT_GT(read_png(dir.file("prog.png")).width, 0);
  // Nothing shown, nothing named.
  r = run_process({.program = "sv",
                   .args = {"-b", "prog"},
                   .cwd = dir.path(),
                   .env = {{"SOURCE_DATE_EPOCH", "1700000000"}, {"SV_SCREEN", "none"}}});
  EXPECT_FALSE(has(r.out, "Screen image")) << r.out;
}

TEST(ScreenEnd, HerculesGraphicsAskedForButMissingAreSaidToBe) {
  struct Case {
    const char* adapter;
    bool missing;
  } cases[] = {{"vga", true}, {"cga", true}, {"mono-text", true}, {"hercules", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.adapter);
    TempDir dir;
    dir.write("prog.sv", drawing);
    ProcessResult r =
        run_process({.program = "sv",
                     .args = {"-b", "-g:h", "prog"},
                     .cwd = dir.path(),
                     .env = {{"SOURCE_DATE_EPOCH", "1700000000"}, {"SV_ADAPTER", c.adapter}}});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(has(r.err, "-g:h asks for Hercules graphics, but this display adapter has none"),
              c.missing)
        << r.err;
    EXPECT_EQ(read_png(dir.file("prog.png")).width, c.missing ? 0 : 720);
  }
}

}  // namespace
}  // namespace sv::test
