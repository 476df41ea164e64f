// svpm end to end, headless: the sender starts the real program, sends
// requests through the segment, and the window's picture is read back from
// its PNG image and compared with a model of what was sent.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "tests/pmclient/pm_fixture.h"

namespace sv::pm::test {
namespace {

using sv::test::bin_path;
using sv::test::ProcessSpec;
using sv::test::run_process;

bool end_sem_clear(DisplaySender& s) {
  return std::atomic_ref<os2::RamSemaphore>(*s.segment().end_sem()).load() == 0;
}

TEST(SvpmSession, RequestsReachTheWindowAsSent) {
  HeadlessSvpm svpm;
  ASSERT_TRUE(svpm.start());
  BitmapModel model(48, 32);
  ASSERT_EQ(svpm.sender.open(48, 32), SendResult::Acknowledged);
  // A second open is acknowledged and changes nothing.
  ASSERT_EQ(svpm.sender.open(10, 10), SendResult::Acknowledged);

  struct Paint {
    int row, colour;
    std::vector<int> boundaries;
  };
  const Paint paints[] = {
      {1, 1, {0, 10, 20, 48}},   // the top row, three segments
      {2, 5, {3, 9}},            // a first colour of 5 paints set
      {32, 1, {0, 48}},          // the bottom row
      {5, 0, {0, 4, 30, 40}},    // starting clear on a clear row
      {6, 1, {-5, 2, 44, 60}},   // segments past both edges are cut
      {0, 1, {0, 48}},           // row 0 lies just above the bitmap
      {33, 1, {0, 48}},          // and row 33 below it
      {7, 1, {12, 12, 13, 20}},  // an empty first segment
  };
  for (const Paint& p : paints) {
    std::vector<std::int16_t> b(p.boundaries.begin(), p.boundaries.end());
    ASSERT_EQ(svpm.sender.paint_row(static_cast<std::int16_t>(p.row),
                                    static_cast<std::uint16_t>(p.colour), b),
              SendResult::Acknowledged);
    model.paint(p.row, p.colour, p.boundaries);
  }
  // n = 0 still paints one segment, from b0 to b1 (b1 lies in the segment
  // just past the request's own boundary).
  std::uint16_t n_zero[] = {10, 1, 0, 5, 25};
  ASSERT_EQ(svpm.sender.send(REQ_PAINT_ROW, n_zero), SendResult::Acknowledged);
  model.paint(10, 1, {5, 25});
  EXPECT_TRUE(svpm.eventually_shows(model)) << "after the paint-row requests";

  ASSERT_EQ(svpm.sender.blank_rect(2, 5, 1, 2), SendResult::Acknowledged);
  model.blank(2, 5, 1, 2);
  ASSERT_EQ(svpm.sender.blank_rect(40, 100, 30, 40), SendResult::Acknowledged);
  model.blank(40, 100, 30, 40);
  EXPECT_TRUE(svpm.eventually_shows(model)) << "after the blank-rectangle requests";

  ASSERT_EQ(svpm.sender.close(), SendResult::Acknowledged);
  ASSERT_TRUE(svpm.sender.wait_end(deadline_ms));
  EXPECT_TRUE(end_sem_clear(svpm.sender));
  EXPECT_EQ(svpm.sender.wait_exit(deadline_ms), 0);
  Image last = svpm.image();
  EXPECT_EQ(last.width, 48);
  EXPECT_EQ(last.height, 32);
  EXPECT_TRUE(shows(last, model)) << "as the window closed";
}

TEST(SvpmSession, ALargeBitmapGetsAWindowTheSizeOfTheDesktop) {
  HeadlessSvpm svpm;
  ASSERT_TRUE(svpm.start("200x150"));
  ASSERT_EQ(svpm.sender.open(300, 400), SendResult::Acknowledged);
  std::int16_t b[] = {0, 300};
  ASSERT_EQ(svpm.sender.paint_row(1, 1, b), SendResult::Acknowledged);
  BitmapModel model(300, 400);
  model.paint(1, 1, {0, 300});
  EXPECT_TRUE(svpm.eventually_shows(model));
  Image image = svpm.image();
  // The frame fills the desktop; its client is the frame less the bars.
  EXPECT_EQ(image.width, 200 - 16);
  EXPECT_EQ(image.height, 150 - 16);
  ASSERT_EQ(svpm.sender.close(), SendResult::Acknowledged);
  EXPECT_EQ(svpm.sender.wait_exit(deadline_ms), 0);
}

TEST(SvpmSession, CloseIsAcknowledgedBeforeTheWindowCloses) {
  for (int run = 0; run < 5; ++run) {
    HeadlessSvpm svpm;
    ASSERT_TRUE(svpm.start());
    ASSERT_EQ(svpm.sender.open(8, 8), SendResult::Acknowledged);
    ASSERT_EQ(svpm.sender.close(), SendResult::Acknowledged) << "run " << run;
    ASSERT_TRUE(svpm.sender.wait_end(deadline_ms));
    EXPECT_EQ(svpm.sender.wait_exit(deadline_ms), 0);
  }
}

// Refused requests: a message box (a line on standard error, headless), no
// acknowledgement, and the end semaphore cleared as the program ends.
TEST(SvpmSession, RefusedRequestsEndTheProgramWithoutAcknowledgement) {
  struct Case {
    const char* what;
    std::uint16_t code;
    std::vector<std::uint16_t> arguments;
  };
  const Case cases[] = {
      {"an unknown code", 9, {}},
      {"code 0", 0, {}},
      // Boundaries that would run past the end of the segment.
      {"a paint row longer than the segment", REQ_PAINT_ROW, {1, 1, 40000, 0, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeadlessSvpm svpm;
    ASSERT_TRUE(svpm.start());
    ASSERT_EQ(svpm.sender.open(16, 16), SendResult::Acknowledged);
    EXPECT_EQ(svpm.sender.send(c.code, c.arguments), SendResult::Ended);
    ASSERT_TRUE(svpm.sender.wait_end(deadline_ms));
    EXPECT_TRUE(end_sem_clear(svpm.sender));
    EXPECT_EQ(svpm.sender.wait_exit(deadline_ms), 0);
    EXPECT_NE(svpm.errors().find("svpm: Invalid message\n"), std::string::npos) << svpm.errors();
  }
}

TEST(SvpmSession, AFirstRequestOtherThanOpenEndsWithStatus2) {
  HeadlessSvpm svpm;
  ASSERT_TRUE(svpm.start());
  EXPECT_EQ(svpm.sender.blank_rect(0, 1, 1, 1), SendResult::Ended);
  ASSERT_TRUE(svpm.sender.wait_end(deadline_ms));
  EXPECT_TRUE(end_sem_clear(svpm.sender));
  EXPECT_EQ(svpm.sender.wait_exit(deadline_ms), 2);
  std::string err = svpm.errors();
  EXPECT_NE(err.find("beep 1760 Hz for 300 ms\n"), std::string::npos) << err;
  EXPECT_NE(err.find("beep 880 Hz for 300 ms\n"), std::string::npos) << err;
}

TEST(SvpmSession, BadCommandLinesEndWithStatus1AndTheirBeeps) {
  struct Case {
    std::vector<std::string> args;
    int second_tone;  // 554: a bad command line; 349: no such segment
  };
  const Case cases[] = {
      {{}, 554},
      {{"-d"}, 554},
      {{"-x"}, 554},
      {{"p-name"}, 554},
      {{"-pone", "-ptwo"}, 554},
      {{"-pname", "-d"}, 554},
      {{"-pno-such-segment-here"}, 349},
      {{"-p"}, 349},
      {{"-pa/b"}, 349},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += " " + a;
    SCOPED_TRACE("svpm" + shown);
    ProcessSpec spec;
    spec.program = bin_path("svpm");
    spec.args = c.args;
    spec.env = {{"SVPM_HEADLESS", "1"}};
    spec.timeout_seconds = 20;
    auto result = run_process(spec);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "svpm: beep 440 Hz for 300 ms\nsvpm: beep " +
                              std::to_string(c.second_tone) + " Hz for 300 ms\n");
  }
}

// Starts svpm with the arguments, standard error to a file; its process.
pid_t spawn_svpm(const std::vector<std::string>& args, const HeadlessSvpm& files) {
  std::vector<std::string> words{bin_path("svpm")};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<std::string> env{"SVPM_HEADLESS=1", "SVPM_PNG=" + files.png()};
  std::vector<char*> argv, envp;
  for (auto& w : words) argv.push_back(w.data());
  for (auto& e : env) envp.push_back(e.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, files.dir.file("stderr.txt").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The exit status of a process, waiting at most the deadline (then killed).
int exit_status(pid_t pid) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadline_ms);
  int st = 0;
  while (waitpid(pid, &st, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &st, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

// "-d" takes the segment's name from the first argument, which is "-d"
// itself: there is never a segment, and an idle 100 x 100 window shows
// until it is closed (here by SIGTERM, which closes it as the user would).
TEST(SvpmSession, TestModeShowsAnIdleWindowOfOneHundredSquare) {
  const std::vector<std::string> command_lines[] = {{"-d", "-pno-such-segment"},
                                                    {"-d", "-d", "-pno-such-segment"}};
  for (const auto& args : command_lines) {
    SCOPED_TRACE(std::to_string(args.size() - 1) + " -d");
    HeadlessSvpm files;
    pid_t pid = spawn_svpm(args, files);
    ASSERT_GT(pid, 0);
    // The image appears when the window is first painted.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadline_ms);
    while (access(files.png().c_str(), R_OK) != 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    kill(pid, SIGTERM);
    EXPECT_EQ(exit_status(pid), 0);
    Image image = files.image();
    EXPECT_EQ(image.width, 100);
    EXPECT_EQ(image.height, 100);
    EXPECT_TRUE(shows(image, BitmapModel(100, 100)));
    EXPECT_EQ(files.errors(), "svpm: beep 440 Hz for 300 ms\nsvpm: beep 349 Hz for 300 ms\n");
  }
}

TEST(SvpmSession, SenderToolRunsAScript) {
  sv::test::TempDir dir;
  dir.write("script.txt",
            "# a small picture\n"
            "open 20 10\n"
            "paint 1 1 0 5 10 20\n"
            "\n"
            "paint 10 5 2 4\n"
            "blank 0 1 1 1\n"
            "close\n");
  dir.write("bad.txt", "open 20 10\nsplash 1 2\n");
  std::map<std::string, std::string> env = {{"SVPM_HEADLESS", "1"},
                                            {"SVPM_PNG", dir.file("window.png")}};
  auto run = [&](const std::string& script) {
    ProcessSpec spec;
    spec.program = bin_path("svpmsend");
    spec.args = {"--svpm", bin_path("svpm"), dir.file(script)};
    spec.env = env;
    spec.timeout_seconds = 30;
    return run_process(spec);
  };
  auto good = run("script.txt");
  EXPECT_EQ(good.exit_code, 0) << good.err;
  BitmapModel model(20, 10);
  model.paint(1, 1, {0, 5, 10, 20});
  model.paint(10, 5, {2, 4});
  model.blank(0, 1, 1, 1);
  Image image;
  ASSERT_TRUE(read_png(dir.file("window.png"), image));
  EXPECT_TRUE(shows(image, model));

  auto bad = run("bad.txt");
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_NE(bad.err.find("line 2 is not a request: splash 1 2"), std::string::npos) << bad.err;
}

// The screen operations of the online display, one request each: screen
// rows from 0 arrive as request rows from 1.
TEST(SvpmSession, ScreenOperationsMapOntoTheRequests) {
  HeadlessSvpm svpm;
  PmScreen screen(svpm.options(), 30, 20);
  ASSERT_TRUE(screen.start_screen());
  screen.blank_area(0, 30, 0, 20);
  std::int16_t a[] = {5, 6};
  screen.paint_row(7, 1, a, 1);  // one black pixel at column 5, screen row 7
  std::int16_t top[] = {0, 3, 30};
  screen.paint_row(0, 1, top, 2);
  screen.blank_area(1, 2, 0, 1);  // column 1 of screen row 0
  screen.update_screen();
  EXPECT_TRUE(screen.ready());
  BitmapModel model(30, 20);
  model.paint(8, 1, {5, 6});
  model.paint(1, 1, {0, 3, 30});
  model.blank(1, 1, 1, 1);
  EXPECT_TRUE(svpm.eventually_shows(model));
  screen.end_screen();
  EXPECT_FALSE(screen.ready());
  EXPECT_EQ(screen.sender().wait_exit(deadline_ms), 0);
}

}  // namespace
}  // namespace sv::pm::test
