// Fuzz target for filling and sweeping: the bytes choose a few small closed
// paths (straight sides or cubic arcs, coordinates within 40 pixels on a
// sixteenth-pixel grid) and a pen (the point, an ellipse of a few pixels at
// any angle, or a polygon from the bytes, which may be refused), snapping
// and evening out, and whether each path is filled as a contour or swept.
// Every spec must climb in each run, and after each fill the picture must
// be well formed: every row's changes sum to zero, the rows link both ways,
// and the total weight equals the sum of the pixel weights read row by row.
// At the end the word memory must be back where it started. The sizes keep every run far from the capacities.
// Every contour filled without snapping or evening out is filled once more
// into a picture of its own and checked against an exact winding count at
// the pixel centres (in doubles): it may differ in one pixel or 1% of the
// boundary, leaving out centres within 2^-12 pixel of the outline.
//
// With bit 16 of the options byte the paths' coordinates are any 32-bit
// words instead, and each is only made into a spec the way the turning
// number asks for one (a margin that cuts nothing back): the sums of the
// octant pieces then wrap, and must do so without undefined behaviour.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "interp/geometry/digitizer.h"
#include "interp/geometry/edges.h"
#include "interp/geometry/envelopes.h"
#include "interp/geometry/knots.h"
#include "interp/geometry/octants.h"
#include "interp/geometry/pens.h"
#include "interp/interpreter.h"
#include "tests/curves/winding_count.h"
#include "tests/support/quiet_interpreter.h"

