// The Xlib display of the OS/2-like layer: each frame is a top-level X
// window that shows the frame's surface (the window manager adds the title
// bar and the sizing border); the user's mouse, keys, resizing and closing
// come back to the window system as its own input. The message box is a
// small modal window of its own.
#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/os2/layer_internal.h"
// Xlib last: its macros must not meet the names above.
#include "platform/host/xlib_calls.h"

namespace sv::os2::detail {

namespace {

using host::xlib;

// Xlib's default error handler prints the error and ends the process. With this one a failed
// request, such as one naming a window that has just gone, is dropped and the program carries on.
// Xlib ignores the returned value.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// Button1MotionMask reports motion only while the left button is held, so Move actions reach the
// window system during a drag and not for plain pointer movement. ClientMessage needs no bit here,
// as X delivers it whatever the mask.
constexpr long frame_events = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask |
                              ButtonPressMask | ButtonReleaseMask | Button1MotionMask;

// Control runs both ways: the window system calls the overrides to create, place, show and draw a
// frame, and handle_events() turns X events into user_* calls on it. f.native leads from a frame
// to its X window and frames_ leads back to the frame's handle. frame_created() has to come first
// for a frame, because the other frame calls use f.native.
class XBackend final : public Backend {
 public:
  // Takes over the connection, which the destructor closes. The error handler set here applies to
  // the whole process, not just to this display.
  explicit XBackend(Display* display) : d_(display) {
    screen_ = DefaultScreen(d_);
    visual_ = DefaultVisual(d_, screen_);
    depth_ = DefaultDepth(d_, screen_);
    root_ = RootWindow(d_, screen_);
    gc_ = xlib().XCreateGC(d_, root_, 0, nullptr);
    // Null when the server has no such font; message_box() then falls back to estimated text
    // sizes.
    font_ = xlib().XLoadQueryFont(d_, "fixed");
    if (font_) xlib().XSetFont(d_, gc_, font_->fid);
    wm_protocols_ = xlib().XInternAtom(d_, "WM_PROTOCOLS", False);
    wm_delete_ = xlib().XInternAtom(d_, "WM_DELETE_WINDOW", False);
    net_wm_icon_ = xlib().XInternAtom(d_, "_NET_WM_ICON", False);
    net_wm_name_ = xlib().XInternAtom(d_, "_NET_WM_NAME", False);
    utf8_ = xlib().XInternAtom(d_, "UTF8_STRING", False);
    // True when the visual keeps red, green and blue in the same bits as the surface's words, so
    // put_surface() can send them without converting each pixel.
    direct_ = depth_ >= 24 && visual_->red_mask == 0xFF0000 && visual_->green_mask == 0xFF00 &&
              visual_->blue_mask == 0xFF;
    xlib().XSetErrorHandler(ignore_x_error);
  }
  // The font and the graphics context go first, since freeing them needs the connection still
  // open.
  ~XBackend() override {
    if (font_) xlib().XFreeFont(d_, font_);
    xlib().XFreeGC(d_, gc_);
    xlib().XCloseDisplay(d_);
  }

  bool headless() const override { return false; }
  int desktop_width() override { return DisplayWidth(d_, screen_); }
  int desktop_height() override { return DisplayHeight(d_, screen_); }

  void frame_created(Window& f) override {
    // The window starts as 1 by 1 because X refuses a zero size; frame_placed() sets the real
    // geometry.
    XSetWindowAttributes a{};
    a.background_pixel = pixel(background_rgb);
    a.event_mask = frame_events;
    // Keeps the old picture at the top left when the window is resized, where X would otherwise
    // discard the contents.
    a.bit_gravity = NorthWestGravity;
    ::Window w = xlib().XCreateWindow(d_, root_, 0, 0, 1, 1, 0, CopyFromParent, InputOutput,
                                      CopyFromParent, CWBackPixel | CWEventMask | CWBitGravity, &a);
    f.native = w;
    frames_[w] = f.handle;
    // Makes the window manager ask for a close with a ClientMessage, which handle() passes on,
    // instead of cutting the connection.
    xlib().XSetWMProtocols(d_, w, &wm_delete_, 1);
    xlib().XStoreName(d_, w, f.title.c_str());
    // The same title again, marked as UTF-8, for window managers that read the newer property.
    xlib().XChangeProperty(d_, w, net_wm_name_, utf8_, 8, PropModeReplace,
                           reinterpret_cast<const unsigned char*>(f.title.data()),
                           static_cast<int>(f.title.size()));
    XClassHint hint{const_cast<char*>("svpm"), const_cast<char*>("Svpm")};
    xlib().XSetClassHint(d_, w, &hint);
  }

