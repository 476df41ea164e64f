// Runs stopped from outside lose nothing they had finished: two requests to
// end in quick succession (as a timeout sends them) still let the run
// finish its glyph file, metric file and transcript; a request that comes
// before the run has even read its options ends it with code 3, not by the
// signal's default action; a kill at any moment leaves under the real names
// only files that read back, and temporaries that say whose they are. An
// ending that takes too long may still be cut short by a later request.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos/atomic_file.h"
#include "platform/dos/services.h"
#include "tests/output/gf_reader.h"
#include "tests/output/tfm_reader.h"
#include "tests/robust/child.h"
#include "tests/support/text_search.h"

namespace sv::test {
namespace {

using namespace std::chrono_literals;

// Ships a glyph and says a numbered line, with the metric file on, until
// it is stopped (or, should a stop be lost, for 50000 glyphs).
const char* shipping_font =
    "bracketpair ( );\n"
    "nominalsize := 10; xdensity := 1; ydensity := 1; writemetrics := 1;\n"
    "image img; img := blankimage; augment img outline (0,0)~~(4,0)~~(4,4)~~closed;\n"
    "number n, shipped; n := 0; shipped := 0;\n"
    "loopalways: n := n + 1; when n > 200: n := 1; endwhen glyphcode := n; glyphwidth := n/8;\n"
    "  glyphdx := 6; deliver img; say \"line \" & asdecimal n;\n"
    "  shipped := shipped + 0.01; when shipped > 500: finish endwhen endloop\n";

const char* stop_message = "(The run has stopped: a signal from outside told it to end.)";

const std::map<std::string, std::string> environment = {{"SOURCE_DATE_EPOCH", "1700000000"}};

// Waits until the run has its handlers of the requests to end in place
// (the start of its main), so that a signal meets them and not the default
// action of a process still being loaded.
bool handlers_in_place(pid_t pid) {
  const unsigned long long term_bit = 1ull << (SIGTERM - 1);
  for (auto deadline = std::chrono::steady_clock::now() + 20s;
       std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(200us)) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("SigCgt:", 0) == 0 && (std::stoull(line.substr(7), nullptr, 16) & term_bit))
        return true;
  }
  return false;
}

bool exists(const TempDir& dir, const std::string& name) {
  return access(dir.file(name).c_str(), F_OK) == 0;
}

// What is wrong with the files of a stopped run: a glyph or metric file
// under its real name that does not read back, or a file that is neither a
// real name nor a recognisable temporary of one.
std::string problems_of_files(const TempDir& dir) {
  static const std::regex temporary(R"(\.prog\.(72gf|tfm)\.part-[A-Za-z0-9]{6})");
  std::string problems;
  for (const std::string& name : directory_entries(dir.path())) {
    if (name == "prog.sv" || name == "prog.log") continue;
    if (name == "prog.72gf") {
      GfFile gf = decode_gf(dir.read(name));
      if (!gf.problems.empty()) problems += "prog.72gf: " + gf.problems.front() + "\n";
    } else if (name == "prog.tfm") {
      TfmFile tfm = TfmDecoder(dir.read(name)).decode();
      if (!tfm.problems.empty()) problems += "prog.tfm: " + tfm.problems.front() + "\n";
    } else if (!std::regex_match(name, temporary)) {
      problems += "unexpected file " + name + "\n";
    }
  }
  return problems;
}

TEST(Stop, TwoRequestsInQuickSuccessionLetTheRunFinishItsFiles) {
  std::random_device device;
  const unsigned seed = device();
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delay_ms(0, 60);
  for (int trial = 0; trial < 20; ++trial) {
    const int delay = delay_ms(random);
    const std::string what = "trial " + std::to_string(trial) + ", " + std::to_string(delay) +
                             " ms (seed " + std::to_string(seed) + ")";
    TempDir dir;
    dir.write("prog.sv", shipping_font);
    Child sv("sv", {"-i", "-n", "prog"}, dir.path(), environment);
    sv.close_input();
    ASSERT_TRUE(handlers_in_place(sv.pid())) << what;
    sv.read_until([](const std::string&) { return false; }, std::chrono::milliseconds(delay));
    sv.send(SIGTERM);
    std::this_thread::sleep_for(100us);
    sv.send(SIGTERM);
    ASSERT_EQ(sv.wait(60s), 3) << what << "\n" << sv.output().substr(sv.output().size() / 2);
    const std::string& terminal = sv.output();
    EXPECT_EQ(problems_of_files(dir), "") << what;
    // An ending that ran to its end leaves no temporary either.
    for (const std::string& name : directory_entries(dir.path()))
      EXPECT_FALSE(has(name, ".part-")) << what << ": " << name;
    if (!has(terminal, "line 1 ")) continue;  // stopped before the first glyph
    // Shipping had begun: both files are there, and the transcript was
    // closed after the message of the end and the files' reports.
    EXPECT_TRUE(exists(dir, "prog.72gf")) << what;
    EXPECT_TRUE(exists(dir, "prog.tfm")) << what;
    EXPECT_TRUE(has(terminal, "Transcript written on prog.log.")) << what;
    const std::string log = dir.read("prog.log");
    EXPECT_TRUE(has(log, stop_message)) << what;
    EXPECT_TRUE(has(log, "Font metrics written on prog.tfm.")) << what;
    EXPECT_TRUE(has(log, "Output written on prog.72gf")) << what;
    EXPECT_EQ(log.back(), '\n') << what;
  }
}

