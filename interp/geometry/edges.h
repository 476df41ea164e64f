// Edge structures: the one view of the layout of pictures, and the
// whole-picture operations. A picture is a raster of small whole weights,
// one per pixel, kept not as a bitmap but row by row as the columns at which
// the weight changes. Pixel (m, n) is the unit square whose lower left
// corner is (m, n); its weight is the sum of the changes of the entries of
// row n whose column is at most m. Filling only ever adds entries; a reader
// that needs a row in order sorts it first (sort_row).
//
// This component owns the layout (EdgeNodes below: header, rows, entries),
// the register current_picture that most operations act on, and the
// operations themselves: empty, copy, free, flip, stretch, transpose,
// negate, sort, cull, merge, weigh, the bounds and the shift of a picture.
//
// Layout (every row and column is stored 4096 above its true value, so that
// the stored values lie in 0..8191):
//
//   header, 6 words:
//     word 0  chain    lowest_row    the lowest row; the header when none
//             payload  highest_row   the highest row; the header when none
//     word 1  payload  row_min       smallest row number + 4096
//             chain    row_max       largest row number + 4096
//     word 2  payload  col_min       a bound below every column + 4096
//             chain    col_max       a bound above every column + 4096
//     word 3  payload  col_offset    entry key = column + col_offset
//             chain    shown_window  the screen window it was last drawn in
//     word 4  whole    shown_time    that window's update count then; 0 never
//     word 5  chain    rover_row     a row (or the header) near the last fill
//             payload  rover_pos     its row number + 4096
//   The header is also the list head of the rows: its word 0 reads as a
//   row's row_up (the lowest row) and row_down (the highest row).
//
//   row, 2 words, one per row from row_min to row_max without gaps, in a
//   doubly linked circular list through the header:
//     word 0  chain    row_up        the row above; the header after the top
//             payload  row_down      the row below; the header below the bottom
//     word 1  chain    sorted_edges  entries in non-decreasing code order,
//                                    ending at list_sentinel
//             payload  new_edges     entries in any order; the list ends with
//                                    0 or 1 in its last chain; with no
//                                    entries the field itself holds 0
//                                    (changed) or 1 (unchanged since shown)
//
//   entry, 1 word: chain next, payload code = 8 * (column + col_offset) +
//   change + 4, the change being -3..3. A larger change at one column is
//   several entries.
//
// What readers outside the geometry use (the glyph-file writer, the online
// display, the value display):
//   - the rows from highest_row down by row_down (or lowest_row up by
//     row_up), the header ending the walk; row_max - 4096 is the true number
//     of highest_row;
//   - for each row, its pixels through RowRuns (below), never its entries:
//     a pixel is black when its weight is positive;
//   - col_min - 4096 and col_max - 4096 bound the columns (col_max is a bound
//     above every entry's column, so the last pixel column is below it);
//   - shown_window and shown_time: the display's record of where and when it
//     last drew the picture; every operation that changes the picture as a
//     whole sets shown_time to 0, and a row the display marks with
//     mark_row_shown is not redrawn until an entry arrives
//     (row_unchanged_since_shown).
#pragma once

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "interp/check.h"
#include "interp/memory/word_memory.h"
#include "interp/types.h"

namespace sv {

class Interpreter;

// Node sizes, in words.
inline constexpr uint16_t edge_header_size = 6;
inline constexpr uint16_t edge_row_size = 2;

// Rows and columns are stored this much above their true values.
inline constexpr int32_t zero_offset = 4096;
// The bounds of an empty picture: the minimum above the maximum.
inline constexpr uint16_t empty_min_bound = 8191;
inline constexpr uint16_t empty_max_bound = 1;
// The two values of an empty new_edges field.
inline constexpr WordPtr edges_changed = 0;
inline constexpr WordPtr edges_unchanged = 1;
// The largest change one entry carries.
inline constexpr int32_t max_entry_change = 3;

// The code of an entry at key (column + col_offset) with change w.
constexpr uint16_t entry_code(int32_t key, int32_t w) { return uint16_t(8 * key + w + 4); }
constexpr int32_t entry_key(uint16_t code) { return code / 8; }
constexpr int32_t entry_change(uint16_t code) { return code % 8 - 4; }
// Whether a list field holds an entry rather than one of the ends of a list
// (0 or 1 for unsorted lists, list_sentinel for sorted ones).
constexpr bool is_entry(WordPtr p) { return p > edges_unchanged && p != list_sentinel; }

// The fields of headers, rows and entries. Each reads or writes the word
// memory afresh: nothing keeps a location.
struct EdgeNodes {
  WordMemory& m;

