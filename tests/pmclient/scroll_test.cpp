// The client window's scroll-bar rules, through synthetic size, scroll,
// keyboard and mouse messages to a headless window made in this process:
// a direction scrolls only while the bitmap is larger than the window that
// way, positions stay within 0 .. bitmap - window, and the picture moves
// with them.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/os2/layer_internal.h"
#include "pmclient/svpm.h"
#include "tests/pmclient/pm_fixture.h"

namespace sv::pm::test {
namespace {

using namespace os2;

class ScrollTest : public ::testing::Test {
 protected:
  void SetUp() override { make(true); }
  void TearDown() override { end(); }

  void make(bool version_1_2) {
    setenv("SVPM_HEADLESS", "1", 1);
    setenv("SVPM_DESKTOP", "1024x768", 1);
    unsetenv("SVPM_PNG");
    process_.bitmap_width = 200;
    process_.bitmap_height = 100;
    process_.version_1_2 = version_1_2;
    process_.anchor = Win16Initialize(0);
    queue_ = Win16CreateMsgQueue(process_.anchor, 0);
    ASSERT_TRUE(Win16RegisterClass(process_.anchor, client_class_name, CLIENTWNDPROC,
                                   class_size_redraw, 4));
    std::uint32_t flags =
        frame_title_bar | frame_sizing_border | frame_vertical_scroll | frame_horizontal_scroll;
    frame_ = Win16CreateStdWindow(desktop_window, style_visible, &flags, client_class_name, "", 0,
                                  0, 1, &client_, &process_);
    ASSERT_NE(frame_, 0u);
    process_.frame = frame_;
    vbar_ = Win16WindowFromID(frame_, frame_id_vertical_scroll);
    hbar_ = Win16WindowFromID(frame_, frame_id_horizontal_scroll);
  }
  void end() {
    if (frame_) Win16DestroyWindow(frame_);
    frame_ = 0;
    Win16DestroyMsgQueue(queue_);
    Win16Terminate(process_.anchor);
  }

  ClientData& data() { return *static_cast<ClientData*>(Win16QueryWindowPtr(client_, 0)); }
  ScrollBarState bar(WindowHandle b) {
    ScrollBarState s;
    EXPECT_TRUE(query_scroll_bar(b, &s));
    return s;
  }
  void resize(int width, int height) {
    Win16SendMsg(client_, WM_SIZE, 0, make_param(width, height));
  }
  void scroll(bool vertical, std::uint16_t command, std::uint16_t position = 0) {
    Win16SendMsg(client_, vertical ? WM_VSCROLL : WM_HSCROLL,
                 make_param(vertical ? frame_id_vertical_scroll : frame_id_horizontal_scroll, 0),
                 make_param(position, command));
  }
  void key(std::uint16_t vkey, std::uint16_t flags = key_virtual) {
    Win16SendMsg(client_, WM_CHAR, make_param(flags, 1), make_param(0, vkey));
    pump();
  }
  // Carries out what is posted, up to a marker posted last.
  void pump() {
    constexpr std::uint32_t marker = user_message_base + 0x7FF;
    ASSERT_TRUE(Win16PostMsg(frame_, marker, 0, 0));
    QueueMessage m;
    for (int i = 0; i < 100 && Win16GetMsg(process_.anchor, &m, 0, 0, 0); ++i) {
      if (m.msg == marker) return;
      Win16DispatchMsg(process_.anchor, &m);
    }
    FAIL() << "the marker never came back";
  }
  // The client's picture as its painting leaves it.
  Image painted() {
    Win16SendMsg(client_, WM_PAINT, 0, 0);
    sv::test::TempDir dir;
    Image image;
    EXPECT_TRUE(write_window_png(client_, dir.file("w.png").c_str()));
    EXPECT_TRUE(read_png(dir.file("w.png"), image));
    return image;
  }
  void expect_bars(std::uint16_t y, std::uint16_t x) {
    EXPECT_EQ(data().y_scroll, y);
    EXPECT_EQ(data().x_scroll, x);
    EXPECT_EQ(bar(vbar_).position, y);
    EXPECT_EQ(bar(hbar_).position, x);
  }

