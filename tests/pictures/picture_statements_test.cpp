// The image statements and operations in runs of sv that need no filling:
// empty images, their arithmetic and mappings, merging, sifting, and every
// error of augment and sift, each with the memory left as it was.
#include <gtest/gtest.h>

#include <string>

#include "tests/pictures/picture_run_support.h"

namespace sv::test {
namespace {

TEST(PictureStatements, EmptyImagesAddMapAndWeighNothing) {
  SvRun r = run_images("image a, b",
                       "a := blankimage; b := a + a - a;\n"
                       "inspect weightsum b, weightsum -a, weightsum (a turned 90),\n"
                       "  weightsum (a moved (3,4)), weightsum (a resized 3),\n"
                       "  weightsum (a xresized -2), weightsum (a yresized 0);\n"
                       "augment a merge b; sift a retaining (1,1); sift b discarding (0,0);\n"
                       "inspect a;");
  EXPECT_EQ(r.exit_code, 1) << r.out;  // the image's display is a trace
  EXPECT_TRUE(has(r.out, ">> 0\n>> 0\n>> 0\n>> 0\n>> 0\n>> 0\n>> 0\n")) << r.out;
  // An empty image shows its title and nothing else.
  EXPECT_TRUE(has(r.log, ">> Image edges at line 9:\n\nMemory usage")) << r.log;
}

TEST(PictureStatements, ErrorsLeaveTheImageAsItWas) {
  struct Case {
    const char* statement;
    const char* message;
  };
  const Case cases[] = {
      {"augment 3 outline (0,0);", "! Not a suitable variable."},
      {"augment n merge a;", "! Variable n is the wrong type (number)."},
      {"augment u merge a;", "! Variable u is the wrong type (unknown image)."},
      {"augment a merge 3;", "! Improper 'augment'."},
      {"augment a outline 5;", "! Improper 'augment'."},
      {"augment a outline (0,0);", "! Not a cycle."},
      {"augment a stroke (0,0) usingweight 5;", "! Weight must be -3, -2, -1, +1, +2 or +3."},
      {"augment a stroke (0,0) usingnib 2;", "! Improper option value."},
      {"sift a retaining (-1,1);", "! Bad sift amounts."},
      {"sift a discarding (1,2);", "! Bad sift amounts."},
      {"sift a retaining (2,1);", "! Bad sift amounts."},
      {"sift a retaining (1,u);", "! Bad sift amounts."},
      {"sift a discarding (0,0) usingnib dotnib;", "! Extra tokens will be flushed."},
      // Without its keyword the name is read as the image's value.
      {"sift a (1,2);", "! Not a suitable variable."},
      {"sift 3 retaining (1,1);", "! Not a suitable variable."},
      {"inspect a turned 30;", "! That mapping is too hard for an image."},
      {"inspect a sheared 1;", "! That mapping is too hard for an image."},
      {"inspect a resized 1.5;", "! That mapping is too hard for an image."},
  };
  for (const Case& c : cases) {
    SvRun r = run_images("image a, u; number n", std::string("a := blankimage;\n") + c.statement +
                                                     "\ninspect weightsum a;");
    EXPECT_TRUE(has(r.out, c.message)) << c.statement << "\n" << r.out;
    EXPECT_TRUE(has(r.out, ">> 0\n")) << c.statement << "\n" << r.out;
    EXPECT_EQ(r.exit_code, 2) << c.statement;
  }
}

}  // namespace
}  // namespace sv::test
