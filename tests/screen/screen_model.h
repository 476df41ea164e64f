// Helpers of the screen tests: a drawing, the test-mode screen lines of a
// transcript carried out on a plain bitmap (the picture the screen would
// show), and a PNG image read back into pixels.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/sv_run.h"

namespace sv::test {

// A picture of 0 (background) and 1 (ink) pixels.
struct Bitmap {
  int width = 0, height = 0;
  std::vector<uint8_t> bits;
  Bitmap(int w, int h) : width(w), height(h), bits(size_t(w) * size_t(h), 0) {}
  int at(int x, int y) const { return bits[size_t(y) * size_t(width) + size_t(x)]; }
  void set(int x, int y, int v) {
    if (x >= 0 && x < width && y >= 0 && y < height)
      bits[size_t(y) * size_t(width) + size_t(x)] = uint8_t(v);
  }
  int count() const {
    int n = 0;
    for (uint8_t b : bits) n += b;
    return n;
  }
};

// Carries out every "Calling BLANKRECTANGLE(l,r,t,b)" and "Calling
// PAINTROW(r,b;a0,...,an)" line of a transcript on a bitmap of the size.
inline Bitmap screen_from_log(const std::string& log, int width, int height) {
  Bitmap screen(width, height);
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    int l, r, t, b;
    if (std::sscanf(line.c_str(), "Calling BLANKRECTANGLE(%d,%d,%d,%d)", &l, &r, &t, &b) == 4) {
      for (int y = t; y < b; ++y)
        for (int x = l; x < r; ++x) screen.set(x, y, 0);
      continue;
    }
    int row, colour, used = 0;
    if (std::sscanf(line.c_str(), "Calling PAINTROW(%d,%d;%n", &row, &colour, &used) != 2 ||
        used == 0)
      continue;
    std::vector<int> a;
    std::istringstream numbers(line.substr(size_t(used)));
    int v;
    char sep;
    while (numbers >> v) {
      a.push_back(v);
      if (!(numbers >> sep) || sep != ',') break;
    }
    for (size_t k = 1; k < std::max<size_t>(a.size(), 2) && k < a.size(); ++k) {
      for (int x = a[k - 1]; x < a[k]; ++x) screen.set(x, row, colour);
      colour = !colour;
    }
  }
  return screen;
}

// An image: width x height pixels, 0xRRGGBB.
struct Image {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// Reads a PNG into RGB pixels; an empty image when it cannot.
inline Image read_png(const std::string& path) {
  Image image;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return image;
  png.format = PNG_FORMAT_RGB;
  std::vector<png_byte> bytes(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, bytes.data(), 0, nullptr)) return image;
  image.width = int(png.width);
  image.height = int(png.height);
  image.pixels.resize(size_t(image.width) * size_t(image.height));
  for (size_t i = 0; i < image.pixels.size(); ++i)
    image.pixels[i] =
        uint32_t(bytes[3 * i]) << 16 | uint32_t(bytes[3 * i + 1]) << 8 | bytes[3 * i + 2];
  return image;
}

// A filled square, a stroked ring and a dot, in a pane that fits on the
// test-mode screen (100 x 200), so that a run in test mode and one on a
// real screen draw the same.
inline const char* const drawing =
    "image p; p := blankimage;\n"
    "augment p outline (2,-40) straight (30,-40) straight (30,-12) straight (2,-12) straight "
    "closed;\n"
    "augment p stroke (60,-50)~~(80,-30)~~(60,-10)~~(40,-30)~~closed usingnib (roundnib resized "
    "3);\n"
    "augment p outline (85,-90) straight (86,-90) straight (86,-89) straight (85,-89) straight "
    "closed;\n"
    "openpane 1 fromcorner (0,0) tocorner (150,95) placing (0,0);\n"
    "view p inpane 1;\n"
    "finish\n";

// The picture a program shows, as test mode draws it on its screen.
inline Bitmap picture_in_test_mode(const char* program) {
  SvRun r = run_sv_program(program, {"-trap", "-b"});
  Bitmap b = screen_from_log(r.log, 100, 200);
  EXPECT_EQ(r.exit_code, 0) << r.log;
  EXPECT_GT(b.count(), 500) << "the drawing draws nothing" << r.log;
  return b;
}

}  // namespace sv::test