// The run is held at its very first line of output (about an invalid
// option, before the first line of input is read) by a pipe that nobody
// reads, and told to end there.
TEST(Stop, ARequestBeforeTheRunHasStartedEndsItWithCodeThree) {
  for (int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
    const std::string what = "signal " + std::to_string(signal_number);
    TempDir dir;
    dir.write("prog.sv", shipping_font);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    // Fill the pipe, so that the run's first write waits.
    fcntl(out[1], F_SETFL, O_NONBLOCK);
    const std::string block(4096, 'x');
    while (write(out[1], block.data(), block.size()) > 0) {
    }
    fcntl(out[1], F_SETFL, 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string program = bin_path("sv"), cwd = dir.path();
    std::vector<std::string> args = {program, "-i", "-n", "-!", "prog"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string path_entry = std::string("PATH=") + (getenv("PATH") ? getenv("PATH") : "/bin");
    std::string epoch = "SOURCE_DATE_EPOCH=1700000000";
    char* envp[] = {path_entry.data(), epoch.data(), nullptr};
    char* here = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(cwd.c_str()), 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp);
    (void)chdir(here);
    free(here);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    ASSERT_EQ(spawned, 0);
    // Wait until one of its threads waits to write into the pipe.
    bool held = false;
    for (auto deadline = std::chrono::steady_clock::now() + 20s;
         !held && std::chrono::steady_clock::now() < deadline;) {
      std::string tasks = "/proc/" + std::to_string(pid) + "/task";
      for (const std::string& task : directory_entries(tasks)) {
        std::ifstream wchan(tasks + "/" + task + "/wchan");
        std::string where;
        std::getline(wchan, where);
        if (has(where, "pipe_write")) held = true;
      }
      if (!held) std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(held) << what;
    kill(pid, signal_number);
    std::string said;
    char buffer[65536];
    for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) said.append(buffer, got);
    close(out[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status)) << what << " ended it by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 3) << what;
    EXPECT_TRUE(has(dir.read("prog.log"), stop_message)) << what << "\n" << dir.read("prog.log");
    EXPECT_EQ(problems_of_files(dir), "") << what;
  }
}

// Killed outright, a run finishes nothing, but what stands under a real
// name reads back.
TEST(Stop, AKillAtAnyMomentLeavesNoHalfFileUnderARealName) {
  std::random_device device;
  const unsigned seed = device();
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delay_ms(0, 80);
  for (int trial = 0; trial < 10; ++trial) {
    const int delay = delay_ms(random);
    const std::string what = std::to_string(delay) + " ms (seed " + std::to_string(seed) + ")";
    TempDir dir;
    dir.write("prog.sv", shipping_font);
    // A previous run's files: a kill leaves them as they were, or the new
    // ones in their place, never a mixture.
    Child first("sv",
                {"-i", "-n",
                 "\\bracketpair ( ); nominalsize:=10; xdensity:=1; ydensity:=1;"
                 " glyphcode:=1; writemetrics:=1; deliver blankimage; finish"},
                dir.path(), environment);
    first.close_input();
    ASSERT_EQ(first.wait(60s), 0) << first.output();
    std::rename(dir.file("svout.72gf").c_str(), dir.file("prog.72gf").c_str());
    std::rename(dir.file("svout.tfm").c_str(), dir.file("prog.tfm").c_str());
    std::remove(dir.file("svout.log").c_str());
    Child sv("sv", {"-i", "-n", "prog"}, dir.path(), environment);
    sv.read_until([](const std::string&) { return false; }, std::chrono::milliseconds(delay));
    sv.send(SIGKILL);
    EXPECT_EQ(sv.wait(30s), 128 + SIGKILL) << what;
    EXPECT_EQ(problems_of_files(dir), "") << what;
    EXPECT_TRUE(exists(dir, "prog.72gf") && exists(dir, "prog.tfm")) << what;
  }
}

// The handlers in a child of the test: the first request raises the flag,
// one right after it is absorbed, and one after the grace ends the process
// at once with code 3, removing the temporaries of unfinished outputs.
TEST(Stop, ALaterRequestEndsAnEndingThatTakesTooLong) {
  TempDir dir;
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    static volatile std::sig_atomic_t flag = 0;
    dos::install_stop_handlers(100);
    dos::install_termination_handler(&flag, 2);
    static dos::AtomicFile unfinished;
    if (!unfinished.open(dir.file("font.72gf"))) _exit(10);
    raise(SIGTERM);
    raise(SIGTERM);  // absorbed: the ending has only begun
    const char said[2] = {static_cast<char>('0' + flag), '\n'};
    if (write(report[1], said, 2) != 2) _exit(11);
    std::this_thread::sleep_for(200ms);
    raise(SIGTERM);  // the ending has taken too long
    _exit(12);
  }
  close(report[1]);
  char said[8] = {};
  const ssize_t got = read(report[0], said, sizeof said);
  close(report[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(got, 2);
  EXPECT_EQ(said[0], '2');
  ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_TRUE(directory_entries(dir.path()).empty());
}

}  // namespace
}  // namespace sv::test
