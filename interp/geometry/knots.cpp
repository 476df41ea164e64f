// Making, copying, reversing, counting and freeing circular knot lists.
#include "interp/geometry/knots.h"

namespace sv {

WordPtr KnotNodes::new_knot(Scaled x0, Scaled y0) {
  WordPtr k = m.take_block(knot_node_size);
  // Zeroing word 0 makes both side kinds end_of_path, so it has to come before the link is stored
  // in that same word.
  m.set_whole(k, 0);
  set_next(k, k);
  set_x(k, x0);
  set_y(k, y0);
  for (int w = 3; w < knot_node_size; ++w) m.set_whole(WordPtr(k + w), 0);
  return k;
}

WordPtr KnotNodes::duplicate_knot(WordPtr k) {
  WordPtr c = m.take_block(knot_node_size);
  for (int w = 0; w < knot_node_size; ++w) m.set_whole(WordPtr(c + w), m.whole(WordPtr(k + w)));
  return c;
}

void KnotNodes::free_knot_list(WordPtr k) {
  WordPtr p = k;
  do {
    // The link is read before the block goes back; after the first round k serves only as a value
    // to compare with.
    WordPtr n = next(p);
    m.give_block(p, knot_node_size);
    p = n;
  } while (p != k);
}

WordPtr KnotNodes::duplicate_path(WordPtr k) {
  WordPtr first = duplicate_knot(k);
  WordPtr last = first;
  for (WordPtr p = next(k); p != k; p = next(p)) {
    WordPtr copy = duplicate_knot(p);
    set_next(last, copy);
    last = copy;
  }
  // Until here the last copy still points into the original list; for a single knot this links the
  // copy to itself.
  set_next(last, first);
  return first;
}

WordPtr KnotNodes::reversed_copy(WordPtr k) {
  const WordPtr first = m.take_block(knot_node_size);
  WordPtr copy = first;
  for (WordPtr p = k;;) {
    set_in_kind(copy, out_kind(p));
    set_out_kind(copy, in_kind(p));
    set_x(copy, x(p));
    set_y(copy, y(p));
    set_in_x(copy, out_x(p));
    set_in_y(copy, out_y(p));
    set_out_x(copy, in_x(p));
    set_out_y(copy, in_y(p));
    // For A, B, C the copies link B' to A' and C' to B'; at C this closes A' to C', giving A', C',
    // B'.
    if (next(p) == k) {
      set_next(first, copy);
      return first;
    }
    // The copy of the next knot comes before this one.
    WordPtr before = m.take_block(knot_node_size);
    set_next(before, copy);
    copy = before;
    p = next(p);
  }
}

int32_t KnotNodes::knot_count(WordPtr k) {
  int32_t n = 0;
  WordPtr p = k;
  // Testing after the step counts k itself, so a lone knot gives 1.
  do {
    ++n;
    p = next(p);
  } while (p != k);
  return n;
}

}  // namespace sv
