// The window system of the OS/2-like layer (see window_system.h): the one
// table of windows and classes, the message queue that other threads may
// post to, the standard frame with its scroll bars, and painting. The
// display back end (x_display.cpp or the headless one) only shows frames
// and reports the user's input; everything a window does is decided here,
// the same with a display and without.
#include "platform/os2/window_system.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

#include "platform/os2/kernel.h"
#include "platform/os2/layer_internal.h"

namespace sv::os2 {

namespace detail {
namespace {

// In pixels: the width of a vertical bar and the height of a horizontal one, the longest an arrow
// button gets, and the length of a thumb that has no size of its own.
constexpr int bar_thickness = 16;
// The shortest a proportional thumb gets, however small the visible share; a trough shorter than
// this lowers the limit to its own length.
constexpr int least_thumb = 8;

// Colours are 0xRRGGBB, the pixel layout write_png takes apart.
constexpr std::uint32_t bar_trough_rgb = 0xE4E4E4;
constexpr std::uint32_t bar_button_rgb = 0xC0C0C0;
constexpr std::uint32_t bar_arrow_rgb = 0x303030;
constexpr std::uint32_t bar_disabled_arrow_rgb = 0x9A9A9A;
constexpr std::uint32_t bar_thumb_rgb = 0x7C7C7C;
constexpr std::uint32_t corner_rgb = 0xC8C8C8;

// What Win16CreateStdWindow copies into each new client. `words` counts bytes, not slots.
struct ClassRecord {
  WindowProcedure procedure = nullptr;
  std::uint32_t style = 0;
  std::uint16_t words = 0;
};

// The whole window system. It lives for the rest of the process once made,
// so that a thread posting late never meets freed memory.
struct System {
  std::mutex lock;  // the table of windows and the queue; other threads post
  // Ordered by handle, and handles are given out in rising order, so a walk meets the oldest
  // windows first. The table owns the windows; a Window* stays good while others are added, until
  // its own entry is erased.
  std::map<WindowHandle, std::unique_ptr<Window>> windows;
  // Win16Terminate does not reset this, so after a new start an old handle does not name a new
  // window.
  WindowHandle next_handle = desktop_window + 1;
  std::deque<QueueMessage> posted;
  // While this is false, Win16PostMsg refuses messages.
  bool has_queue = false;

