// Outlines beside the raster: the side table of records, their capture from
// the fill specs (the pieces of an outline, or the envelope a nib traces
// along them), and how the whole-image operations carry them along.
#include "interp/geometry/outlines.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "interp/geometry/edges.h"
#include "interp/geometry/envelopes.h"
#include "interp/geometry/knots.h"
#include "interp/geometry/pens.h"
#include "interp/interpreter.h"

namespace sv {

namespace {

ImageOutlines raster_only(RasterReason why) {
  ImageOutlines e;
  e.state = OutlineState::raster_only;
  e.reason = why;
  return e;
}

// A closed chain of cubics being built point by point; a straight piece is a
// cubic whose controls sit on its ends.
struct Chain {
  std::vector<Point>& pts;

  bool same(Point a, Point b) const { return a.x == b.x && a.y == b.y; }
  // A straight piece to a, unless the chain is there already; the first
  // point starts the chain.
  void line_to(Point a) {
    if (pts.empty()) {
      pts.push_back(a);
      return;
    }
    const Point last = pts.back();
    if (same(last, a)) return;
    pts.push_back(last);
    pts.push_back(a);
    pts.push_back(a);
  }
  void curve_to(Point c1, Point c2, Point a) {
    const Point last = pts.back();
    if (same(last, c1) && same(c1, c2) && same(c2, a)) return;
    pts.push_back(c1);
    pts.push_back(c2);
    pts.push_back(a);
  }
  void close() {
    if (!pts.empty()) line_to(pts.front());
  }
};

Scaled clamp_scaled(int64_t v) {
  if (v > 2147483647) return 2147483647;
  if (v < -2147483647) return -2147483647;
  return Scaled(v);
}

}  // namespace

void reverse_record(OutlineRecord& r) { std::reverse(r.points.begin(), r.points.end()); }

// --- The images' lives -----------------------------------------------------------

ImageOutlines& Outlines::entry(WordPtr h) {
  auto it = table_.find(h);
  if (it != table_.end()) return it->second;
  ImageOutlines& e = table_[h];
  if (!in_.edges.nodes.has_no_rows(h)) e = raster_only(RasterReason::loaded);
  return e;
}

OutlineState Outlines::state_of(WordPtr h) { return entry(h).state; }

RasterReason Outlines::reason_of(WordPtr h) { return entry(h).reason; }

const std::vector<OutlineRecord>& Outlines::records_of(WordPtr h) { return entry(h).records; }

void Outlines::image_made(WordPtr h) { table_[h] = ImageOutlines{}; }

void Outlines::image_copied(WordPtr from, WordPtr to) {
  ImageOutlines copy = entry(from);
  table_[to] = std::move(copy);
}

void Outlines::image_cleared(WordPtr h) { table_[h] = ImageOutlines{}; }

void Outlines::image_freed(WordPtr h) { table_.erase(h); }

void Outlines::image_negated(WordPtr h) {
  ImageOutlines& e = entry(h);
  if (e.state == OutlineState::united) {
    // The union's windings are not its weights: negated, they cannot say
    // where the weights cancel.
    e = raster_only(RasterReason::operation);
    return;
  }
  for (OutlineRecord& r : e.records) r.weight = -r.weight;
}

void Outlines::image_merged(WordPtr from, WordPtr into) {
  if (from == into) return;
  ImageOutlines& f = entry(from);
  const ImageOutlines added = f;
  ImageOutlines& t = entry(into);
  if (t.state == OutlineState::raster_only) return;
  if (added.state == OutlineState::raster_only) {
    t = raster_only(added.reason);
    return;
  }
  if (added.state == OutlineState::united || t.state == OutlineState::united) {
    // A union stays one only while nothing is taken away from it.
    const auto negative = [](const OutlineRecord& r) { return r.weight < 0; };
    if (std::any_of(added.records.begin(), added.records.end(), negative) ||
        std::any_of(t.records.begin(), t.records.end(), negative)) {
      t = raster_only(RasterReason::operation);
      return;
    }
    t.state = OutlineState::united;
  }
  t.coarseness = std::max(t.coarseness, added.coarseness);
  t.records.insert(t.records.end(), added.records.begin(), added.records.end());
}

void Outlines::image_mapped(WordPtr h, const OutlineMapping& m) {
  ImageOutlines& e = entry(h);
  // A reflection turns every record the other way; traversed backwards, its
  // winding keeps its sign, as the image's weights keep theirs.
  const bool reflects = m.swap != ((m.sx < 0) != (m.sy < 0));
  for (OutlineRecord& r : e.records) {
    for (Point& p : r.points) {
      Scaled x = p.x, y = p.y;
      if (m.swap) std::swap(x, y);
      p.x = clamp_scaled(int64_t(x) * m.sx + m.dx);
      p.y = clamp_scaled(int64_t(y) * m.sy + m.dy);
    }
    if (reflects) reverse_record(r);
  }
  const int64_t s = std::max(std::abs(int64_t(m.sx)), std::abs(int64_t(m.sy)));
  e.coarseness = int32_t(std::min<int64_t>(e.coarseness * s, 4096));
}

// The smallest and the largest weight of any pixel of h, 0 counting (the
// pixels outside the rows).
Outlines::WeightRange Outlines::weight_range(WordPtr h) {
  Edges& edges = in_.edges;
  EdgeNodes& n = edges.nodes;
  WeightRange range{0, 0};
  for (WordPtr r = n.lowest_row(h); r != h; r = n.row_up(r)) {
    if (n.new_edges(r) > edges_unchanged) edges.sort_row(r);
    int32_t w = 0;
    for (WordPtr e = n.sorted_edges(r); e != list_sentinel;) {
      // The entries of one column together: the pixel's weight is the sum
      // after all of them.
      const int32_t key = entry_key(n.code(e));
      for (; e != list_sentinel && entry_key(n.code(e)) == key; e = n.next_entry(e))
        w += entry_change(n.code(e));
      range.lo = std::min(range.lo, w);
      range.hi = std::max(range.hi, w);
    }
  }
  return range;
}

void Outlines::image_sifted(WordPtr h, int32_t lo, int32_t hi, int32_t w_out, int32_t w_in) {
  ImageOutlines& e = entry(h);
  if (e.state == OutlineState::raster_only) return;
  const WeightRange range = weight_range(h);
  const auto sifted = [&](int32_t w) { return lo <= w && w <= hi ? w_in : w_out; };
  const auto give_up = [&] { e = raster_only(RasterReason::operation); };
  if (sifted(0) != 0 || int64_t(range.hi) - range.lo > 65536) return give_up();
  bool identity = true;
  for (int32_t w = range.lo; w <= range.hi; ++w) identity = identity && sifted(w) == w;
  if (identity) return;
  if (range.lo < 0 || range.hi == 0) {
    if (range.hi == 0 && range.lo == 0)
      e = ImageOutlines{};
    else if (sifted(range.lo) == 0)
      e = raster_only(RasterReason::erased_beyond);
    else
      give_up();
    return;
  }
  // Weights 0 .. hi, each positive one going to the same c: a union.
  const int32_t c = sifted(1);
  for (int32_t w = 2; w <= range.hi; ++w)
    if (sifted(w) != c) return give_up();
  if (c == 0) {
    e = ImageOutlines{};
  } else if (range.hi <= 1 && e.state == OutlineState::exact) {
    for (OutlineRecord& r : e.records) r.weight *= c;
  } else if (c == 1) {
    e.state = OutlineState::united;
  } else {
    give_up();
  }
}

// --- Capture -------------------------------------------------------------------------

void Outlines::add_record(WordPtr h, OutlineRecord r) {
  if (r.weight == 0 || r.points.size() < 4) return;
  ImageOutlines& e = entry(h);
  if (e.state == OutlineState::raster_only) return;
  // Taken from a union, a shape may leave a hole or a stray patch where the
  // union's windings exceed 1; the glyph's check at delivery tells.
  e.records.push_back(std::move(r));
}

void Outlines::capture_spec(WordPtr h, WordPtr spec, WordPtr pen, int32_t weight,
                            bool double_path) {
  OutlineRecord r;
  if (in_.pens.nodes.extent(pen) == 0) {
    if (double_path) return;
    r = spec_pieces(spec);
  } else {
    r = envelope_of(spec, pen);
  }
  r.weight = weight;
  add_record(h, std::move(r));
}

// Every piece of the spec, taken back from its octant.
OutlineRecord Outlines::spec_pieces(WordPtr spec) {
  KnotNodes k{in_.memory};
  OutlineRecord r;
  Chain chain{r.points};
  WordPtr p = spec;
  do {
    const WordPtr q = k.next(p);
    const int o = k.out_kind(p);
    if (o != 0) {
      chain.line_to(from_octant(k.x(p), k.y(p), o));
      chain.curve_to(from_octant(k.out_x(p), k.out_y(p), o), from_octant(k.in_x(q), k.in_y(q), o),
                     from_octant(k.x(q), k.y(q), o));
    }
    p = q;
  } while (p != spec);
  chain.close();
  return r;
}

// The envelope of the nib swept along the spec, walked as the envelope
// filler walks it: each run's pieces shifted by the offsets the filler
// gives them, joined by the nib's edges where the offset changes. It works
// on a copy of the spec, which the filler still needs.
OutlineRecord Outlines::envelope_of(WordPtr spec, WordPtr pen) {
  KnotNodes k{in_.memory};
  const WordPtr start = in_.octants.spec_start;
  const WordPtr copy = k.duplicate_path(spec);
  OutlineRecord r;
  WordPtr p = copy;
  do {
    envelope_run(p, pen, r.points);
    WordPtr q = p;
    while (k.out_kind(q) != 0) q = k.next(q);
    p = k.next(q);
  } while (p != copy);
  Chain{r.points}.close();
  k.free_knot_list(copy);
  in_.octants.spec_start = start;
  return r;
}

void Outlines::envelope_run(WordPtr p, WordPtr pen, std::vector<Point>& out) {
  KnotNodes kn{in_.memory};
  PenNodes pn{in_.memory};
  Chain chain{out};
  const int o = kn.in_x(p);
  const int32_t n = pn.offset_count(pen, o);
  const WordPtr ring = pn.ring(pen, o);
  const bool odd = (number_of_octant[o] & 1) != 0;
  const auto at = [&](Scaled x, Scaled y, WordPtr w) {
    return from_octant(x + pn.x(w), y + pn.y(w), o);
  };
  const auto knot_at = [&](WordPtr r, WordPtr w) { return at(kn.x(r), kn.y(r), w); };
  const WordPtr came = kn.in_y(p) == 1 ? pn.prev(ring) : ring;
  const WordPtr first = odd ? ring : pn.prev(ring);
  chain.line_to(knot_at(p, came));
  chain.line_to(knot_at(p, first));
  in_.envelopes.assign_offsets(p, pen, o);
  WordPtr q = p;
  while (kn.out_kind(q) != 0) q = kn.next(q);
  int32_t k = odd ? 0 : n + 1;
  WordPtr w = first;
  if (odd) kn.set_out_kind(q, uint8_t(n + 1));
  for (WordPtr r = p;; r = kn.next(r)) {
    while (kn.out_kind(r) != k) {
      if (kn.out_kind(r) > k) {
        ++k;
        w = pn.next(w);
      } else {
        --k;
        w = pn.prev(w);
      }
      chain.line_to(knot_at(r, w));
    }
    if (r == q) break;
    const WordPtr s = kn.next(r);
    chain.curve_to(at(kn.out_x(r), kn.out_y(r), w), at(kn.in_x(s), kn.in_y(s), w), knot_at(s, w));
  }
  if (odd ? kn.out_y(q) == 0 : kn.out_y(q) == 1)
    chain.line_to(knot_at(q, odd ? ring : pn.prev(ring)));
  kn.set_out_kind(q, 0);
}

// --- Refilling ------------------------------------------------------------------------

WordPtr Outlines::refill(WordPtr h) {
  const std::vector<OutlineRecord> records = records_of(h);
  Edges& edges = in_.edges;
  Octants& octants = in_.octants;
  KnotNodes k{in_.memory};
  auto& internal = in_.symbols.internal;
  // The records are the curves as they were filled: nothing is snapped or
  // traced again, and the fill's own state is put back afterwards.
  const Scaled snapping = internal[int_snapping], tracing = internal[int_trace_edges];
  internal[int_snapping] = 0;
  internal[int_trace_edges] = 0;
  const WordPtr saved_picture = edges.current_picture;
  const WordPtr result = edges.new_picture();
  // Controls moved far out with their image stay where a spec may hold
  // them, so that filling them again reports nothing.
  const auto held = [](Scaled v) {
    return std::clamp(v, Scaled(-spec_coordinate_limit), spec_coordinate_limit);
  };
  for (OutlineRecord r : records) {
    for (Point& p : r.points) p = {held(p.x), held(p.y)};
    WordPtr first = no_word, last = no_word;
    for (std::size_t i = 0; i + 3 < r.points.size(); i += 3) {
      const WordPtr knot = k.new_knot(r.points[i].x, r.points[i].y);
      k.set_in_kind(knot, fixed_controls);
      k.set_out_kind(knot, fixed_controls);
      k.set_out_x(knot, r.points[i + 1].x);
      k.set_out_y(knot, r.points[i + 1].y);
      if (last != no_word) k.set_next(last, knot);
      if (first == no_word) first = knot;
      last = knot;
    }
    if (first == no_word) continue;
    k.set_next(last, first);
    std::size_t i = 0;
    for (WordPtr p = first;; p = k.next(p), i += 3) {
      const WordPtr q = k.next(p);
      k.set_in_x(q, r.points[i + 2].x);
      k.set_in_y(q, r.points[i + 2].y);
      if (q == first) break;
    }
    const Fill fill{result, empty_pen, r.weight};
    in_.digitizer.fill_contour(octants.build_spec(first, 0, 0, fill), fill);
  }
  internal[int_snapping] = snapping;
  internal[int_trace_edges] = tracing;
  edges.current_picture = saved_picture;
  return result;
}

namespace {

// The black stretches [first, end) of every row of h, by row number; a
// pixel is black when `black` holds for its weight.
template <typename Black>
std::map<int32_t, std::vector<std::pair<int32_t, int32_t>>> black_runs(Edges& edges, WordPtr h,
                                                                       Black black) {
  EdgeNodes& n = edges.nodes;
  std::map<int32_t, std::vector<std::pair<int32_t, int32_t>>> rows;
  int32_t row = n.row_min(h) - zero_offset;
  for (WordPtr r = n.lowest_row(h); r != h; r = n.row_up(r), ++row) {
    if (n.new_edges(r) > edges_unchanged) edges.sort_row(r);
    int32_t w = 0;
    bool on = false;
    int32_t start = 0;
    for (WordPtr e = n.sorted_edges(r); e != list_sentinel;) {
      const int32_t key = entry_key(n.code(e));
      while (e != list_sentinel && entry_key(n.code(e)) == key) {
        w += entry_change(n.code(e));
        e = n.next_entry(e);
      }
      const int32_t column = key - n.col_offset(h);
      if (black(w) != on) {
        on = !on;
        if (on)
          start = column;
        else
          rows[row].push_back({start, column});
      }
    }
  }
  return rows;
}

// The length of the stretches covered by exactly one of the two lists.
int64_t differing_length(const std::vector<std::pair<int32_t, int32_t>>& a,
                         const std::vector<std::pair<int32_t, int32_t>>& b) {
  std::vector<std::pair<int32_t, int>> ends;
  for (auto [s, e] : a) ends.insert(ends.end(), {{s, 1}, {e, -1}});
  for (auto [s, e] : b) ends.insert(ends.end(), {{s, 2}, {e, -2}});
  std::sort(ends.begin(), ends.end());
  int in_a = 0, in_b = 0;
  int64_t length = 0;
  int32_t at = 0;
  for (auto [x, what] : ends) {
    if ((in_a > 0) != (in_b > 0)) length += x - at;
    at = x;
    if (what == 1 || what == -1)
      in_a += what;
    else
      in_b += what / 2;
  }
  return length;
}

}  // namespace

Outlines::Agreement Outlines::nonzero_agreement(WordPtr h) {
  Edges& edges = in_.edges;
  const WordPtr again = refill(h);
  const auto image = black_runs(edges, h, [](int32_t w) { return w > 0; });
  const auto outlines = black_runs(edges, again, [](int32_t w) { return w != 0; });
  edges.free_picture(again);
  Agreement a;
  a.coarseness = entry(h).coarseness;
  static const std::vector<std::pair<int32_t, int32_t>> none;
  for (const auto& [row, runs] : image) {
    a.boundary += 2 * int64_t(runs.size());
    auto it = outlines.find(row);
    a.differing += differing_length(runs, it == outlines.end() ? none : it->second);
  }
  for (const auto& [row, runs] : outlines)
    if (!image.count(row)) a.differing += differing_length(none, runs);
  return a;
}

}  // namespace sv
