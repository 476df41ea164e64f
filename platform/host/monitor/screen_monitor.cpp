// The monitor the emulated display adapter shows its screen on: the window,
// the image file, or both, chosen by the settings (monitor.h).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos/screen.h"
#include "platform/host/console.h"
#include "platform/host/monitor/monitor.h"

namespace sv::host {

namespace {

bool is_set(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && v[0] != 0;
}

class ScreenMonitor : public Monitor {
 public:
  ScreenMonitor(const MonitorSettings& settings, std::string default_png)
      : settings_(settings), default_png_(std::move(default_png)) {}
  // PcDisplay::power_off calls power_off and then drops the monitor, so this second call is
  // normal; off_ turns it into a no-op.
  ~ScreenMonitor() override { power_off(); }

  // The window opens with the first picture; if it cannot, the image
  // takes its place.
  void show(const Frame& frame) override {
    // Kept even while a window shows the picture, because power_off writes the image file from
    // this copy.
    last_ = frame;
    if (settings_.window && !window_failed_) {
      if (!window_) window_ = make_window_monitor();
      // A window that fails is given up for good: window_failed_ stops further attempts and makes
      // wants_every_picture false, so the display goes over to sending just its pending last
      // pictures.
      if (!window_->show(frame)) {
        window_.reset();
        window_failed_ = true;
      }
    }
  }

  // Without a window only the last picture matters.
  bool wants_every_picture() const override { return settings_.window && !window_failed_; }

  void power_off() override {
    if (off_) return;
    off_ = true;
    if (last_.width > 0) {
      std::string name = settings_.png_name;
      if (name.empty() && (!settings_.window || window_failed_) && settings_.png_fallback)
        name = default_png_;
      if (!name.empty()) {
        // Named when written, as the run's other output files are.
        if (write_png(last_, name))
          std::printf("Screen image written on %s.\n", name.c_str());
        else
          std::fprintf(stderr, "sv: the screen could not be written to %s\n", name.c_str());
        std::fflush(stdout);
      }
    }
    if (window_) {
      if (settings_.wait_for_close) {
        std::fputs("sv: the screen stays until you close its window\n", stderr);
        // The break key now asks to end the wait, as SIGTERM and SIGHUP do.
        set_break_flag(nullptr, 0);
      }
      window_->close(settings_.wait_for_close);
      window_.reset();
    }
  }

 private:
  MonitorSettings settings_;
  std::string default_png_;
  std::unique_ptr<WindowMonitor> window_;
  bool window_failed_ = false;
  bool off_ = false;
  Frame last_;
};

}  // namespace

MonitorSettings MonitorSettings::from_environment() {
  MonitorSettings s;
  const char* how = std::getenv("SV_SCREEN");
  std::string mode = how ? how : "";
  // An empty DISPLAY counts as unset. With SV_SCREEN=window and no DISPLAY, window and
  // png_fallback are both false, and an image is written only if SV_SCREEN_PNG names one.
  s.window = is_set("DISPLAY") && mode != "png";
  s.png_fallback = mode != "window";
  if (const char* name = std::getenv("SV_SCREEN_PNG"); name && name[0]) s.png_name = name;
  if (const char* wait = std::getenv("SV_SCREEN_WAIT"))
    s.wait_for_close = std::strcmp(wait, "1") == 0;
  if (mode == "png") s.png_fallback = true;
  return s;
}

std::unique_ptr<Monitor> open_monitor(const MonitorSettings& settings,
                                      const std::string& default_png_name) {
  return std::make_unique<ScreenMonitor>(settings, default_png_name);
}

}  // namespace sv::host

namespace sv::dos {

void attach_screen_monitor(Screen& screen, const char* png_name) {
  const char* how = std::getenv("SV_SCREEN");
  if (how && std::strcmp(how, "none") == 0) {
    screen.leave_unwatched();
    return;
  }
  screen.attach_monitor(host::open_monitor(host::MonitorSettings::from_environment(), png_name));
}

}  // namespace sv::dos
