// The row reader every writer and the value display read pictures through:
// a row's entries, in any order and at any split of their changes, read back
// as spans of one weight and as black runs, sorted in place by a writer and
// left as they are by a diagnostic.
#include <gtest/gtest.h>

#include <type_traits>
#include <utility>
#include <vector>

#include "interp/interpreter.h"
#include "tests/output/output_fixture.h"

namespace sv::test {
namespace {

using Runs = std::vector<std::pair<int32_t, int32_t>>;  // (start, stop)
constexpr int32_t open = RowRuns::no_stop;

class RowRunsTest : public OutputTest {
 protected:
  // A picture of one row (row 0) whose entries are added in this order:
  // (column, change) each.
  WordPtr one_row(const std::vector<std::pair<int32_t, int32_t>>& entries) {
    Edges& e = in.edges;
    const WordPtr h = e.new_picture();
    e.current_picture = h;
    e.extend_bounds(-20, 20, 0, 1);
    const WordPtr r = e.seek_row(0);
    for (auto [col, change] : entries) e.add_edge(r, col, change);
    return h;
  }
  WordPtr row_of(WordPtr h) { return in.edges.nodes.lowest_row(h); }
};

TEST_F(RowRunsTest, SpansAndBlackRunsOfOneRow) {
  struct Case {
    const char* what;
    std::vector<std::pair<int32_t, int32_t>> entries;
    std::vector<std::pair<int32_t, int32_t>> span_weights;  // (start, weight) of each span
    Runs spans, black;
    int32_t final_weight;
  } cases[] = {
      {"empty", {}, {}, {}, {}, 0},
      {"one run", {{3, -1}, {1, 1}}, {{1, 1}}, {{1, 3}}, {{1, 3}}, 0},
      // Two overlapping runs: three spans, one black run.
      {"overlap",
       {{0, 1}, {4, -1}, {2, 1}, {6, -1}},
       {{0, 1}, {2, 2}, {4, 1}},
       {{0, 2}, {2, 4}, {4, 6}},
       {{0, 6}},
       0},
      // Changes that cancel at a column are no boundary.
      {"cancelling", {{0, 2}, {3, 1}, {3, -1}, {5, -2}}, {{0, 2}}, {{0, 5}}, {{0, 5}}, 0},
      // A change larger than one entry holds, split over several.
      {"split", {{-4, 3}, {-4, 2}, {1, -3}, {1, -2}}, {{-4, 5}}, {{-4, 1}}, {{-4, 1}}, 0},
      // Negative weight is never black; the black runs around it are
      // apart.
      {"negative",
       {{0, 1}, {2, -2}, {4, 1}, {6, 1}, {8, -1}},
       {{0, 1}, {2, -1}, {6, 1}},
       {{0, 2}, {2, 4}, {6, 8}},
       {{0, 2}, {6, 8}},
       0},
      // A row whose weights do not come back to zero.
      {"unended", {{5, 1}, {2, 1}}, {{2, 1}, {5, 2}}, {{2, 5}, {5, open}}, {{2, open}}, 2},
      {"ends below zero", {{0, 1}, {2, -2}}, {{0, 1}, {2, -1}}, {{0, 2}, {2, open}}, {{0, 2}}, -1},
  };
  for (const Case& c : cases) {
    for (bool as_it_is : {true, false}) {
      const WordPtr h = one_row(c.entries);
      Runs spans, black;
      std::vector<std::pair<int32_t, int32_t>> weights;
      int32_t final_weight = 0;
      auto read = [&](auto& reader) {
        typename std::remove_reference_t<decltype(reader)>::Run run;
        reader.read_row(row_of(h));
        while (reader.next_span(run)) {
          spans.push_back({run.start, run.stop});
          weights.push_back({run.start, run.weight});
        }
        reader.read_row(row_of(h));
        while (reader.next_black(run)) black.push_back({run.start, run.stop});
        final_weight = reader.final_weight();
        // Asked again at the end, a reader has nothing more.
        EXPECT_FALSE(reader.next_black(run)) << c.what;
        EXPECT_FALSE(reader.next_span(run)) << c.what;
      };
      const WordPtr unsorted = in.edges.nodes.new_edges(row_of(h));
      if (as_it_is) {
        RowRunsAsItIs reader(in.edges, h);
        read(reader);
        // The row is left as it was.
        EXPECT_EQ(in.edges.nodes.new_edges(row_of(h)), unsorted) << c.what;
      } else {
        RowRuns reader(in.edges, h);
        read(reader);
        EXPECT_FALSE(is_entry(in.edges.nodes.new_edges(row_of(h)))) << c.what;
      }
      EXPECT_EQ(weights, c.span_weights) << c.what << (as_it_is ? " as it is" : " sorted");
      EXPECT_EQ(spans, c.spans) << c.what << (as_it_is ? " as it is" : " sorted");
      EXPECT_EQ(black, c.black) << c.what << (as_it_is ? " as it is" : " sorted");
      EXPECT_EQ(final_weight, c.final_weight) << c.what;
      in.edges.free_picture(h);
    }
  }
}

// Entries sorted earlier and entries added since are read as one row.
TEST_F(RowRunsTest, SortedAndNewEntriesTogether) {
  const WordPtr h = one_row({{0, 1}, {10, -1}});
  in.edges.sort_row(row_of(h));
  for (auto [col, change] : {std::pair{12, 1}, {4, 1}, {14, -1}, {6, -1}})
    in.edges.add_edge(row_of(h), col, change);
  const Runs expected = {{0, 10}, {12, 14}};
  Runs black;
  RowRunsAsItIs diagnostic(in.edges, h);
  RowRunsAsItIs::Run d;
  diagnostic.read_row(row_of(h));
  while (diagnostic.next_black(d)) black.push_back({d.start, d.stop});
  EXPECT_EQ(black, expected);
  black.clear();
  RowRuns writer(in.edges, h);
  RowRuns::Run w;
  writer.read_row(row_of(h));
  while (writer.next_black(w)) black.push_back({w.start, w.stop});
  EXPECT_EQ(black, expected);
  in.edges.free_picture(h);
}

}  // namespace
}  // namespace sv::test