  void frame_placed(Window& f) override {
    // A width or height of zero is an error in X, so an empty rectangle becomes one pixel.
    int width = std::max(1, f.rect.right - f.rect.left);
    int height = std::max(1, f.rect.top - f.rect.bottom);
    // Turns the layer's upward y into X's downward y: with a desktop 768 high and a top edge at
    // 700, the window starts at y = 68.
    int x = f.rect.left, y = desktop_height() - f.rect.top;
    XSizeHints* hints = xlib().XAllocSizeHints();
    // The US flags mark position and size as the user's choice, which window managers tend to
    // honour rather than placing the window themselves.
    hints->flags = USPosition | USSize | PMinSize;
    hints->x = x;
    hints->y = y;
    hints->width = width;
    hints->height = height;
    hints->min_width = hints->min_height = 48;
    xlib().XSetWMNormalHints(d_, f.native, hints);
    xlib().XFree(hints);
    xlib().XMoveResizeWindow(d_, f.native, x, y, static_cast<unsigned>(width),
                             static_cast<unsigned>(height));
  }

  void frame_shown(Window& f) override {
    xlib().XMapRaised(d_, f.native);
    xlib().XSync(d_, False);
  }

  void frame_destroyed(Window& f) override {
    // Forgotten first, so events still queued for this window find no frame and handle() drops
    // them.
    frames_.erase(f.native);
    xlib().XDestroyWindow(d_, f.native);
    xlib().XSync(d_, False);
  }

  void present(Window& f, const SurfaceArea& area) override {
    put_surface(f.native, f.surface, area);
    xlib().XSync(d_, False);
  }

  void set_icon(Window& f, const PointerResource& r) override {
    // Xlib takes 32-bit property items as an array of long, even where long has 64 bits, so the
    // pixels are widened one by one. The two sizes come first: a 32 by 32 icon makes 2 + 1024 =
    // 1026 items.
    std::vector<unsigned long> data;
    data.push_back(static_cast<unsigned long>(r.width));
    data.push_back(static_cast<unsigned long>(r.height));
    for (int i = 0; i < r.width * r.height; ++i) data.push_back(r.pixels[i]);
    xlib().XChangeProperty(d_, f.native, net_wm_icon_, XA_CARDINAL, 32, PropModeReplace,
                           reinterpret_cast<const unsigned char*>(data.data()),
                           static_cast<int>(data.size()));
    xlib().XFlush(d_);
  }

  // Xlib may already have read events from this socket into its own queue, so a quiet descriptor
  // does not prove that no event waits.
  int event_fd() override { return ConnectionNumber(d_); }

  void handle_events() override {
    // XPending also flushes output and never blocks, so XNextEvent finds an event each time and
    // the loop ends once the queue is empty.
    while (xlib().XPending(d_)) {
      XEvent e;
      xlib().XNextEvent(d_, &e);
      handle(e, true);
    }
  }

  std::uint16_t message_box(Window*, const char* text, const char* title) override;

 private:
  // Scales each 8-bit part to the width of its mask, rounding to nearest. Green 128 with mask
  // 0x7E0 has shift 5 and top 63: (128 * 63 + 127) / 255 = 32, placed as 0x400.
  unsigned long pixel(std::uint32_t rgb) const {
    auto part = [](std::uint32_t v, unsigned long mask) {
      // An empty mask has no set bit at which the search below could stop.
      if (!mask) return 0ul;
      int shift = 0;
      while (!((mask >> shift) & 1)) ++shift;
      unsigned long top = mask >> shift;
      return ((static_cast<unsigned long>(v) * top + 127) / 255) << shift;
    };
    return part((rgb >> 16) & 0xFF, visual_->red_mask) |
           part((rgb >> 8) & 0xFF, visual_->green_mask) | part(rgb & 0xFF, visual_->blue_mask);
  }

