// The emulated monitor's two faces: a real X11 window that shows the
// screen while the run goes on, and a PNG image of the screen written when
// the run ends. This folder is a library of its own (it alone links Xlib
// and libpng); the interpreter links it, the converters do not.
#pragma once

#include <memory>
#include <string>

#include "platform/host/pc_display.h"

namespace sv::host {

// How the screen is shown, from the environment:
//   SV_SCREEN       "window": the window only; "png": the image only;
//                   "none": nothing; unset or anything else: the window
//                   when DISPLAY is set and it opens, else the image
//   SV_SCREEN_PNG   the image file's name; set, the image is written
//                   whatever SV_SCREEN says (but "none")
//   SV_SCREEN_WAIT  "1": at the end the window stays until the user
//                   closes it, or until SIGINT, SIGTERM or SIGHUP
struct MonitorSettings {
  bool window = true;        // try a window
  bool png_fallback = true;  // the image when no window opens
  std::string png_name;      // empty: none asked for
  bool wait_for_close = false;
  static MonitorSettings from_environment();
};

// The monitor of those settings; default_png_name is the image's name when
// SV_SCREEN_PNG gives none. Null for SV_SCREEN=none.
std::unique_ptr<Monitor> open_monitor(const MonitorSettings& settings,
                                      const std::string& default_png_name);

// The window: opens at the first picture, shows each one, and closes at
// power-off (or, when asked, waits for the user to close it). False from
// show when no window can be opened.
class WindowMonitor {
 public:
  virtual ~WindowMonitor() = default;
  virtual bool show(const Frame& frame) = 0;
  virtual void close(bool wait_for_user) = 0;
};
std::unique_ptr<WindowMonitor> make_window_monitor();

// Writes the frame as an RGB PNG; the file appears whole or not at all.
bool write_png(const Frame& frame, const std::string& path);

}  // namespace sv::host
