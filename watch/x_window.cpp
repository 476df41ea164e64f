// The window front end, on Xlib: a top-level window that shows the latest
// picture (kept as an image in the server's pixel format and put again at
// every exposure), named by the title, sized to the picture within the
// screen, taking the watch's keys and the window manager's close.
// Xlib's macros (None, Bool, Status) come after every header of ours.
#include "watch/front_end.h"
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
// clang-format on

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace sv::watch {
namespace {

// The position of a mask's lowest bit and the number of its bits.
void mask_shape(unsigned long mask, int& shift, int& bits) {
  // Channel masks are contiguous runs of ones: 0xF800 gives shift 11 and bits 5, and 0x00FF00
  // gives shift 8 and bits 8.
  shift = 0;
  bits = 0;
  // A zero mask has no set bit to stop the first loop below, so it leaves as shift 0, bits 0.
  if (mask == 0) return;
  while (!(mask & 1)) mask >>= 1, ++shift;
  while (mask & 1) mask >>= 1, ++bits;
}

// open() must succeed before any other call, since they use the connection and the screen's size.
// The window itself is made only by the first show(), when a picture size is known.
class XWindowFront : public FrontEnd {
 public:
  // The window goes before the connection it belongs to. Both tests matter, because open() can
  // fail with no display and show() may never have run.
  ~XWindowFront() override {
    drop_image();
    if (display_) {
      if (window_) XDestroyWindow(display_, window_);
      XCloseDisplay(display_);
    }
  }

  bool open(std::string* error) {
    display_ = XOpenDisplay(nullptr);
    if (!display_) {
      *error = std::string("cannot open the display ") +
               (std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
      return false;
    }
    int screen = DefaultScreen(display_);
    visual_ = DefaultVisual(display_, screen);
    depth_ = DefaultDepth(display_, screen);
    // True colour lets pixel() build a value straight from the channel masks, with no colormap
    // entries to allocate.
    if (visual_->c_class != TrueColor || depth_ < 15) {
      *error = "the display has no true-colour visual";
      return false;
    }
    mask_shape(visual_->red_mask, shifts_[0], bits_[0]);
    mask_shape(visual_->green_mask, shifts_[1], bits_[1]);
    mask_shape(visual_->blue_mask, shifts_[2], bits_[2]);
    screen_width_ = DisplayWidth(display_, screen);
    screen_height_ = DisplayHeight(display_, screen);
    delete_window_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
    protocols_ = XInternAtom(display_, "WM_PROTOCOLS", False);
    return true;
  }

  // The image is built before the window is touched, so image_ always matches the latest picture
  // when it is put. Returns an empty string, as nothing is left for the caller to print.
  std::string show(const font::RgbImage& picture, const std::string& title,
                   const std::string&) override {
    // Only what the screen can hold is converted and sent.
    int w = std::min(picture.width, screen_width_), h = std::min(picture.height, screen_height_);
    make_image(picture, w, h);
    if (!window_) {
      create_window(w, h);
    } else if (w != width_ || h != height_) {
      XResizeWindow(display_, window_, static_cast<unsigned>(w), static_cast<unsigned>(h));
    }
    width_ = w;
    height_ = h;
    set_title(title);
    // Wipes what an earlier picture left where the window is larger than the new one; clearing
    // this way raises no Expose event.
    XClearWindow(display_, window_);
    put_image();
    XSync(display_, False);  // drawn before the run is reported
    return "";
  }

  // The screen, less room for the window manager's frame.
  int fit_height() const override { return std::max(200, screen_height_ - 64); }

  int descriptor() const override { return ConnectionNumber(display_); }

  // Drains the pending events without blocking. Several exposures lead to a single redraw after
  // the loop, and event types not named here are dropped.
  std::vector<Key> take_keys() override {
    std::vector<Key> keys;
    bool expose = false;
    while (XPending(display_) > 0) {
      XEvent e;
      XNextEvent(display_, &e);
      if (e.type == Expose) {
        expose = true;
      } else if (e.type == KeyPress) {
        char text[8];
        KeySym sym = 0;
        // The lookup applies the modifiers, so Shift with the = key can arrive as XK_plus. Only
        // the keysym is used, not the text.
        XLookupString(&e.xkey, text, sizeof text, &sym, nullptr);
        if (auto k = key_of(sym)) keys.push_back(*k);
      } else if (e.type == ClientMessage && e.xclient.message_type == protocols_ &&
                 static_cast<Atom>(e.xclient.data.l[0]) == delete_window_) {
        // The window manager's close button takes the same path as the q key.
        keys.push_back(Key::Quit);
      }
    }
    if (expose) {
      put_image();
      // Nothing after the loop would otherwise send the buffered put to the server.
      XFlush(display_);
    }
    return keys;
  }

  std::string describe() const override {
    return "the window shows each run (q quits; Right, Left, + and -, a)";
  }

 private:
  // Gives nothing for a key outside the table, and take_keys() then ignores it.
  static std::optional<Key> key_of(KeySym sym) {
    static constexpr struct {
      KeySym sym;
      Key key;
    } keys[] = {
        {XK_Right, Key::Next},
        {XK_n, Key::Next},
        {XK_space, Key::Next},
        {XK_Down, Key::Next},
        {XK_Left, Key::Previous},
        {XK_p, Key::Previous},
        {XK_BackSpace, Key::Previous},
        {XK_Up, Key::Previous},
        {XK_plus, Key::ZoomIn},
        {XK_equal, Key::ZoomIn},
        {XK_KP_Add, Key::ZoomIn},
        {XK_minus, Key::ZoomOut},
        {XK_KP_Subtract, Key::ZoomOut},
        {XK_a, Key::ToggleAll},
        {XK_Tab, Key::ToggleAll},
        {XK_q, Key::Quit},
        {XK_Q, Key::Quit},
        {XK_Escape, Key::Quit},
    };
    for (const auto& k : keys)
      if (k.sym == sym) return k.key;
    return std::nullopt;
  }

  void create_window(int w, int h) {
    int screen = DefaultScreen(display_);
    XSetWindowAttributes a{};
    a.background_pixel = WhitePixel(display_, screen);
    // Set at creation, before the window is mapped, so the first Expose cannot be missed.
    a.event_mask = ExposureMask | KeyPressMask | StructureNotifyMask;
    window_ = XCreateWindow(display_, RootWindow(display_, screen), 0, 0, static_cast<unsigned>(w),
                            static_cast<unsigned>(h), 0, depth_, InputOutput, visual_,
                            CWBackPixel | CWEventMask, &a);
    // Asks the window manager to send a message on close instead of cutting the connection.
    XSetWMProtocols(display_, window_, &delete_window_, 1);
    XClassHint hint{const_cast<char*>("svwatch"), const_cast<char*>("Svwatch")};
    XSetClassHint(display_, window_, &hint);
    gc_ = DefaultGC(display_, screen);
    XMapWindow(display_, window_);
    // The first picture is put once the window can show it.
    for (int tries = 0; tries < 200; ++tries) {
      XEvent e;
      XSync(display_, False);
      // Removes only an Expose event; keys pressed meanwhile stay queued for take_keys(). The wait
      // is bounded at 200 tries of 5 ms, about a second, so a window that is never exposed does
      // not hang the run.
      if (XCheckTypedWindowEvent(display_, window_, Expose, &e)) break;
      usleep(5000);
    }
  }

  void set_title(const std::string& title) {
    XStoreName(display_, window_, title.c_str());
    // XStoreName sets the older title property; window managers that know _NET_WM_NAME read the
    // title from it as UTF-8.
    Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    Atom name = XInternAtom(display_, "_NET_WM_NAME", False);
    XChangeProperty(display_, window_, name, utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()),
                    static_cast<int>(title.size()));
  }

  // Keeps each channel's top bits and moves them to its mask. With 5 red bits at shift 11, red 255
  // becomes 255 >> 3 = 31, then 31 << 11 = 0xF800.
  unsigned long pixel(const uint8_t* rgb) const {
    unsigned long p = 0;
    for (int c = 0; c < 3; ++c)
      p |= static_cast<unsigned long>(rgb[c] >> (8 - std::min(8, bits_[c]))) << shifts_[c];
    return p;
  }

  // The image of the picture's top left w x h pixels.
  void make_image(const font::RgbImage& picture, int w, int h) {
    drop_image();
    // With nothing to show image_ stays null, and put_image() then does nothing.
    if (w <= 0 || h <= 0) return;
    // 32 bits a pixel holds every true-colour depth from 15 to 32.
    char* data = static_cast<char*>(std::malloc(static_cast<size_t>(4) * w * h));
    // On success the image owns data, which must come from malloc because XDestroyImage frees it.
    // The final 0 lets Xlib work out bytes_per_line.
    image_ = XCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, data,
                          static_cast<unsigned>(w), static_cast<unsigned>(h), 32, 0);
    if (!image_) {
      std::free(data);
      return;
    }
    const bool fast = image_->bits_per_pixel == 32 && image_->byte_order == LSBFirst;
    for (int y = 0; y < h; ++y) {
      // Steps by the picture's full width, not w, so a cropped picture stays aligned: at width
      // 3000 and w 1920, row 1 starts at byte 9000.
      const uint8_t* from = &picture.rgb[static_cast<size_t>(3) * y * picture.width];
      auto* row = reinterpret_cast<uint32_t*>(image_->data +
                                              static_cast<ptrdiff_t>(y) * image_->bytes_per_line);
      for (int x = 0; x < w; ++x, from += 3) {
        if (fast)
          row[x] = static_cast<uint32_t>(pixel(from));
        else
          XPutPixel(image_, x, y, pixel(from));
      }
    }
  }

  void put_image() {
    if (image_ && window_)
      XPutImage(display_, window_, gc_, image_, 0, 0, 0, 0, static_cast<unsigned>(image_->width),
                static_cast<unsigned>(image_->height));
  }

  void drop_image() {
    if (image_) XDestroyImage(image_);  // frees the pixels too
    // make_image() may return without a new image, so a stale pointer here would be drawn or freed
    // again.
    image_ = nullptr;
  }

  Display* display_ = nullptr;
  Visual* visual_ = nullptr;
  int depth_ = 0;
  int shifts_[3] = {}, bits_[3] = {};
  int screen_width_ = 0, screen_height_ = 0;
  ::Window window_ = 0;
  // The screen's default context, shared and owned by Xlib, so the destructor does not free it.
  GC gc_ = nullptr;
  XImage* image_ = nullptr;
  // The size show() last asked for, not one the user has dragged the window to.
  int width_ = 0, height_ = 0;
  Atom delete_window_ = 0, protocols_ = 0;
};

}  // namespace

std::unique_ptr<FrontEnd> open_window(std::string* error) {
  auto w = std::make_unique<XWindowFront>();
  // On failure the destructor closes whatever open() had already opened, and error holds the
  // reason.
  if (!w->open(error)) return nullptr;
  return w;
}

}  // namespace sv::watch