  bool initialised = false;
  std::map<std::string, ClassRecord> classes;
  std::unique_ptr<Backend> backend;
  std::vector<PointerResource> resources;
  // Empty means no images are written.
  std::string png_path;
  // The client window whose picture changed since the image was last
  // written: the image follows once the window has stood still a moment
  // (or at its end), not at every change, which costs far more than drawing.
  WindowHandle png_waiting = 0;
  // An eventfd that poll() in Win16GetMsg watches, so that a post from another thread ends the
  // wait; -1 while the system is not initialised.
  int wake_fd = -1;
  // Set on entry to Win16GetMsg, cleared when WM_QUIT is taken out or at Win16Terminate. It tells
  // request_close_from_signal whether a loop is there to act on the request.
  std::atomic<bool> loop_running{false};
  // Set by request_close_from_signal and taken back by Win16GetMsg, which turns it into an
  // ordinary close.
  std::atomic<bool> close_requested{false};
  WindowHandle captured_bar = 0;  // the scroll bar the mouse button went down on
};

// How long a changed picture stands still before its image is written.
constexpr int png_still_ms = 150;

System& sys() {
  static System* system = new System;
  return *system;
}

// The eventfd adds up what is written, so several wakes before the loop reads it count as one. The
// result can be ignored: a write refused because the counter is full leaves the descriptor
// readable anyway.
void wake_loop() {
  std::uint64_t one = 1;
  if (sys().wake_fd >= 0) (void)!write(sys().wake_fd, &one, sizeof one);
}

int width_of(const Window& w) { return w.rect.right - w.rect.left; }
// Window rectangles have their origin at the lower left, so top is the larger value.
int height_of(const Window& w) { return w.rect.top - w.rect.bottom; }

// The handle is drawn and the entry made under one lock, so a posting thread sees the window
// complete or not at all. The pointer returned is still owned by the table.
Window* add_window(std::unique_ptr<Window> w) {
  std::lock_guard<std::mutex> hold(sys().lock);
  w->handle = sys().next_handle++;
  Window* p = w.get();
  sys().windows[p->handle] = std::move(w);
  return p;
}

// Should two children share an id, the older one is found. The table is read without the lock, so
// this belongs on the thread that creates and destroys windows.
Window* child_with_id(WindowHandle parent, std::uint16_t id) {
  for (auto& [h, w] : sys().windows)
    if (w->parent == parent && w->id == id) return w.get();
  return nullptr;
}

// --- Scroll bars ---

struct BarGeometry {
  int length = 0;       // along the bar
  int arrow = 0;        // each arrow button's length
  int thumb_start = 0;  // from the bar's start; thumb_end == thumb_start when there is none
  int thumb_end = 0;
  // How far the thumb can travel: a length of 100 with arrows of 16 and a thumb of 20 leaves 48.
  int span() const { return length - 2 * arrow - (thumb_end - thumb_start); }
};

// For example, a bar 200 long has arrows of 16 and a trough of 168. With 50 of 200 visible the
// thumb is 42 and can travel 126; position 75 in the range 0 to 150 puts it 63 into the trough,
// from 79 to 121.
BarGeometry geometry_of(const Window& b) {
  BarGeometry g;
  g.length = b.vertical ? height_of(b) : width_of(b);
  // Half the length at most, so the two buttons of a short bar do not overlap: 20 gives two of 10
  // and no trough.
  g.arrow = std::min(bar_thickness, g.length / 2);
  int trough = g.length - 2 * g.arrow;
  const ScrollBarState& s = b.bar;
  // A disabled bar, an empty range or no room means no thumb, which the rest of the code
  // recognises by start == end. Returning here also keeps the division by last - first below from
  // meeting zero.
  if (!b.enabled || s.last <= s.first || trough <= 0) {
    g.thumb_start = g.thumb_end = g.arrow;
    return g;
  }
  int thumb = std::min(bar_thickness, trough);
  // The lower limit is itself held to the trough, because std::clamp needs its low bound not to
  // exceed its high one. The product is taken in long long so that it cannot overflow an int.
  if (s.thumb_sized && s.total > 0)
    thumb = std::clamp(static_cast<int>(static_cast<long long>(trough) * s.visible / s.total),
                       std::min(least_thumb, trough), trough);
  int span = trough - thumb;
  // At `first` the thumb touches the back button, at `last` the other one. This relies on the
  // position lying inside the range, which SBM_SETSCROLLBAR sees to.
  g.thumb_start = g.arrow + static_cast<int>(static_cast<long long>(span) * (s.position - s.first) /
                                             (s.last - s.first));
  g.thumb_end = g.thumb_start + thumb;
  return g;
}

// Fills a part of a bar given along and across its length.
void fill_bar_part(Window& frame, const SurfaceArea& area, bool vertical, int from, int to,
                   int across_from, int across_to, std::uint32_t rgb) {
  // Bars have no surface of their own; they are drawn into the frame's, so `area` supplies the
  // offset. This swap of axes lets the drawing code above it be written once for both directions.
  if (vertical)
    frame.surface.fill(area.x0 + across_from, area.y0 + from, area.x0 + across_to, area.y0 + to,
                       rgb);
  else
    frame.surface.fill(area.x0 + from, area.y0 + across_from, area.x0 + to, area.y0 + across_to,
                       rgb);
}

// A triangle pointing back (up or left) or on (down or right) in the button
// that starts at `from`.
void draw_arrow(Window& frame, const SurfaceArea& area, bool vertical, int from, int size,
                bool back, std::uint32_t rgb) {
  // Drawn as slices across the bar. A button of 16 gives a depth of 4 starting 6 in, with slices
  // 2, 4, 6 and 8 wide for a back arrow and the same in reverse for the other.
  int across = vertical ? area.x1 - area.x0 : area.y1 - area.y0;
  int depth = std::max(1, size / 4);
  int mid = across / 2;
  int start = from + (size - depth) / 2;
  for (int i = 0; i < depth; ++i) {
    // A back arrow has its tip in the first slice and widens; the other starts wide and ends in
    // its tip.
    int half = back ? i : depth - 1 - i;
    fill_bar_part(frame, area, vertical, start + i, start + i + 1, mid - half - 1, mid + half + 1,
                  rgb);
  }
}

// Redraws the whole bar from its present state, so callers change the state first and then call
// this.
void draw_bar(Window& b) {
  Window* frame = frame_of(b);
  if (!frame) return;
  SurfaceArea area = surface_area_of(b, Rect{0, 0, width_of(b), height_of(b)});
  if (area.empty()) return;
  BarGeometry g = geometry_of(b);
  int across = b.vertical ? area.x1 - area.x0 : area.y1 - area.y0;
  fill_bar_part(*frame, area, b.vertical, 0, g.length, 0, across, bar_trough_rgb);
  std::uint32_t arrow = b.enabled ? bar_arrow_rgb : bar_disabled_arrow_rgb;
  // The first pass draws the button at the bar's start, the second the one at its end; each is
  // inset by a pixel so that the trough shows as a border.
  for (int end = 0; end < 2; ++end) {
    int from = end == 0 ? 0 : g.length - g.arrow;
    fill_bar_part(*frame, area, b.vertical, from + 1, from + g.arrow - 1, 1, across - 1,
                  bar_button_rgb);
    draw_arrow(*frame, area, b.vertical, from, g.arrow, end == 0, arrow);
  }
  if (g.thumb_end > g.thumb_start)
    fill_bar_part(*frame, area, b.vertical, g.thumb_start + 1, g.thumb_end - 1, 2, across - 2,
                  bar_thumb_rgb);
  // A hidden frame still has its surface kept up to date; draw_frame presents all of it when the
  // frame is shown.
  if (frame->shown) sys().backend->present(*frame, area);
}

// The bar's id goes in the low half of mp1, the position and command in the low and high halves of
// mp2. The owner is the frame, whose procedure hands the message on to the client. It is sent, not
// posted, so the owner has handled it on return.
void notify_scroll(Window& b, std::uint16_t command, std::uint16_t position) {
  Win16SendMsg(b.owner, b.vertical ? WM_VSCROLL : WM_HSCROLL, make_param(b.id, 0),
               make_param(position, command));
}

// One complete step: the command, then scroll_end with the position the owner has set meanwhile.
// The handler may destroy the bar, so it is looked up again by handle and `b` is not used after
// the first message.
void scroll_command(Window& b, std::uint16_t command, std::uint16_t position) {
  WindowHandle h = b.handle;
  notify_scroll(b, command, position);
  if (Window* again = find_window(h)) notify_scroll(*again, scroll_end, again->bar.position);
}

// Keys a scroll bar works with, by its direction.
bool key_command(const Window& b, std::uint16_t vkey, std::uint16_t& command,
                 std::uint16_t& position) {
  // Line and page commands carry the present position; Home and End replace it with an end of the
  // range.
  position = b.bar.position;
  switch (vkey) {
    case vkey_up:
    case vkey_left:
      // Up works on a vertical bar and Left on a horizontal one. Up on a horizontal bar compares
      // true with false and is refused, as is Left on a vertical one.
      if ((vkey == vkey_up) != b.vertical) return false;
      command = scroll_line_back;
      return true;
    case vkey_down:
    case vkey_right:
      if ((vkey == vkey_down) != b.vertical) return false;
      command = scroll_line_on;
      return true;
    case vkey_page_up:
      command = scroll_page_back;
      return true;
    case vkey_page_down:
      command = scroll_page_on;
      return true;
    case vkey_home:
      command = scroll_slider_position;
      position = b.bar.first;
      return true;
    case vkey_end:
      command = scroll_slider_position;
      position = b.bar.last;
      return true;
    default:
      return false;
  }
}

// The two SBM messages store state and redraw without notifying the owner, so an owner can set the
// position while handling a scroll message without starting another.
MsgResult scroll_bar_procedure(WindowHandle handle, std::uint32_t msg, MsgParam mp1, MsgParam mp2) {
  Window* b = find_window(handle);
  if (!b) return 0;
  switch (msg) {
    case SBM_SETSCROLLBAR:
      b->bar.first = param_low(mp2);
      b->bar.last = param_high(mp2);
      // The position is forced into the range: 25 in a range of 0 to 10 becomes 10. Taking the
      // maximum for the upper bound keeps std::clamp valid when `last` comes in below `first`.
      b->bar.position =
          std::clamp(param_low(mp1), b->bar.first, std::max(b->bar.first, b->bar.last));
      draw_bar(*b);
      return 1;
    case SBM_SETTHUMBSIZE:
      b->bar.visible = param_low(mp1);
      b->bar.total = param_high(mp1);
      // From now on the thumb is proportional, though geometry_of falls back to the fixed length
      // while `total` is zero.
      b->bar.thumb_sized = true;
      draw_bar(*b);
      return 1;
    case WM_CHAR: {
      std::uint16_t flags = param_low(mp1), command = 0, position = 0;
      // Releases and plain characters are reported as not handled, so one key stroke scrolls once.
      if (!b->enabled || !(flags & key_virtual) || (flags & key_up)) return 0;
      if (!key_command(*b, param_high(mp2), command, position)) return 0;
      scroll_command(*b, command, position);
      return 1;
    }
    default:
      return Win16DefWindowProc(handle, msg, mp1, mp2);
  }
}

// The mouse on a scroll bar, t along the bar from its start.
void bar_press(Window& b, int t) {
  if (!b.enabled) return;
  BarGeometry g = geometry_of(b);
  // Recorded for arrow and trough presses too, and before any message goes out: if a handler
  // destroys the bar, destroy_tree can then clear the capture.
  sys().captured_bar = b.handle;
  if (t < g.arrow) return scroll_command(b, scroll_line_back, b.bar.position);
  if (t >= g.length - g.arrow) return scroll_command(b, scroll_line_on, b.bar.position);
  // Without a thumb the trough has no "before" and "after", so a press there does nothing.
  if (g.thumb_end == g.thumb_start) return;
  if (t < g.thumb_start) return scroll_command(b, scroll_page_back, b.bar.position);
  if (t >= g.thumb_end) return scroll_command(b, scroll_page_on, b.bar.position);
  // Remembering where on the thumb it was grabbed keeps it from jumping to the pointer at the
  // first move. A drag_grab below zero means no drag is going on.
  b.drag_grab = t - g.thumb_start;
  b.tracked = b.bar.position;
}

// Reports the position under the pointer but leaves bar.position alone; the thumb moves when the
// owner answers with SBM_SETSCROLLBAR.
void bar_drag(Window& b, int t) {
  if (b.drag_grab < 0) return;
  BarGeometry g = geometry_of(b);
  int span = g.span();
  int range = b.bar.last - b.bar.first;
  if (span <= 0 || range <= 0) return;
  long long offset = std::clamp(t - b.drag_grab - g.arrow, 0, span);
  // The reverse of geometry_of, rounded to the nearest position: with a travel of 126 and a range
  // of 150, an offset of 10 is 11.9 positions and gives 12, where plain division would give 11.
  int position = b.bar.first + static_cast<int>((offset * range + span / 2) / span);
  // Several pixels may map to one position; the owner hears of it once.
  if (position == b.tracked) return;
  b.tracked = position;
  notify_scroll(b, scroll_slider_track, static_cast<std::uint16_t>(position));
}

void bar_release(Window& b) {
  if (b.drag_grab < 0) return;
  // The drag is ended before the messages go out, since their handlers may destroy the bar.
  b.drag_grab = -1;
  scroll_command(b, scroll_slider_position, static_cast<std::uint16_t>(b.tracked));
}

// --- Frames ---

bool has_child(const Window& frame, std::uint16_t id) {
  return child_with_id(frame.handle, id) != nullptr;
}

// Draws the frame's own parts, not the client's picture, which comes with its WM_PAINT.
void draw_frame(Window& frame) {
  bool v = has_child(frame, frame_id_vertical_scroll);
  bool h = has_child(frame, frame_id_horizontal_scroll);
  // The square where both bars meet belongs to neither child, so the frame has to fill it.
  if (v && h)
    frame.surface.fill(frame.surface.width - bar_thickness, frame.surface.height - bar_thickness,
                       frame.surface.width, frame.surface.height, corner_rgb);
  for (auto& [handle, w] : sys().windows)
    if (w->parent == frame.handle && w->kind == WindowKind::ScrollBar) draw_bar(*w);
  if (frame.shown)
    sys().backend->present(frame, SurfaceArea{0, 0, frame.surface.width, frame.surface.height});
}

// Places the client and the scroll bars inside the frame's new size.
void set_frame_size(Window& frame, int width, int height) {
  // Negative sizes count as zero. The lower left corner stays where it is, and the surface gets
  // its new size before anything is drawn into it.
  width = std::max(width, 0);
  height = std::max(height, 0);
  frame.rect.right = frame.rect.left + width;
  frame.rect.top = frame.rect.bottom + height;
  frame.surface.resize(width, height, background_rgb);
  Window* client = child_with_id(frame.handle, frame_id_client);
  Window* vbar = child_with_id(frame.handle, frame_id_vertical_scroll);
  Window* hbar = child_with_id(frame.handle, frame_id_horizontal_scroll);
  // With both bars, a frame of 300 by 200 gives right = 284 and bottom = 16: the vertical bar
  // spans 284 to 300 across and 16 to 200 up, the horizontal one 0 to 284 and 0 to 16, and the
  // client has the rest. The limits keep tiny frames from producing negative sizes.
  int right = std::max(0, width - (vbar ? bar_thickness : 0));
  int bottom = std::min(height, hbar ? bar_thickness : 0);
  if (vbar) vbar->rect = Rect{right, bottom, width, height};
  if (hbar) hbar->rect = Rect{0, 0, right, bottom};
  if (!client) return draw_frame(frame);
  // Kept because WM_SIZE reports the old size as well as the new one.
  Rect old = client->rect;
  client->rect = Rect{0, bottom, right, height};
  WindowHandle client_handle = client->handle;
  draw_frame(frame);
  client->invalid = true;
  // Sent last, and just when the client's size differs: its handler may destroy windows, so
  // nothing here touches them afterwards.
  if (width_of(*client) != old.right - old.left || height_of(*client) != old.top - old.bottom)
    Win16SendMsg(client_handle, WM_SIZE, make_param(old.right - old.left, old.top - old.bottom),
                 make_param(right, height - bottom));
}

MsgResult frame_procedure(WindowHandle handle, std::uint32_t msg, MsgParam mp1, MsgParam mp2) {
  Window* frame = find_window(handle);
  if (!frame) return 0;
  Window* client = child_with_id(handle, frame_id_client);
  switch (msg) {
    case WM_SETICON:
      // An icon handle is a place in the resource list plus one, as Win16LoadPointer makes it;
      // zero and handles past the end leave the icon unchanged.
      if (mp1 >= 1 && mp1 <= sys().resources.size())
        sys().backend->set_icon(*frame, sys().resources[mp1 - 1]);
      return 1;
    case WM_CLOSE:
    case WM_CHAR:
    case WM_HSCROLL:
    case WM_VSCROLL:
      // The frame passes these to its client.
      if (client) return Win16SendMsg(client->handle, msg, mp1, mp2);
      return Win16DefWindowProc(handle, msg, mp1, mp2);
    default:
      // Application messages sent to the frame reach the client too, so a caller needs just the
      // frame's handle.
      if (msg >= user_message_base && client) return Win16SendMsg(client->handle, msg, mp1, mp2);
      return Win16DefWindowProc(handle, msg, mp1, mp2);
  }
}

// Handles are gathered, not pointers, because the messages sent below may change the table; each
// is looked up again before use. A parent gets WM_DESTROY while its children still exist.
void destroy_tree(WindowHandle handle) {
  std::vector<WindowHandle> children;
  for (auto& [h, w] : sys().windows)
    if (w->parent == handle) children.push_back(h);
  Window* w = find_window(handle);
  if (!w) return;
  // This must come before WM_DESTROY and before the children go, while client and surface are both
  // there to be written.
  if (w->kind == WindowKind::Frame && !sys().png_path.empty())
    if (Window* client = child_with_id(handle, frame_id_client)) {
      // The last image shows the whole picture, painted if it was waiting.
      WindowHandle c = client->handle;
      if (client->invalid) Win16SendMsg(c, WM_PAINT, 0, 0);
      write_window_png(c, sys().png_path.c_str());
      if (sys().png_waiting == c) sys().png_waiting = 0;
    }
  Win16SendMsg(handle, WM_DESTROY, 0, 0);
  for (WindowHandle c : children) destroy_tree(c);
  // The back end is told before the entry is erased, so the Window it receives is still alive.
  if (Window* again = find_window(handle); again && again->kind == WindowKind::Frame)
    sys().backend->frame_destroyed(*again);
  if (sys().captured_bar == handle) sys().captured_bar = 0;
  // Locked for the erasing alone. Holding the lock while messages are sent would deadlock as soon
  // as a handler posted one, since Win16PostMsg takes the same mutex.
  std::lock_guard<std::mutex> hold(sys().lock);
  sys().windows.erase(handle);
}

Window* first_frame() {
  for (auto& [h, w] : sys().windows)
    if (w->kind == WindowKind::Frame) return w.get();
  return nullptr;
}

// Frames and scroll bars are drawn directly, so clients are the windows that wait here for a
// WM_PAINT.
Window* first_invalid() {
  for (auto& [h, w] : sys().windows)
    if (w->invalid && w->kind == WindowKind::Client) return w.get();
  return nullptr;
}

bool read_desktop_size(const char* text, int& width, int& height) {
  int w = 0, h = 0;
  char rest = 0;
  // The %c catches anything after the height: "800x600" converts two fields and passes, "800x600a"
  // converts three and fails. On failure the outputs are untouched, so the caller's defaults
  // stand.
  if (!text || std::sscanf(text, "%dx%d%c", &w, &h, &rest) != 2) return false;
  if (w < 1 || h < 1 || w > 16384 || h > 16384) return false;
  width = w;
  height = h;
  return true;
}

bool terminate_by_closing() { return request_close_from_signal(); }

}  // namespace

// Grows to the smallest rectangle holding both: 0,0 to 10,10 joined with 20,5 to 30,8 becomes 0,0
// to 30,10. Empty areas are left out, or their zero corner would stretch the result.
void SurfaceArea::add(const SurfaceArea& a) {
  if (a.empty()) return;
  if (empty()) {
    *this = a;
    return;
  }
  x0 = std::min(x0, a.x0);
  y0 = std::min(y0, a.y0);
  x1 = std::max(x1, a.x1);
  y1 = std::max(y1, a.y1);
}

void Surface::resize(int w, int h, std::uint32_t rgb) {
  // What was there stays at the top left until it is painted anew.
  std::vector<std::uint32_t> fresh(static_cast<std::size_t>(w) * h, rgb);
  // Row by row, because a new width changes where each row starts in the buffer.
  for (int y = 0; y < std::min(h, height); ++y)
    std::copy_n(&at(0, y), std::min(w, width), &fresh[static_cast<std::size_t>(y) * w]);
  pixels.swap(fresh);
  width = w;
  height = h;
}

// The right and lower bounds are exclusive, and the area is clipped, so callers may pass parts
// that reach over an edge.
void Surface::fill(int x0, int y0, int x1, int y1, std::uint32_t rgb) {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, width);
  y1 = std::min(y1, height);
  for (int y = y0; y < y1; ++y) std::fill_n(&at(x0, y), std::max(0, x1 - x0), rgb);
}

// Gives null for an unknown or destroyed window. Any message sent may destroy windows, so code
// that goes on afterwards should call this again instead of keeping its pointer.
Window* find_window(WindowHandle handle) {
  auto it = sys().windows.find(handle);
  return it == sys().windows.end() ? nullptr : it->second.get();
}

// Looks one level up, as bars and clients are direct children of their frame; the desktop has
// none.
Window* frame_of(Window& w) {
  if (w.kind == WindowKind::Frame) return &w;
  Window* parent = find_window(w.parent);
  return parent && parent->kind == WindowKind::Frame ? parent : nullptr;
}

// Clips a rectangle in window coordinates and turns it upside down, as surfaces count rows from
// the top. In a frame 200 high with a client starting 16 up, a client rectangle from 10,20 to
// 50,60 becomes columns 10 to 50 and rows 124 to 164.
SurfaceArea surface_area_of(Window& w, const Rect& r) {
  Window* frame = frame_of(w);
  if (!frame) return {};
  // A frame's rectangle is its place on the desktop, which has no bearing on its own surface.
  int ox = w.kind == WindowKind::Frame ? 0 : w.rect.left;
  int oy = w.kind == WindowKind::Frame ? 0 : w.rect.bottom;
  int left = std::max(r.left, 0), right = std::min(r.right, width_of(w));
  int bottom = std::max(r.bottom, 0), top = std::min(r.top, height_of(w));
  if (left >= right || bottom >= top) return {};
  int fh = frame->surface.height;
  return SurfaceArea{ox + left, fh - (oy + top), ox + right, fh - (oy + bottom)};
}

void user_resized_frame(Window& frame, int width, int height) {
  // An unchanged size would otherwise cause a full redraw and a new WM_PAINT.
  if (width == width_of(frame) && height == height_of(frame)) return;
  set_frame_size(frame, width, height);
}

// Posted, so that the close is handled from the message loop and not in the middle of the back
// end's event handling.
void user_closed_frame(Window& frame) { Win16PostMsg(frame.handle, WM_CLOSE, 0, 0); }

// Moves and the release go to the bar that took the press, even with the pointer outside it; `t`
// may then lie beyond the bar, and bar_drag clamps it.
void user_mouse(Window& frame, MouseAction action, int x, int y) {
  if (action != MouseAction::Press) {
    Window* b = find_window(sys().captured_bar);
    if (!b) return;
    SurfaceArea area = surface_area_of(*b, Rect{0, 0, width_of(*b), height_of(*b)});
    int t = b->vertical ? y - area.y0 : x - area.x0;
    if (action == MouseAction::Move) return bar_drag(*b, t);
    // Let go before the release is handled, as that sends messages.
    sys().captured_bar = 0;
    return bar_release(*b);
  }
  for (auto& [h, w] : sys().windows) {
    if (w->parent != frame.handle || w->kind != WindowKind::ScrollBar) continue;
    SurfaceArea area = surface_area_of(*w, Rect{0, 0, width_of(*w), height_of(*w)});
    if (x < area.x0 || x >= area.x1 || y < area.y0 || y >= area.y1) continue;
    // Leaving at once matters: the press may run handlers that change the table this loop is
    // walking.
    return bar_press(*w, w->vertical ? y - area.y0 : x - area.x0);
  }
}

// One notch is three line steps followed by a single scroll_end. The position is read afresh for
// each, so steps the owner has carried out add up.
void user_wheel(Window& frame, bool vertical, bool back) {
  Window* b =
      child_with_id(frame.handle, vertical ? frame_id_vertical_scroll : frame_id_horizontal_scroll);
  if (!b || !b->enabled) return;
  for (int i = 0; i < 3; ++i) {
    Window* again = child_with_id(frame.handle, b->id);
    if (!again) return;
    notify_scroll(*again, back ? scroll_line_back : scroll_line_on, again->bar.position);
  }
  if (Window* again = child_with_id(frame.handle, b->id))
    notify_scroll(*again, scroll_end, again->bar.position);
}

void user_key(Window& frame, std::uint16_t flags, std::uint16_t vkey, std::uint16_t character) {
  // Keys go to the client, through the queue, as a focus window gets them.
  if (Window* client = child_with_id(frame.handle, frame_id_client))
    Win16PostMsg(client->handle, WM_CHAR, make_param(flags, 1), make_param(character, vkey));
}

// The dirty area is dropped even for a hidden frame: the drawing is in the surface already, and
// showing the frame presents it whole.
void present_dirty(PresentationSpaceData& ps) {
  Window* w = find_window(ps.window);
  Window* frame = w ? frame_of(*w) : nullptr;
  if (frame && frame->shown && !ps.dirty.empty()) {
    sys().backend->present(*frame, ps.dirty);
    // The image follows the client window's picture when it stands still.
    if (w->kind == WindowKind::Client && !sys().png_path.empty()) sys().png_waiting = w->handle;
  }
  ps.dirty = SurfaceArea{};
}

// The caller hands the result back to free_window_ps, which presents what was drawn before
// deleting it.
PresentationSpaceData* make_window_ps(WindowHandle window) {
  if (!find_window(window)) return nullptr;
  auto* ps = new PresentationSpaceData;
  ps->window = window;
  return ps;
}

void free_window_ps(PresentationSpaceData* ps) {
  if (!ps) return;
  present_dirty(*ps);
  delete ps;
}

}  // namespace detail

