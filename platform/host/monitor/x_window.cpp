// The monitor as a real X11 window (Xlib). The window opens with the first
// picture, at the picture's size; from then on a thread of its own owns the
// connection: it repaints the window when the server asks (the interpreter
// may be busy computing), shows each new picture handed over, and notices
// when the user closes the window. The interpreter's side only hands
// pictures over under a lock and wakes the thread through a pipe.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/host/console.h"
#include "platform/host/monitor/monitor.h"
// Xlib last: its macros must not meet the names above.
#include "platform/host/xlib_calls.h"

namespace sv::host {

namespace {

int ignore_x_error(::Display*, XErrorEvent*) { return 0; }

// The shift that brings an 8-bit channel to its place in a visual's mask.
int channel_shift(unsigned long mask) {
  int shift = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++shift;
  }
  int bits = 0;
  while (mask & 1) {
    mask >>= 1;
    ++bits;
  }
  return shift + bits - 8;
}

class XWindowMonitor : public WindowMonitor {
 public:
  ~XWindowMonitor() override { close(false); }

  bool show(const Frame& frame) override {
    if (!open_ && !failed_) failed_ = !open(frame.width, frame.height);
    if (failed_) return false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      pending_ = frame;
      fresh_ = true;
    }
    wake();
    return true;
  }

  void close(bool wait_for_user) override {
    if (!open_) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ending_ = true;
      wait_for_user_ = wait_for_user;
    }
    wake();
    thread_.join();
    ::close(wake_[0]);
    ::close(wake_[1]);
    open_ = false;
  }

 private:
  bool open(int width, int height) {
    if (width <= 0 || height <= 0 || !load_xlib()) return false;
    display_ = xlib().XOpenDisplay(nullptr);
    if (!display_) return false;
    xlib().XSetErrorHandler(ignore_x_error);
    int screen = DefaultScreen(display_);
    visual_ = DefaultVisual(display_, screen);
    depth_ = DefaultDepth(display_, screen);
    if (visual_->c_class != TrueColor || pipe(wake_) != 0) {
      xlib().XCloseDisplay(display_);
      return false;
    }
    fcntl(wake_[0], F_SETFL, O_NONBLOCK);
    window_ = xlib().XCreateSimpleWindow(
        display_, RootWindow(display_, screen), 0, 0, unsigned(width), unsigned(height), 0,
        BlackPixel(display_, screen), BlackPixel(display_, screen));
    xlib().XStoreName(display_, window_, "sv screen");
    fix_size(width, height);
    delete_atom_ = xlib().XInternAtom(display_, "WM_DELETE_WINDOW", False);
    xlib().XSetWMProtocols(display_, window_, &delete_atom_, 1);
    xlib().XSelectInput(display_, window_, ExposureMask | StructureNotifyMask);
    gc_ = xlib().XCreateGC(display_, window_, 0, nullptr);
    xlib().XMapWindow(display_, window_);
    xlib().XFlush(display_);
    width_ = width;
    height_ = height;
    open_ = true;
    thread_ = std::thread([this] { serve(); });
    return true;
  }

  // The window keeps the mode's resolution.
  void fix_size(int width, int height) {
    XSizeHints* hints = xlib().XAllocSizeHints();
    hints->flags = PMinSize | PMaxSize;
    hints->min_width = hints->max_width = width;
    hints->min_height = hints->max_height = height;
    xlib().XSetWMNormalHints(display_, window_, hints);
    xlib().XFree(hints);
  }

  void wake() {
    char c = 1;
    if (write(wake_[1], &c, 1) < 0) {
      // The pipe is full: the thread has a wake-up waiting anyway.
    }
  }

  // The thread: events and handed-over pictures until the end.
  void serve() {
    bool user_closed = false;
    for (;;) {
      while (xlib().XPending(display_) > 0) {
        XEvent e;
        xlib().XNextEvent(display_, &e);
        if (e.type == Expose && e.xexpose.count == 0) paint();
        if (e.type == ClientMessage && Atom(e.xclient.data.l[0]) == delete_atom_)
          user_closed = true;
      }
      bool ending, waiting;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (fresh_ && !user_closed) take_picture();
        ending = ending_;
        waiting = wait_for_user_;
      }
      if (user_closed) {
        xlib().XUnmapWindow(display_, window_);
        xlib().XFlush(display_);
      }
      // A request to end the program (SIGTERM, SIGHUP, or the break key once
      // the run is over) ends the wait for the user as well.
      if (ending && (!waiting || user_closed || termination_requested())) break;
      pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_[0], POLLIN, 0}};
      poll(fds, 2, 200);
      char drain[64];
      while (read(wake_[0], drain, sizeof drain) > 0) {
      }
    }
    if (image_) XDestroyImage(image_);
    xlib().XFreeGC(display_, gc_);
    xlib().XDestroyWindow(display_, window_);
    xlib().XCloseDisplay(display_);
  }

  // The handed-over picture into an image of the server's pixel format.
  void take_picture() {
    fresh_ = false;
    const Frame& f = pending_;
    if (f.width != width_ || f.height != height_) {
      width_ = f.width;
      height_ = f.height;
      fix_size(width_, height_);
      xlib().XResizeWindow(display_, window_, unsigned(width_), unsigned(height_));
      if (image_) XDestroyImage(image_);
      image_ = nullptr;
    }
    if (!image_) {
      char* data = static_cast<char*>(std::calloc(size_t(width_) * size_t(height_), 4));
      image_ = xlib().XCreateImage(display_, visual_, unsigned(depth_), ZPixmap, 0, data,
                                   unsigned(width_), unsigned(height_), 32, 0);
      if (!image_) {
        std::free(data);
        return;
      }
    }
    int rs = channel_shift(visual_->red_mask), gs = channel_shift(visual_->green_mask),
        bs = channel_shift(visual_->blue_mask);
    auto place = [](uint32_t v, int shift) {
      return shift >= 0 ? (unsigned long)v << shift : (unsigned long)v >> -shift;
    };
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) {
        uint32_t p = f.at(x, y);
        unsigned long pixel = (place(p >> 16 & 0xFF, rs) & visual_->red_mask) |
                              (place(p >> 8 & 0xFF, gs) & visual_->green_mask) |
                              (place(p & 0xFF, bs) & visual_->blue_mask);
        XPutPixel(image_, x, y, pixel);
      }
    paint();
  }

  void paint() {
    if (!image_) return;
    xlib().XPutImage(display_, window_, gc_, image_, 0, 0, 0, 0, unsigned(width_),
                     unsigned(height_));
    xlib().XFlush(display_);
  }

  bool open_ = false, failed_ = false;
  ::Display* display_ = nullptr;
  Visual* visual_ = nullptr;
  int depth_ = 0;
  ::Window window_ = 0;
  GC gc_ = nullptr;
  Atom delete_atom_ = 0;
  XImage* image_ = nullptr;
  int width_ = 0, height_ = 0;
  int wake_[2] = {-1, -1};
  std::thread thread_;
  std::mutex mutex_;
  Frame pending_;
  bool fresh_ = false, ending_ = false, wait_for_user_ = false;
};

}  // namespace

std::unique_ptr<WindowMonitor> make_window_monitor() { return std::make_unique<XWindowMonitor>(); }

}  // namespace sv::host
