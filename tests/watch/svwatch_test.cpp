// svwatch end to end: the built program on a letter of its own, in a
// window of an Xvfb server of the test's own (the glyph drawn where the
// proof page puts it, a saved change redrawn, the first error shown, the
// keys, q and the window manager's close), and in PNG mode (a new image
// per save, the last good picture kept through a run that hangs). Every
// wait has a deadline.
#include <gtest/gtest.h>
#include <png.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/process.h"
#include "tests/watch/watch_child.h"
#include "watch/picture.h"
// Xlib last: its macros would meet the names above.
#include "tests/support/x_server.h"

namespace sv::test {
namespace {

using namespace std::chrono_literals;

// The tutorial's A, and a V for the kern it asks for; the crossbar's height
// is the number the tests rewrite.
std::string letter(int crossbar = 230) {
  return "startfont(10);\n"
         "usepen(roundpen(90));\n"
         "number low, high; low := 45; high := 700 - 45;\n"
         "newglyph(\"A\", 660, 700, 0);\n"
         "p1 = at(75, low); p2 = at(330, high); p3 = at(585, low);\n"
         "sweep(p1 straight p2 straight p3);\n"
         "sweep(atheight(" +
         std::to_string(crossbar) + "du, p1, p2) straight atheight(" + std::to_string(crossbar) +
         "du, p3, p2));\n"
         "shipglyph;\n"
         "newglyph(\"V\", 620, 700, 0);\n"
         "sweep(at(60, high) straight at(310, low) straight at(560, high));\n"
         "shipglyph;\n"
         "pairs \"A\": kernnext(\"V\", -60);\n"
         "fontspacing(280, 140, 90); fontquad(1000);\n"
         "finish\n";
}

const char* first_line = "\\printmode 300; include a";

// The page the proof-page library draws of the font in dir, as svwatch's
// view asks for it.
font::RgbImage expected_page(const TempDir& dir, const watch::View& view,
                             int* enlargement = nullptr) {
  watch::GoodRun run{dir.file("a.300gf"), dir.file("a.tfm"), "a.300gf", {'A', 'V'}, "", 0};
  font::RgbImage page;
  std::string why;
  EXPECT_TRUE(
      watch::glyph_page(run, view, watch::default_text(run.codes, view), &page, enlargement, &why))
      << why;
  return page;
}

// Whether the picture's top left holds the page, pixel for pixel.
bool shows_page(const font::RgbImage& picture, const font::RgbImage& page) {
  if (picture.width < page.width || picture.height < page.height || page.width == 0) return false;
  for (int y = 0; y < page.height; ++y)
    if (!std::equal(page.rgb.begin() + 3 * y * page.width,
                    page.rgb.begin() + 3 * (y + 1) * page.width,
                    picture.rgb.begin() + 3 * y * picture.width))
      return false;
  return true;
}

// The pixels the text has in the caption face at the picture's margin
// (where svwatch writes the first line of an error) all in ink of some
// colour, and the paper between them untouched.
bool shows_text_at_top(const font::RgbImage& picture, const std::string& text) {
  font::RgbImage drawn{picture.width, picture.height,
                       std::vector<uint8_t>(picture.rgb.size(), 255)};
  font::draw_text(drawn, 8, 8, text, 2, {0, 0, 0});
  int inked = 0;
  for (int y = 8; y < 8 + font::text_height(2) && y < picture.height; ++y)
    for (int x = 8; x < 8 + font::text_width(text, 2) && x < picture.width; ++x) {
      size_t i = 3 * (static_cast<size_t>(y) * picture.width + x);
      bool want = drawn.rgb[i] == 0;
      bool paper = picture.rgb[i] == 255 && picture.rgb[i + 1] == 255 && picture.rgb[i + 2] == 255;
      if (want == paper) return false;
      inked += want;
    }
  return inked > 0;
}

void save(const TempDir& dir, const std::string& text) {
  std::ofstream(dir.file("a.sv"), std::ios::trunc) << text;
}

font::RgbImage read_png(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  font::RgbImage out;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
  image.format = PNG_FORMAT_RGB;
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) return {};
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  return out;
}

class WindowTest : public ::testing::Test {
 protected:
  static inline int x_errors = 0;

  void SetUp() override {
    std::string xvfb = find_on_path("Xvfb");
    if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
    std::string why;
    if (!server.start(xvfb, why, "1600x1600x24")) GTEST_SKIP() << "no X server: " << why;
    for (int i = 0; i < 200 && !display; ++i) {
      display = XOpenDisplay(server.display().c_str());
      if (!display) std::this_thread::sleep_for(10ms);
    }
    ASSERT_NE(display, nullptr);
    // A request that meets a window being resized fails, and is tried again.
    XSetErrorHandler([](Display*, XErrorEvent*) { return ++x_errors, 0; });
  }
  void TearDown() override {
    if (display) XCloseDisplay(display);
  }