using namespace detail;

AnchorBlock Win16Initialize(std::uint16_t) {
  System& s = sys();
  if (s.initialised) return 1;
  const char* headless = std::getenv("SVPM_HEADLESS");
  const char* display = std::getenv("DISPLAY");
  // Unset, empty and "0" all leave the display wanted; any other value asks for the headless back
  // end.
  bool want_display = !(headless && *headless && std::strcmp(headless, "0") != 0);
  if (want_display && display && *display) {
    std::string reason;
    s.backend = make_x_backend(reason);
    if (!s.backend)
      std::fprintf(stderr, "%s: %s; showing the window off screen\n", program_invocation_short_name,
                   reason.c_str());
  }
  // Reached when headless was asked for, when DISPLAY is missing and when the display could not be
  // opened.
  if (!s.backend) {
    int width = 1024, height = 768;
    const char* size = std::getenv("SVPM_DESKTOP");
    if (size && *size && !read_desktop_size(size, width, height))
      std::fprintf(stderr, "%s: SVPM_DESKTOP=%s is not WIDTHxHEIGHT; the desktop is 1024x768\n",
                   program_invocation_short_name, size);
    s.backend = make_headless_backend(width, height);
  }
  const char* png = std::getenv("SVPM_PNG");
  s.png_path = png ? png : "";
  // It must not block: Win16GetMsg reads it until nothing is left.
  s.wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  auto desktop = std::make_unique<Window>();
  desktop->kind = WindowKind::Desktop;
  // Needs the back end, which knows the desktop's size, so that is made first.
  desktop->rect = Rect{0, 0, s.backend->desktop_width(), s.backend->desktop_height()};
  desktop->handle = desktop_window;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    s.windows[desktop_window] = std::move(desktop);
  }
  s.initialised = true;
  // Installed once the back end, the wake descriptor and the desktop exist.
  set_termination_hook(terminate_by_closing);
  return 1;
}

