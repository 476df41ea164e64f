// Writing a part of a frame's surface as an RGB PNG image
// (platform/host/png_writer.h). The
// image is written beside its final name and renamed into place, so a reader
// never sees half a file.
#include <cstdio>
#include <string>

#include "platform/host/atomic_file.h"
#include "platform/host/png_writer.h"
#include "platform/os2/layer_internal.h"

namespace sv::os2::detail {

bool write_png(const Surface& surface, int x0, int y0, int x1, int y1, const char* path) {
  int width = x1 > x0 ? x1 - x0 : 0, height = y1 > y0 ? y1 - y0 : 0;
  host::AtomicFile file;  // renamed into place whole, or not at all
  if (!file.open(path)) return false;
  std::FILE* out = file.stream();
  // An empty window still makes a valid image: one background pixel.
  const bool none = width == 0 || height == 0;
  bool ok =
      host::write_rgb_png(out, none ? 1 : width, none ? 1 : height, [&](int y, std::uint8_t* rgb) {
        if (none) {
          rgb[0] = rgb[1] = rgb[2] = 0xD8;
          return;
        }
        const std::uint32_t* p =
            &surface.pixels[static_cast<std::size_t>(y0 + y) * surface.width + x0];
        for (int x = 0; x < width; ++x, rgb += 3) {
          rgb[0] = static_cast<std::uint8_t>(p[x] >> 16);
          rgb[1] = static_cast<std::uint8_t>(p[x] >> 8);
          rgb[2] = static_cast<std::uint8_t>(p[x]);
        }
      });
  return ok && file.commit();
}

}  // namespace sv::os2::detail