  // Starts svwatch on the letter and waits for its first picture; the
  // report of the first run.
  std::string start(const std::string& source, const std::string& first_report) {
    save(dir, source);
    EXPECT_TRUE(watch.start(bin_path("svwatch"), {first_line}, dir.path(),
                            {{"DISPLAY", server.display()}}));
    std::optional<std::string> report = watch.line_with(first_report, 20s);
    EXPECT_TRUE(report) << watch.seen();
    window = viewable_top_window(display);
    EXPECT_NE(window, 0u);
    return report.value_or("");
  }

  // The window's pixels; none while it is being resized.
  font::RgbImage grab() {
    XWindowAttributes a;
    XGetWindowAttributes(display, window, &a);
    x_errors = 0;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(a.width),
                              static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    XSync(display, False);
    if (!image || x_errors > 0) {
      if (image) XDestroyImage(image);
      return {};
    }
    font::RgbImage out{a.width, a.height, {}};
    out.rgb.resize(static_cast<size_t>(3) * a.width * a.height);
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x) {
        unsigned long p = XGetPixel(image, x, y);
        uint8_t* o = &out.rgb[3 * (static_cast<size_t>(y) * a.width + x)];
        o[0] = static_cast<uint8_t>(p >> 16), o[1] = static_cast<uint8_t>(p >> 8),
        o[2] = static_cast<uint8_t>(p);
      }
    XDestroyImage(image);
    return out;
  }

  void press(KeySym sym) {
    XEvent e{};
    e.xkey.type = KeyPress;
    e.xkey.display = display;
    e.xkey.window = window;
    e.xkey.root = DefaultRootWindow(display);
    e.xkey.same_screen = True;
    e.xkey.keycode = XKeysymToKeycode(display, sym);
    XSendEvent(display, window, True, KeyPressMask, &e);
    XFlush(display);
  }

  // Waits until the window's pixels pass the test; false at the deadline.
  template <typename Test>
  bool comes_to(Test test, std::chrono::milliseconds wait = 5s) {
    auto deadline = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < deadline) {
      if (test(grab())) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
  bool comes_to_show(const font::RgbImage& page) {
    return comes_to([&](const font::RgbImage& shown) { return shows_page(shown, page); });
  }

  XServer server;
  Display* display = nullptr;
  ::Window window = 0;
  TempDir dir;
  WatchChild watch;
};

TEST_F(WindowTest, ShowsTheGlyphFollowsASavedChangeAndTheKeys) {
  start(letter(), "a.300gf: 2 glyphs");
  ASSERT_FALSE(HasFailure());
  font::RgbImage before = expected_page(dir, {});
  EXPECT_TRUE(comes_to_show(before));

  save(dir, letter(420));
  auto saved = std::chrono::steady_clock::now();
  ASSERT_TRUE(watch.line_with("a.300gf: 2 glyphs", 5s)) << watch.seen();
  auto took = std::chrono::steady_clock::now() - saved;
  font::RgbImage after = expected_page(dir, {});
  EXPECT_FALSE(shows_page(after, before)) << "the rewritten crossbar changes the glyph";
  EXPECT_TRUE(comes_to_show(after));
  std::printf(
      "saved to redrawn: %lld ms\n",
      static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));

  press(XK_Right);  // the V, large
  EXPECT_TRUE(comes_to_show(expected_page(dir, {.focus = 1})));
  press(XK_Left);
  EXPECT_TRUE(comes_to_show(after));
  int e = 0;
  expected_page(dir, {}, &e);
  press(XK_plus);  // a quarter larger
  EXPECT_TRUE(comes_to_show(expected_page(dir, {.enlargement = e + std::max(1, e / 4)})));
  press(XK_a);  // every glyph, at the library's own enlargement
  EXPECT_TRUE(comes_to_show(expected_page(dir, {.all = true})));
  press(XK_q);
  EXPECT_EQ(watch.wait_exit(5s), 0);
}

TEST_F(WindowTest, TheTitleNamesTheFontAndTheWindowManagersCloseEndsTheWatch) {
  start(letter(), "a.300gf: 2 glyphs");
  ASSERT_FALSE(HasFailure());
  char* name = nullptr;
  ASSERT_TRUE(XFetchName(display, window, &name));
  std::string title = name;
  XFree(name);
  EXPECT_NE(title.find("a.300gf"), std::string::npos) << title;
  EXPECT_NE(title.find(':'), title.rfind(':')) << "the time of the run: " << title;

  send_window_manager_close(display, window);
  EXPECT_EQ(watch.wait_exit(5s), 0);
}

