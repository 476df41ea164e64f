// Paths and pictures as diagnostics, and what the terminal sees of them when
// a value is shown in full while traces go to the log alone.
#include <gtest/gtest.h>

#include "tests/display/display_fixture.h"

namespace sv::test {
namespace {

using DrawnDisplayTest = DisplayTest;

constexpr Angle ninety = 90 * 65536 * 16;  // an Angle of 90 degrees

TEST_F(DrawnDisplayTest, PathsShowEveryKindOfJoin) {
  struct Case {
    const char* what;
    std::vector<KnotSpec> knots;
    const char* expected;
  } cases[] = {
      {"explicit controls, open",
       {{0, 0, end_of_path, fixed_controls, 0, 0, unity, 2 * unity},
        {3 * unity, 0, fixed_controls, end_of_path, 2 * unity, unity}},
       "(0,0)~~handles (1,2) andalso (2,1)\n ~~(3,0)"},
      {"a direction and a curl, tensions, closed",
       {{0, 0, given_direction, given_direction, ninety, unity, ninety, 2 * unity},
        {unity, unity, given_curl, given_curl, 3 * unity, -3 * unity / 2, 3 * unity, unity}},
       "(0,0){0,4096}~~taut 2 andalso noless 1.5\n ~~{bend 3}(1,1){bend 3}\n ~~{0,4096}closed"},
      {"odd sides around a direction and a free side",
       {{0, 0, free_side, given_direction, 0, unity, ninety, unity},
        {unity, 0, given_curl, free_side, unity, unity, 0, unity}},
       "(0,0){?}{0,4096}\n ~~{bend 1}(1,0){free?}\n ~~closed"},
      {"free sides with the same tension on both",
       {{0, 0, free_side, free_side, 0, 2 * unity, 0, 2 * unity},
        {unity, 0, free_side, free_side, 0, 2 * unity, 0, 2 * unity}},
       "(0,0)~~taut 2\n ~~(1,0)~~taut 2\n ~~closed"},
      {"an odd open start and a join into fixed controls",
       {{0, 0, end_of_path, free_side}, {unity, 0, fixed_controls, end_of_path}},
       "(0,0){free?}{?join}\n ~~(1,0)"},
      {"a lone knot", {{unity, unity, end_of_path, end_of_path}}, "(1,1)"},
  };
  for (const Case& c : cases) {
    WordPtr h = knots(c.knots);
    EXPECT_EQ(shown([&] { in.display.trace_path(h, PoolString::EmptyString, true); }),
              std::string("Curve at line 0:\n") + c.expected + "\n\n")
        << c.what;
    free_knots(h);
  }
}

TEST_F(DrawnDisplayTest, MalformedPathEndsWithTheUnknownMark) {
  // The end of an open path that is not the knot before the first.
  WordPtr h = knots({{0, 0, end_of_path, end_of_path}, {unity, 0, end_of_path, end_of_path}});
  EXPECT_EQ(shown([&] { in.display.trace_path(h, PoolString::EmptyString, true); }),
            "Curve at line 0:\n(0,0)\n<bad string number>\n\n");
  free_knots(h);
}

TEST_F(DrawnDisplayTest, PicturesShowRowsFromTheTopWithBothLists) {
  WordPtr empty = picture({});
  EXPECT_EQ(shown([&] { in.display.trace_picture(empty, PoolString::EmptyString, true, 0, 0); }),
            "Image edges at line 0:\n\n");
  free_picture(empty);

  WordPtr h = picture({{-1, {}, {{0, 2}, {3, -2}}},
                       {0, {}, {}},  // a row without entries is left out
                       {1, {{5, -1}}, {{2, 3}}}});
  // A small picture is drawn as well, its rows from the top.
  EXPECT_EQ(shown([&] { in.display.trace_picture(h, PoolString::EmptyString, true, 0, 0); }),
            "Image edges at line 0:\nrow 1: 5- | 2+++\nrow -1: | 0++ 3--\n"
            "pixels from column 0 (. 0, * 1, 2-9, # more; - -1, = less):\n"
            "    1 ..333\n    0 .....\n   -1 222..\n\n");
  // The offsets move columns and rows.
  EXPECT_EQ(shown([&] { in.display.trace_picture(h, PoolString::EmptyString, true, 10, -1); }),
            "Image edges at line 0:\nrow 0: 15- | 12+++\nrow -2: | 10++ 13--\n"
            "pixels from column 10 (. 0, * 1, 2-9, # more; - -1, = less):\n"
            "    0 ..333\n   -1 .....\n   -2 222..\n\n");
  free_picture(h);
}

TEST_F(DrawnDisplayTest, LongRowsBreakBeforeTheLineIsFull) {
  std::vector<std::pair<int32_t, int>> entries;
  for (int k = 0; k < 30; ++k) entries.push_back({1000 + k, 1});
  WordPtr h = picture({{0, {}, entries}});
  std::string text =
      shown([&] { in.display.trace_picture(h, PoolString::EmptyString, true, 0, 0); });
  size_t longest = 0;
  size_t start = 0;
  for (size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', start)) {
    longest = std::max(longest, nl - start);
    start = nl + 1;
  }
  EXPECT_LE(longest, size_t(in.options.max_line_length) - 9 + 6);
  EXPECT_NE(text.find("1029+"), std::string::npos);
  free_picture(h);
}

TEST_F(DrawnDisplayTest, FullDisplayOfAPathTellsTheTerminalToLookInTheLog) {
  WordPtr h = knots({{0, 0, end_of_path, end_of_path}});
  WordPtr p = in.values.new_capsule(PathKnown);
  in.memory.set_whole(WordPtr(p + 1), h);
  // Traces to the log alone: the terminal gets the type and a pointer.
  Output out = output_of([&] { in.display.emit_value(p, 2); }, to_both);
  EXPECT_EQ(out.terminal, "curve (see the transcript file)");
  EXPECT_EQ(out.log, "Curve at line 0:\n(0,0)\n\n");
  EXPECT_EQ(in.printer.target, to_both);
  // Traces on the terminal too: both get the path.
  in.symbols.internal[int_trace_online] = unity;
  out = output_of([&] { in.display.emit_value(p, 2); }, to_both);
  EXPECT_EQ(out.terminal, "Curve at line 0:\n(0,0)\n\n");
  EXPECT_EQ(out.log, out.terminal);
  // A pending pen has its own caption.
  in.memory.set_kind(p, PenFromPath);
  EXPECT_EQ(value_text(p, 2), "Curve at line 0, pending nib:\n(0,0)\n\n");
  free_knots(h);
  in.memory.give_block(p, value_node_size);
}

TEST_F(DrawnDisplayTest, FullDisplayOfAnEmptyPictureIsItsTitle) {
  WordPtr h = picture({});
  WordPtr p = in.values.new_capsule(PictureKnown);
  in.memory.set_whole(WordPtr(p + 1), h);
  EXPECT_EQ(value_text(p, 2), "Image edges at line 0:\n\n");
  free_picture(h);
  in.memory.give_block(p, value_node_size);
}

}  // namespace
}  // namespace sv::test
