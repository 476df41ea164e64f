// Paths through sv end to end: every join form shown after its control
// points are chosen, the trace of the choices, the queries on paths (points
// and control points at a time, direction times, intersection times,
// subpaths) with their answers, the errors with what they leave behind, and
// the longest stretch. Each program shows the memory's usage before and
// after its work: nothing may stay behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/sv_run.h"

namespace sv::test {
namespace {

// The lines of the log that tell the memory's usage.
std::vector<std::string> usage_lines(const std::string& log) {
  std::vector<std::string> out;
  for (size_t at = log.find("Memory usage "); at != std::string::npos;
       at = log.find("Memory usage ", at + 1)) {
    const size_t end = log.find(" (", at);
    out.push_back(log.substr(at, end - at));
  }
  return out;
}

class PathRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(PathRuns, RunAsExpected) {
  const RunCase& c = GetParam();
  const std::string program =
      "bracketpair ( ); coord u, v; curve c, o;\ninspectstats;\n" + c.program + "\ninspectstats;\nfinish\n";
  SvRun r = run_sv_program(program, {"-i", "-n"});
  expect_as_in_case(c, r);
  std::vector<std::string> usage = usage_lines(r.log);
  ASSERT_EQ(usage.size(), 2u) << r.log;
  EXPECT_EQ(usage[0], usage[1]) << "the program's work left memory in use";
}

// A circle through four points, and an open arch.
const std::string shapes =
    "c := (100,0)~~(0,100)~~(-100,0)~~(0,-100)~~closed;\n"
    "o := (0,0)~~(10,10)~~(20,0);\n";
// Declaring them again forgets the values.
const std::string release = "curve c, o; coord u;\n";

INSTANTIATE_TEST_SUITE_P(
    Paths, PathRuns,
    ::testing::Values(
        RunCase{"EveryJoinForm",
             "inspect (0,0){bend 2}~~(10,10)~~{0,1}(20,0);\n"
             "inspect (0,0)~~taut noless 1~~(10,10)~~taut 2 andalso 3~~{1,0}(20,0)"
             "~~handles (25,0) andalso (30,5)~~(30,10);\n"
             "inspect (0,0)&(0,0)~~(10,0)&(10,0)~~closed;\n"
             "inspect (0,0)~~(3.00002,0);\n",
             1, {},
             {">> Curve at line 3:\n"
              "(0,0)~~handles (-23.45837,-3.37283) andalso (1.49846,32.79358)\n"
              " ~~(10,10)~~handles (13.28705,1.18704) andalso (19.99998,-7.36217)\n"
              " ~~(20,0)\n",
              ">> Curve at line 4:\n"
              "(0,0)~~handles (-6.08772,6.66025) andalso (3.33975,16.08772)\n"
              " ~~(10,10)~~handles (11.8194,8.33699) andalso (18.24936,0)\n"
              " ~~(20,0)~~handles (25,0) andalso (30,5)\n"
              " ~~(30,10)\n",
              ">> Curve at line 5:\n"
              "(0,0)~~handles (3.33333,0) andalso (6.66667,0)\n"
              " ~~(10,0)~~handles (6.66667,0) andalso (3.33333,0)\n"
              " ~~closed\n",
              ">> Curve at line 6:\n(0,0)~~handles (1,0) andalso (2.00002,0)\n ~~(3.00002,0)\n"}},
        RunCase{"CircleControlsAreAtTheKnownDistance", shapes + "inspect c;\n" + release, 1, {},
             {"(100,0)~~handles (100,55.22847) andalso (55.22847,100)\n"
              " ~~(0,100)~~handles (-55.22847,100) andalso (-100,55.22847)\n"
              " ~~(-100,0)~~handles (-100,-55.22847) andalso (-55.22847,-100)\n"
              " ~~(0,-100)~~handles (55.22847,-100) andalso (100,-55.22847)\n"
              " ~~closed\n"}},
        // The trace shows the path as it was built, then as it was chosen;
        // directions print as vectors of length 4096.
        RunCase{"ChoicesAreTraced",
             "logchoices := 1; inspect (0,0){1,1}~~taut noless 1.5~~(10,0){bend 0}~~(20,5);\n"
             "logchoices := 0;\n",
             1, {},
             {"Curve at line 3, before choices:\n"
              "(0,0){2896.30943,2896.30934}~~taut noless 1.5\n"
              " ~~{bend 0}(10,0){bend 0}\n"
              " ~~{bend 1}(20,5)\n\n"
              "Curve at line 3, after choices:\n(0,0)~~handles"}},
        RunCase{"PointsAndControlPointsAtATime",
             shapes +
                 "inspect spot 0.5 on c, spot -0.5 on c, spot 3.5 on c, spot 4 on c, spot 5 on c;\n"
                 "inspect inhandle 0 on c, outhandle 0 on c, inhandle 0 on o, outhandle 2 on o;\n"
                 "inspect spot -1 on o, spot 7 on o;\n" +
                 release,
             0, {},
             {">> (70.71066,70.7107)\n>> (70.7107,-70.71066)\n>> (70.7107,-70.71066)\n"
              ">> (100,0)\n>> (0,100)\n",
              ">> (100,-55.22847)\n>> (100,55.22847)\n>> (0,0)\n>> (20,0)\n",
              ">> (0,0)\n>> (20,0)\n"}},
        RunCase{"DirectionTimes",
             shapes + "inspect tangenttime (0,1) on c, tangenttime (-1,0) on c, tangenttime (0,0) on c;\n"
                      "inspect tangenttime (1,0) on o, tangenttime (1,-1) on o, tangenttime (-1,0) on o;\n"
                      // Only at the corner between two straight segments.
                      "inspect tangenttime (1,-1) on ((0,0)~~(10,0)&(10,0)~~(10,-10));\n" +
                 release,
             0, {},
             {">> 0\n>> 1\n>> 0\n>> 1\n>> 1.5\n>> -1\n>> 1\n"}},
        RunCase{"IntersectionTimes",
             shapes +
                 "inspect ((0,0)~~(10,10)) meettimes ((0,10)~~(10,0));\n"
                 // touching: the line is tangent to the circle at time 1
                 "inspect c meettimes ((-200,100)~~(200,100));\n"
                 "inspect ((0,0)~~(200,0)) meettimes c, c meettimes ((0,0)~~(200,0));\n"
                 "inspect c meettimes (100,0), (1,2) meettimes (1,2), o meettimes ((0,100)~~(10,200));\n" +
                 release,
             0, {},
             {">> (0.5,0.5)\n>> (1,0.5)\n>> (0.5,0)\n>> (0,0.5)\n>> (0,0)\n>> (0,0)\n>> (-1,-1)\n"}},
        // A figure eight crosses itself at its middle knot.
        RunCase{"APathWithItself",
             "c := (0,0)~~(100,100)~~(200,0)~~(100,-100)~~(0,0)~~(-100,100)~~(-200,0)~~(-100,-100)~~"
             "closed;\n"
             "inspect c meettimes c;\n"
             "inspect (subcurve (0,3) on c) meettimes (subcurve (5,8) on c);\n"
             "u := (subcurve (0.5,3.5) on c) meettimes (subcurve (4.5,7.5) on c);\n"
             "inspect u;\n" +
                 release,
             0, {},
             {">> (0,0)\n>> (0,3)\n>> (-1,-1)\n"}},
        RunCase{"TurningNumbers",
             shapes + "inspect turns c, turns backwards c, turns o, turns (1,2);\n"
                      "inspect turns ((0,0)~~(100,100)~~(200,0)~~(100,-100)~~(0,0)~~(-100,100)~~"
                      "(-200,0)~~(-100,-100)~~closed);\n" +
                 release,
             0, {},
             {">> 1\n>> -1\n>> 0\n>> 0\n>> 0\n"}},
        RunCase{"Subpaths",
             shapes +
                 "inspect subcurve (1,2.5) on c, subcurve (2.5,1) on c, subcurve (1,1) on c;\n"
                 "inspect subcurve (-1,1) on c, subcurve (-3,30) on o, subcurve (0,0) on (3,4);\n" +
                 release,
             1, {},
             {"(0,100)~~handles (-55.22847,100) andalso (-100,55.22847)\n"
              " ~~(-100,0)~~handles (-100,-27.61424) andalso (-88.80711,-52.61424)\n"
              " ~~(-70.71066,-70.7107)\n",
              "(-70.71066,-70.7107)~~handles (-88.80711,-52.61424) andalso (-100,-27.61424)\n"
              " ~~(-100,0)~~handles (-100,55.22847) andalso (-55.22847,100)\n"
              " ~~(0,100)\n",
              ">> Curve at line 5:\n(0,100)\n",
              "(0,-100)~~handles (55.22847,-100) andalso (100,-55.22847)\n"
              " ~~(100,0)~~handles (100,55.22847) andalso (55.22847,100)\n"
              " ~~(0,100)\n",
              "(0,0)~~handles (0,5.52284) andalso (4.47716,10)\n"
              " ~~(10,10)~~handles (15.52284,10) andalso (20,5.52284)\n"
              " ~~(20,0)\n",
              ">> Curve at line 6:\n(3,4)\n"}},
        // A query of the wrong types keeps the right operand.
        RunCase{"QueriesOfTheWrongTypes",
             shapes + "inspect spot (1,2) on c;\ninspect tangenttime 1 on c;\ninspect subcurve (0,1) on 3;\n"
                      "inspect c meettimes 5;\ninspect spot 1 on (1,2);\n" +
                 release,
             2, {},
             {"! Not defined for these types: spot(coord)on(curve).", ">> Curve at line 5:",
              "! Not defined for these types: tangenttime(known number)on(curve).",
              "! Not defined for these types: subcurve(coord)on(known number).\n", ">> 3\n",
              "! Not defined for these types: (curve)meettimes(known number).\n", ">> 5\n",
              "! Not defined for these types: spot(known number)on(coord).\n", ">> (1,2)\n"}},
        RunCase{"OverflowInTheChoiceIsReported",
             "inspect (0,0)~~(3000*10,0)~~(3000*10,3000*10)~~closed;\n", 2, {},
             {"! Curve out of control.\n",
              "The control points of this curve came out too large for the arithmetic.\n",
              ">> Curve at line 3:\n(0,0)~~handles"}},
        // An unknown curve equated to a coord becomes the one-knot path.
        RunCase{"UnknownCurveEqualsACoord", "c = (3,4); inspect c, closed c;\n" + release, 1, {},
             {">> Curve at line 3:\n(3,4)\n", ">> no\n"}}));

// A stretch between breakpoints may have 299 segments; 300 end the run.
TEST(PathStretch, LimitIs299Segments) {
  const std::string zigzag = "(k, when isodd k: 1 otherwise: 0 endwhen)";
  SvRun ok = run_sv_program("bracketpair ( ); curve p;\np := (0,0) loop k = 1 by 1 through 299: ~~" +
                                zigzag + " endloop;\ninspect sizeof p;\nfinish\n",
                            {"-i", "-n"});
  EXPECT_EQ(ok.exit_code, 0) << ok.log;
  EXPECT_TRUE(has(ok.log, ">> 299")) << ok.log;
  SvRun too_long = run_sv_program(
      "bracketpair ( ); curve p;\np := (0,0) loop k = 1 by 1 through 300: ~~" + zigzag +
          " endloop;\ninspect 1;\nfinish\n",
      {"-i", "-n"});
  EXPECT_EQ(too_long.exit_code, 3) << too_long.log;
  EXPECT_TRUE(has(too_long.log, "! Capacity exceeded [path size=300].")) << too_long.log;
  EXPECT_FALSE(has(too_long.log, ">> 1\n")) << too_long.log;
}

// A subpath from before the start of a cycle to the largest time goes round
// it thousands of times: the copies fill the memory, and the run says so
// (the end time must not wrap round to a negative one).
TEST(PathPieces, ARoundTooManyTimesFillsTheMemory) {
  SvRun r = run_sv_program(
      "bracketpair ( ); curve c; c := (0,0)~~(10,0)~~(10,10)~~closed;\n"
      "inspect subcurve (-0.5, 4000*9) on c;\ninspect 1;\nfinish\n",
      {"-i", "-n"});
  EXPECT_EQ(r.exit_code, 3) << r.log;
  EXPECT_TRUE(has(r.log, "! Capacity exceeded [main memory size=65531].")) << r.log;
  EXPECT_FALSE(has(r.log, ">> 1\n")) << r.log;
}

}  // namespace
}  // namespace sv::test