  // Copies part of a surface to the same place in the window. The area is a copy, clipped here to
  // the surface, so callers may pass an Expose area reaching past it. Its x1 and y1 are exclusive.
  void put_surface(::Window w, Surface& s, SurfaceArea area) {
    area.x0 = std::max(area.x0, 0);
    area.y0 = std::max(area.y0, 0);
    area.x1 = std::min(area.x1, s.width);
    area.y1 = std::min(area.y1, s.height);
    if (area.empty()) return;
    unsigned width = static_cast<unsigned>(area.x1 - area.x0);
    unsigned height = static_cast<unsigned>(area.y1 - area.y0);
    if (direct_) {
      // Wraps the whole surface without copying it; the offsets given to XPutImage pick out the
      // area.
      XImage* image = xlib().XCreateImage(d_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0,
                                          reinterpret_cast<char*>(s.pixels.data()),
                                          static_cast<unsigned>(s.width),
                                          static_cast<unsigned>(s.height), 32, s.width * 4);
      if (!image) return;
      image->byte_order = LSBFirst;  // the surface's words, as this host keeps them
      xlib().XPutImage(d_, w, gc_, image, area.x0, area.y0, area.x0, area.y0, width, height);
      // XDestroyImage would free the data too, but the pixels belong to the surface.
      image->data = nullptr;
      XDestroyImage(image);
      return;
    }
    // The slower way for other pixel layouts: an image of just the area. The final 0 lets Xlib
    // work out the bytes per line, which then gives the buffer's size.
    XImage* image = xlib().XCreateImage(d_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0,
                                        nullptr, width, height, 32, 0);
    if (!image) return;
    std::vector<char> buffer(static_cast<std::size_t>(image->bytes_per_line) * height);
    image->data = buffer.data();
    // XPutPixel stores each value in the image's own depth and byte order.
    for (unsigned y = 0; y < height; ++y)
      for (unsigned x = 0; x < width; ++x)
        XPutPixel(image, static_cast<int>(x), static_cast<int>(y),
                  pixel(s.at(area.x0 + static_cast<int>(x), area.y0 + static_cast<int>(y))));
    xlib().XPutImage(d_, w, gc_, image, 0, 0, area.x0, area.y0, width, height);
    // The vector frees the buffer, so XDestroyImage must not.
    image->data = nullptr;
    XDestroyImage(image);
  }

  // Null for a window that is not in frames_; the handle is looked up afresh for each event, so no
  // frame pointer is kept between events.
  Window* frame_for(::Window w) {
    auto it = frames_.find(w);
    return it == frames_.end() ? nullptr : find_window(it->second);
  }

  // One event for the frames; with input false (a modal box is up) only
  // what keeps them drawn and sized.
  void handle(XEvent& e, bool input) {
    Window* f = frame_for(e.xany.window);
    if (!f) return;
    switch (e.type) {
      case Expose:
        put_surface(f->native, f->surface,
                    SurfaceArea{e.xexpose.x, e.xexpose.y, e.xexpose.x + e.xexpose.width,
                                e.xexpose.y + e.xexpose.height});
        // count is the number of Expose events still to come in the series, so the flush waits for
        // the last.
        if (e.xexpose.count == 0) xlib().XFlush(d_);
        break;
      case ConfigureNotify:
        // Also arrives after this program's own XMoveResizeWindow and after plain moves, so the
        // size may be one the frame already has.
        user_resized_frame(*f, e.xconfigure.width, e.xconfigure.height);
        break;
      case ClientMessage:
        if (input && static_cast<Atom>(e.xclient.data.l[0]) == wm_delete_) user_closed_frame(*f);
        break;
      case ButtonPress:
        if (!input) break;
        // X reports a wheel step as a button press: 4 and 5 are up and down, 6 and 7 left and
        // right. The last argument of user_wheel() is true for up or left.
        if (e.xbutton.button == Button1)
          user_mouse(*f, MouseAction::Press, e.xbutton.x, e.xbutton.y);
        else if (e.xbutton.button == Button4 || e.xbutton.button == Button5)
          user_wheel(*f, true, e.xbutton.button == Button4);
        else if (e.xbutton.button == 6 || e.xbutton.button == 7)
          user_wheel(*f, false, e.xbutton.button == 6);
        break;
      case ButtonRelease:
        if (input && e.xbutton.button == Button1)
          user_mouse(*f, MouseAction::Release, e.xbutton.x, e.xbutton.y);
        break;
      case MotionNotify:
        if (input) user_mouse(*f, MouseAction::Move, e.xmotion.x, e.xmotion.y);
        break;
      case KeyPress:
      case KeyRelease:
        if (input) key(*f, e.xkey);
        break;
      default:
        break;
    }
  }