  // Header.
  WordPtr lowest_row(WordPtr h) { return m.chain(h); }
  void set_lowest_row(WordPtr h, WordPtr r) { m.set_chain(h, r); }
  WordPtr highest_row(WordPtr h) { return m.payload(h); }
  void set_highest_row(WordPtr h, WordPtr r) { m.set_payload(h, r); }
  int32_t row_min(WordPtr h) { return m.payload(WordPtr(h + 1)); }
  void set_row_min(WordPtr h, int32_t v) { m.set_payload(WordPtr(h + 1), uint16_t(v)); }
  int32_t row_max(WordPtr h) { return m.chain(WordPtr(h + 1)); }
  void set_row_max(WordPtr h, int32_t v) { m.set_chain(WordPtr(h + 1), uint16_t(v)); }
  int32_t col_min(WordPtr h) { return m.payload(WordPtr(h + 2)); }
  void set_col_min(WordPtr h, int32_t v) { m.set_payload(WordPtr(h + 2), uint16_t(v)); }
  int32_t col_max(WordPtr h) { return m.chain(WordPtr(h + 2)); }
  void set_col_max(WordPtr h, int32_t v) { m.set_chain(WordPtr(h + 2), uint16_t(v)); }
  int32_t col_offset(WordPtr h) { return m.payload(WordPtr(h + 3)); }
  void set_col_offset(WordPtr h, int32_t v) { m.set_payload(WordPtr(h + 3), uint16_t(v)); }
  uint16_t shown_window(WordPtr h) { return m.chain(WordPtr(h + 3)); }
  void set_shown_window(WordPtr h, uint16_t w) { m.set_chain(WordPtr(h + 3), w); }
  int32_t shown_time(WordPtr h) { return m.whole(WordPtr(h + 4)); }
  void set_shown_time(WordPtr h, int32_t t) { m.set_whole(WordPtr(h + 4), t); }
  WordPtr rover_row(WordPtr h) { return m.chain(WordPtr(h + 5)); }
  void set_rover_row(WordPtr h, WordPtr r) { m.set_chain(WordPtr(h + 5), r); }
  int32_t rover_pos(WordPtr h) { return m.payload(WordPtr(h + 5)); }
  void set_rover_pos(WordPtr h, int32_t v) { m.set_payload(WordPtr(h + 5), uint16_t(v)); }
  // Whether the picture has no rows.
  bool has_no_rows(WordPtr h) { return m.chain(h) == h; }

  // Row (the header's word 0 reads the same way).
  WordPtr row_up(WordPtr r) { return m.chain(r); }
  void set_row_up(WordPtr r, WordPtr s) { m.set_chain(r, s); }
  WordPtr row_down(WordPtr r) { return m.payload(r); }
  void set_row_down(WordPtr r, WordPtr s) { m.set_payload(r, s); }
  WordPtr sorted_edges(WordPtr r) { return m.chain(WordPtr(r + 1)); }
  void set_sorted_edges(WordPtr r, WordPtr e) { m.set_chain(WordPtr(r + 1), e); }
  WordPtr new_edges(WordPtr r) { return m.payload(WordPtr(r + 1)); }
  void set_new_edges(WordPtr r, WordPtr e) { m.set_payload(WordPtr(r + 1), e); }

