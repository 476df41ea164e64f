// svpm against a sender that does not keep to the protocol: one that
// changes a paint row's count while svpm reads the request, one that
// shrinks the segment under svpm, and one that goes away without a close.
// svpm never dies of a signal: what it cannot read is an invalid message,
// and a sender that has gone ends it as a close does. Every wait has a
// deadline.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/pmclient/pm_fixture.h"

namespace sv::pm::test {
namespace {

using namespace std::chrono_literals;

// The sender's own descriptor of its segment, to shrink it with.
struct SegmentFile {
  int fd = -1;
  explicit SegmentFile(const std::string& name) : fd(shm_open(("/" + name).c_str(), O_RDWR, 0)) {}
  ~SegmentFile() {
    if (fd >= 0) close(fd);
  }
  bool resize(off_t size) const { return fd >= 0 && ftruncate(fd, size) == 0; }
};

// The process has ended (an ended process that its adopter has not reaped
// yet is a zombie).
bool gone(pid_t pid) {
  if (kill(pid, 0) != 0) return errno == ESRCH;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::size_t close_paren = text.rfind(')');
  return close_paren != std::string::npos && close_paren + 2 < text.size() &&
         text[close_paren + 2] == 'Z';
}

// A paint row's count flips between a small one and one whose boundaries
// lie far past the one-page segment, as fast as a second thread can, while
// rows are sent. svpm copies the count once: it draws the row or refuses
// it, and never reads past the segment.
TEST(HostileSender, ACountChangedWhileSvpmReadsItIsReadOnce) {
  HeadlessSvpm svpm;
  SenderOptions options = svpm.options();
  options.segment_size = 4096;
  ASSERT_TRUE(svpm.sender.start(options));
  ASSERT_EQ(svpm.sender.open(64, 64), SendResult::Acknowledged);
  std::atomic<bool> racing{true};
  RequestSegment segment = svpm.sender.segment();
  std::thread racer([&] {
    auto* count = static_cast<std::uint8_t*>(segment.base()) + request_offset::arguments + 4;
    auto until = std::chrono::steady_clock::now() + 5s;
    for (std::uint16_t n = 2; racing.load() && std::chrono::steady_clock::now() < until;
         n = n == 2 ? 30000 : 2) {
      std::atomic_ref<std::uint8_t>(count[0]).store(static_cast<std::uint8_t>(n));
      std::atomic_ref<std::uint8_t>(count[1]).store(static_cast<std::uint8_t>(n >> 8));
    }
  });
  const std::int16_t boundaries[] = {0, 10, 20};
  SendResult last = SendResult::Acknowledged;
  for (int row = 1; row <= 400 && last == SendResult::Acknowledged; ++row)
    last = svpm.sender.paint_row(static_cast<std::int16_t>(row % 64 + 1), 1, boundaries);
  racing.store(false);
  racer.join();
  EXPECT_TRUE(last == SendResult::Acknowledged || last == SendResult::Ended)
      << send_result_text(last);
  if (last == SendResult::Acknowledged) {
    EXPECT_EQ(svpm.sender.close(), SendResult::Acknowledged);
  }
  EXPECT_EQ(svpm.sender.wait_exit(deadline_ms), 0) << svpm.errors();
  if (last == SendResult::Ended) {
    EXPECT_NE(svpm.errors().find("svpm: Invalid message\n"), std::string::npos) << svpm.errors();
  }
}

// A request whose bytes the sender cut off after writing it is an invalid
// message; a segment cut to nothing, under the semaphores svpm waits on,
// ends svpm with a failed wait. Neither is SIGBUS.
TEST(HostileSender, AShrunkenSegmentIsAnInvalidMessage) {
  struct Case {
    const char* what;
    off_t size;                          // what the segment is cut to
    std::vector<std::uint16_t> request;  // code, then arguments
    const char* said;
  };
  std::vector<std::uint16_t> long_row = {REQ_PAINT_ROW, 1, 1, 6000};
  for (int k = 0; k <= 6000; ++k) long_row.push_back(static_cast<std::uint16_t>(k));
  const Case cases[] = {
      {"a paint row's boundaries past the new end", 8192, long_row, "svpm: Invalid message\n"},
      {"a blank rectangle's arguments past the new end",
       20,
       {REQ_BLANK_RECT, 0, 4, 1, 4},
       "svpm: Invalid message\n"},
      {"the semaphores' page gone", 0, {}, "svpm: receive failed: error code"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeadlessSvpm svpm;
    ASSERT_TRUE(svpm.start());
    ASSERT_EQ(svpm.sender.open(32, 32), SendResult::Acknowledged);
    SegmentFile file(svpm.sender.segment_name());
    RequestSegment segment = svpm.sender.segment();
    if (!c.request.empty()) {
      segment.set_code(c.request[0]);
      for (std::size_t i = 1; i < c.request.size(); ++i) segment.set_argument(i - 1, c.request[i]);
    }
    ASSERT_TRUE(file.resize(c.size));
    if (!c.request.empty()) {
      // Sent as the sender sends, on the page that is left.
      os2::Dos16SemSet(segment.done_sem());
      os2::Dos16SemClear(segment.request_sem());
    }
    const std::optional<int> status = svpm.sender.wait_exit(deadline_ms);
    ASSERT_TRUE(file.resize(default_segment_size));  // for the sender's own end
    EXPECT_EQ(status, 0) << svpm.errors();
    EXPECT_NE(svpm.errors().find(c.said), std::string::npos) << svpm.errors();
  }
}

// A sender that ends without a close, and one whose segment's name is
// removed: svpm ends as at a close, with status 0.
TEST(HostileSender, ASenderThatGoesWithoutACloseEndsSvpm) {
  {
    SCOPED_TRACE("the segment's name removed");
    HeadlessSvpm svpm;
    ASSERT_TRUE(svpm.start());
    ASSERT_EQ(svpm.sender.open(16, 16), SendResult::Acknowledged);
    ASSERT_EQ(shm_unlink(("/" + svpm.sender.segment_name()).c_str()), 0);
    EXPECT_EQ(svpm.sender.wait_exit(deadline_ms), 0) << svpm.errors();
  }
  {
    SCOPED_TRACE("the sender's process gone");
    HeadlessSvpm svpm;
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t sender = fork();
    if (sender == 0) {
      // Starts svpm, opens the bitmap, tells the test svpm's process and
      // the segment's name, and ends without a close or a free.
      close(report[0]);
      std::string error;
      if (!svpm.sender.start(svpm.options(), &error) ||
          svpm.sender.open(16, 16) != SendResult::Acknowledged)
        _exit(2);
      std::string said = std::to_string(svpm.sender.pid()) + " " + svpm.sender.segment_name();
      if (write(report[1], said.data(), said.size()) < 0) _exit(3);
      _exit(0);
    }
    close(report[1]);
    char buffer[300] = {};
    ssize_t got = read(report[0], buffer, sizeof buffer - 1);
    close(report[0]);
    int status = 0;
    ASSERT_EQ(waitpid(sender, &status, 0), sender);
    ASSERT_EQ(status, 0);
    ASSERT_GT(got, 0);
    const std::string said(buffer, static_cast<std::size_t>(got));
    const pid_t svpm_pid = std::stoi(said);
    const std::string name = said.substr(said.find(' ') + 1);
    bool ended = false;
    for (auto deadline = std::chrono::steady_clock::now() + 10s;
         !ended && std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(5ms))
      ended = gone(svpm_pid);
    if (!ended) kill(svpm_pid, SIGKILL);
    shm_unlink(("/" + name).c_str());
    EXPECT_TRUE(ended) << "svpm still runs after its sender has gone";
  }
}

}  // namespace
}  // namespace sv::pm::test