namespace {

struct Bytes {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t next() { return at < size ? data[at++] : 0; }
  bool done() const { return at >= size; }
  // A coordinate within 40 pixels, on a sixteenth of a pixel; or any word.
  bool anywhere = false;
  sv::Scaled coord() {
    if (anywhere) {
      const uint32_t v = uint32_t(next()) | uint32_t(next()) << 8 | uint32_t(next()) << 16 |
                         uint32_t(next()) << 24;
      return sv::Scaled(v);
    }
    const int v = int(next() | (next() << 8)) % 1281 - 640;
    return sv::Scaled(v) * 4096;
  }
};

// The margin with which the turning number builds its spec: the bound on
// coordinates becomes the largest Scaled, so nothing is cut back.
constexpr sv::Scaled turning_margin = sv::spec_coordinate_limit - INT32_MAX;

sv::WordPtr random_path(sv::Interpreter& in, Bytes& b) {
  sv::KnotNodes k{in.memory};
  const int n = 1 + b.next() % 5;
  const bool curved = (b.next() & 1) != 0;
  sv::WordPtr first = sv::no_word, last = sv::no_word;
  for (int j = 0; j < n; ++j) {
    const sv::WordPtr q = k.new_knot(b.coord(), b.coord());
    k.set_in_kind(q, sv::fixed_controls);
    k.set_out_kind(q, sv::fixed_controls);
    if (first == sv::no_word)
      first = q;
    else
      k.set_next(last, q);
    last = q;
  }
  k.set_next(last, first);
  sv::WordPtr p = first;
  do {
    const sv::WordPtr q = k.next(p);
    if (curved) {
      k.set_out_x(p, b.coord());
      k.set_out_y(p, b.coord());
      k.set_in_x(q, b.coord());
      k.set_in_y(q, b.coord());
    } else {
      k.set_out_x(p, k.x(p));
      k.set_out_y(p, k.y(p));
      k.set_in_x(q, k.x(q));
      k.set_in_y(q, k.y(q));
    }
    p = q;
  } while (p != first);
  return first;
}

sv::WordPtr random_pen(sv::Interpreter& in, Bytes& b) {
  const int kind = b.next() % 3;
  if (kind == 0) return sv::empty_pen;
  sv::KnotNodes k{in.memory};
  sv::WordPtr h;
  if (kind == 1) {
    const sv::Scaled major = sv::Scaled(b.next() % 64) * 8192;
    const sv::Scaled minor = sv::Scaled(b.next() % 64) * 8192;
    const sv::Angle theta = sv::Angle(b.next()) * 1474560;  // steps of 1.40625 degrees
    h = in.pens.ellipse_polygon(major, minor, theta);
  } else {
    const int n = 1 + b.next() % 6;
    h = sv::no_word;
    sv::WordPtr last = sv::no_word;
    for (int j = 0; j < n; ++j) {
      const sv::WordPtr q = k.new_knot(b.coord() / 8, b.coord() / 8);
      if (h == sv::no_word)
        h = q;
      else
        k.set_next(last, q);
      last = q;
    }
    k.set_next(last, h);
  }
  const sv::WordPtr pen = in.pens.polygon_pen(h);
  k.free_knot_list(h);
  return pen;
}

// Every run of a spec climbs: its pieces never go left or down.
void check_spec(sv::Interpreter& in, sv::WordPtr spec) {
  sv::KnotNodes k{in.memory};
  sv::WordPtr p = spec;
  int guard = 0;
  do {
    if (k.in_kind(p) != 0) std::abort();
    while (k.out_kind(p) != 0) {
      const sv::WordPtr q = k.next(p);
      if (k.x(q) < k.x(p) || k.y(q) < k.y(p)) std::abort();
      p = q;
      if (++guard > 100000) std::abort();
    }
    p = k.next(p);
  } while (p != spec);
}

// The path's cubics in pixels, before build_spec consumes it.
sv::test::Outline outline_of(sv::Interpreter& in, sv::WordPtr path) {
  sv::KnotNodes k{in.memory};
  sv::test::Outline o;
  auto px = [](sv::Scaled x, sv::Scaled y) { return sv::test::Vec{x / 65536.0, y / 65536.0}; };
  sv::WordPtr p = path;
  do {
    const sv::WordPtr q = k.next(p);
    o.push_back({px(k.x(p), k.y(p)), px(k.out_x(p), k.out_y(p)), px(k.in_x(q), k.in_y(q)), px(k.x(q), k.y(q))});
    p = q;
  } while (p != path);
  return o;
}

// The pixel weights of picture h, row by row.
sv::test::PixelWeights weights_of(sv::Interpreter& in, sv::WordPtr h) {
  sv::EdgeNodes& e = in.edges.nodes;
  sv::test::PixelWeights out;
  const int32_t t = e.col_offset(h);
  int32_t n = e.row_min(h) - sv::zero_offset;
  for (sv::WordPtr r = e.lowest_row(h); r != h; r = e.row_up(r), ++n) {
    if (e.new_edges(r) > sv::edges_unchanged) in.edges.sort_row(r);
    int32_t w = 0, at = 0;
    for (sv::WordPtr p = e.sorted_edges(r); sv::is_entry(p); p = e.next_entry(p)) {
      const int32_t m = sv::entry_key(e.code(p)) - t;
      if (w != 0)
        for (int32_t c = at; c < m; ++c) out[{c, n}] = w;
      w += sv::entry_change(e.code(p));
      at = m;
    }
  }
  return out;
}

// The contour path (consumed) filled with weight 1 into a picture of its
// own, against the exact winding count of its outline.
void check_against_exact_count(sv::Interpreter& in, sv::WordPtr path) {
  const sv::test::Outline o = outline_of(in, path);
  const sv::Fill fill{in.edges.new_picture()};
  in.digitizer.fill_contour(in.octants.build_spec(path, 0, 0, fill), fill);
  const sv::test::PixelWeights got = weights_of(in, fill.picture);
  in.edges.free_picture(fill.picture);
  const sv::test::PixelWeights want = sv::test::winding_at_centres({o});
  const int allowed = std::max(1, sv::test::boundary_pixels(sv::test::inked(want)) / 100);
  if (sv::test::weight_mismatches(got, want, {o}) > allowed) std::abort();
}

void check_picture(sv::Interpreter& in, sv::WordPtr h) {
  sv::EdgeNodes& e = in.edges.nodes;
  int64_t total = 0;
  sv::WordPtr below = h;
  int rows = 0;
  for (sv::WordPtr r = e.lowest_row(h); r != h; below = r, r = e.row_up(r)) {
    if (e.row_down(r) != below) std::abort();
    if (++rows > 9000) std::abort();
    // The changes of one row, summed left to right, weigh its pixels.
    if (e.new_edges(r) > sv::edges_unchanged) in.edges.sort_row(r);
    int32_t w = 0, at = 0;
    uint16_t last = 0;
    for (sv::WordPtr p = e.sorted_edges(r); sv::is_entry(p); p = e.next_entry(p)) {
      const uint16_t code = e.code(p);
      if (code < last) std::abort();
      last = code;
      const int32_t m = sv::entry_key(code);
      total += int64_t(w) * (m - at);
      w += sv::entry_change(code);
      at = m;
    }
    if (w != 0) std::abort();
  }
  if (e.highest_row(h) != below) std::abort();
  if (rows != 0 && rows != e.row_max(h) - e.row_min(h) + 1) std::abort();
  if (total != in.edges.picture_weight(h)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 4000) return 0;
  sv::Interpreter in;
  sv::test::ready_quiet_interpreter(in);
  Bytes b{data, size};
  const uint8_t options = b.next();
  b.anywhere = (options & 16) != 0;
  in.symbols.internal[sv::int_snapping] = (options & 3) * sv::unity / 2;
  in.symbols.internal[sv::int_even_out] = (options & 4) != 0 ? sv::unity : 0;
  in.symbols.internal[sv::int_ink_fill] = (options & 8) != 0 ? sv::unity / 4 : 0;
  const uint16_t low = in.memory.low_used, high = in.memory.high_used;
  const sv::WordPtr h = in.edges.new_picture();
  try {
    for (int shape = 0; shape < 4 && !b.done(); ++shape) {
      if (b.anywhere) {
        const sv::WordPtr path = random_path(in, b);
        sv::Fill fill;
        fill.reversed = (b.next() & 1) != 0;
        const sv::WordPtr spec = in.octants.build_spec(path, turning_margin, 0, fill);
        sv::KnotNodes{in.memory}.free_knot_list(spec);
        continue;
      }
      const sv::WordPtr pen = random_pen(in, b);
      const sv::WordPtr path = random_path(in, b);
      const uint8_t how = b.next();
      if (pen == sv::empty_pen && (options & 7) == 0)
        check_against_exact_count(in, sv::KnotNodes{in.memory}.duplicate_path(path));
      const sv::Fill fill{h, pen, 1 + how % 3, (how & 2) != 0, (how & 4) != 0};
      const sv::Scaled extent = sv::PenNodes{in.memory}.extent(pen);
      const sv::WordPtr spec = in.octants.build_spec(path, extent, 0, fill);
      check_spec(in, spec);
      if (extent == 0)
        in.digitizer.fill_contour(spec, fill);
      else
        in.envelopes.sweep_pen_outline(spec, fill);
      in.pens.drop_pen_reference(pen);
      check_picture(in, h);
    }
  } catch (const sv::EndOfRun&) {
    // A capacity reached: the run would stop here; the memory is not
    // checked then.
    in.memory.release_paging(false);
    return 0;
  }
  in.edges.free_picture(h);
  // A refused pen's error put the token after it back to be read again.
  while (!in.input.current.is_text()) in.input.pop_token_list();
  if (in.memory.low_used != low || in.memory.high_used != high) std::abort();
  in.memory.release_paging(false);
  return 0;
}
