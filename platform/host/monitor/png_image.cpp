// The screen as an RGB PNG image (platform/host/png_writer.h), written beside its final name and
// renamed into place, so that a reader never sees half a file.
#include <cstdio>

#include "platform/host/atomic_file.h"
#include "platform/host/monitor/monitor.h"
#include "platform/host/png_writer.h"

namespace sv::host {

bool write_png(const Frame& frame, const std::string& path) {
  if (frame.width <= 0 || frame.height <= 0) return false;
  AtomicFile file;  // renamed into place whole, or not at all
  if (!file.open(path)) return false;
  std::FILE* out = file.stream();
  bool ok = write_rgb_png(out, frame.width, frame.height, [&](int y, uint8_t* rgb) {
    for (int x = 0; x < frame.width; ++x) {
      uint32_t p = frame.at(x, y);
      rgb[3 * x] = uint8_t(p >> 16);
      rgb[3 * x + 1] = uint8_t(p >> 8);
      rgb[3 * x + 2] = uint8_t(p);
    }
  });
  return ok && file.commit();
}

}  // namespace sv::host