bool Win16Terminate(AnchorBlock) {
  System& s = sys();
  if (!s.initialised) return false;
  // Collected first, as destroy_tree erases from the table. The windows go while the back end
  // still lives, because destroying them calls it.
  std::vector<WindowHandle> tops;
  for (auto& [h, w] : s.windows)
    if (w->parent == desktop_window) tops.push_back(h);
  for (WindowHandle h : tops) destroy_tree(h);
  s.loop_running = false;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    s.windows.clear();
    s.posted.clear();
  }
  s.classes.clear();
  s.backend.reset();
  if (s.wake_fd >= 0) close(s.wake_fd);
  s.wake_fd = -1;
  s.initialised = false;
  return true;
}

QueueHandle Win16CreateMsgQueue(AnchorBlock, std::int16_t) {
  if (!sys().initialised) return 0;
  std::lock_guard<std::mutex> hold(sys().lock);
  sys().has_queue = true;
  return 1;
}

// There is one queue, with the handle 1. Messages still waiting in it are dropped.
bool Win16DestroyMsgQueue(QueueHandle queue) {
  if (queue != 1) return false;
  std::lock_guard<std::mutex> hold(sys().lock);
  sys().has_queue = false;
  sys().posted.clear();
  return true;
}

bool Win16RegisterClass(AnchorBlock, const char* class_name, WindowProcedure procedure,
                        std::uint32_t class_style, std::uint16_t window_words) {
  if (!sys().initialised || !class_name || !procedure) return false;
  // Registering a name again replaces its record; windows already made keep the procedure and
  // style they were given.
  sys().classes[class_name] = ClassRecord{procedure, class_style, window_words};
  return true;
}