  // Entry.
  WordPtr next_entry(WordPtr e) { return m.chain(e); }
  void set_next_entry(WordPtr e, WordPtr f) { m.set_chain(e, f); }
  uint16_t code(WordPtr e) { return m.payload(e); }
  void set_code(WordPtr e, uint16_t c) { m.set_payload(e, c); }

  // A new entry of the given code at the front of row r's unsorted list.
  // The fillers add every entry so.
  void push_new_edge(WordPtr r, uint16_t c) {
    WordPtr e = m.take_word();
    m.set_payload(e, c);
    m.set_chain(e, new_edges(r));
    set_new_edges(r, e);
  }
};

class Edges {
 public:
  explicit Edges(Interpreter& in);
  Edges(const Edges&) = delete;
  Edges& operator=(const Edges&) = delete;

  // Start-up's initial values: no current picture.
  void init_edges();

  // The picture most operations act on; callers set it first.
  WordPtr current_picture = no_word;

  // --- Whole pictures ----------------------------------------------------
  // A new header holding the empty picture.
  WordPtr new_picture();
  // h becomes the empty picture (its old rows, if any, must be freed).
  void empty_picture(WordPtr h);
  // A deep copy of h: same rows, both lists in the same order with the
  // same terminators; the copy's rover is its header.
  WordPtr copy_picture(WordPtr h);
  // Frees every entry and row of h, and h itself.
  void free_picture(WordPtr h);
  // Frees every entry and row of h; h becomes the empty picture.
  void clear_picture(WordPtr h);
  // The sum of all pixel weights of h.
  int32_t picture_weight(WordPtr h);
  // The same as a number of the language; a sum beyond what a number can
  // hold sets the arithmetic's overflow flag and gives the largest number of
  // its sign.
  Scaled weight_as_number(WordPtr h);
  // Every change of h negated.
  void negate_picture(WordPtr h);
  // Adds picture h to the current one, pixel by pixel; h keeps its rows,
  // emptied (the caller frees it).
  void merge_picture(WordPtr h);

  // --- Operations on current_picture ---------------------------------------
  // Row n becomes row -1 - n.
  void flip_rows();
  // Column m becomes column -m, every change negated (pixel m goes to -1-m).
  void flip_columns();
  // Every row repeated s times (s >= 1); false, after the error, when the
  // rows would leave their range, the picture unchanged.
  bool stretch_rows(int32_t s);
  // Every column multiplied by s (s >= 1); false after the error as above.
  bool stretch_columns(int32_t s);
  // Pixel (m, n) goes to (n, m) with its weight.
  void transpose_picture();
  // Every pixel whose weight w has lo <= w <= hi gets w_in, every other
  // w_out.
  void cull_picture(int32_t lo, int32_t hi, int32_t w_out, int32_t w_in);
  // col_offset becomes 4096 with every code recoded.
  void normalize_offset();
  // Room for columns ml..mr and rows nl..nr-1: the column bounds widened
  // (the offset normalised when keys could leave their range) and empty
  // rows added below and above.
  void extend_bounds(int32_t ml, int32_t mr, int32_t nl, int32_t nr);
  // The picture moved by whole pixels; false when it would leave the area
  // pictures can occupy (the caller reports that), the picture unchanged.
  bool shift_picture(int32_t dx, int32_t dy);
  // The picture mapped by (x, y) -> (txx x + txy y + tx, tyx x + tyy y + ty):
  // possible when the mapping swaps the axes, flips them, or stretches them
  // by whole numbers, and then moves by whole pixels; any other mapping, or
  // a move out of the area, is reported and the picture stays as it is.
  void transform_picture(Scaled txx, Scaled txy, Scaled tyx, Scaled tyy, Scaled tx, Scaled ty);

