// What the user sees, through sv end to end: without a display the screen
// is written as a PNG image when the run ends, at the mode's resolution and
// in its colours; with SV_SCREEN=svpm the pictures go to an svpm window
// (headless here, its contents written by svpm as a PNG). Both are compared
// pixel by pixel with the picture the same program draws in test mode.
#include <gtest/gtest.h>

#include <string>

#include "tests/screen/screen_model.h"
#include "tests/support/sv_run.h"

namespace sv::test {
namespace {

// Runs the drawing with the environment and reads the image file back.
Image run_and_read(std::map<std::string, std::string> env, const std::string& image_name,
                   const std::string& svpm_png = "") {
  TempDir dir;
  dir.write("prog.sv", drawing);
  env.emplace("SOURCE_DATE_EPOCH", "1700000000");
  if (!svpm_png.empty()) env.emplace("SVPM_PNG", dir.file(svpm_png));
  ProcessResult r =
      run_process({.program = "sv", .args = {"-b", "prog"}, .cwd = dir.path(), .env = env});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  return read_png(dir.file(image_name));
}

// Every pixel of the image: ink where the picture is black (inside the
// test-mode screen), background elsewhere.
void expect_image_shows(const Image& image, const Bitmap& picture, uint32_t ink,
                        uint32_t background) {
  int wrong = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      bool black = x < picture.width && y < picture.height && picture.at(x, y) != 0;
      uint32_t want = black ? ink : background;
      if (image.at(x, y) != want && ++wrong <= 5)
        ADD_FAILURE() << "pixel (" << x << "," << y << ") is " << std::hex << image.at(x, y)
                      << ", not " << want;
    }
  EXPECT_EQ(wrong, 0);
}

TEST(ScreenImage, ThePngShowsThePictureAtTheModesResolution) {
  Bitmap picture = picture_in_test_mode(drawing);
  struct Case {
    const char* adapter;
    int width, height;
    uint32_t ink;
  } cases[] = {
      {"vga", 640, 480, 0xAAAAAA},  // colour 7 of sixteen
      {"ega-normal", 640, 200, 0xAAAAAA},
      {"cga", 640, 200, 0xFFFFFF},  // two colours
      {"double-scan", 640, 400, 0xFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.adapter);
    Image image = run_and_read({{"SV_ADAPTER", c.adapter}}, "prog.png");
    ASSERT_EQ(image.width, c.width);
    ASSERT_EQ(image.height, c.height);
    // A screen of 200 rows shows the picture's first 200.
    expect_image_shows(image, picture, c.ink, 0x000000);
  }
}

TEST(ScreenImage, SettingsNameTheImageOrLeaveItOut) {
  TempDir dir;
  dir.write("prog.sv", drawing);
  std::map<std::string, std::string> env = {{"SOURCE_DATE_EPOCH", "1700000000"},
                                            {"SV_SCREEN_PNG", dir.file("shot.png")}};
  ASSERT_EQ(run_process({.program = "sv", .args = {"-b", "prog"}, .cwd = dir.path(), .env = env})
                .exit_code,
            0);
  EXPECT_EQ(read_png(dir.file("shot.png")).width, 640);
  EXPECT_EQ(read_png(dir.file("prog.png")).width, 0);
  // Nothing shown: no image.
  env = {{"SOURCE_DATE_EPOCH", "1700000000"}, {"SV_SCREEN", "none"}};
  run_process({.program = "sv", .args = {"-b", "prog"}, .cwd = dir.path(), .env = env});
  EXPECT_EQ(read_png(dir.file("prog.png")).width, 0);
  // A run that opens no pane switches no mode on and writes no image; nor
  // does a machine without graphics.
  dir.write("none.sv", "x = 1; finish\n");
  run_process({.program = "sv",
               .args = {"-b", "none"},
               .cwd = dir.path(),
               .env = {{"SOURCE_DATE_EPOCH", "1700000000"}}});
  EXPECT_EQ(read_png(dir.file("none.png")).width, 0);
  run_process({.program = "sv",
               .args = {"-b", "prog"},
               .cwd = dir.path(),
               .env = {{"SOURCE_DATE_EPOCH", "1700000000"}, {"SV_ADAPTER", "mono-text"}}});
  EXPECT_EQ(read_png(dir.file("prog.png")).width, 0);
}

// Forced Hercules graphics: 720 x 348 in two colours, though the run ends
// in text mode.
TEST(ScreenImage, ForcedHerculesGraphics) {
  Bitmap picture = picture_in_test_mode(drawing);
  TempDir dir;
  dir.write("prog.sv", drawing);
  ProcessResult r =
      run_process({.program = "sv",
                   .args = {"-b", "-gh", "prog"},
                   .cwd = dir.path(),
                   .env = {{"SOURCE_DATE_EPOCH", "1700000000"}, {"SV_ADAPTER", "hercules"}}});
  EXPECT_EQ(r.exit_code, 0);
  Image image = read_png(dir.file("prog.png"));
  ASSERT_EQ(image.width, 720);
  ASSERT_EQ(image.height, 348);
  expect_image_shows(image, picture, 0xFFFFFF, 0x000000);
}

// Through svpm: its window is the screen (800 x 600, set bits black).
TEST(ScreenSvpm, SvDrawsThroughSvpm) {
  Bitmap picture = picture_in_test_mode(drawing);
  Image image =
      run_and_read({{"SV_SCREEN", "svpm"}, {"SVPM_HEADLESS", "1"}}, "svpm.png", "svpm.png");
  ASSERT_EQ(image.width, 800);
  ASSERT_EQ(image.height, 600);
  expect_image_shows(image, picture, 0x000000, 0xFFFFFF);
}

}  // namespace
}  // namespace sv::test
