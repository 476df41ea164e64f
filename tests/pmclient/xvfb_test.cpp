// svpm on a real X server: Xvfb is started on a free display, svpm draws
// there, and a screenshot of the screen is compared with what was sent;
// then a key and a click, sent to the window as the server would deliver
// them, scroll it. Skipped, with a message, where no X server can start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "tests/pmclient/pm_fixture.h"
#include "tests/support/x_server.h"
// Xlib last: its macros must not meet the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace sv::pm::test {
namespace {

using sv::test::find_on_path;
using sv::test::screen_pixel;
using sv::test::send_window_manager_close;
using sv::test::viewable_top_window;
using sv::test::XServer;

// Waits until the pixel shows the colour.
bool becomes(Display* d, int x, int y, std::uint32_t rgb) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    if (screen_pixel(d, x, y) == rgb) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Sends a press and then its release to the window, as the server would
// deliver them; fill sets the fields of the kind of event.
template <typename Fill>
void send_press_and_release(Display* d, ::Window w, std::pair<int, long> press,
                            std::pair<int, long> release, Fill fill) {
  for (auto [type, mask] : {press, release}) {
    XEvent e{};
    e.type = type;
    e.xany.display = d;
    e.xany.window = w;
    fill(e);
    XSendEvent(d, w, True, mask, &e);
  }
  XFlush(d);
}

void send_key(Display* d, ::Window w, KeySym sym) {
  send_press_and_release(d, w, {KeyPress, KeyPressMask}, {KeyRelease, KeyReleaseMask},
                         [&](XEvent& e) {
                           e.xkey.root = DefaultRootWindow(d);
                           e.xkey.keycode = XKeysymToKeycode(d, sym);
                           e.xkey.same_screen = True;
                         });
}

void send_click(Display* d, ::Window w, int x, int y) {
  send_press_and_release(d, w, {ButtonPress, ButtonPressMask}, {ButtonRelease, ButtonReleaseMask},
                         [&](XEvent& e) {
                           e.xbutton.root = DefaultRootWindow(d);
                           e.xbutton.button = Button1;
                           e.xbutton.x = x;
                           e.xbutton.y = y;
                           e.xbutton.same_screen = True;
                         });
}

// One X server for the suite; each test starts svpm on it.
class SvpmOnX : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string xvfb = find_on_path("Xvfb");
    if (xvfb.empty()) {
      skip_reason_ = "no X server for the screenshot: Xvfb is not installed";
      return;
    }
    server_ = new XServer;
    std::string why;
    if (!server_->start(xvfb, why)) skip_reason_ = "no X server could be started: " + why;
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    if (!skip_reason_.empty()) GTEST_SKIP() << skip_reason_;
    d_ = XOpenDisplay(server_->display().c_str());
    if (!d_) GTEST_SKIP() << "the X server on " << server_->display() << " does not answer";
    SenderOptions options;
    options.program = sv::test::bin_path("svpm");
    options.environment = {
        {"DISPLAY", server_->display()}, {"SVPM_HEADLESS", "0"}, {"SVPM_PNG", ""}};
    options.timeout_ms = deadline_ms;
    std::string error;
    ASSERT_TRUE(sender_.start(options, &error)) << error;
  }
  void TearDown() override {
    if (d_) XCloseDisplay(d_);
  }
  // The window svpm shows (the last one mapped, without a window manager).
  ::Window top_window() {
    ::Window w = viewable_top_window(d_);
    EXPECT_NE(w, 0u);
    return w;
  }
  void expect_ended_normally() {
    EXPECT_TRUE(sender_.wait_end(deadline_ms));
    EXPECT_EQ(std::atomic_ref<os2::RamSemaphore>(*sender_.segment().end_sem()).load(), 0u);
    EXPECT_EQ(sender_.wait_exit(deadline_ms), 0);
  }

  static inline XServer* server_ = nullptr;
  static inline std::string skip_reason_;
  Display* d_ = nullptr;
  DisplaySender sender_;
};