WindowHandle Win16CreateStdWindow(WindowHandle parent, std::uint32_t frame_style,
                                  std::uint32_t* frame_flags, const char* client_class,
                                  const char* title, std::uint32_t client_style, std::uint32_t,
                                  std::uint16_t, WindowHandle* client_out, void* create_data) {
  System& s = sys();
  if (!s.initialised || parent != desktop_window || !client_class) return 0;
  auto cls = s.classes.find(client_class);
  if (cls == s.classes.end()) return 0;
  std::uint32_t flags = frame_flags ? *frame_flags : 0;

  auto made = std::make_unique<Window>();
  made->kind = WindowKind::Frame;
  made->parent = desktop_window;
  made->procedure = frame_procedure;
  made->frame_flags = flags;
  made->title = title && *title ? title : program_invocation_short_name;
  Window* frame = add_window(std::move(made));
  WindowHandle frame_handle = frame->handle;
  s.backend->frame_created(*frame);

  // The frame is both parent and owner, and the owner is where a bar's scroll messages go.
  auto add_child = [&](WindowKind kind, std::uint16_t id, WindowProcedure procedure) {
    auto w = std::make_unique<Window>();
    w->kind = kind;
    w->parent = w->owner = frame_handle;
    w->id = id;
    w->procedure = procedure;
    return add_window(std::move(w));
  };
  if (flags & frame_vertical_scroll)
    add_child(WindowKind::ScrollBar, frame_id_vertical_scroll, scroll_bar_procedure)->vertical =
        true;
  if (flags & frame_horizontal_scroll)
    add_child(WindowKind::ScrollBar, frame_id_horizontal_scroll, scroll_bar_procedure);
  Window* client = add_child(WindowKind::Client, frame_id_client, cls->second.procedure);
  client->class_style = cls->second.style | client_style;
  // Bytes are rounded up to slots of four, each holding one pointer: 6 bytes give 2 slots.
  client->words.assign((cls->second.words + 3) / 4, nullptr);
  WindowHandle client_handle = client->handle;
  set_frame_size(*frame, 0, 0);

  // A result other than zero refuses the window, and the caller gets 0 with client_out untouched.
  if (Win16SendMsg(client_handle, WM_CREATE, reinterpret_cast<MsgParam>(create_data), 0) != 0) {
    // Refused: the windows go without further messages.
    if (Window* f = find_window(frame_handle)) s.backend->frame_destroyed(*f);
    std::lock_guard<std::mutex> hold(s.lock);
    for (auto it = s.windows.begin(); it != s.windows.end();)
      it = it->second->handle == frame_handle || it->second->parent == frame_handle
               ? s.windows.erase(it)
               : std::next(it);
    return 0;
  }
  // The WM_CREATE handler may have destroyed the frame, so the earlier pointer cannot be relied
  // on.
  frame = find_window(frame_handle);
  if (!frame) return 0;
  if (Window* c = find_window(client_handle)) c->invalid = true;
  if (frame_style & style_visible) Win16SetWindowPos(frame_handle, 0, 0, 0, 0, 0, position_show);
  if (client_out) *client_out = client_handle;
  return frame_handle;
}

