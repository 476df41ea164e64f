// The screen as a real window: sv runs on an Xvfb of the test's own, its
// window opens at the first drawing and, with SV_SCREEN_WAIT=1, stays after
// the run until the user closes it; a screenshot taken meanwhile shows the
// picture at the mode's resolution. Skipped, with a message, where no X
// server can start.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "tests/screen/screen_model.h"
#include "tests/support/sv_run.h"
// Xlib last: its macros must not meet the names above.
#include "tests/support/x_server.h"

namespace sv::test {
namespace {

// The screen's rectangle at the top left, as the server shows it now.
Image screenshot(Display* d, int width, int height) {
  Image image;
  XImage* x = XGetImage(d, DefaultRootWindow(d), 0, 0, unsigned(width), unsigned(height), AllPlanes,
                        ZPixmap);
  if (!x) return image;
  image.width = width;
  image.height = height;
  for (int y = 0; y < height; ++y)
    for (int i = 0; i < width; ++i) image.pixels.push_back(uint32_t(XGetPixel(x, i, y) & 0xFFFFFF));
  XDestroyImage(x);
  return image;
}

int differences(const Image& image, const Bitmap& picture) {
  int wrong = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      bool black = x < picture.width && y < picture.height && picture.at(x, y) != 0;
      wrong += image.at(x, y) != (black ? 0xAAAAAAu : 0x000000u);
    }
  return wrong;
}

TEST(ScreenWindow, TheWindowShowsThePicture) {
  std::string xvfb = find_on_path("Xvfb");
  if (xvfb.empty()) GTEST_SKIP() << "no X server for the screenshot: Xvfb is not installed";
  XServer server;
  std::string why;
  if (!server.start(xvfb, why, "800x600x24"))
    GTEST_SKIP() << "no X server could be started: " << why;
  Display* d = XOpenDisplay(server.display().c_str());
  if (!d) GTEST_SKIP() << "the X server on " << server.display() << " does not answer";

  Bitmap picture = picture_in_test_mode(drawing);

  TempDir dir;
  dir.write("prog.sv", drawing);
  auto run = std::async(std::launch::async, [&] {
    return run_process({.program = "sv",
                        .args = {"-b", "prog"},
                        .cwd = dir.path(),
                        .env = {{"SOURCE_DATE_EPOCH", "1700000000"},
                                {"DISPLAY", server.display()},
                                {"SV_SCREEN_WAIT", "1"}},
                        .timeout_seconds = 30});
  });

  // The window (without a window manager, at the top left) shows the
  // picture, and stays after the run's end.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  int wrong = -1;
  ::Window w = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    w = viewable_top_window(d);
    if (w != 0) {
      XWindowAttributes a;
      XGetWindowAttributes(d, w, &a);
      if (a.width == 640 && a.height == 480 &&
          (wrong = differences(screenshot(d, 640, 480), picture)) == 0)
        break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(wrong, 0) << "the window does not show the picture";
  EXPECT_EQ(run.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
      << "sv did not wait for the window to be closed";

  // The user closes it, as a window manager would tell the window.
  if (w != 0) send_window_manager_close(d, w);
  ProcessResult r = run.get();
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.err.find("the screen stays until you close its window"), std::string::npos) << r.err;
  // With a window, no image file unless one is asked for.
  EXPECT_EQ(read_png(dir.file("prog.png")).width, 0);
  XCloseDisplay(d);
}

}  // namespace
}  // namespace sv::test
