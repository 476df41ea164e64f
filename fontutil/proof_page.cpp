// The proof page's drawing primitives: the bitmap face of the captions,
// rectangles, and the PNG writing. The page itself is laid out and drawn
// in proof_layout.cpp.
#include "fontutil/proof_page.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/dos/atomic_file.h"

namespace sv::font {
namespace {

// The caption face: 5 pixels wide, 7 above the baseline and 2 below, one
// row value per line with the left pixel in bit 4; characters 32 to 126.
constexpr int face_width = 5, face_rows = 9, face_advance = 6, face_line = 11;
constexpr std::array<std::array<uint8_t, face_rows>, 95> face = {{
    {0, 0, 0, 0, 0, 0, 0, 0, 0},         // space
    {4, 4, 4, 4, 4, 0, 4, 0, 0},         // !
    {10, 10, 0, 0, 0, 0, 0, 0, 0},       // "
    {10, 10, 31, 10, 31, 10, 10, 0, 0},  // #
    {4, 15, 20, 14, 5, 30, 4, 0, 0},     // $
    {24, 25, 2, 4, 8, 19, 3, 0, 0},      // %
    {12, 18, 20, 8, 21, 18, 13, 0, 0},   // &
    {4, 4, 0, 0, 0, 0, 0, 0, 0},         // '
    {2, 4, 8, 8, 8, 4, 2, 0, 0},         // (
    {8, 4, 2, 2, 2, 4, 8, 0, 0},         // )
    {0, 4, 21, 14, 21, 4, 0, 0, 0},      // *
    {0, 4, 4, 31, 4, 4, 0, 0, 0},        // +
    {0, 0, 0, 0, 0, 4, 4, 8, 0},         // ,
    {0, 0, 0, 31, 0, 0, 0, 0, 0},        // -
    {0, 0, 0, 0, 0, 0, 4, 0, 0},         // .
    {1, 1, 2, 4, 8, 16, 16, 0, 0},       // /
    {14, 17, 19, 21, 25, 17, 14, 0, 0},  // 0
    {4, 12, 4, 4, 4, 4, 14, 0, 0},       // 1
    {14, 17, 1, 2, 4, 8, 31, 0, 0},      // 2
    {31, 2, 4, 2, 1, 17, 14, 0, 0},      // 3
    {2, 6, 10, 18, 31, 2, 2, 0, 0},      // 4
    {31, 16, 30, 1, 1, 17, 14, 0, 0},    // 5
    {6, 8, 16, 30, 17, 17, 14, 0, 0},    // 6
    {31, 1, 2, 4, 8, 8, 8, 0, 0},        // 7
    {14, 17, 17, 14, 17, 17, 14, 0, 0},  // 8
    {14, 17, 17, 15, 1, 2, 12, 0, 0},    // 9
    {0, 0, 4, 0, 0, 4, 0, 0, 0},         // :
    {0, 0, 4, 0, 0, 4, 4, 8, 0},         // ;
    {2, 4, 8, 16, 8, 4, 2, 0, 0},        // <
    {0, 0, 31, 0, 31, 0, 0, 0, 0},       // =
    {8, 4, 2, 1, 2, 4, 8, 0, 0},         // >
    {14, 17, 1, 2, 4, 0, 4, 0, 0},       // ?
    {14, 17, 23, 21, 23, 16, 15, 0, 0},  // @
    {14, 17, 17, 31, 17, 17, 17, 0, 0},  // A
    {30, 17, 17, 30, 17, 17, 30, 0, 0},  // B
    {14, 17, 16, 16, 16, 17, 14, 0, 0},  // C
    {28, 18, 17, 17, 17, 18, 28, 0, 0},  // D
    {31, 16, 16, 30, 16, 16, 31, 0, 0},  // E
    {31, 16, 16, 30, 16, 16, 16, 0, 0},  // F
    {14, 17, 16, 23, 17, 17, 15, 0, 0},  // G
    {17, 17, 17, 31, 17, 17, 17, 0, 0},  // H
    {14, 4, 4, 4, 4, 4, 14, 0, 0},       // I
    {7, 2, 2, 2, 2, 18, 12, 0, 0},       // J
    {17, 18, 20, 24, 20, 18, 17, 0, 0},  // K
    {16, 16, 16, 16, 16, 16, 31, 0, 0},  // L
    {17, 27, 21, 21, 17, 17, 17, 0, 0},  // M
    {17, 17, 25, 21, 19, 17, 17, 0, 0},  // N
    {14, 17, 17, 17, 17, 17, 14, 0, 0},  // O
    {30, 17, 17, 30, 16, 16, 16, 0, 0},  // P
    {14, 17, 17, 17, 21, 18, 13, 0, 0},  // Q
    {30, 17, 17, 30, 20, 18, 17, 0, 0},  // R
    {15, 16, 16, 14, 1, 1, 30, 0, 0},    // S
    {31, 4, 4, 4, 4, 4, 4, 0, 0},        // T
    {17, 17, 17, 17, 17, 17, 14, 0, 0},  // U
    {17, 17, 17, 17, 17, 10, 4, 0, 0},   // V
    {17, 17, 17, 21, 21, 21, 10, 0, 0},  // W
    {17, 17, 10, 4, 10, 17, 17, 0, 0},   // X
    {17, 17, 10, 4, 4, 4, 4, 0, 0},      // Y
    {31, 1, 2, 4, 8, 16, 31, 0, 0},      // Z
    {14, 8, 8, 8, 8, 8, 14, 0, 0},       // [
    {16, 16, 8, 4, 2, 1, 1, 0, 0},       // backslash
    {14, 2, 2, 2, 2, 2, 14, 0, 0},       // ]
    {4, 10, 17, 0, 0, 0, 0, 0, 0},       // ^
    {0, 0, 0, 0, 0, 0, 0, 31, 0},        // _
    {8, 4, 0, 0, 0, 0, 0, 0, 0},         // `
    {0, 0, 14, 1, 15, 17, 15, 0, 0},     // a
    {16, 16, 22, 25, 17, 17, 30, 0, 0},  // b
    {0, 0, 14, 16, 16, 17, 14, 0, 0},    // c
    {1, 1, 13, 19, 17, 17, 15, 0, 0},    // d
    {0, 0, 14, 17, 31, 16, 14, 0, 0},    // e
    {6, 9, 8, 28, 8, 8, 8, 0, 0},        // f
    {0, 0, 15, 17, 17, 17, 15, 1, 14},   // g
    {16, 16, 22, 25, 17, 17, 17, 0, 0},  // h
    {4, 0, 12, 4, 4, 4, 14, 0, 0},       // i
    {2, 0, 6, 2, 2, 2, 2, 18, 12},       // j
    {16, 16, 18, 20, 24, 20, 18, 0, 0},  // k
    {12, 4, 4, 4, 4, 4, 14, 0, 0},       // l
    {0, 0, 26, 21, 21, 21, 21, 0, 0},    // m
    {0, 0, 22, 25, 17, 17, 17, 0, 0},    // n
    {0, 0, 14, 17, 17, 17, 14, 0, 0},    // o
    {0, 0, 30, 17, 17, 17, 30, 16, 16},  // p
    {0, 0, 15, 17, 17, 17, 15, 1, 1},    // q
    {0, 0, 22, 25, 16, 16, 16, 0, 0},    // r
    {0, 0, 15, 16, 14, 1, 30, 0, 0},     // s
    {8, 8, 28, 8, 8, 9, 6, 0, 0},        // t
    {0, 0, 17, 17, 17, 19, 13, 0, 0},    // u
    {0, 0, 17, 17, 17, 10, 4, 0, 0},     // v
    {0, 0, 17, 17, 21, 21, 10, 0, 0},    // w
    {0, 0, 17, 10, 4, 10, 17, 0, 0},     // x
    {0, 0, 17, 17, 17, 17, 15, 1, 14},   // y
    {0, 0, 31, 2, 4, 8, 31, 0, 0},       // z
    {2, 4, 4, 8, 4, 4, 2, 0, 0},         // {
    {4, 4, 4, 4, 4, 4, 4, 0, 0},         // |
    {8, 4, 4, 2, 4, 4, 8, 0, 0},         // }
    {0, 0, 8, 21, 2, 0, 0, 0, 0},        // ~
}};
// What stands for a character outside the face: a small hollow box.
constexpr std::array<uint8_t, face_rows> no_face = {0, 31, 17, 17, 17, 17, 31, 0, 0};

}  // namespace

void fill_rect(RgbImage& image, int64_t x, int64_t y, int64_t w, int64_t h, Rgb colour) {
  int64_t x_end = std::min<int64_t>(x + w, image.width);
  int64_t y_end = std::min<int64_t>(y + h, image.height);
  x = std::max<int64_t>(x, 0);
  for (int64_t row = std::max<int64_t>(y, 0); row < y_end; ++row)
    for (int64_t col = x; col < x_end; ++col) {
      uint8_t* p = &image.rgb[static_cast<size_t>(3 * (row * image.width + col))];
      p[0] = colour[0];
      p[1] = colour[1];
      p[2] = colour[2];
    }
}

int text_width(std::string_view text, int scale) {
  if (text.empty()) return 0;
  return static_cast<int>(text.size() * face_advance - 1) * scale;
}

int text_height(int scale) { return face_line * scale; }

int draw_text(RgbImage& image, int x, int y, std::string_view text, int scale,
              std::array<uint8_t, 3> colour) {
  int left = x;
  for (char c : text) {
    unsigned u = static_cast<unsigned char>(c);
    const std::array<uint8_t, face_rows>& rows = u >= 32 && u <= 126 ? face[u - 32] : no_face;
    for (int r = 0; r < face_rows; ++r)
      for (int b = 0; b < face_width; ++b)
        if (rows[r] >> (face_width - 1 - b) & 1)
          fill_rect(image, x + b * scale, y + r * scale, scale, scale, colour);
    x += face_advance * scale;
  }
  return text.empty() ? 0 : x - left - scale;
}

namespace {

// A page is drawn in a handful of colours; as indices into a colour map it
// is a third of the bytes to compress. Empty when there are more than 256.
struct ColourMap {
  std::vector<uint8_t> rgb;      // 3 bytes an entry
  std::vector<uint8_t> indices;  // one a pixel
};

ColourMap map_colours(const RgbImage& page) {
  ColourMap map;
  const size_t pixels = size_t(page.width) * size_t(page.height);
  map.indices.resize(pixels);
  uint32_t last = 0xffffffff;
  uint8_t last_index = 0;
  std::vector<uint32_t> seen;
  const uint8_t* p = page.rgb.data();
  for (size_t k = 0; k < pixels; ++k, p += 3) {
    const uint32_t colour = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    if (colour != last) {
      auto at = std::find(seen.begin(), seen.end(), colour);
      if (at == seen.end()) {
        if (seen.size() == 256) return {};
        seen.push_back(colour);
        map.rgb.insert(map.rgb.end(), {p[0], p[1], p[2]});
        at = seen.end() - 1;
      }
      last = colour;
      last_index = static_cast<uint8_t>(at - seen.begin());
    }
    map.indices[k] = last_index;
  }
  return map;
}

}  // namespace

// One pass, at libpng's fast setting, and as a colour-mapped image when the
// page allows: a proof page is written at the end of every proof run and
// after every save in the watch window, where the time counts and a few
// more bytes do not. The buffer is the bound libpng gives for an image of
// this size, so the encoder never has to be run twice.
std::string encode_png(const RgbImage& page) {
  if (page.width <= 0 || page.height <= 0) return {};
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(page.width);
  image.height = static_cast<png_uint_32>(page.height);
  image.flags = PNG_IMAGE_FLAG_FAST;
  const ColourMap map = map_colours(page);
  const void* pixels = page.rgb.data();
  png_int_32 stride = static_cast<png_int_32>(3 * page.width);
  if (!map.rgb.empty()) {
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = static_cast<png_uint_32>(map.rgb.size() / 3);
    pixels = map.indices.data();
    stride = static_cast<png_int_32>(page.width);
  } else {
    image.format = PNG_FORMAT_RGB;
  }
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
  std::string png(size, '\0');
  if (!png_image_write_to_memory(&image, png.data(), &size, 0, pixels, stride,
                                 map.rgb.empty() ? nullptr : map.rgb.data()))
    return {};
  png.resize(size);
  return png;
}

bool write_png(const RgbImage& image, const std::string& path, std::string* error) {
  std::string png = encode_png(image);
  if (png.empty()) {
    if (error) *error = "the image could not be encoded";
    return false;
  }
  dos::AtomicFile file;
  if (!file.open(path)) {
    if (error) *error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  if (std::fwrite(png.data(), 1, png.size(), file.stream()) != png.size() || !file.commit()) {
    if (error) *error = "cannot write " + path + ": " + std::strerror(errno);
    file.discard();
    return false;
  }
  return true;
}

}  // namespace sv::font