TEST_F(SvpmOnX, TheWindowShowsThePictureAndScrolls) {
  Display* d = d_;
  // Larger than the 320 x 240 screen: the window fills it, with both bars.
  ASSERT_EQ(sender_.open(400, 300), SendResult::Acknowledged);
  std::int16_t full[] = {0, 400}, short_run[] = {10, 20}, dot[] = {3, 4};
  ASSERT_EQ(sender_.paint_row(1, 1, full), SendResult::Acknowledged);
  ASSERT_EQ(sender_.paint_row(3, 1, short_run), SendResult::Acknowledged);
  ASSERT_EQ(sender_.paint_row(2, 1, dot), SendResult::Acknowledged);

  // What the requests drew is on the screen; the rest of the picture once
  // the window has painted it.
  EXPECT_EQ(screen_pixel(d, 0, 0), black);
  EXPECT_EQ(screen_pixel(d, 303, 0), black);  // the client's last column
  EXPECT_TRUE(becomes(d, 100, 100, white));
  EXPECT_EQ(screen_pixel(d, 5, 1), white);
  EXPECT_EQ(screen_pixel(d, 3, 1), black);
  EXPECT_EQ(screen_pixel(d, 9, 2), white);
  EXPECT_EQ(screen_pixel(d, 15, 2), black);
  for (auto [x, y] : {std::pair{311, 100}, std::pair{150, 231}}) {
    std::uint32_t bar = screen_pixel(d, x, y);
    EXPECT_TRUE(bar != black && bar != white) << "no scroll bar at " << x << ", " << y;
  }

  ::Window w = top_window();
  send_key(d, w, XK_Down);  // one line down: row 3 comes up to screen row 1
  EXPECT_TRUE(becomes(d, 15, 1, black));
  EXPECT_EQ(screen_pixel(d, 0, 0), white);
  send_click(d, w, 300, 232);  // the right arrow of the horizontal bar
  EXPECT_TRUE(becomes(d, 9, 1, black));
  EXPECT_EQ(screen_pixel(d, 2, 0), black);  // the dot, one column left

  ASSERT_EQ(sender_.close(), SendResult::Acknowledged);
  expect_ended_normally();
}

TEST_F(SvpmOnX, ResizingAndClosingByTheUser) {
  Display* d = d_;
  ASSERT_EQ(sender_.open(200, 150), SendResult::Acknowledged);
  std::int16_t right_edge[] = {190, 200};
  ASSERT_EQ(sender_.paint_row(1, 1, right_edge), SendResult::Acknowledged);
  // The whole bitmap shows: the bars have no thumb, the trough is plain.
  EXPECT_EQ(screen_pixel(d, 199, 0), black);
  EXPECT_EQ(screen_pixel(d, 200 + 8, 75), 0xE4E4E4u);
  ::Window w = top_window();
  // Made smaller than the bitmap (as a window manager would), the window
  // gets a thumb in its vertical bar and the right edge goes out of sight.
  XResizeWindow(d, w, 120 + 16, 100 + 16);
  XSync(d, False);
  EXPECT_TRUE(becomes(d, 120 + 8, 30, 0x7C7C7C)) << "no thumb in the vertical bar";
  EXPECT_TRUE(becomes(d, 119, 0, white));
  // The window manager's close is the user's.
  send_window_manager_close(d, w);
  expect_ended_normally();
  // A request after the end finds no one.
  EXPECT_NE(sender_.blank_rect(0, 1, 1, 1), SendResult::Acknowledged);
}

TEST_F(SvpmOnX, AnInvalidRequestShowsAMessageBox) {
  Display* d = d_;
  ASSERT_EQ(sender_.open(50, 50), SendResult::Acknowledged);
  // Acknowledged once drawn, so the window is there.
  ASSERT_EQ(sender_.blank_rect(0, 49, 1, 50), SendResult::Acknowledged);
  ::Window frame = top_window();
  SendResult result = SendResult::Acknowledged;
  std::thread waiting([&] { result = sender_.send(77, {}); });
  // The box is a second window; Enter answers it.
  ::Window box = frame;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (box == frame && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    box = viewable_top_window(d);
  }
  std::string title;
  if (box != frame) {
    char* name = nullptr;
    if (XFetchName(d, box, &name) && name) title = name;
    if (name) XFree(name);
    send_key(d, box, XK_Return);
  }
  waiting.join();  // the sender gives up by its deadline if no box came
  EXPECT_NE(box, frame) << "no message box";
  EXPECT_EQ(title, "svpm");
  EXPECT_EQ(result, SendResult::Ended);
  expect_ended_normally();
}

}  // namespace
}  // namespace sv::pm::test
