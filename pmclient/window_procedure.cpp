// The client window's procedure: it owns the off-screen bitmap, carries out
// the drawing requests on it, shows the changed part and acknowledges the
// request, repaints the window, and keeps the scroll bars to the rule: a
// direction scrolls only while the bitmap is larger than the window that
// way, and a position stays within 0 .. bitmap size - window size.
#include <algorithm>
#include <new>

#include "pmclient/svpm.h"

namespace sv::pm {

using namespace os2;

namespace {

// Gives null until create has stored the pointer, and again after destroy has cleared it;
// CLIENTWNDPROC relies on this to send early and late messages to the default procedure.
ClientData* data_of(WindowHandle window) {
  return static_cast<ClientData*>(Win16QueryWindowPtr(window, 0));
}

// The bitmap rectangle r, moved to where the window shows it.
Rect in_window(const ClientData& d, Rect r) {
  // Both y axes run upwards from the bottom, so the offset makes the tops meet at y_scroll 0. With
  // a bitmap 100 high and a window 60 high, y moves by -40 and the top row, 99, lands on 59; at
  // y_scroll 40 the offset is 0 and the lowest row shows.
  Win16OffsetRect(d.process->anchor, &r, -d.x_scroll,
                  d.client_height - d.bitmap_height + d.y_scroll);
  return r;
}

// No source space is passed, so rop must be one that needs no source, as rop_zero and rop_one do.
void fill_bitmap(ClientData& d, const Rect& r, std::int32_t rop) {
  Point corners[2] = {{r.left, r.bottom}, {r.right, r.top}};
  Gpi16BitBlt(d.memory_ps, nullptr, 2, corners, rop, blit_ignore);
}

// Copies a changed bitmap rectangle to the window, then acknowledges: the
// receiving thread may take the next request, and so may the sender.
void show_and_acknowledge(ClientData& d, const Rect& r) {
  Rect target = in_window(d, r);
  PresentationSpace ps = Win16GetPS(d.client);
  Point points[3] = {{target.left, target.bottom}, {target.right, target.top}, {r.left, r.bottom}};
  Gpi16BitBlt(ps, d.memory_ps, 3, points, rop_source_copy, blit_ignore);
  Win16ReleasePS(ps);
  Dos16SemClear(&d.process->drawn_sem);
  if (d.process->segment.attached()) Dos16SemClear(d.process->segment.done_sem());
}

MsgResult create(WindowHandle window, ProcessValues* process) {
  auto* d = new (std::nothrow) ClientData;
  if (!d || !process) {
    delete d;
    return 1;  // refuses the window
  }
  // The pointer and the fields after it must be in place before the frame is resized below,
  // because a WM_SIZE that finds no data goes to the default procedure and leaves the client sizes
  // at 0.
  Win16SetWindowPtr(window, 0, d);
  d->process = process;
  d->frame = Win16QueryWindow(window, window_parent, false);
  d->vscroll = Win16WindowFromID(d->frame, frame_id_vertical_scroll);
  d->hscroll = Win16WindowFromID(d->frame, frame_id_horizontal_scroll);
  d->client = Win16WindowFromID(d->frame, frame_id_client);
  d->bitmap_width = process->bitmap_width;
  d->bitmap_height = process->bitmap_height;

  d->memory_dc = Dev16OpenDC(process->anchor, dc_memory, "*", 0, nullptr, nullptr);
  PageSize page{0, 0};
  d->memory_ps = Gpi16CreatePS(process->anchor, d->memory_dc, &page,
                               ps_units_pixels | ps_micro | ps_associate);
  // One plane of one bit per pixel. No initial data is given, so the bitmap is selected into the
  // memory space and cleared before anything is copied from it.
  BitmapHeader header{d->bitmap_width, d->bitmap_height, 1, 1};
  d->bitmap = Gpi16CreateBitmap(d->memory_ps, &header, 0, nullptr, nullptr);
  Gpi16SetBitmap(d->memory_ps, d->bitmap);
  fill_bitmap(*d, Rect{0, 0, d->bitmap_width, d->bitmap_height}, rop_zero);

  // The frame that fits the bitmap, at most the desktop, at its top left.
  Rect frame{0, 0, d->bitmap_width, d->bitmap_height};
  Win16CalcFrameRect(d->frame, &frame, false);
  Rect desktop;
  Win16QueryWindowRect(desktop_window, &desktop);
  std::int32_t cx = std::min(frame.right - frame.left, desktop.right - desktop.left);
  std::int32_t cy = std::min(frame.top - frame.bottom, desktop.top - desktop.bottom);
  // The desktop's y also counts from the bottom: a frame 200 high on a desktop 480 high goes to y
  // 280.
  Win16SetWindowPos(d->frame, 0, 0, desktop.top - cy, cx, cy, position_size | position_move);

  Dos16SemClear(&process->start_sem);
  return 0;
}

// The drawing requests are drawn from the receiving thread's copy.
void blank_rect(ClientData& d) {
  const RequestCopy& s = d.process->request;
  std::int32_t left = s.signed_argument(0), right = s.signed_argument(1);
  std::int32_t top = s.signed_argument(2), bottom = s.signed_argument(3);
  std::int32_t h = d.bitmap_height;
  Rect r{left, h - bottom, right + 1, h - top + 1};
  fill_bitmap(d, r, rop_zero);
  show_and_acknowledge(d, r);
}

void paint_row(ClientData& d) {
  const RequestCopy& s = d.process->request;
  std::int32_t row = s.signed_argument(0);
  bool set = s.argument(1) != 0;
  std::size_t n = s.argument(2);
  std::int32_t y = d.bitmap_height - row;
  // n = 0 still paints one segment, from b0 to b1.
  std::size_t segments = std::max<std::size_t>(n, 1);
  for (std::size_t k = 1; k <= segments; ++k) {
    fill_bitmap(d, Rect{s.signed_argument(2 + k), y, s.signed_argument(3 + k), y + 1},
                set ? rop_one : rop_zero);
    set = !set;
  }
  // What was painted is shown: b0 to b(max(n, 1)).
  show_and_acknowledge(d, Rect{s.signed_argument(3), y, s.signed_argument(3 + segments), y + 1});
}

void paint(ClientData& d, WindowHandle window) {
  PresentationSpace ps = Win16BeginPaint(window, nullptr, nullptr);
  Rect r = in_window(d, Rect{0, 0, d.bitmap_width, d.bitmap_height});
  Point points[3] = {{r.left, r.bottom}, {r.right, r.top}, {0, 0}};
  Gpi16BitBlt(ps, d.memory_ps, 3, points, rop_source_copy, blit_ignore);
  // The clip rectangle includes its right and top edges, unlike the blit's, hence the 1 taken off
  // each. It is excluded only after the copy, so that the erase touches just the area around the
  // bitmap.
  Rect shown{r.left, r.bottom, r.right - 1, r.top - 1};
  Gpi16ExcludeClipRectangle(ps, &shown);
  Gpi16Erase(ps);
  Win16EndPaint(ps);
}

// One direction's scroll bar after a change of the window's size: visible
// size v of bitmap size s.
void update_scroll_bar(const ClientData& d, WindowHandle bar, std::int32_t v, std::int32_t s,
                       std::uint16_t& position) {
  std::int32_t excess = s - v;
  bool enabled = excess > 0;
  Win16EnableWindow(bar, enabled);
  if (enabled) {
    // A window that has grown can leave the position past the new end: bitmap 500, window 300 and
    // position 250 give 200.
    if (position > excess) position = static_cast<std::uint16_t>(excess);
    if (d.process->version_1_2) Win16SendMsg(bar, SBM_SETTHUMBSIZE, make_param(v, s), 0);
  } else {
    position = 0;
  }
  Win16SendMsg(bar, SBM_SETSCROLLBAR, position, make_param(0, std::max(0, excess)));
}

// Nothing is invalidated here: the class is registered with class_size_redraw, so a new size
// repaints the whole window, which in_window needs because its offset depends on the height.
void size(ClientData& d, MsgParam new_size) {
  d.client_width = param_low(new_size);
  d.client_height = param_high(new_size);
  update_scroll_bar(d, d.vscroll, d.client_height, d.bitmap_height, d.y_scroll);
  update_scroll_bar(d, d.hscroll, d.client_width, d.bitmap_width, d.x_scroll);
}

void scroll(ClientData& d, WindowHandle window, bool vertical, MsgParam mp1, MsgParam mp2) {
  std::int32_t v = vertical ? d.client_height : d.client_width;
  std::int32_t s = vertical ? d.bitmap_height : d.bitmap_width;
  std::uint16_t& position = vertical ? d.y_scroll : d.x_scroll;
  std::int32_t change = 0;
  switch (param_high(mp2)) {
    case scroll_line_back:
      change = -1;
      break;
    case scroll_line_on:
      change = 1;
      break;
    case scroll_page_back:
      change = -v;
      break;
    case scroll_page_on:
      change = v;
      break;
    case scroll_slider_track:
    case scroll_slider_position:
      // The slider reports an absolute position; as a difference it passes through the same limits
      // as the other commands.
      change = param_low(mp2) - position;
      break;
    default:
      break;
  }
  // With bitmap 500, window 300 and position 150, a page on asks for 450 and gets 200. The outer
  // max gives 0 when the window is the larger.
  std::int32_t wanted = std::max(0, std::min(position + change, s - v));
  if (wanted == position) return;
  position = static_cast<std::uint16_t>(wanted);
  Win16SendMsg(Win16WindowFromID(d.frame, param_low(mp1)), SBM_SETSCROLLBAR, position,
               make_param(0, std::max(0, s - v)));
  Win16InvalidateRect(window, nullptr, false);
}

// Keys that scroll go to the scroll bar of their direction, when the bitmap
// is larger than the window that way.
bool keyboard(ClientData& d, MsgParam mp1, MsgParam mp2) {
  std::uint16_t flags = param_low(mp1), vkey = param_high(mp2);
  // The key code counts only when key_virtual is set. The range check is what leaves just Home and
  // End for the default case below.
  if (!(flags & key_virtual) || vkey < vkey_page_up || vkey > vkey_down) return false;
  bool across = false, down = false;
  switch (vkey) {
    case vkey_left:
    case vkey_right:
      across = true;
      break;
    case vkey_up:
    case vkey_down:
      down = true;
      break;
    case vkey_page_up:
    case vkey_page_down:
      (flags & key_ctrl ? across : down) = true;
      break;
    default:
      across = down = true;
      break;  // Home and End
  }
  bool sent = false;
  // The scroll bar turns the key into a scroll message, which comes back to scroll. False, when
  // neither bar got the key, lets the caller pass it to the default procedure.
  if (across && d.bitmap_width > d.client_width) sent |= Win16PostMsg(d.hscroll, WM_CHAR, mp1, mp2);
  if (down && d.bitmap_height > d.client_height) sent |= Win16PostMsg(d.vscroll, WM_CHAR, mp1, mp2);
  return sent;
}

// The order matters: a bitmap cannot be deleted while it is selected in a space, so the space and
// its device context go first.
void destroy(ClientData* d, WindowHandle window) {
  Gpi16DestroyPS(d->memory_ps);
  Dev16CloseDC(d->memory_dc);
  Gpi16DeleteBitmap(d->bitmap);
  Win16SetWindowPtr(window, 0, nullptr);
  delete d;
}

}  // namespace

MsgResult CLIENTWNDPROC(WindowHandle window, std::uint32_t msg, MsgParam mp1, MsgParam mp2) {
  if (msg == WM_CREATE) return create(window, reinterpret_cast<ProcessValues*>(mp1));
  ClientData* d = data_of(window);
  if (!d) return Win16DefWindowProc(window, msg, mp1, mp2);
  switch (msg) {
    case UM_BLANK_RECT:
      blank_rect(*d);
      return 0;
    case UM_PAINT_ROW:
      paint_row(*d);
      return 0;
    case WM_PAINT:
      paint(*d, window);
      return 0;
    case WM_SIZE:
      size(*d, mp2);
      return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
      scroll(*d, window, msg == WM_VSCROLL, mp1, mp2);
      return 0;
    case WM_CHAR:
      if (keyboard(*d, mp1, mp2)) return 0;
      return Win16DefWindowProc(window, msg, mp1, mp2);
    case WM_DESTROY:
      destroy(d, window);
      return 0;
    case UM_SHOW_ERROR:
      Win16MessageBox(desktop_window, window, reinterpret_cast<const char*>(mp1), "svpm", 0,
                      message_box_movable | message_box_ok);
      // WM_CLOSE has no case here, so the default procedure handles it by posting WM_QUIT, which
      // ends the message loop in run_svpm.
      Win16SendMsg(window, WM_CLOSE, 0, 0);
      return 0;
    case UM_CLOSE:
      Win16SendMsg(window, WM_CLOSE, 0, 0);
      return 0;
    default:
      return Win16DefWindowProc(window, msg, mp1, mp2);
  }
}

}  // namespace sv::pm