PointerHandle Win16LoadPointer(WindowHandle, std::uint32_t, std::uint16_t id) {
  // The handle is the place plus one, which keeps 0 free for "not found": the third resource gets
  // 3.
  const auto& r = sys().resources;
  for (std::size_t i = 0; i < r.size(); ++i)
    if (r[i].id == id) return static_cast<PointerHandle>(i + 1);
  return 0;
}

// Calls the procedure directly on the caller's thread, with no lock taken here, so handlers are
// free to post, create or destroy. An unknown window gives 0.
MsgResult Win16SendMsg(WindowHandle window, std::uint32_t msg, MsgParam mp1, MsgParam mp2) {
  Window* w = find_window(window);
  if (!w || !w->procedure) return 0;
  return w->procedure(window, msg, mp1, mp2);
}

// May be called from other threads, hence the lock around both the check and the push. Window 0 is
// accepted, as WM_QUIT belongs to no window. A window destroyed before its message is dispatched
// does no harm: Win16SendMsg then finds none and returns 0.
bool Win16PostMsg(WindowHandle window, std::uint32_t msg, MsgParam mp1, MsgParam mp2) {
  System& s = sys();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.has_queue) return false;
    if (window != 0 && s.windows.find(window) == s.windows.end()) return false;
    s.posted.push_back(QueueMessage{window, msg, mp1, mp2});
  }
  // After the lock is released, so the woken loop does not run straight into it.
  wake_loop();
  return true;
}

