// The edge-structure operations: making, copying and freeing pictures, the
// flips, stretches and transposition, negation, sorting a row, culling by
// weight, merging, the total weight, and the bounds and shift that the
// fillers and the picture transforms use.
#include "interp/geometry/edges.h"

#include <cstdint>

#include "interp/interpreter.h"
#include "pool_strings.h"

namespace sv {
namespace {

namespace P = PoolString;

// The key the end of a sorted list counts as while culling, above every
// real key.
constexpr int32_t beyond_keys = 1000000;
// The largest true row or column a stretch may produce.
constexpr int32_t max_coordinate = 4095;

// Zero would count as negative; the one caller, add_transposed, is reached with a nonzero
// difference.
int32_t sign_of(int32_t d) { return d > 0 ? 1 : -1; }

// f(e) for every entry of both lists of every row of h.
template <typename F>
void for_each_entry(EdgeNodes& nodes, WordPtr h, F f) {
  // The successor of e is read after f(e) returns, so f may change the code of an entry but must
  // not free or relink it. The same test ends both lists, since is_entry rejects 0, 1 and
  // list_sentinel alike.
  for (WordPtr r = nodes.lowest_row(h); r != h; r = nodes.row_up(r)) {
    for (WordPtr e = nodes.sorted_edges(r); is_entry(e); e = nodes.next_entry(e)) f(e);
    for (WordPtr e = nodes.new_edges(r); is_entry(e); e = nodes.next_entry(e)) f(e);
  }
}

}  // namespace

Edges::Edges(Interpreter& in) : nodes{in.memory}, in_(in), mem_(in.memory) {}

void Edges::init_edges() { current_picture = no_word; }

// --- Whole pictures ----------------------------------------------------------

WordPtr Edges::new_picture() {
  WordPtr h = mem_.take_block(edge_header_size);
  empty_picture(h);
  in_.outlines.image_made(h);
  return h;
}

// The crossed bounds (minimum 8191, maximum 1) let the first extend_bounds replace them by plain
// comparison. Nothing is freed here: rows still linked to h would be lost. The rover stands on the
// header, and extend_bounds gives it a usable position once rows exist.
void Edges::empty_picture(WordPtr h) {
  nodes.set_lowest_row(h, h);
  nodes.set_highest_row(h, h);
  nodes.set_row_min(h, empty_min_bound);
  nodes.set_row_max(h, empty_max_bound);
  nodes.set_col_min(h, empty_min_bound);
  nodes.set_col_max(h, empty_max_bound);
  nodes.set_col_offset(h, zero_offset);
  nodes.set_shown_window(h, 0);
  nodes.set_shown_time(h, 0);
  nodes.set_rover_row(h, h);
  nodes.set_rover_pos(h, 0);
}

// A new row holding the two lists, not yet linked.
WordPtr Edges::new_row(WordPtr sorted, WordPtr unsorted) {
  // Word 0, the two row links, is left for the caller to fill before any walk reaches the row.
  WordPtr r = mem_.take_block(edge_row_size);
  nodes.set_sorted_edges(r, sorted);
  nodes.set_new_edges(r, unsorted);
  return r;
}

// A copy of the list that begins at p, in the same order and ending with
// the same terminator (0, 1 or list_sentinel).
WordPtr Edges::copy_entries(WordPtr p) {
  WordPtr first = no_word;
  WordPtr last = no_word;
  for (; is_entry(p); p = nodes.next_entry(p)) {
    WordPtr e = mem_.take_word();
    nodes.set_code(e, nodes.code(p));
    if (last == no_word)
      first = e;
    else
      nodes.set_next_entry(last, e);
    last = e;
  }
  // An empty list copies as its own terminator, so a new_edges field of 0 or 1 keeps its changed
  // or unchanged meaning in the copy.
  if (last == no_word) return p;
  nodes.set_next_entry(last, p);
  return first;
}

void Edges::free_entries(WordPtr p) {
  while (is_entry(p)) {
    // The link must be read before the word goes back to the memory.
    WordPtr n = nodes.next_entry(p);
    mem_.give_word(p);
    p = n;
  }
}

void Edges::free_row(WordPtr r) {
  free_entries(nodes.sorted_edges(r));
  free_entries(nodes.new_edges(r));
  mem_.give_block(r, edge_row_size);
}

// Takes row r out of its list (the header's word 0 is a row for this).
void Edges::unlink_row(WordPtr r) {
  // Beside the header, the same two writes update lowest_row or highest_row. The links of r itself
  // stay as they were, and the caller still has to free it.
  WordPtr up = nodes.row_up(r);
  WordPtr down = nodes.row_down(r);
  nodes.set_row_up(down, up);
  nodes.set_row_down(up, down);
}

WordPtr Edges::copy_picture(WordPtr h) {
  WordPtr c = mem_.take_block(edge_header_size);
  // Words 1 to 4 hold plain numbers (bounds, offset, display record) and can be copied whole.
  // Words 0 and 5 hold row pointers into h, so they are set separately for the copy.
  for (int w = 1; w <= 4; ++w) mem_.set_whole(WordPtr(c + w), mem_.whole(WordPtr(h + w)));
  nodes.set_rover_row(c, c);
  // With the rover on the header, the position one above the top row makes a first step down land
  // on the highest row.
  nodes.set_rover_pos(c, nodes.row_max(h) + 1);
  // Starting from the header, the first link written is the copy's lowest_row. When h has no rows,
  // the two links after the loop make c point at itself, which is the mark of an empty picture.
  WordPtr below = c;
  for (WordPtr r = nodes.lowest_row(h); r != h; r = nodes.row_up(r)) {
    WordPtr copy = new_row(copy_entries(nodes.sorted_edges(r)), copy_entries(nodes.new_edges(r)));
    nodes.set_row_down(copy, below);
    nodes.set_row_up(below, copy);
    below = copy;
  }
  nodes.set_row_up(below, c);
  nodes.set_row_down(c, below);
  in_.outlines.image_copied(h, c);
  return c;
}

void Edges::clear_picture(WordPtr h) {
  for (WordPtr r = nodes.lowest_row(h); r != h;) {
    // The way up is fetched first because free_row gives back the word that holds it.
    WordPtr up = nodes.row_up(r);
    free_row(r);
    r = up;
  }
  empty_picture(h);
  in_.outlines.image_cleared(h);
}

void Edges::free_picture(WordPtr h) {
  // The rows must go first: once the header block is given back there is no way left to reach
  // them.
  clear_picture(h);
  in_.outlines.image_freed(h);
  mem_.give_block(h, edge_header_size);
}

// Each product fits in 16 bits; a closed outline's changes sum to zero in
// every row, so the offset in the key cancels.
int32_t Edges::picture_weight(WordPtr h) {
  int32_t total = 0;
  for_each_entry(nodes, h, [&](WordPtr e) {
    // A span of weight 1 from key 4096 to key 4099 has changes +1 and -1, giving -4096 + 4099 = 3,
    // its three pixels. Order does not matter, so unsorted entries count without sorting.
    total -= entry_key(nodes.code(e)) * entry_change(nodes.code(e));
  });
  return total;
}

Scaled Edges::weight_as_number(WordPtr h) {
  const int32_t w = picture_weight(h);
  // The test comes before the multiplication, so the product in the return below cannot overflow.
  if (w > INT32_MAX / unity || w < -(INT32_MAX / unity)) {
    in_.arith.overflow_flag = true;
    return w > 0 ? INT32_MAX : -INT32_MAX;
  }
  return w * unity;
}

void Edges::negate_picture(WordPtr h) {
  // With k = 8 * key + w + 4 this gives k - 2w: the key stays and w changes sign. For key 10 and
  // change 3, 87 becomes 87 - 14 + 8 = 81, which is key 10 with change -3.
  auto negated = [](uint16_t k) { return uint16_t(k - 2 * (k % 8) + 8); };
  in_.outlines.image_negated(h);
  for (WordPtr r = nodes.lowest_row(h); r != h; r = nodes.row_up(r)) {
    for (WordPtr e = nodes.new_edges(r); is_entry(e); e = nodes.next_entry(e))
      nodes.set_code(e, negated(nodes.code(e)));
    WordPtr p = nodes.sorted_edges(r);
    if (p == list_sentinel) continue;
    // Entries of one column change order; one insertion pass sorts them
    // again. `sorted` ends the part already in order.
    nodes.set_code(p, negated(nodes.code(p)));
    // The list hangs from scratch_head so that an entry can also be inserted before the first one.
    // merge_sorted, sort_row and cull_row use the same head, so none of them may run while this
    // list hangs there.
    WordPtr head = scratch_head;
    nodes.set_next_entry(head, p);
    WordPtr sorted = p;
    // The next entry to treat is the one after the sorted part, whether the last one stayed in
    // place or was moved forward.
    for (WordPtr e = nodes.next_entry(p); e != list_sentinel; e = nodes.next_entry(sorted)) {
      uint16_t k = negated(nodes.code(e));
      nodes.set_code(e, k);
      if (k >= nodes.code(sorted)) {
        sorted = e;
        continue;
      }
      // Only entries of one column can get here. Changes -1 and 2 at a column become 1 and -2, so
      // the second must move before the first. The walk from the head stops at `sorted` at the
      // latest, whose code is above k.
      nodes.set_next_entry(sorted, nodes.next_entry(e));
      WordPtr before = head;
      while (nodes.code(nodes.next_entry(before)) < k) before = nodes.next_entry(before);
      nodes.set_next_entry(e, nodes.next_entry(before));
      nodes.set_next_entry(before, e);
    }
    // The first entry may have been displaced, so the row's field is taken again from the head.
    nodes.set_sorted_edges(r, nodes.next_entry(head));
  }
  nodes.set_shown_time(h, 0);
}

// The sorted list `from` merged into the sorted list `into`; returns the
// merged list. Each entry goes before the first entry whose code is at
// least its own, so the end marker stops every walk.
WordPtr Edges::merge_sorted(WordPtr into, WordPtr from) {
  // Entries are moved, not copied, so `from` must not be used as a list afterwards. `before` does
  // not go back between entries, which makes this one pass over both lists but requires `from` to
  // be in code order.
  WordPtr head = scratch_head;
  nodes.set_next_entry(head, into);
  WordPtr before = head;
  while (from != list_sentinel) {
    WordPtr e = from;
    // The rest of `from` has to be saved before e is linked into the other list.
    from = nodes.next_entry(e);
    uint16_t k = nodes.code(e);
    while (nodes.code(nodes.next_entry(before)) < k) before = nodes.next_entry(before);
    nodes.set_next_entry(e, nodes.next_entry(before));
    nodes.set_next_entry(before, e);
    before = e;
  }
  return nodes.next_entry(head);
}

void Edges::merge_picture(WordPtr h) {
  WordPtr c = current_picture;
  in_.outlines.image_merged(h, c);
  if (nodes.has_no_rows(h)) return;
  // The upper row bound is passed plus 1 because extend_bounds takes the row after the last. This
  // must come before the offsets are compared and the partner row is looked up, since it may
  // recode the current picture and add rows below.
  if (nodes.col_min(h) < nodes.col_min(c) || nodes.col_max(h) > nodes.col_max(c) ||
      nodes.row_min(h) < nodes.row_min(c) || nodes.row_max(h) > nodes.row_max(c))
    extend_bounds(nodes.col_min(h) - zero_offset, nodes.col_max(h) - zero_offset,
                  nodes.row_min(h) - zero_offset, nodes.row_max(h) - zero_offset + 1);
  // Both pictures' keys must use one offset before their entries can share a list. With offsets
  // 4096 in c and 4100 in h, the delta is -32, so column 5 goes from key 4105 to 4101; the 16-bit
  // wrap makes the addition a subtraction.
  if (nodes.col_offset(h) != nodes.col_offset(c))
    recode_picture(h, uint16_t(8 * (nodes.col_offset(c) - nodes.col_offset(h))));
  // The rows of c from here up pair one to one with those of h, as neither list has gaps and c now
  // covers all rows of h.
  WordPtr partner = nodes.lowest_row(c);
  for (int32_t n = nodes.row_min(c); n < nodes.row_min(h); ++n) partner = nodes.row_up(partner);
  for (WordPtr r = nodes.lowest_row(h); r != h;
       r = nodes.row_up(r), partner = nodes.row_up(partner)) {
    WordPtr unsorted = nodes.new_edges(r);
    if (is_entry(unsorted)) {
      WordPtr old = nodes.new_edges(partner);
      if (is_entry(old)) {
        // The old list is joined behind h's entries, replacing their terminator. When the partner
        // has no new entries, the terminator of h's list remains as the end.
        WordPtr last = unsorted;
        while (is_entry(nodes.next_entry(last))) last = nodes.next_entry(last);
        nodes.set_next_entry(last, old);
      }
      nodes.set_new_edges(partner, unsorted);
      // Clearing the field takes the entries away from h, so that freeing h does not free them a
      // second time.
      nodes.set_new_edges(r, edges_changed);
    }
    WordPtr sorted = nodes.sorted_edges(r);
    if (sorted != list_sentinel) {
      // Entries going straight into the sorted list would otherwise leave the row marked as
      // unchanged, and the display would not redraw it.
      if (nodes.new_edges(partner) == edges_unchanged) nodes.set_new_edges(partner, edges_changed);
      nodes.set_sorted_edges(partner, merge_sorted(nodes.sorted_edges(partner), sorted));
      nodes.set_sorted_edges(r, list_sentinel);
    }
  }
}

// Every code of both lists of every row of h increased by delta (16-bit).
void Edges::recode_picture(WordPtr h, uint16_t delta) {
  // The delta must be a multiple of 8: then the change in the low three bits is untouched and just
  // the key moves. A common shift also keeps sorted lists in order as long as no code wraps past
  // the 16-bit range.
  for_each_entry(nodes, h, [&](WordPtr e) { nodes.set_code(e, uint16_t(nodes.code(e) + delta)); });
}

// --- Flips and stretches --------------------------------------------------------

void Edges::flip_rows() {
  WordPtr h = current_picture;
  int32_t old_min = nodes.row_min(h);
  // Row -1 - n is stored as 4096 - 1 - n, which is 8191 less the stored number. Rows 0..9, stored
  // as 4096..4105, become 4086..4095, that is -10..-1.
  nodes.set_row_min(h, 8191 - nodes.row_max(h));
  nodes.set_row_max(h, 8191 - old_min);
  // The rover keeps its row and takes that row's new number. On the header, a position just above
  // the old top becomes one just below the new bottom.
  nodes.set_rover_pos(h, 8191 - nodes.rover_pos(h));
  WordPtr r = h;
  // The loop begins with the header and includes it, so lowest_row and highest_row are exchanged
  // along with the links of the rows.
  do {
    WordPtr up = nodes.row_up(r);
    nodes.set_row_up(r, nodes.row_down(r));
    nodes.set_row_down(r, up);
    r = up;
  } while (r != h);
  nodes.set_shown_time(h, 0);
}

void Edges::flip_columns() {
  WordPtr h = current_picture;
  int32_t old_min = nodes.col_min(h);
  // Columns here are edges between pixels, so m goes to -m without the extra 1 that rows need: the
  // stored value becomes 8192 less itself.
  nodes.set_col_min(h, 8192 - nodes.col_max(h));
  nodes.set_col_max(h, 8192 - old_min);
  // Key t + m with change w becomes key 4096 - m with change -w.
  const uint16_t base = uint16_t(8 * nodes.col_offset(h) - 32760);
  // With offset 4096, base is 8. Column 5 with change 2 has code 32814, and 8 - 32814 wraps to
  // 32730 = 8 * 4091 + 2: column -5 with change -2.
  for (WordPtr r = nodes.lowest_row(h); r != h; r = nodes.row_up(r)) {
    for (WordPtr e = nodes.new_edges(r); is_entry(e); e = nodes.next_entry(e))
      nodes.set_code(e, uint16_t(base - nodes.code(e)));
    // The sorted list, relinked back to front, stays in order.
    WordPtr reversed = list_sentinel;
    // Subtracting from a constant turns ascending codes into descending ones, so building the list
    // from the front puts them in ascending order again.
    for (WordPtr e = nodes.sorted_edges(r); e != list_sentinel;) {
      WordPtr n = nodes.next_entry(e);
      nodes.set_code(e, uint16_t(base - nodes.code(e)));
      nodes.set_next_entry(e, reversed);
      reversed = e;
      e = n;
    }
    nodes.set_sorted_edges(r, reversed);
  }
  nodes.set_col_offset(h, zero_offset);
  nodes.set_shown_time(h, 0);
}

void Edges::report_too_wide(StrNumber help_first) {
  Errors& err = in_.errors;
  err.error_head(P::EdgesTooWide);
  err.set_help({help_first, P::HelpEdgesKeptAsIs, P::HelpProceedAnyway});
  err.error_then_advance();
}

// A picture without rows has nothing to stretch; its empty bounds stay as
// they are (stretching them would carry them out of their 16 bits).
bool Edges::stretch_rows(int32_t s) {
  WordPtr h = current_picture;
  if (nodes.has_no_rows(h)) return true;
  // row_max - 4095 is the top edge of the highest row, one more than its number; the edge is what
  // scales. The products are taken in 64 bits so that a large s cannot overflow before the
  // comparison.
  if (int64_t(s) * (nodes.row_max(h) - 4095) > max_coordinate ||
      int64_t(s) * (nodes.row_min(h) - zero_offset) < -max_coordinate) {
    report_too_wide(P::HelpEdgesRows);
    return false;
  }
  // For rows 0..2 and s = 3, the top edge 3 becomes 9, so the highest row is 8, while row 0 stays
  // the lowest.
  nodes.set_row_max(h, s * (nodes.row_max(h) - 4095) + 4095);
  nodes.set_row_min(h, s * (nodes.row_min(h) - zero_offset) + zero_offset);
  for (WordPtr r = nodes.lowest_row(h); r != h;) {
    // The old neighbour is kept aside because the copies go between r and it. For the top row it
    // is the header, and the closing links then set highest_row.
    WordPtr above = nodes.row_up(r);
    WordPtr below = r;
    for (int32_t k = 1; k < s; ++k) {
      WordPtr copy = new_row(copy_entries(nodes.sorted_edges(r)), copy_entries(nodes.new_edges(r)));
      nodes.set_row_down(copy, below);
      nodes.set_row_up(below, copy);
      below = copy;
    }
    nodes.set_row_up(below, above);
    nodes.set_row_down(above, below);
    r = above;
  }
  // The rows have new numbers: the rover starts again from the header.
  nodes.set_rover_row(h, h);
  nodes.set_rover_pos(h, nodes.row_max(h) + 1);
  nodes.set_shown_time(h, 0);
  return true;
}

bool Edges::stretch_columns(int32_t s) {
  WordPtr h = current_picture;
  if (nodes.has_no_rows(h)) return true;
  if (int64_t(s) * (nodes.col_max(h) - zero_offset) > max_coordinate ||
      int64_t(s) * (nodes.col_min(h) - zero_offset) < -max_coordinate) {
    report_too_wide(P::HelpEdgesColumns);
    return false;
  }
  // With both bounds at column 0, multiplying would move nothing.
  if (nodes.col_min(h) == zero_offset && nodes.col_max(h) == zero_offset) return true;
  nodes.set_col_max(h, s * (nodes.col_max(h) - zero_offset) + zero_offset);
  nodes.set_col_min(h, s * (nodes.col_min(h) - zero_offset) + zero_offset);
  // Key t + m becomes 4096 + s*m, the change unchanged.
  const uint16_t shift = uint16_t(8 * (zero_offset - s * nodes.col_offset(h)));
  // The low three bits are carried over and the key part alone is multiplied. For s = 3, offset
  // 4096, column 2 and change 1, code 32789 becomes 32821 = 8 * 4102 + 5, which is column 6. Since
  // s is at least 1, sorted lists stay in order.
  auto stretched = [&](uint16_t k) { return uint16_t(k % 8 + uint16_t(s * (k - k % 8)) + shift); };
  for_each_entry(nodes, h, [&](WordPtr e) { nodes.set_code(e, stretched(nodes.code(e))); });
  nodes.set_col_offset(h, zero_offset);
  nodes.set_shown_time(h, 0);
  return true;
}

void Edges::normalize_offset() {
  WordPtr h = current_picture;
  // The delta depends on the old offset, so the codes are changed before the field is.
  recode_picture(h, uint16_t(-8 * (nodes.col_offset(h) - zero_offset)));
  nodes.set_col_offset(h, zero_offset);
}

bool Edges::shift_picture(int32_t dx, int32_t dy) {
  WordPtr h = current_picture;
  if (dx == 0 && dy == 0) return true;
  if (nodes.has_no_rows(h)) return true;
  // All new bounds are worked out and tested before anything is written, which is what leaves the
  // picture unchanged on a refusal.
  const int32_t cmin = nodes.col_min(h) + dx, cmax = nodes.col_max(h) + dx;
  const int32_t rmin = nodes.row_min(h) + dy, rmax = nodes.row_max(h) + dy;
  if (cmin <= 0 || cmax >= 8192 || rmin <= 0 || rmax >= 8191 || dx <= -4096 || dx >= 4096 ||
      dy <= -4096 || dy >= 4096)
    return false;
  if (dx != 0) {
    // Columns move without touching an entry: the column is key less offset. With dx = 3 the
    // offset 4096 becomes 4093, and key 4101 now reads as column 8 instead of 5.
    int32_t offset = nodes.col_offset(h) - dx;
    // When repeated shifts have used up the offset's range, the codes are recoded to 4096 first.
    // As dx lies within -4095..4095, the offset 4096 - dx then fits in 1..8191.
    if (offset <= 0 || offset >= 8192) {
      normalize_offset();
      offset = zero_offset - dx;
    }
    nodes.set_col_offset(h, offset);
    nodes.set_col_min(h, cmin);
    nodes.set_col_max(h, cmax);
  }
  nodes.set_row_min(h, rmin);
  nodes.set_row_max(h, rmax);
  // The rover stays on its row, whose number has moved by dy.
  nodes.set_rover_pos(h, nodes.rover_pos(h) + dy);
  nodes.set_shown_time(h, 0);
  return true;
}

void Edges::transform_picture(Scaled txx, Scaled txy, Scaled tyx, Scaled tyy, Scaled tx,
                              Scaled ty) {
  Errors& err = in_.errors;
  auto whole = [](Scaled v) { return v % unity == 0; };
  // A mapping that swaps the axes is reduced to one without a swap: after the transposition, old y
  // is the new x, so txy becomes the x factor and tyx the y factor. The second notice to the
  // outlines below then reports the remaining scaling.
  if (txx == 0 && tyy == 0 && whole(txy) && whole(tyx)) {
    transpose_picture();
    in_.outlines.image_mapped(current_picture, OutlineMapping{true, 1, 1, 0, 0});
    txx = txy;
    tyy = tyx;
    txy = tyx = 0;
  }
  // A swap handled above passes this test, so when the error is reported the picture has not been
  // touched. The return also skips the move.
  if (txy != 0 || tyx != 0 || !whole(txx) || !whole(tyy)) {
    err.error_head(P::MappingTooHard);
    err.set_help({P::HelpMappingTooHard1, P::HelpMappingTooHard2, P::HelpProceedAnyway});
    err.error_then_advance();
    return;
  }
  // A zero factor squeezes every pixel to no width or height, so nothing is left to keep.
  if (txx == 0 || tyy == 0) {
    clear_picture(current_picture);
  } else {
    // What the pixels went through, for the outlines beside them.
    OutlineMapping m;
    // Flips come first so that the stretches get factors of at least 1, as they require.
    if (txx < 0) {
      flip_columns();
      txx = -txx;
      m.sx = -1;
    }
    if (tyy < 0) {
      flip_rows();
      tyy = -tyy;
      m.sy = -1;
    }
    // The factor enters m when the stretch succeeded; after a refused one the outlines are told
    // just what the pixels went through, and the remaining steps still go on.
    if (txx != unity && stretch_columns(txx / unity)) m.sx *= txx / unity;
    if (tyy != unity && stretch_rows(tyy / unity)) m.sy *= tyy / unity;
    in_.outlines.image_mapped(current_picture, m);
  }
  const int32_t dx = round_to_int(tx), dy = round_to_int(ty);
  if (!shift_picture(dx, dy)) {
    err.error_head(P::ImageMovedTooFar);
    err.set_help({P::HelpImageMovedTooFar, P::HelpEdgesKeptAsIs, P::HelpProceedAnyway});
    err.error_then_advance();
  } else if (dx != 0 || dy != 0) {
    in_.outlines.image_mapped(current_picture, OutlineMapping{false, 1, 1, dx * unity, dy * unity});
  }
}

// --- Bounds and rows -------------------------------------------------------------

void Edges::extend_bounds(int32_t ml, int32_t mr, int32_t nl, int32_t nr) {
  WordPtr h = current_picture;
  if (ml + zero_offset < nodes.col_min(h)) nodes.set_col_min(h, ml + zero_offset);
  if (mr + zero_offset > nodes.col_max(h)) nodes.set_col_max(h, mr + zero_offset);
  int32_t t = nodes.col_offset(h);
  // The sum is the key of the bounding column less 4096, so keys must stay in 1..8191. With offset
  // 5000 and a bound at column 3500 (stored 7596), it is 4404, and the codes are recoded to offset
  // 4096. This has to follow the widening above, as it tests the new bounds.
  if (t + nodes.col_min(h) - 8192 > 4095 || t + nodes.col_min(h) - 8192 < -4095 ||
      t + nodes.col_max(h) - 8192 > 4095 || t + nodes.col_max(h) - 8192 < -4095)
    normalize_offset();
  // An empty picture is treated as having its zero rows just below nr, so the downward loop makes
  // them all. For rows 0..2 (nr = 3), row_min starts at 4099 and row_max at 4098; three rows are
  // added below and the upward loop has nothing to do.
  if (nodes.has_no_rows(h)) {
    nodes.set_row_min(h, nr + zero_offset);
    nodes.set_row_max(h, nr + zero_offset - 1);
  }
  if (nl + zero_offset < nodes.row_min(h)) {
    for (int32_t k = nodes.row_min(h) - (nl + zero_offset); k > 0; --k) {
      WordPtr r = new_row(list_sentinel, edges_unchanged);
      // Without rows this is the header itself, and the same links then set highest_row as well as
      // lowest_row.
      WordPtr lowest = nodes.lowest_row(h);
      nodes.set_row_up(r, lowest);
      nodes.set_row_down(r, h);
      nodes.set_row_down(lowest, r);
      nodes.set_lowest_row(h, r);
    }
    nodes.set_row_min(h, nl + zero_offset);
    // A rover on the header has to be numbered as a neighbour of an end row, here just below the
    // bottom, so that seek_row counts right from it. A rover on a real row keeps its number.
    if (nodes.rover_row(h) == h) nodes.set_rover_pos(h, nl + zero_offset - 1);
  }
  if (nr + zero_offset - 1 > nodes.row_max(h)) {
    for (int32_t k = nr + zero_offset - 1 - nodes.row_max(h); k > 0; --k) {
      WordPtr r = new_row(list_sentinel, edges_unchanged);
      WordPtr highest = nodes.highest_row(h);
      nodes.set_row_down(r, highest);
      nodes.set_row_up(r, h);
      nodes.set_row_up(highest, r);
      nodes.set_highest_row(h, r);
    }
    nodes.set_row_max(h, nr + zero_offset - 1);
    // The header now counts as the position just above the top row.
    if (nodes.rover_row(h) == h) nodes.set_rover_pos(h, nr + zero_offset);
  }
}

WordPtr Edges::seek_row(int32_t n) {
  WordPtr h = current_picture;
  const int32_t target = n + zero_offset;
  // Outside the bounds the walk would pass through the header and go on around the circular list
  // with wrong numbers.
  SV_ASSERT(target >= nodes.row_min(h) && target <= nodes.row_max(h));
  WordPtr r = nodes.rover_row(h);
  int32_t pos = nodes.rover_pos(h);
  // The cost is the distance from the last row sought, so neighbouring rows are reached quickly.
  // At most one of the two loops runs.
  for (; pos < target; ++pos) r = nodes.row_up(r);
  for (; pos > target; --pos) r = nodes.row_down(r);
  SV_ASSERT(r != h);
  nodes.set_rover_row(h, r);
  nodes.set_rover_pos(h, target);
  return r;
}

// n must really be the number of r: seek_row counts on from this pair and does not check it.
void Edges::set_rover(WordPtr r, int32_t n) {
  nodes.set_rover_row(current_picture, r);
  nodes.set_rover_pos(current_picture, n + zero_offset);
}

void Edges::sort_row(WordPtr r) {
  WordPtr p = nodes.new_edges(r);
  // The field ends as 0 even when it held 1, so calling this on an unchanged row would mark it
  // changed. Callers therefore test for new entries first.
  nodes.set_new_edges(r, edges_changed);
  // The unsorted entries into order at scratch_head, each before the first
  // entry whose code is at least its own.
  WordPtr head = scratch_head;
  // Insertion starts from the head each time, which is quadratic in the number of new entries; the
  // old sorted list is left out of it and joined by a single merge.
  nodes.set_next_entry(head, list_sentinel);
  while (is_entry(p)) {
    WordPtr e = p;
    p = nodes.next_entry(e);
    uint16_t k = nodes.code(e);
    WordPtr before = head;
    while (nodes.code(nodes.next_entry(before)) < k) before = nodes.next_entry(before);
    nodes.set_next_entry(e, nodes.next_entry(before));
    nodes.set_next_entry(before, e);
  }
  // The result is taken off scratch_head before merge_sorted uses that head for its own list.
  WordPtr fresh = nodes.next_entry(head);
  if (fresh == list_sentinel) return;
  WordPtr sorted = nodes.sorted_edges(r);
  nodes.set_sorted_edges(r, sorted == list_sentinel ? fresh : merge_sorted(sorted, fresh));
}

// --- Culling --------------------------------------------------------------------

// Row r's sorted list rebuilt from the weights its pixels get; returns the
// new list. The old entries are freed.
WordPtr Edges::cull_row(WordPtr r, int32_t lo, int32_t hi, int32_t w_out, int32_t w_in) {
  // A change is emitted for a column once the key moves past it. Take +1 at key 10, +1 at 12 and
  // -2 at 15, with lo = hi = 2, w_in = 1 and w_out = 0: the weights 1, 2, 0 give output 0, 1, 0,
  // so the new list is +1 at 12 and -1 at 15.
  const WordPtr head = scratch_head;
  WordPtr last = head;
  int32_t weight = 0;              // the sum of the changes so far
  int32_t previous = beyond_keys;  // the key of the previous entry
  int32_t emitted = 0;             // the output weight emitted so far
  int32_t span = 0;                // the output weight from `previous` on
  for (WordPtr e = nodes.sorted_edges(r);;) {
    const bool end = e == list_sentinel;
    const int32_t key = end ? beyond_keys : entry_key(nodes.code(e));
    if (!end) weight += entry_change(nodes.code(e));
    // The first entry fails this test because `previous` starts above all keys. Several entries at
    // one key also fail it, so just the weight after the last of them counts. The difference must
    // lie in -3..3, since it goes into one entry.
    if (key > previous && span != emitted) {
      WordPtr n = mem_.take_word();
      nodes.set_code(n, entry_code(previous, span - emitted));
      nodes.set_next_entry(last, n);
      last = n;
      emitted = span;
    }
    if (end) break;
    // This is set after the emission above, which needs the span that began at the previous key,
    // not the one beginning here.
    span = lo <= weight && weight <= hi ? w_in : w_out;
    previous = key;
    WordPtr next = nodes.next_entry(e);
    mem_.give_word(e);
    e = next;
  }
  nodes.set_next_entry(last, list_sentinel);
  return nodes.next_entry(head);
}

void Edges::cull_picture(int32_t lo, int32_t hi, int32_t w_out, int32_t w_in) {
  WordPtr h = current_picture;
  in_.outlines.image_sifted(h, lo, hi, w_out, w_in);
  WordPtr first = no_word, last = no_word;
  int32_t first_pos = 0, last_pos = 0;
  int32_t min_key = beyond_keys, max_key = -beyond_keys;
  int32_t pos = nodes.row_min(h);
  for (WordPtr r = nodes.lowest_row(h); r != h; r = nodes.row_up(r), ++pos) {
    // cull_row reads the sorted list alone, so new entries must be put there first.
    if (nodes.new_edges(r) > edges_unchanged) sort_row(r);
    if (nodes.sorted_edges(r) == list_sentinel) continue;
    WordPtr list = cull_row(r, lo, hi, w_out, w_in);
    nodes.set_sorted_edges(r, list);
    if (list == list_sentinel) continue;
    if (first == no_word) {
      first = r;
      first_pos = pos;
    }
    last = r;
    last_pos = pos;
    // In a sorted list the first entry has the smallest key and the last the largest, which is all
    // the new column bounds need.
    WordPtr e = list;
    if (entry_key(nodes.code(e)) < min_key) min_key = entry_key(nodes.code(e));
    while (nodes.next_entry(e) != list_sentinel) e = nodes.next_entry(e);
    if (entry_key(nodes.code(e)) > max_key) max_key = entry_key(nodes.code(e));
  }
  if (first == no_word) {
    clear_picture(h);
    return;
  }
  // Empty rows are cut off at both ends, but those between `first` and `last` stay, because rows
  // must follow one another without gaps.
  while (nodes.lowest_row(h) != first) {
    WordPtr r = nodes.lowest_row(h);
    unlink_row(r);
    free_row(r);
  }
  while (nodes.highest_row(h) != last) {
    WordPtr r = nodes.highest_row(h);
    unlink_row(r);
    free_row(r);
  }
  nodes.set_row_min(h, first_pos);
  nodes.set_row_max(h, last_pos);
  // The rover may have stood on a row just freed, so it returns to the header, numbered one above
  // the new top.
  nodes.set_rover_row(h, h);
  nodes.set_rover_pos(h, last_pos + 1);
  nodes.set_col_min(h, min_key - nodes.col_offset(h) + zero_offset);
  nodes.set_col_max(h, max_key - nodes.col_offset(h) + zero_offset);
  nodes.set_shown_time(h, 0);
}

// --- Transposition -----------------------------------------------------------------

// Entries at column b of new row i whose changes total d, at the front of
// its list and in code order among themselves.
void Edges::add_transposed(int32_t i, int32_t b, int32_t d) {
  if (i > max_transpose_columns - 1) in_.errors.internal_error(P::ConfusionTranspose);
  const int32_t s = sign_of(d);
  // Subtracting 1 first keeps the rest from being zero. For d = 7 there are two threes and a rest
  // of 1; for d = 6, one three and a rest of 3.
  const int32_t threes = (s * d - 1) / max_entry_change;
  const int32_t rest = d - s * max_entry_change * threes;
  // The new picture has offset 4096, set by empty_picture, so the key is formed with that and not
  // with the old offset.
  const int32_t key = b + zero_offset;
  // Pushing at the front keeps the list sorted because transpose_picture calls with b falling from
  // one boundary to the next.
  auto push = [&](int32_t w) {
    WordPtr e = mem_.take_word();
    nodes.set_code(e, entry_code(key, w));
    nodes.set_next_entry(e, transposed_[i]);
    transposed_[i] = e;
  };
  // The smallest code must end in front.
  if (s > 0) {
    for (int32_t k = 0; k < threes; ++k) push(max_entry_change);
    push(rest);
  } else {
    push(rest);
    for (int32_t k = 0; k < threes; ++k) push(-max_entry_change);
  }
}

// The boundary y = b between two vertically adjacent rows: wherever the
// weight above differs from the weight below, new entries at column b.
void Edges::transpose_pair(WordPtr upper, WordPtr lower, int32_t b, int32_t first_column) {
  // In the new picture, old row b is pixel column b, and the row under it is the pixel column to
  // its left, so the change at b is the upper weight less the lower. If the upper row has weight 1
  // on columns 2..4 and the lower none, new rows 2, 3 and 4 each get +1 at column b.
  const int32_t t = nodes.col_offset(current_picture);
  WordPtr u = upper == no_word ? list_sentinel : nodes.sorted_edges(upper);
  WordPtr l = lower == no_word ? list_sentinel : nodes.sorted_edges(lower);
  int32_t d = 0;
  int32_t column = 0;
  while (u != list_sentinel || l != list_sentinel) {
    // The two lists are walked as one in code order, with the upper row's changes added to d and
    // the lower row's subtracted.
    const bool take_upper =
        l == list_sentinel || (u != list_sentinel && nodes.code(u) <= nodes.code(l));
    const WordPtr e = take_upper ? u : l;
    const uint16_t k = nodes.code(e);
    const int32_t j = entry_key(k) - t;
    // d holds for the columns from the last entry up to this one. Entries at the same column give
    // an empty range, so a half-summed d produces nothing.
    if (d != 0)
      for (int32_t i = column; i < j; ++i) add_transposed(i - first_column, b, d);
    column = j;
    if (take_upper) {
      d += entry_change(k);
      u = nodes.next_entry(u);
    } else {
      d -= entry_change(k);
      l = nodes.next_entry(l);
    }
  }
}

void Edges::transpose_picture() {
  WordPtr h = current_picture;
  // The crossed bounds of an empty picture give a negative width, so it passes this check and
  // returns at the next test.
  if (nodes.col_max(h) - nodes.col_min(h) > max_transpose_columns)
    in_.errors.capacity_error(P::MoveTableSizeName, max_transpose_columns);
  if (nodes.has_no_rows(h)) return;
  const int32_t first_column = nodes.col_min(h) - zero_offset;
  const int32_t columns = nodes.col_max(h) - nodes.col_min(h) + 1;
  for (int32_t i = 0; i < columns; ++i) transposed_[i] = list_sentinel;
  // From the top down: the empty row above the highest, each pair of
  // neighbours, and the empty row below the lowest.
  int32_t b = nodes.row_max(h) - zero_offset + 1;
  WordPtr upper = no_word;
  // Each row is compared twice, first as the lower and then as the upper of a pair, and is freed
  // after the second time. By then r has moved below it, so the walk does not read a freed row.
  for (WordPtr r = nodes.highest_row(h);; r = nodes.row_down(r), --b) {
    WordPtr lower = r == h ? no_word : r;
    if (lower != no_word && nodes.new_edges(lower) > edges_unchanged) sort_row(lower);
    transpose_pair(upper, lower, b, first_column);
    if (upper != no_word) free_row(upper);
    if (lower == no_word) break;
    upper = lower;
  }
  // The old row bounds become the new column bounds and must be saved before empty_picture
  // overwrites them.
  const int32_t old_row_min = nodes.row_min(h);
  const int32_t old_row_max = nodes.row_max(h);
  int32_t lowest = 0;
  while (lowest < columns && transposed_[lowest] == list_sentinel) ++lowest;
  // If no weight differs across any boundary, there is nothing to place, and the old rows are
  // already freed.
  if (lowest == columns) {
    empty_picture(h);
    return;
  }
  int32_t highest = columns - 1;
  while (transposed_[highest] == list_sentinel) --highest;
  empty_picture(h);
  nodes.set_col_min(h, old_row_min);
  // The topmost boundary lies at row_max + 1, so entries can sit at that column; the bound has to
  // include it.
  nodes.set_col_max(h, old_row_max + 1);
  nodes.set_row_min(h, first_column + lowest + zero_offset);
  nodes.set_row_max(h, first_column + highest + zero_offset);
  WordPtr below = h;
  // Old columns without entries between the two ends still get an empty row, as the row list may
  // have no gaps. The lists pass from transposed_ into the rows uncopied.
  for (int32_t i = lowest; i <= highest; ++i) {
    WordPtr row = new_row(transposed_[i], edges_changed);
    nodes.set_row_down(row, below);
    nodes.set_row_up(below, row);
    below = row;
  }
  nodes.set_row_up(below, h);
  nodes.set_row_down(h, below);
  nodes.set_rover_pos(h, nodes.row_max(h) + 1);
}

}  // namespace sv
