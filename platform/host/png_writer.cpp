// The PNG writer over libpng loaded at run time (see png_writer.h).
#include "platform/host/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <mutex>
#include <vector>

#include "platform/host/shared_library.h"

namespace sv::host {

namespace {

// The libpng calls used, bound by name from the loaded library.
// clang-format off
#define SV_PNG_CALLS(F)                                                             \
  F(png_create_write_struct) F(png_create_info_struct) F(png_destroy_write_struct)  \
  F(png_set_longjmp_fn) F(png_init_io) F(png_set_IHDR) F(png_write_info)            \
  F(png_write_row) F(png_write_end) F(png_image_write_to_memory)
// clang-format on

struct PngCalls {
#define SV_PNG_FIELD(name) decltype(&::name) name = nullptr;
  SV_PNG_CALLS(SV_PNG_FIELD)
#undef SV_PNG_FIELD
  SharedLibrary library;
  bool ready = false;
};

PngCalls& loaded_png() {
  static PngCalls calls;
  static std::once_flag once;
  std::call_once(once, [] {
    PngCalls& c = calls;
    if (!c.library.open({"libpng16.so.16", "libpng16.so", "libpng.so"})) return;
    bool all = true;
#define SV_PNG_BIND(name) all = c.library.bind(c.name, #name) && all;
    SV_PNG_CALLS(SV_PNG_BIND)
#undef SV_PNG_BIND
    c.ready = all;
  });
  return calls;
}

// The image proper; false when libpng gives up (it jumps back here).
bool write_rows(const PngCalls& c, png_structp png, png_infop info, std::FILE* out, int width,
                int height, const PngRowSource& row, std::vector<png_byte>& bytes) {
  if (setjmp(*c.png_set_longjmp_fn(png, std::longjmp, sizeof(std::jmp_buf)))) return false;
  c.png_init_io(png, out);
  c.png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  c.png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    row(y, bytes.data());
    c.png_write_row(png, bytes.data());
  }
  c.png_write_end(png, nullptr);
  return true;
}

}  // namespace

bool write_rgb_png(std::FILE* out, int width, int height, const PngRowSource& row,
                   std::string* why) {
  PngCalls& c = loaded_png();
  if (!c.ready) {
    if (why) *why = "libpng cannot be loaded: " + c.library.error();
    return false;
  }
  if (width <= 0 || height <= 0) return false;
  png_structp png = c.png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? c.png_create_info_struct(png) : nullptr;
  std::vector<png_byte> bytes(size_t(width) * 3);
  bool ok = png && info && write_rows(c, png, info, out, width, height, row, bytes);
  c.png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  return ok;
}

}  // namespace sv::host

// The proof page encodes its images with this one call of libpng's
// simplified interface; defined here, it reaches the library loaded at the
// first image, so that a program linking the proof page (sv among them)
// does not load libpng at every start. (A program that links libpng itself
// still works: the call is passed on to the library's own.)
extern "C" int png_image_write_to_memory(png_imagep image, void* memory,
                                         png_alloc_size_t* PNG_RESTRICT memory_bytes,
                                         int convert_to_8_bit, const void* buffer,
                                         png_int_32 row_stride, const void* colormap) {
  sv::host::PngCalls& c = sv::host::loaded_png();
  if (!c.ready) {
    if (image) image->warning_or_error = PNG_IMAGE_ERROR;
    return 0;
  }
  return c.png_image_write_to_memory(image, memory, memory_bytes, convert_to_8_bit, buffer,
                                     row_stride, colormap);
}