  // The true columns and rows that hold entries of h, new ones included:
  // first_col..last_col and bottom_row..top_row. False when h has none.
  struct Extent {
    int32_t first_col, last_col, bottom_row, top_row;
  };
  bool entry_extent(WordPtr h, Extent& x) {
    const int32_t t = nodes.col_offset(h);
    x = {INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN};
    int32_t n = nodes.row_max(h) - zero_offset;
    for (WordPtr r = nodes.highest_row(h); r != h; r = nodes.row_down(r), --n) {
      bool any = false;
      for (WordPtr list : {nodes.sorted_edges(r), nodes.new_edges(r)})
        for (WordPtr e = list; is_entry(e); e = nodes.next_entry(e)) {
          const int32_t m = entry_key(nodes.code(e)) - t;
          x.first_col = std::min(x.first_col, m);
          x.last_col = std::max(x.last_col, m);
          any = true;
        }
      if (!any) continue;
      x.top_row = std::max(x.top_row, n);
      x.bottom_row = std::min(x.bottom_row, n);
    }
    return x.top_row != INT32_MIN;
  }

  // --- Rows ------------------------------------------------------------------
  // Moves row r's unsorted entries into its sorted list.
  void sort_row(WordPtr r);
  // The display's mark on a row it has drawn: sorted, and marked unchanged
  // until an entry arrives.
  void mark_row_shown(WordPtr r) {
    if (nodes.new_edges(r) > edges_unchanged) sort_row(r);
    nodes.set_new_edges(r, edges_unchanged);
  }
  bool row_unchanged_since_shown(WordPtr r) { return nodes.new_edges(r) == edges_unchanged; }
  // The row numbered n (a true row number, inside the bounds that
  // extend_bounds has made), reached from the rover, which is left there.
  WordPtr seek_row(int32_t n);
  // The rover of the current picture is left at row r, numbered n (true).
  void set_rover(WordPtr r, int32_t n);
  // An entry at true column m of row r of the current picture with change
  // w (-3..3), at the front of its unsorted list.
  void add_edge(WordPtr r, int32_t m, int32_t w) {
    nodes.push_new_edge(r, entry_code(m + nodes.col_offset(current_picture), w));
  }

  // The heads of the new rows while a picture is transposed, one per old
  // column.
  static constexpr int32_t max_transpose_columns = 5000;

  EdgeNodes nodes;

 private:
  Interpreter& in_;
  WordMemory& mem_;
  std::array<WordPtr, max_transpose_columns + 1> transposed_{};

  WordPtr new_row(WordPtr sorted, WordPtr unsorted);
  WordPtr copy_entries(WordPtr p);
  void free_entries(WordPtr p);
  void free_row(WordPtr r);
  void unlink_row(WordPtr r);
  WordPtr merge_sorted(WordPtr into, WordPtr from);
  void recode_picture(WordPtr h, uint16_t delta);
  void report_too_wide(StrNumber help_first);
  WordPtr cull_row(WordPtr r, int32_t lo, int32_t hi, int32_t w_out, int32_t w_in);
  void transpose_pair(WordPtr upper, WordPtr lower, int32_t b, int32_t first_column);
  void add_transposed(int32_t i, int32_t b, int32_t d);
};

// A reader of the rows of a picture, one row at a time, left to right, in
// true columns: a row's spans (maximal column ranges [start, stop) of one
// nonzero weight) or its black runs (maximal ranges of positive weight,
// adjacent spans joined). This is how everything outside the geometry
// reads a picture's pixels: the glyph-file writer, the online display, the
// value display.
//
// A writer reads a row in order (RowRuns): read_row sorts its new entries
// in (sort_row) when it has any. A diagnostic must leave the picture as it
// is (RowRunsAsItIs): read_row reads the new entries too, from a sorted copy
// of the row's codes.
template <bool as_it_is>
class RowReader {
 public:
  // The stop of a run that the row never ends: its weights do not come
  // back to zero.
  static constexpr int32_t no_stop = INT32_MAX;