TEST_F(WindowTest, AnErrorShowsItsTextUntilTheSourceIsMended) {
  std::string broken = letter();
  broken.replace(broken.find("p3 = at(585, low);"), 18, "p3 = at(585, low) + z9;");
  std::string report = start(broken, "a.sv, line 5: ");
  ASSERT_FALSE(HasFailure());
  std::string message = report.substr(report.find("a.sv, line 5: ") + 14);
  EXPECT_TRUE(comes_to([&](const font::RgbImage& shown) {
    return shows_text_at_top(shown, "! " + message);
  })) << message;

  save(dir, letter());
  ASSERT_TRUE(watch.line_with("a.300gf: 2 glyphs", 5s)) << watch.seen();
  EXPECT_TRUE(comes_to_show(expected_page(dir, {})));
  watch.signal(SIGTERM);
  EXPECT_EQ(watch.wait_exit(5s), 0);
}

TEST(PngWatch, WritesAnImagePerSaveAndKeepsTheLastGoodOneThroughAHang) {
  TempDir dir;
  save(dir, letter());
  WatchChild watch;
  ASSERT_TRUE(watch.start(bin_path("svwatch"), {"--png=out.png", "--limit=1.5", first_line},
                          dir.path(), {{"DISPLAY", ""}}));
  ASSERT_TRUE(watch.line_with("picture written on out.png", 20s)) << watch.seen();
  font::RgbImage first = expected_page(dir, {});
  EXPECT_TRUE(shows_page(read_png(dir.file("out.png")), first));

  for (int crossbar : {300, 420}) {
    std::filesystem::remove(dir.file("out.png"));
    save(dir, letter(crossbar));
    ASSERT_TRUE(watch.line_with("picture written on out.png", 5s)) << watch.seen();
    font::RgbImage page = expected_page(dir, {});
    EXPECT_TRUE(shows_page(read_png(dir.file("out.png")), page)) << crossbar;
    EXPECT_FALSE(shows_page(page, first));
  }
  font::RgbImage good = expected_page(dir, {});

  save(dir, "loop k = 1 by 0 through 2: endloop\nfinish\n");
  auto report = watch.line_with("took longer than 1.5 s", 10s);
  ASSERT_TRUE(report) << watch.seen();
  EXPECT_NE(report->find("stays"), std::string::npos) << *report;
  EXPECT_TRUE(shows_page(read_png(dir.file("out.png")), good));
  watch.signal(SIGINT);
  EXPECT_EQ(watch.wait_exit(5s), 0);
}

TEST(PngWatch, OnceInAScratchDirectoryLeavesTheSourceAlone) {
  TempDir dir;
  save(dir, letter());
  std::filesystem::create_directory(dir.file("sub"));
  std::filesystem::copy_file(dir.file("a.sv"), dir.file("sub/b.sv"));
  // The program here, and one in a directory below, named on the first line.
  ProcessResult r;
  for (const char* line : {first_line, "\\printmode 300; include sub/b"}) {
    r = run_process({.program = "svwatch",
                     .args = {"--once", "--scratch", "--png=once.png", line},
                     .cwd = dir.path(),
                     .timeout_seconds = 30});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  }
  EXPECT_TRUE(std::filesystem::exists(dir.file("once.png")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("a.log")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("a.300gf")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("sub/b.log")));
  save(dir, "finish\n");  // no glyphs: the run of --once failed
  r = run_process({.program = "svwatch",
                   .args = {"--once", "--png=once.png", first_line},
                   .cwd = dir.path(),
                   .timeout_seconds = 30});
  EXPECT_EQ(r.exit_code, 2) << r.out;
  EXPECT_NE(r.out.find("no glyphs"), std::string::npos) << r.out;
}

TEST(SvwatchProgram, HelpVersionAndABadCommandLine) {
  const struct {
    std::vector<std::string> args;
    int status;
    const char* says;
  } cases[] = {
      {{"--help"}, 0, "Usage: svwatch"},
      {{"--version"}, 0, "svwatch (SCRIVELLE) "},
      {{}, 1, "no first line"},
      {{"--frobnicate", "a"}, 1, "unknown option --frobnicate"},
  };
  for (const auto& c : cases) {
    ProcessResult r = run_process({.program = "svwatch", .args = c.args, .timeout_seconds = 10});
    EXPECT_EQ(r.exit_code, c.status) << c.says;
    EXPECT_NE((r.out + r.err).find(c.says), std::string::npos) << r.out << r.err;
  }
}

}  // namespace
}  // namespace sv::test
