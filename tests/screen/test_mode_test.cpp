// The online display in test mode, through sv end to end: the screen
// operations become lines of the transcript, exactly. The screen is 100
// columns by 200 rows there.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/sv_run.h"

namespace sv::test {
namespace {

// The transcript from the first input file on.
std::string body(const std::string& log) {
  std::size_t at = log.find("(prog.sv");
  return at == std::string::npos ? log : log.substr(at);
}

SvRun run_in_test_mode(const std::string& program) {
  return run_sv_program(program + "finish\n", {"-trap", "-n"});
}

// Unit squares of the image, written as outlines.
const char* const pixel_at_5_8 =
    "image p; p := blankimage;\n"
    "augment p outline (5,-8) straight (6,-8) straight (6,-7) straight (5,-7) straight closed;\n";

TEST(TestMode, PanesAndIncrementalRepaint) {
  SvRun r = run_in_test_mode(
      std::string(pixel_at_5_8) +
      // Rows 10 to 5: the bottom is raised to the top, and the pane has
      // no rows; a view into it draws nothing.
      "openpane 3 fromcorner (10,20) tocorner (5,40) placing (0,0);\n"
      "view p inpane 3;\n"
      // Columns up to 300 are cut at the screen's 100.
      "openpane 1 fromcorner (0,0) tocorner (50,300) placing (0,0);\n"
      // The one black pixel: column 5, screen row -1 - (-8) = 7.
      "view p inpane 1;\n"
      // Unchanged: no row is painted again.
      "view p inpane 1;\n"
      // A new row: only it is painted, its white parts too.
      "augment p outline (10,-3) straight (12,-3) straight (12,-2) straight (10,-2) straight "
      "closed;\n"
      "view p inpane 1;\n"
      // Reopened (rows from -5 are cut at 0, and at the screen's 200): drawn
      // afresh; the row at column 88 lies left of the pane.
      "openpane 1 fromcorner (-5,90) tocorner (250,95) placing (7,10);\n"
      "view p inpane 1;\n");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(body(r.log),
            "(prog.sv\n"
            "Calling BLANKRECTANGLE(20,40,10,10)\n"
            "Calling UPDATESCREEN\n"
            "\n"
            "Calling BLANKRECTANGLE(0,100,0,50)\n"
            "Calling UPDATESCREEN\n"
            "\n"
            "Calling BLANKRECTANGLE(0,100,0,50)\n"
            "Calling PAINTROW(7,1;5,6)\n"
            "Calling UPDATESCREEN\n"
            "Calling UPDATESCREEN\n"
            "Calling PAINTROW(2,0;0,10,12,100)\n"
            "Calling UPDATESCREEN\n"
            "\n"
            "Calling BLANKRECTANGLE(90,95,0,200)\n"
            "Calling UPDATESCREEN\n"
            "\n"
            "Calling BLANKRECTANGLE(90,95,0,200)\n"
            "Calling PAINTROW(12,1;93,95)\n"
            "Calling UPDATESCREEN\n"
            " )\n");
}

// A second image in the same pane is drawn whole; the first, shown there
// before, is drawn whole again too, since the pane has changed since.
TEST(TestMode, AnotherImageInThePaneRedrawsWhole) {
  SvRun r = run_in_test_mode(std::string(pixel_at_5_8) +
                             "image q; q := p;\n"
                             "openpane 0 fromcorner (0,0) tocorner (10,10) placing (0,0);\n"
                             "view p inpane 0; view q inpane 0; view p inpane 0;\n");
  const std::string one_draw =
      "\nCalling BLANKRECTANGLE(0,10,0,10)\n"
      "Calling PAINTROW(7,1;5,6)\n"
      "Calling UPDATESCREEN\n";
  EXPECT_EQ(body(r.log), "(prog.sv\nCalling BLANKRECTANGLE(0,10,0,10)\nCalling UPDATESCREEN\n" +
                             one_draw + one_draw + one_draw + " )\n");
}

TEST(TestMode, BadPaneNumbers) {
  struct Case {
    const char* number;
    const char* shown;
  } cases[] = {
      {"16", ">> 16"}, {"-1", ">> -1"}, {"2", ">> 2"}, {"15.6", ">> 16"}, {"\"x\"", ">> \"x\""}};
  for (const Case& c : cases) {
    SvRun r = run_in_test_mode(std::string(pixel_at_5_8) +
                               "openpane 1 fromcorner (0,0) tocorner (9,9) placing (0,0);\n"
                               "view p inpane " +
                               c.number + "; after = 1;\n");
    EXPECT_NE(r.log.find(std::string(c.shown) + "\n! Bad pane number.\n"), std::string::npos)
        << c.number << r.log;
    EXPECT_NE(r.log.find("'view' needs the number of a pane opened with 'openpane', from 0 to 15."),
              std::string::npos);
    EXPECT_EQ(r.log.find("PAINTROW"), std::string::npos) << r.log;
    EXPECT_EQ(r.exit_code, 2);
  }
}

TEST(TestMode, BadStatements) {
  struct Case {
    const char* statement;
    const char* message;
  } cases[] = {
      {"openpane 16 fromcorner (0,0) tocorner (9,9) placing (0,0);", "! Improper 'openpane'.\n"},
      {"openpane -1 fromcorner (0,0) tocorner (9,9) placing (0,0);", "! Improper 'openpane'.\n"},
      {"openpane 1 fromcorner (0,0) tocorner (9,u) placing (0,0);", "! Improper 'openpane'.\n"},
      {"openpane 1 fromcorner (0,0) placing (0,0);", "! Improper 'openpane'.\n"},
      {"view 3 inpane 1;", "! Not a suitable variable.\n"},
      {"x = 1;\nopenpane 1 fromcorner (0,0) tocorner (u,9) placing (0,0);\n"
       "view x inpane 1;",
       "! Bad pane number.\n"},
  };
  for (const Case& c : cases) {
    SvRun r =
        run_in_test_mode(std::string(c.statement) + "\nafter = 1;\nlogequations := 1; b = 2;\n");
    EXPECT_NE(r.log.find(c.message), std::string::npos) << c.statement << r.log;
    // Nothing was opened, nothing drawn; the statements after it run.
    EXPECT_EQ(r.log.find("Calling"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("# b=2"), std::string::npos) << r.log;
  }
  // A pane that is open, and a variable that is not an image.
  SvRun r = run_in_test_mode(
      "x = 1;\nopenpane 1 fromcorner (0,0) tocorner (9,9) placing (0,0);\n"
      "view x inpane 1;\n");
  EXPECT_NE(r.log.find("! Variable x is the wrong type (known number)."), std::string::npos)
      << r.log;
  EXPECT_EQ(r.log.find("PAINTROW"), std::string::npos) << r.log;
  // After a bad pane number the whole statement is read: one error.
  SvRun one = run_in_test_mode("openpane 16 fromcorner (0,0) tocorner (9,9) placing (0,0);\n");
  EXPECT_EQ(one.log.find("Extra tokens"), std::string::npos) << one.log;
}

}  // namespace
}  // namespace sv::test