  struct Run {
    int32_t start = 0, stop = 0;
    int32_t weight = 0;  // of a span
  };

  RowReader(Edges& edges, WordPtr h)
      : edges_(edges), nodes_(edges.nodes), offset_(nodes_.col_offset(h)) {}

  // Row r of the picture is read next.
  void read_row(WordPtr r) {
    if constexpr (as_it_is) {
      codes_.clear();
      for (WordPtr list : {nodes_.sorted_edges(r), nodes_.new_edges(r)})
        for (WordPtr e = list; is_entry(e); e = nodes_.next_entry(e))
          codes_.push_back(nodes_.code(e));
      std::sort(codes_.begin(), codes_.end());
      next_copied_ = 0;
    } else {
      if (nodes_.new_edges(r) > edges_unchanged) edges_.sort_row(r);
      entry_ = nodes_.sorted_edges(r);
    }
    weight_ = 0;
    final_weight_ = 0;
#if SV_CHECKS_ON
    last_key_ = INT32_MIN;
#endif
    fetch();
  }

  // The row's next span; false after its last one.
  bool next_span(Run& run) { return next_run<false>(run); }
  // The row's next black run; false after its last one.
  bool next_black(Run& run) { return next_run<true>(run); }
  // The weight right of the row's last entry, once the row has been read
  // to its end: not 0 when its weights do not come back to zero.
  int32_t final_weight() const { return final_weight_; }

 private:
  // A span (a range of one weight) or a black run (a range of positive
  // weight). At the end of the row what is left counts as white, so that a
  // reader asking again gets no more runs.
  template <bool black>
  bool next_run(Run& run) {
    auto inside = [](int32_t w) { return black ? w > 0 : w != 0; };
    while (!inside(weight_)) {
      if (!has_code_) {
        if (weight_ != 0) final_weight_ = weight_;
        weight_ = 0;
        return false;
      }
      next_column();
    }
    run.start = column_;
    run.weight = weight_;
    do {
      if (!has_code_) {
        run.stop = no_stop;
        final_weight_ = weight_;
        weight_ = 0;
        return true;
      }
      next_column();
    } while (black ? weight_ > 0 : weight_ == run.weight);
    run.stop = column_;
    return true;
  }
  // The next column holding entries (there is one): column_ moves there and
  // weight_ takes on the weight right of it.
  void next_column() {
    const int32_t key = entry_key(code_);
    int32_t weight = weight_;
    do {
      weight += entry_change(code_);
      fetch();
    } while (has_code_ && entry_key(code_) == key);
#if SV_CHECKS_ON
    SV_ASSERT(key >= last_key_);  // rows are read in order
    last_key_ = key;
#endif
    column_ = key - offset_;
    weight_ = weight;
  }
  // The next entry's code into code_, each entry read once.
  void fetch() {
    if constexpr (as_it_is) {
      has_code_ = next_copied_ < codes_.size();
      if (has_code_) code_ = codes_[next_copied_++];
    } else {
      has_code_ = entry_ != list_sentinel;  // a sorted list ends there
      if (has_code_) {
        code_ = nodes_.code(entry_);
        entry_ = nodes_.next_entry(entry_);
      }
    }
  }

  Edges& edges_;
  EdgeNodes& nodes_;
  const int32_t offset_;
  WordPtr entry_ = list_sentinel;
  uint16_t code_ = 0;
  bool has_code_ = false;
  // The sorted copy of a row read as it is; nothing for a writer.
  struct NoCopy {};
  [[no_unique_address]] std::conditional_t<as_it_is, std::vector<uint16_t>, NoCopy> codes_;
  size_t next_copied_ = 0;
  int32_t column_ = 0;
  int32_t weight_ = 0;
  int32_t final_weight_ = 0;
#if SV_CHECKS_ON
  int32_t last_key_ = INT32_MIN;
#endif
};

using RowRuns = RowReader<false>;
using RowRunsAsItIs = RowReader<true>;

}  // namespace sv