// Each turn tries the queue, then a close request, then the back end's events, then painting, and
// waits when all have nothing. The window and message filters are ignored.
bool Win16GetMsg(AnchorBlock, QueueMessage* message, WindowHandle, std::uint32_t, std::uint32_t) {
  System& s = sys();
  s.loop_running = true;
  for (;;) {
    {
      std::lock_guard<std::mutex> hold(s.lock);
      if (!s.posted.empty()) {
        *message = s.posted.front();
        s.posted.pop_front();
        if (message->msg == WM_QUIT) s.loop_running = false;
        return message->msg != WM_QUIT;
      }
    }
    // Handled as if the user had closed the oldest frame, so the client can still react; with no
    // frame left the loop is ended directly.
    if (s.close_requested.exchange(false)) {
      if (Window* frame = first_frame())
        user_closed_frame(*frame);
      else
        Win16PostMsg(0, WM_QUIT, 0, 0);
      continue;
    }
    // Events may post messages, so the queue is checked again before painting: input goes ahead of
    // WM_PAINT.
    s.backend->handle_events();
    {
      std::lock_guard<std::mutex> hold(s.lock);
      if (!s.posted.empty()) continue;
    }
    // WM_PAINT is made up here and not queued, so many invalidations before this point lead to one
    // painting.
    if (Window* w = first_invalid()) {
      *message = QueueMessage{w->handle, WM_PAINT, 0, 0};
      return true;
    }
    pollfd fds[2] = {{s.wake_fd, POLLIN, 0}, {s.backend->event_fd(), POLLIN, 0}};
    int n = fds[1].fd >= 0 ? 2 : 1;
    // With an image waiting the wait is limited; otherwise it lasts until something happens. A
    // signal ends it with EINTR, and the next turn sees any close request.
    const int ready = poll(fds, n, s.png_waiting != 0 ? png_still_ms : -1);
    if (ready < 0 && errno != EINTR) return false;
    // Nothing happened for the whole period, so the picture has stood still. Any wake or event
    // before that starts the period anew.
    if (ready == 0 && s.png_waiting != 0) {
      write_window_png(s.png_waiting, s.png_path.c_str());
      s.png_waiting = 0;
    }
    std::uint64_t count;
    // Emptied before the queue is looked at again. A post pushes first and wakes second, so one
    // arriving now is either found in the queue or ends the next wait.
    while (read(s.wake_fd, &count, sizeof count) > 0) {
    }
  }
}

MsgResult Win16DispatchMsg(AnchorBlock, const QueueMessage* message) {
  MsgResult r = Win16SendMsg(message->window, message->msg, message->mp1, message->mp2);
  // Cleared even if the procedure did not do it, or the loop would hand out the same WM_PAINT for
  // ever. The handler may have destroyed the window, hence the new lookup.
  if (message->msg == WM_PAINT)
    if (Window* w = find_window(message->window)) w->invalid = false;
  return r;
}

bool Win16DestroyWindow(WindowHandle window) {
  if (window == desktop_window || !find_window(window)) return false;
  destroy_tree(window);
  return true;
}

WindowHandle Win16QueryWindow(WindowHandle window, std::int16_t relation, bool) {
  Window* w = find_window(window);
  if (!w) return 0;
  if (relation == window_parent) return w->parent;
  if (relation == window_owner) return w->owner;
  return 0;
}

WindowHandle Win16WindowFromID(WindowHandle parent, std::uint16_t id) {
  Window* w = child_with_id(parent, id);
  return w ? w->handle : 0;
}

bool Win16SetWindowPtr(WindowHandle window, std::int16_t index, void* pointer) {
  Window* w = find_window(window);
  // The index is a byte offset and must be a multiple of 4: offset 4 is the second slot. Other
  // offsets and those past the class's words are refused.
  if (!w || index < 0 || index % 4 || static_cast<std::size_t>(index / 4) >= w->words.size())
    return false;
  w->words[index / 4] = pointer;
  return true;
}

void* Win16QueryWindowPtr(WindowHandle window, std::int16_t index) {
  Window* w = find_window(window);
  if (!w || index < 0 || index % 4 || static_cast<std::size_t>(index / 4) >= w->words.size())
    return nullptr;
  return w->words[index / 4];
}

