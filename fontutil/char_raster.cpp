// A character's raster: reading a pixel (set_pixels is inline, in the header).
#include "fontutil/char_raster.h"

#include <algorithm>

#include "fontutil/pxl.h"

namespace sv::font {

bool CharRaster::black(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return false;
  uint32_t w = words[static_cast<size_t>(y) * row_words(width) + x / 32];
  return w >> (31 - x % 32) & 1;
}

}  // namespace sv::font
