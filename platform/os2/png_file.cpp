// Writing a part of a frame's surface as an RGB PNG image (libpng). The
// image is written beside its final name and renamed into place, so a reader
// never sees half a file.
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/os2/layer_internal.h"

namespace sv::os2::detail {

namespace {

// The image proper; false when libpng gives up (it jumps back here).
bool write_rows(png_structp png, png_infop info, std::FILE* out, const Surface& surface, int x0,
                int y0, int width, int height, std::vector<png_byte>& row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, out);
  // An empty window still makes a valid image: one background pixel.
  bool none = width == 0 || height == 0;
  png_set_IHDR(png, info, none ? 1 : width, none ? 1 : height, 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  if (none) {
    row[0] = row[1] = row[2] = 0xD8;
    png_write_row(png, row.data());
  }
  for (int y = y0; !none && y < y0 + height; ++y) {
    for (int x = x0; x < x0 + width; ++x) {
      std::uint32_t p = surface.pixels[static_cast<std::size_t>(y) * surface.width + x];
      png_byte* q = &row[static_cast<std::size_t>(x - x0) * 3];
      q[0] = static_cast<png_byte>(p >> 16);
      q[1] = static_cast<png_byte>(p >> 8);
      q[2] = static_cast<png_byte>(p);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

bool write_png(const Surface& surface, int x0, int y0, int x1, int y1, const char* path) {
  int width = x1 > x0 ? x1 - x0 : 0, height = y1 > y0 ? y1 - y0 : 0;
  std::string partial = std::string(path) + ".part";
  std::FILE* out = std::fopen(partial.c_str(), "wb");
  if (!out) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<png_byte> row(static_cast<std::size_t>(width) * 3 + 3);
  bool ok = png && info && write_rows(png, info, out, surface, x0, y0, width, height, row);
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  ok = std::fclose(out) == 0 && ok;
  if (!ok || std::rename(partial.c_str(), path) != 0) {
    std::remove(partial.c_str());
    return false;
  }
  return true;
}

}  // namespace sv::os2::detail
