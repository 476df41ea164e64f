// Edge structures in a fresh interpreter: pictures built from pixel weights
// through the fillers' own entry points (extend_bounds, seek_row, add_edge),
// read back as pixel weights by summing both lists of every row, and checked
// for the layout's invariants. Every test must leave the word memory where
// it found it (the leak-checked fixture base checks that).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "interp/geometry/edges.h"
#include "interp/interpreter.h"
#include "tests/support/leak_checked_fixture.h"

namespace sv::test {

// Pixel weights by (column, row); absent pixels weigh 0.
using Pixels = std::map<std::pair<int32_t, int32_t>, int32_t>;

class EdgesTest : public LeakCheckedTest {
 protected:
  void SetUp() override {
    ready_all();
    in.errors.interaction_mode = mode_no_stop;
    in.files.log_open = true;
    in.files.run_name = make_string("job");
    start_leak_check();
  }

  Edges& edges() { return in.edges; }
  EdgeNodes& nodes() { return in.edges.nodes; }

  // A new picture holding `pixels`; every other row's entries are sorted
  // so that both lists are exercised.
  WordPtr make_picture(const Pixels& pixels, bool sort_some = true) {
    WordPtr h = edges().new_picture();
    edges().current_picture = h;
    std::map<int32_t, std::map<int32_t, int32_t>> rows;
    for (auto [at, w] : pixels)
      if (w != 0) rows[at.second][at.first] = w;
    for (auto& [n, row] : rows) {
      int32_t lo = row.begin()->first, hi = row.rbegin()->first;
      edges().extend_bounds(lo, hi + 1, n, n + 1);
      WordPtr r = edges().seek_row(n);
      int32_t before = 0;
      for (int32_t m = lo; m <= hi + 1; ++m) {
        int32_t w = row.count(m) ? row[m] : 0;
        add_change(r, m, w - before);
        before = w;
      }
      if (sort_some && (n & 1) != 0) edges().sort_row(r);
    }
    return h;
  }
  void add_change(WordPtr r, int32_t m, int32_t d) {
    while (d != 0) {
      int32_t part = d > 3 ? 3 : d < -3 ? -3 : d;
      edges().add_edge(r, m, part);
      d -= part;
    }
  }

  // The pixel weights of h, from both lists of every row.
  Pixels pixels_of(WordPtr h) {
    Pixels out;
    const int32_t t = nodes().col_offset(h);
    int32_t n = nodes().row_min(h) - zero_offset;
    for (WordPtr r = nodes().lowest_row(h); r != h; r = nodes().row_up(r), ++n) {
      std::map<int32_t, int32_t> changes;
      for (WordPtr e = nodes().sorted_edges(r); is_entry(e); e = nodes().next_entry(e))
        changes[entry_key(nodes().code(e)) - t] += entry_change(nodes().code(e));
      for (WordPtr e = nodes().new_edges(r); is_entry(e); e = nodes().next_entry(e))
        changes[entry_key(nodes().code(e)) - t] += entry_change(nodes().code(e));
      int32_t w = 0, at = 0;
      for (auto [m, d] : changes) {
        if (w != 0)
          for (int32_t k = at; k < m; ++k) out[{k, n}] = w;
        w += d;
        at = m;
      }
      EXPECT_EQ(w, 0) << "row " << n << " does not sum to zero";
    }
    return out;
  }

  // The layout's invariants: rows without gaps linked both ways, sorted
  // lists in order ending at the sentinel, keys and bounds in range.
  void expect_well_formed(WordPtr h) {
    SCOPED_TRACE("picture structure");
    const int32_t t = nodes().col_offset(h);
    if (nodes().has_no_rows(h)) {
      EXPECT_EQ(nodes().highest_row(h), h);
      return;
    }
    int32_t count = 0;
    WordPtr below = h;
    for (WordPtr r = nodes().lowest_row(h); r != h; below = r, r = nodes().row_up(r)) {
      ++count;
      ASSERT_LE(count, 9000);
      EXPECT_EQ(nodes().row_down(r), below);
      uint16_t last = 0;
      for (WordPtr e = nodes().sorted_edges(r); e != list_sentinel; e = nodes().next_entry(e)) {
        ASSERT_TRUE(is_entry(e));
        EXPECT_LE(last, nodes().code(e)) << "sorted list out of order";
        last = nodes().code(e);
        expect_in_bounds(h, entry_key(last) - t);
      }
      WordPtr e = nodes().new_edges(r);
      for (; is_entry(e); e = nodes().next_entry(e))
        expect_in_bounds(h, entry_key(nodes().code(e)) - t);
      EXPECT_LE(e, edges_unchanged);
    }
    EXPECT_EQ(nodes().highest_row(h), below);
    EXPECT_EQ(count, nodes().row_max(h) - nodes().row_min(h) + 1);
  }
  void expect_in_bounds(WordPtr h, int32_t m) {
    EXPECT_GE(m, nodes().col_min(h) - zero_offset);
    EXPECT_LE(m, nodes().col_max(h) - zero_offset);
    EXPECT_GE(m + nodes().col_offset(h), 0);
    EXPECT_LE(m + nodes().col_offset(h), 8191);
  }
};

// Pixels without their zero weights, for comparisons.
inline Pixels nonzero(Pixels p) {
  std::erase_if(p, [](const auto& kv) { return kv.second == 0; });
  return p;
}

}  // namespace sv::test
