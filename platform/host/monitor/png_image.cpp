// The screen as an RGB PNG image (libpng), written beside its final name and
// renamed into place, so that a reader never sees half a file.
#include <png.h>

#include <cstdio>
#include <vector>

#include "platform/host/monitor/monitor.h"

namespace sv::host {

namespace {

// The image proper; false when libpng gives up (it jumps back here).
bool write_rows(png_structp png, png_infop info, std::FILE* out, const Frame& frame,
                std::vector<png_byte>& row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, out);
  png_set_IHDR(png, info, png_uint_32(frame.width), png_uint_32(frame.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      uint32_t p = frame.at(x, y);
      png_byte* q = &row[size_t(x) * 3];
      q[0] = png_byte(p >> 16);
      q[1] = png_byte(p >> 8);
      q[2] = png_byte(p);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

bool write_png(const Frame& frame, const std::string& path) {
  if (frame.width <= 0 || frame.height <= 0) return false;
  std::string partial = path + ".part";
  std::FILE* out = std::fopen(partial.c_str(), "wb");
  if (!out) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<png_byte> row(size_t(frame.width) * 3);
  bool ok = png && info && write_rows(png, info, out, frame, row);
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  ok = std::fclose(out) == 0 && ok;
  if (!ok || std::rename(partial.c_str(), path.c_str()) != 0) {
    std::remove(partial.c_str());
    return false;
  }
  return true;
}

}  // namespace sv::host