  // The keypad's keys give the same code as the main ones. 0 means no virtual key, and key_flags()
  // relies on that.
  static std::uint16_t virtual_key(KeySym k) {
    switch (k) {
      case XK_Prior:
      case XK_KP_Prior:
        return vkey_page_up;
      case XK_Next:
      case XK_KP_Next:
        return vkey_page_down;
      case XK_End:
      case XK_KP_End:
        return vkey_end;
      case XK_Home:
      case XK_KP_Home:
        return vkey_home;
      case XK_Left:
      case XK_KP_Left:
        return vkey_left;
      case XK_Up:
      case XK_KP_Up:
        return vkey_up;
      case XK_Right:
      case XK_KP_Right:
        return vkey_right;
      case XK_Down:
      case XK_KP_Down:
        return vkey_down;
      case XK_Return:
      case XK_KP_Enter:
        return vkey_enter;
      case XK_Escape:
        return vkey_escape;
      case XK_space:
        return vkey_space;
      default:
        return 0;
    }
  }

  static std::uint16_t key_flags(const XKeyEvent& k, std::uint16_t vkey, char c) {
    std::uint16_t flags = 0;
    if (vkey) flags |= key_virtual;
    if (c) flags |= key_character;
    if (k.type == KeyRelease) flags |= key_up;
    // state holds the modifiers as they were just before this event.
    if (k.state & ShiftMask) flags |= key_shift;
    if (k.state & ControlMask) flags |= key_ctrl;
    if (k.state & Mod1Mask) flags |= key_alt;
    return flags;
  }

  void key(Window& f, XKeyEvent& k) {
    char c = 0;
    KeySym sym = 0;
    char text[8];
    // Only a single byte counts as a character. The lookup applies Shift and Ctrl, so Ctrl+A gives
    // 1; a zero byte is treated as no character.
    if (xlib().XLookupString(&k, text, sizeof text, &sym, nullptr) == 1) c = text[0];
    // Index 0 takes the key's unshifted symbol, so an arrow key keeps its code while Shift is
    // held, and Shift itself shows only in the flags.
    std::uint16_t vkey = virtual_key(xlib().XLookupKeysym(&k, 0));
    std::uint16_t flags = key_flags(k, vkey, c);
    // A key with neither a code nor a character, such as Shift pressed alone, is not reported.
    if (flags & (key_virtual | key_character))
      user_key(f, flags, vkey, static_cast<unsigned char>(c));
  }

