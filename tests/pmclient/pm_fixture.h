// What svpm's tests share: reading a PNG image back, a model of the bitmap
// that applies the requests as svpm must, and starting a headless svpm
// through the sender in a fresh directory.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "pmclient/sender.h"
#include "tests/support/process.h"

namespace sv::pm::test {

// An RGB image, rows from the top.
struct Image {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;  // 0xRRGGBB
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

inline bool read_png(const std::string& path, Image& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
  png.format = PNG_FORMAT_RGB;
  std::vector<png_byte> buffer(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, buffer.data(), 0, nullptr)) return false;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
  for (std::size_t i = 0; i < image.pixels.size(); ++i)
    image.pixels[i] = (buffer[3 * i] << 16) | (buffer[3 * i + 1] << 8) | buffer[3 * i + 2];
  return true;
}

inline constexpr std::uint32_t black = 0x000000, white = 0xFFFFFF, grey = 0xD8D8D8;

// The bitmap as the requests leave it: rows from 1 at the top (row r is
// image row r - 1), inclusive rectangles, alternating segments.
struct BitmapModel {
  int width, height;
  std::vector<bool> set;
  BitmapModel(int w, int h) : width(w), height(h), set(static_cast<std::size_t>(w) * h, false) {}
  void fill(int x0, int x1, int row0, int row1, bool value) {
    for (int r = row0; r <= row1; ++r)
      for (int x = x0; x < x1; ++x)
        if (x >= 0 && x < width && r >= 1 && r <= height)
          set[static_cast<std::size_t>(r - 1) * width + x] = value;
  }
  void blank(int left, int right, int top, int bottom) {
    fill(left, right + 1, top, bottom, false);
  }
  void paint(int row, int colour, const std::vector<int>& b) {
    bool value = colour != 0;
    std::size_t segments = b.size() > 1 ? b.size() - 1 : 1;
    for (std::size_t k = 1; k <= segments; ++k, value = !value)
      fill(b[k - 1], b[k], row, row, value);
  }
  std::uint32_t colour(int x, int y) const {
    return set[static_cast<std::size_t>(y) * width + x] ? black : white;
  }
};

// Compares the window's image with the model shown at scroll positions
// (x_scroll, y_scroll); what lies past the bitmap is background grey.
inline ::testing::AssertionResult shows(const Image& image, const BitmapModel& model,
                                        int x_scroll = 0, int y_scroll = 0) {
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      int bx = x + x_scroll, by = y + y_scroll;
      bool inside = bx >= 0 && bx < model.width && by >= 0 && by < model.height;
      std::uint32_t want = inside ? model.colour(bx, by) : grey;
      if (image.at(x, y) != want) {
        char text[120];
        std::snprintf(text, sizeof text, "pixel (%d, %d) is %06X, not %06X", x, y,
                      static_cast<unsigned>(image.at(x, y)), static_cast<unsigned>(want));
        return ::testing::AssertionFailure() << text;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

inline constexpr int deadline_ms = 10000;

// A headless svpm started through the sender, its image and standard error
// in a fresh directory.
struct HeadlessSvpm {
  sv::test::TempDir dir;
  DisplaySender sender;
  std::string png() const { return dir.file("window.png"); }
  std::string errors() const { return dir.read("stderr.txt"); }
  SenderOptions options(const std::string& desktop = "1024x768") const {
    SenderOptions o;
    o.program = sv::test::bin_path("svpm");
    o.environment = {{"SVPM_HEADLESS", "1"}, {"SVPM_PNG", png()}, {"SVPM_DESKTOP", desktop}};
    o.stderr_path = dir.file("stderr.txt");
    o.timeout_ms = deadline_ms;
    return o;
  }
  bool start(const std::string& desktop = "1024x768") {
    std::string error;
    bool ok = sender.start(options(desktop), &error);
    if (!ok) ADD_FAILURE() << error;
    return ok;
  }
  Image image() const {
    Image i;
    EXPECT_TRUE(read_png(png(), i)) << "no image at " << png();
    return i;
  }
  // The window paints its whole picture when nothing else waits, so what
  // lies outside the requests' own rectangles may come a moment later.
  ::testing::AssertionResult eventually_shows(const BitmapModel& model) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadline_ms);
    for (;;) {
      Image i;
      ::testing::AssertionResult r = read_png(png(), i)
                                         ? shows(i, model)
                                         : ::testing::AssertionFailure() << "no image at " << png();
      if (r || std::chrono::steady_clock::now() > deadline) return r;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
};

}  // namespace sv::pm::test
