// Setting a run of black pixels in a character's raster, a word at a time.
#include "fontutil/char_raster.h"

#include <algorithm>

#include "fontutil/pxl.h"

namespace sv::font {

bool CharRaster::black(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return false;
  uint32_t w = words[static_cast<size_t>(y) * row_words(width) + x / 32];
  return w >> (31 - x % 32) & 1;
}

void set_pixels(uint32_t* row, int64_t first, int64_t end) {
  while (first < end) {
    int64_t k = first / 32;
    int bit = static_cast<int>(first % 32);
    int n = static_cast<int>(std::min<int64_t>(32 - bit, end - first));
    uint32_t ones = n == 32 ? 0xFFFFFFFFu : ((uint32_t{1} << n) - 1) << (32 - bit - n);
    row[k] |= ones;
    first += n;
  }
}

}  // namespace sv::font