  ProcessValues process_;
  QueueHandle queue_ = 0;
  WindowHandle frame_ = 0, client_ = 0, vbar_ = 0, hbar_ = 0;
};

TEST_F(ScrollTest, AWindowAsLargeAsTheBitmapHasDisabledBars) {
  EXPECT_EQ(data().client_width, 200);
  EXPECT_EQ(data().client_height, 100);
  EXPECT_FALSE(bar(vbar_).enabled);
  EXPECT_FALSE(bar(hbar_).enabled);
  scroll(true, scroll_line_on);
  scroll(false, scroll_page_on);
  expect_bars(0, 0);
}

TEST_F(ScrollTest, SizesEnableTheBarsOnlyWhileTheBitmapIsLarger) {
  resize(150, 60);
  ScrollBarState v = bar(vbar_), h = bar(hbar_);
  EXPECT_TRUE(v.enabled);
  EXPECT_TRUE(h.enabled);
  EXPECT_EQ(v.last, 40);
  EXPECT_EQ(h.last, 50);
  EXPECT_TRUE(v.thumb_sized);
  EXPECT_EQ(v.visible, 60);
  EXPECT_EQ(v.total, 100);

  scroll(true, scroll_page_on);
  scroll(false, scroll_slider_position, 50);
  expect_bars(40, 50);
  // Smaller excess: the positions come down to it.
  resize(180, 80);
  expect_bars(20, 20);
  EXPECT_EQ(bar(vbar_).last, 20);
  // Larger than the bitmap one way: that bar is disabled and back at 0.
  resize(180, 120);
  EXPECT_FALSE(bar(vbar_).enabled);
  EXPECT_TRUE(bar(hbar_).enabled);
  expect_bars(0, 20);
  resize(300, 200);
  EXPECT_FALSE(bar(hbar_).enabled);
  expect_bars(0, 0);
  EXPECT_EQ(bar(hbar_).last, 0);
}

TEST_F(ScrollTest, ScrollCommandsStayWithinTheRange) {
  resize(150, 60);  // vertical range 0..40
  struct Step {
    std::uint16_t command, position;
    std::uint16_t expected;
  };
  const Step steps[] = {
      {scroll_line_back, 0, 0},  // never below 0
      {scroll_line_on, 0, 1},
      {scroll_page_on, 0, 40},  // 1 + 60, clamped
      {scroll_line_on, 0, 40},  // never past bitmap - window
      {scroll_line_back, 0, 39},
      {scroll_slider_track, 7, 7},
      {scroll_slider_position, 500, 40},
      {scroll_page_back, 0, 0},
      {scroll_slider_track, 12, 12},
      {scroll_end, 3, 12},  // other commands change nothing
  };
  for (const Step& s : steps) {
    scroll(true, s.command, s.position);
    EXPECT_EQ(data().y_scroll, s.expected) << "command " << s.command;
    EXPECT_EQ(bar(vbar_).position, s.expected);
  }
  EXPECT_EQ(data().x_scroll, 0);
}

TEST_F(ScrollTest, ThePictureMovesWithTheScrollPositions) {
  // A pixel at the bitmap's top left, another at (150, row 80 from the top).
  BitmapModel model(200, 100);
  model.fill(0, 1, 1, 1, true);
  model.fill(150, 151, 80, 80, true);
  Point a[2] = {{0, 99}, {1, 100}}, b[2] = {{150, 20}, {151, 21}};
  Gpi16BitBlt(data().memory_ps, nullptr, 2, a, rop_one, blit_ignore);
  Gpi16BitBlt(data().memory_ps, nullptr, 2, b, rop_one, blit_ignore);
  // The frame itself made smaller: its client is 150 x 60.
  Win16SetWindowPos(frame_, 0, 0, 0, 150 + 16, 60 + 16, position_size);
  ASSERT_EQ(data().client_width, 150);
  ASSERT_EQ(data().client_height, 60);
  Image image = painted();
  ASSERT_EQ(image.width, 150);
  ASSERT_EQ(image.height, 60);
  EXPECT_TRUE(shows(image, model));
  scroll(true, scroll_slider_position, 30);
  scroll(false, scroll_slider_position, 40);
  EXPECT_TRUE(shows(painted(), model, 40, 30));
}

TEST_F(ScrollTest, KeysScrollThroughTheBarsOfLargerDirections) {
  resize(150, 60);
  key(vkey_down);
  expect_bars(1, 0);
  key(vkey_right);
  key(vkey_right);
  expect_bars(1, 2);
  key(vkey_down, key_virtual | key_up);  // a key going up scrolls nothing
  expect_bars(1, 2);
  key(vkey_page_down);
  expect_bars(40, 2);
  key(vkey_page_down, key_virtual | key_ctrl);  // Ctrl: across
  expect_bars(40, 50);
  key(vkey_home);  // Home and End: both ways
  expect_bars(0, 0);
  key(vkey_end);
  expect_bars(40, 50);
  key(vkey_left, key_character);  // not a virtual key
  expect_bars(40, 50);
  // Taller than the bitmap: up and down go nowhere; across still works.
  resize(150, 150);
  key(vkey_up);
  key(vkey_left);
  expect_bars(0, 49);
}

TEST_F(ScrollTest, TheMouseWorksTheBars) {
  resize(150, 60);
  // The frame now has its size from creation (client 200 x 100 plus bars):
  // the vertical bar is the 16 columns right of the client, 100 high.
  detail::Window* frame = detail::find_window(frame_);
  ASSERT_NE(frame, nullptr);
  int bar_x = 200 + 8;
  auto click = [&](int x, int y) {
    detail::user_mouse(*frame, detail::MouseAction::Press, x, y);
    detail::user_mouse(*frame, detail::MouseAction::Release, x, y);
  };
  click(bar_x, 99);  // the down arrow
  expect_bars(1, 0);
  click(bar_x, 2);  // the up arrow
  expect_bars(0, 0);
  click(bar_x, 70);  // the trough below the thumb
  expect_bars(40, 0);
  // Dragging the thumb from the bottom to the top tracks back to 0.
  detail::user_mouse(*frame, detail::MouseAction::Press, bar_x, 80);
  detail::user_mouse(*frame, detail::MouseAction::Move, bar_x, 70);
  EXPECT_GT(data().y_scroll, 0);
  EXPECT_LT(data().y_scroll, 40);
  detail::user_mouse(*frame, detail::MouseAction::Move, bar_x, -200);
  detail::user_mouse(*frame, detail::MouseAction::Release, bar_x, -200);
  expect_bars(0, 0);
  click(190, 100 + 8);  // the right arrow of the horizontal bar
  expect_bars(0, 1);
}

class OlderSystemTest : public ScrollTest {
 protected:
  void SetUp() override { make(false); }
};

TEST_F(OlderSystemTest, BarsGetNoThumbSizeBefore1_2) {
  resize(150, 60);
  EXPECT_TRUE(bar(vbar_).enabled);
  EXPECT_FALSE(bar(vbar_).thumb_sized);
  EXPECT_EQ(bar(vbar_).last, 40);
}

}  // namespace
}  // namespace sv::pm::test
