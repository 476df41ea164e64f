// What the watch shows its pictures on: a window (x_window.cpp) or a PNG
// image rewritten after every run (png_front.cpp). Each front end owns its
// own resources; the loop hands it pictures and asks it for keys.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fontutil/proof_page.h"
#include "watch/watch_session.h"

namespace sv::watch {

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  // Shows the picture; a note for the run's report line ("" for none).
  virtual std::string show(const font::RgbImage& picture, const std::string& title,
                           const std::string& job) = 0;
  // The height a picture should keep within to be seen whole; 0 for any.
  virtual int fit_height() const { return 0; }
  // A descriptor to wait on for keys; -1 when there are none.
  virtual int descriptor() const { return -1; }
  // The keys pressed since the last call (the window manager's close is Quit).
  virtual std::vector<Key> take_keys() { return {}; }
  // How the watch is shown, for the first line svwatch prints.
  virtual std::string describe() const = 0;
};

// A window on the display that DISPLAY names; null, with the reason, when
// none opens.
std::unique_ptr<FrontEnd> open_window(std::string* error);
// The image: png_name, or JOB-watch.png in `here` when it is empty.
std::unique_ptr<FrontEnd> open_png(const std::string& png_name, const std::string& here);

}  // namespace sv::watch