  Display* d_;
  int screen_ = 0, depth_ = 0;
  Visual* visual_ = nullptr;
  ::Window root_ = 0;
  GC gc_;
  XFontStruct* font_ = nullptr;
  Atom wm_protocols_, wm_delete_, net_wm_icon_, net_wm_name_, utf8_;
  bool direct_ = false;
  std::map<::Window, WindowHandle> frames_;
};

// The message box: the text, and an OK button that Enter, Escape, Space or
// a click answers. The frames stay drawn meanwhile; their input waits.
std::uint16_t XBackend::message_box(Window*, const char* text, const char* title) {
  // Runs an event loop of its own and returns only once the box is answered, so the caller is
  // blocked meanwhile.
  constexpr int margin = 16, button_width = 72, button_height = 24;
  int text_width = font_ ? xlib().XTextWidth(font_, text, static_cast<int>(std::strlen(text)))
                         : 6 * static_cast<int>(std::strlen(text));
  int ascent = font_ ? font_->ascent : 10, descent = font_ ? font_->descent : 3;
  int width = std::max(text_width + 2 * margin, button_width + 2 * margin);
  // With text 100 wide, ascent 11 and descent 2, the box is 132 wide and 16 + 11 + 2 + 16 + 24 +
  // 16 = 85 high.
  int height = margin + ascent + descent + margin + button_height + margin;
  int x = std::max(0, (desktop_width() - width) / 2),
      y = std::max(0, (desktop_height() - height) / 2);
  XSetWindowAttributes a{};
  a.background_pixel = pixel(0xECECEC);
  a.event_mask = ExposureMask | KeyPressMask | ButtonPressMask | StructureNotifyMask;
  ::Window box = xlib().XCreateWindow(d_, root_, x, y, static_cast<unsigned>(width),
                                      static_cast<unsigned>(height), 0, CopyFromParent, InputOutput,
                                      CopyFromParent, CWBackPixel | CWEventMask, &a);
  xlib().XStoreName(d_, box, title);
  xlib().XSetWMProtocols(d_, box, &wm_delete_, 1);
  XSizeHints* hints = xlib().XAllocSizeHints();
  hints->flags = PPosition | PMinSize | PMaxSize;
  hints->x = x;
  hints->y = y;
  // Equal least and greatest sizes ask the window manager to keep the box from being resized.
  hints->min_width = hints->max_width = width;
  hints->min_height = hints->max_height = height;
  xlib().XSetWMNormalHints(d_, box, hints);
  xlib().XFree(hints);
  xlib().XMapRaised(d_, box);
  // The button is centred above the bottom margin: in a box of 132 by 85 it starts at x = 30, y =
  // 45. The click test below uses the same corner.
  int bx = (width - button_width) / 2, by = height - margin - button_height;
  auto draw = [&] {
    xlib().XSetForeground(d_, gc_, pixel(0x000000));
    // XDrawString takes the baseline as y, hence the added ascent.
    xlib().XDrawString(d_, box, gc_, margin, margin + ascent, text,
                       static_cast<int>(std::strlen(text)));
    xlib().XSetForeground(d_, gc_, pixel(0xC8C8C8));
    xlib().XFillRectangle(d_, box, gc_, bx, by, button_width, button_height);
    xlib().XSetForeground(d_, gc_, pixel(0x000000));
    // XDrawRectangle draws one pixel beyond the given width and height, so 1 is taken off to keep
    // the outline on the button.
    xlib().XDrawRectangle(d_, box, gc_, bx, by, button_width - 1, button_height - 1);
    int ok_width = font_ ? xlib().XTextWidth(font_, "OK", 2) : 12;
    xlib().XDrawString(d_, box, gc_, bx + (button_width - ok_width) / 2,
                       by + (button_height + ascent - descent) / 2, "OK", 2);
  };
  bool answered = false;
  while (!answered) {
    XEvent e;
    xlib().XNextEvent(d_, &e);
    // The frames share this connection, so their events arrive here too. They are repainted and
    // resized, while keys, clicks and close requests are taken off the queue without effect.
    if (e.xany.window != box) {
      handle(e, false);
      continue;
    }
    switch (e.type) {
      case Expose:
        if (e.xexpose.count == 0) draw();
        break;
      case KeyPress: {
        std::uint16_t vkey = virtual_key(xlib().XLookupKeysym(&e.xkey, 0));
        answered = vkey == vkey_enter || vkey == vkey_escape || vkey == vkey_space;
        break;
      }
      case ButtonPress:
        // The press itself answers, with any button, if it falls inside the button; the right and
        // bottom edges are excluded.
        answered = e.xbutton.x >= bx && e.xbutton.x < bx + button_width && e.xbutton.y >= by &&
                   e.xbutton.y < by + button_height;
        break;
      case ClientMessage:
        // Closing the box counts as OK, the one answer there is.
        answered = static_cast<Atom>(e.xclient.data.l[0]) == wm_delete_;
        break;
      default:
        break;
    }
  }
  // Events left over for the box match no entry in frames_, so handle() later ignores them.
  xlib().XDestroyWindow(d_, box);
  xlib().XSync(d_, False);
  return message_box_answer_ok;
}

}  // namespace

// Returns null with reason filled in when the library, the display or its colours will not do. On
// success the backend owns the connection.
std::unique_ptr<Backend> make_x_backend(std::string& reason) {
  if (!host::load_xlib(&reason)) return nullptr;
  Display* d = xlib().XOpenDisplay(nullptr);
  if (!d) {
    const char* name = std::getenv("DISPLAY");
    // A std::string cannot be built from a null pointer, so an unset DISPLAY is shown as nothing.
    reason = std::string("cannot open the display ") + (name ? name : "");
    return nullptr;
  }
  Visual* v = DefaultVisual(d, DefaultScreen(d));
  // pixel() computes values straight from the visual's colour masks, which a palette display would
  // not honour. No backend has taken the connection yet, so it is closed here.
  if (v->c_class != TrueColor) {
    xlib().XCloseDisplay(d);
    reason = "the display shows no true colour";
    return nullptr;
  }
  return std::make_unique<XBackend>(d);
}

}  // namespace sv::os2::detail