// Turns a client rectangle into the frame's or back. With both bars, a client from 0,0 to 284,184
// gives a frame from 0,-16 to 300,184, which agrees with set_frame_size.
bool Win16CalcFrameRect(WindowHandle frame, Rect* rect, bool rect_is_frame) {
  Window* f = find_window(frame);
  if (!f || f->kind != WindowKind::Frame || !rect) return false;
  int across = has_child(*f, frame_id_vertical_scroll) ? bar_thickness : 0;
  int below = has_child(*f, frame_id_horizontal_scroll) ? bar_thickness : 0;
  int sign = rect_is_frame ? -1 : 1;
  rect->right += sign * across;
  rect->bottom -= sign * below;
  return true;
}

bool Win16QueryWindowRect(WindowHandle window, Rect* rect) {
  Window* w = find_window(window);
  if (!w || !rect) return false;
  *rect = Rect{0, 0, width_of(*w), height_of(*w)};
  return true;
}

// Moves, then sizes, then shows. Sizing can run a WM_SIZE handler, so the window is looked up
// again before each later step.
bool Win16SetWindowPos(WindowHandle window, WindowHandle, std::int32_t x, std::int32_t y,
                       std::int32_t cx, std::int32_t cy, std::uint32_t flags) {
  Window* w = find_window(window);
  if (!w || w->kind != WindowKind::Frame) return false;
  if (flags & position_move) {
    int width = width_of(*w), height = height_of(*w);
    // x and y give the lower left corner; the size is kept.
    w->rect = Rect{x, y, x + width, y + height};
  }
  if (flags & position_size) set_frame_size(*w, cx, cy);
  if (Window* again = find_window(window); again && (flags & (position_move | position_size)))
    sys().backend->frame_placed(*again);
  if (Window* again = find_window(window); again && (flags & position_show) && !again->shown) {
    // Must be set before draw_frame, which presents nothing for a hidden frame.
    again->shown = true;
    sys().backend->frame_shown(*again);
    draw_frame(*again);
  }
  return true;
}

bool Win16OffsetRect(AnchorBlock, Rect* rect, std::int32_t dx, std::int32_t dy) {
  if (!rect) return false;
  rect->left += dx;
  rect->right += dx;
  rect->bottom += dy;
  rect->top += dy;
  return true;
}

// The rectangle is ignored and the whole window counts. Bars are redrawn at once, while a client
// is marked and painted from the message loop.
bool Win16InvalidateRect(WindowHandle window, const Rect*, bool) {
  Window* w = find_window(window);
  if (!w) return false;
  if (w->kind == WindowKind::Frame) {
    if (Window* client = child_with_id(window, frame_id_client)) client->invalid = true;
    draw_frame(*w);
  } else if (w->kind == WindowKind::ScrollBar) {
    draw_bar(*w);
  } else {
    w->invalid = true;
  }
  return true;
}

bool Win16EnableWindow(WindowHandle window, bool enable) {
  Window* w = find_window(window);
  if (!w) return false;
  w->enabled = enable;
  // Ends a drag without a final message, since bar_release does nothing once drag_grab is
  // negative.
  if (!enable) w->drag_grab = -1;
  if (w->kind == WindowKind::ScrollBar) draw_bar(*w);
  return true;
}

std::uint16_t Win16MessageBox(WindowHandle, WindowHandle owner, const char* text, const char* title,
                              std::uint16_t, std::uint16_t) {
  Window* w = find_window(owner);
  Window* frame = w ? frame_of(*w) : nullptr;
  return sys().backend->message_box(frame, text ? text : "", title ? title : "");
}

// An unhandled WM_CLOSE ends the message loop by posting WM_QUIT; the window itself stays until it
// is destroyed.
MsgResult Win16DefWindowProc(WindowHandle window, std::uint32_t msg, MsgParam, MsgParam) {
  switch (msg) {
    case WM_CLOSE:
      Win16PostMsg(0, WM_QUIT, 0, 0);
      return 0;
    case WM_PAINT:
      if (Window* w = find_window(window)) w->invalid = false;
      return 0;
    default:
      return 0;
  }
}

void bind_pointer_resources(std::span<const PointerResource> resources) {
  // Replaces the list. Pointer handles are places in it, so those loaded earlier now refer to the
  // new entries.
  sys().resources.assign(resources.begin(), resources.end());
}

bool query_scroll_bar(WindowHandle scroll_bar, ScrollBarState* state) {
  Window* w = find_window(scroll_bar);
  if (!w || w->kind != WindowKind::ScrollBar || !state) return false;
  *state = w->bar;
  // Win16EnableWindow changes the window's flag and not the one in `bar`, so it is copied over
  // here.
  state->enabled = w->enabled;
  return true;
}

// Also true before a back end exists.
bool running_headless() { return !sys().backend || sys().backend->headless(); }

// Writes the surface as it stands, without painting first; a caller wanting the latest picture
// sends WM_PAINT before, as destroy_tree does.
bool write_window_png(WindowHandle window, const char* path) {
  Window* w = find_window(window);
  Window* frame = w ? frame_of(*w) : nullptr;
  if (!frame || !path) return false;
  SurfaceArea area = surface_area_of(*w, Rect{0, 0, width_of(*w), height_of(*w)});
  return write_png(frame->surface, area.x0, area.y0, area.x1, area.y1, path);
}

// Meant for a signal handler, so it takes no lock and posts no message: it sets a flag, wakes the
// loop and leaves the rest to Win16GetMsg. False means no loop is running to act on it.
bool request_close_from_signal() {
  System& s = sys();
  if (!s.loop_running.load()) return false;
  // Stored before the wake is written, so the loop finds it when it comes round.
  s.close_requested.store(true);
  std::uint64_t one = 1;
  if (s.wake_fd >= 0) (void)!write(s.wake_fd, &one, sizeof one);
  return true;
}

}  // namespace sv::os2
