// The path queries: intersection times by bisection of control polygons,
// direction times segment by segment, points and control points at a time,
// and subpaths.
#include "interp/geometry/path_queries.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "interp/check.h"
#include "interp/geometry/octants.h"
#include "interp/interpreter.h"
#include "interp/numbers/wrapping.h"

namespace sv {
namespace {

// The depth at which a meeting is found: 17 halvings.
constexpr int32_t deepest_mark = 131072;
// A search gives up, with its best approximation, after this many pairs of
// halves whose boxes do not overlap.
constexpr int32_t max_tries = 5000;
// The words one level of descent takes: the saved state and two packets.
constexpr int level_words = 45;
constexpr int packet_words = 20;
// The packet of the whole curves, and within a packet the two records of
// each curve: the second's y and x, the first's y and x, below the index.
constexpr int first_packet_index = 20;
constexpr int second_y = 20, second_x = 15, first_y = 10, first_x = 5;

// A Fraction time in [0, 1] as a Scaled, rounded, halves up.
Scaled scaled_time(Fraction t) { return (t + 2048) / 4096; }

}  // namespace

PathQueries::PathQueries(Interpreter& in) : in_(in), kn_{in.memory} {}

// --- Intersection times ----------------------------------------------------------

void PathQueries::intersect_paths(WordPtr first, WordPtr second) {
  for (WordPtr h : {first, second}) {
    if (kn_.next(h) != h || kn_.is_cycle(h)) continue;
    kn_.set_in_x(h, kn_.x(h));
    kn_.set_in_y(h, kn_.y(h));
    kn_.set_out_x(h, kn_.x(h));
    kn_.set_out_y(h, kn_.y(h));
    kn_.set_out_kind(h, fixed_controls);
  }
  // An exact pass first, then one with a tolerance that grows with the
  // depth.
  for (slack_step_ = 0; slack_step_ <= 3; slack_step_ += 3) {
    Scaled n = -unity;
    WordPtr p = first;
    do {
      if (kn_.out_kind(p) != end_of_path) {
        Scaled nn = -unity;
        WordPtr pp = second;
        do {
          if (kn_.out_kind(pp) != end_of_path) {
            intersect_cubics(p, pp);
            if (first_time > 0) {
              first_time += n;
              second_time += nn;
              return;
            }
          }
          nn += unity;
          pp = kn_.next(pp);
        } while (pp != second);
      }
      n += unity;
      p = kn_.next(p);
    } while (p != first);
  }
  first_time = second_time = no_time;
}

// The segment leaving p against the segment leaving pp. Both curves are
// halved together, level by level, the left halves first; a pair of halves
// whose bounding boxes overlap is halved again, one that does not is left
// for the next pair. first_time and second_time hold the binary codes of
// the halves being looked at: a leading 1, then one bit per level, 1 for
// a right half. At the end they are 65536 plus the time on each segment,
// or first_time is 0 when the segments do not meet.
void PathQueries::intersect_cubics(WordPtr p, WordPtr pp) {
  const WordPtr q = kn_.next(p);
  const WordPtr qq = kn_.next(pp);
  tries_left_ = max_tries;
  depth_mark_ = 2;
  top_ = first_packet_index;
  set_span(first_packet_index - first_x, kn_.x(p), kn_.out_x(p), kn_.in_x(q), kn_.x(q));
  set_span(first_packet_index - first_y, kn_.y(p), kn_.out_y(p), kn_.in_y(q), kn_.y(q));
  set_span(first_packet_index - second_x, kn_.x(pp), kn_.out_x(pp), kn_.in_x(qq), kn_.x(qq));
  set_span(first_packet_index - second_y, kn_.y(pp), kn_.out_y(pp), kn_.in_y(qq), kn_.y(qq));
  gap_x_ = wrap_sub(kn_.x(p), kn_.x(pp));
  gap_y_ = wrap_sub(kn_.y(p), kn_.y(pp));
  slack_ = 0;
  first_packet_ = second_packet_ = first_packet_index;
  slack_accrued_ = 0;
  first_time = second_time = 1;
  for (;;) {
    if (halves_overlap()) {
      if (first_time >= depth_mark_) {
        if (depth_mark_ == deepest_mark) {
          first_time = (first_time + 1) / 2;
          second_time = (second_time + 1) / 2;
          return;
        }
        depth_mark_ *= 2;
        best_first_ = first_time;
        best_second_ = second_time;
      }
      descend();
      continue;
    }
    if (tries_left_ <= 0) {
      // The best approximation: the first overlap met at the deepest level.
      SV_ASSERT(best_first_ > 0);
      while (best_first_ < unity) {
        best_first_ *= 2;
        best_second_ *= 2;
      }
      first_time = best_first_;
      second_time = best_second_;
      return;
    }
    --tries_left_;
    if (!next_pair()) return;
  }
}

// The span record at k from the four control points of one coordinate:
// the three differences and the extent of the polygon from its start.
void PathQueries::set_span(int k, int32_t z0, int32_t z1, int32_t z2, int32_t z3) {
  stack_[k] = wrap_sub(z1, z0);
  stack_[k + 1] = wrap_sub(z2, z1);
  stack_[k + 2] = wrap_sub(z3, z2);
  record_bounds(k);
}

void PathQueries::record_bounds(int k) {
  int32_t low = 0, high = 0;
  int32_t sum = 0;
  for (int j = 0; j < 3; ++j) {
    sum = wrap_add(sum, stack_[k + j]);
    if (sum < low) low = sum;
    if (sum > high) high = sum;
  }
  stack_[k + 3] = low;
  stack_[k + 4] = high;
}

int32_t PathQueries::extent(int k) const {
  return wrap_add(wrap_add(stack_[k], stack_[k + 1]), stack_[k + 2]);
}

// Whether the boxes of the current two halves overlap, within the slack.
bool PathQueries::halves_overlap() {
  const int f = first_packet_;
  const int s = second_packet_;
  return wrap_sub(span_high(s - second_x), span_low(f - first_x)) >= wrap_sub(gap_x_, slack_) &&
         wrap_sub(span_low(s - second_x), span_high(f - first_x)) <= wrap_add(gap_x_, slack_) &&
         wrap_sub(span_high(s - second_y), span_low(f - first_y)) >= wrap_sub(gap_y_, slack_) &&
         wrap_sub(span_low(s - second_y), span_high(f - first_y)) <= wrap_add(gap_y_, slack_);
}

// One level down: the state is saved, both current halves are halved into
// a packet of left halves and one of right halves, and the left ones come
// first. The halves hold twice the true differences, so the scale of the
// gap doubles with every level.
void PathQueries::descend() {
  stack_[top_] = gap_x_;
  stack_[top_ + 1] = gap_y_;
  stack_[top_ + 2] = slack_;
  stack_[top_ + 3] = first_packet_;
  stack_[top_ + 4] = second_packet_;
  first_time *= 2;
  second_time *= 2;
  top_ += level_words;
  SV_ASSERT(top_ <= halving_words);
  const int t = top_;
  halve(first_packet_ - first_x, t - packet_words - first_x, t - first_x);
  halve(first_packet_ - first_y, t - packet_words - first_y, t - first_y);
  halve(second_packet_ - second_x, t - packet_words - second_x, t - second_x);
  halve(second_packet_ - second_y, t - packet_words - second_y, t - second_y);
  first_packet_ = second_packet_ = t - packet_words;
  gap_x_ = wrap_mul(2, gap_x_);
  gap_y_ = wrap_mul(2, gap_y_);
  slack_ = wrap_mul(2, wrap_sub(wrap_add(slack_, slack_step_), slack_accrued_));
  slack_accrued_ += slack_step_;
}

void PathQueries::halve(int from, int left, int right) {
  const int32_t d1 = stack_[from], d2 = stack_[from + 1], d3 = stack_[from + 2];
  const int32_t l2 = wrap_add(d1, d2) / 2;
  const int32_t r2 = wrap_add(d2, d3) / 2;
  stack_[left] = d1;
  stack_[left + 1] = l2;
  stack_[left + 2] = stack_[right] = wrap_add(l2, r2) / 2;
  stack_[right + 1] = r2;
  stack_[right + 2] = d3;
  record_bounds(left);
  record_bounds(right);
}

// After halves that do not overlap: the next pair in the order of the
// search (the second curve's right half, then the first curve's right
// half against the second's left, then up a level). False when the whole
// segments are done.
bool PathQueries::next_pair() {
  for (;;) {
    if (second_time % 2 == 0) {
      ++second_time;
      slack_ = wrap_add(slack_, slack_accrued_);
      gap_x_ = wrap_sub(gap_x_, extent(second_packet_ - second_x));
      gap_y_ = wrap_sub(gap_y_, extent(second_packet_ - second_y));
      second_packet_ += packet_words;
      return true;
    }
    if (first_time % 2 == 0) {
      ++first_time;
      gap_x_ = wrap_add(gap_x_, extent(first_packet_ - first_x));
      gap_y_ = wrap_add(gap_y_, extent(first_packet_ - first_y));
      first_packet_ += packet_words;
      --second_time;
      second_packet_ -= packet_words;
      gap_x_ = wrap_add(gap_x_, extent(second_packet_ - second_x));
      gap_y_ = wrap_add(gap_y_, extent(second_packet_ - second_y));
      return true;
    }
    second_time /= 2;
    first_time /= 2;
    if (first_time == 0) return false;
    top_ -= level_words;
    slack_accrued_ -= slack_step_;
    gap_x_ = stack_[top_];
    gap_y_ = stack_[top_ + 1];
    slack_ = stack_[top_ + 2];
    first_packet_ = stack_[top_ + 3];
    second_packet_ = stack_[top_ + 4];
  }
}

// --- Direction times ----------------------------------------------------------------

Scaled PathQueries::time_of_direction(Scaled x, Scaled y, WordPtr path) {
  Arithmetic& ar = in_.arith;
  // The direction with its larger component +-1, as Fractions.
  const uint32_t ax = magnitude(x);
  const uint32_t ay = magnitude(y);
  if (ax < ay) {
    x = ar.fraction_quotient(x, int32_t(ay));
    y = y > 0 ? fraction_one : -fraction_one;
  } else if (x == 0) {
    return 0;
  } else {
    y = ar.fraction_quotient(y, int32_t(ax));
    x = x > 0 ? fraction_one : -fraction_one;
  }
  Scaled n = 0;
  WordPtr p = path;
  // The direction in which the previous segment ends.
  Angle phi = 0;
  bool phi_known = false;
  for (;;) {
    if (kn_.out_kind(p) == end_of_path) return no_time;
    const WordPtr q = kn_.next(p);
    int32_t d[6] = {wrap_sub(kn_.out_x(p), kn_.x(p)), wrap_sub(kn_.in_x(q), kn_.out_x(p)),
                    wrap_sub(kn_.x(q), kn_.in_x(q)),  wrap_sub(kn_.out_y(p), kn_.y(p)),
                    wrap_sub(kn_.in_y(q), kn_.out_y(p)), wrap_sub(kn_.y(q), kn_.in_y(q))};
    uint32_t m = 0;
    for (int32_t v : d) m = std::max(m, magnitude(v));
    if (m == 0) return n;  // the segment is a single point
    while (m < uint32_t(fraction_half)) {
      m *= 2;
      for (int32_t& v : d) v *= 2;
    }
    // Turned so that the direction asked for is the positive x axis.
    int32_t xs[3], ys[3];
    for (int i = 0; i < 3; ++i) {
      const int32_t xi = d[i], yi = d[i + 3];
      xs[i] = wrap_add(ar.fraction_product(xi, x), ar.fraction_product(yi, y));
      ys[i] = wrap_sub(ar.fraction_product(yi, x), ar.fraction_product(xi, y));
    }
    if (ys[0] == 0 && xs[0] >= 0) return n;  // it starts in the direction
    if (n > 0) {
      // The corner at p, between the end of the previous segment and the
      // start of this one, turning by less than 180 degrees.
      const Angle theta = ar.vector_angle(xs[0], ys[0]);
      if (theta >= 0 && phi <= 0 && phi >= theta - half_turn_degrees) return n;
      if (theta <= 0 && phi >= 0 && phi <= theta + half_turn_degrees) return n;
      if (p == path) return no_time;  // once round a cycle
    }
    if (xs[2] != 0 || ys[2] != 0) {
      phi = ar.vector_angle(xs[2], ys[2]);
      phi_known = true;
    } else if (!phi_known) {
      // The first segment ends on its last control point: its end direction
      // is that of the difference before.
      const int j = xs[1] != 0 || ys[1] != 0 ? 1 : 0;
      phi = ar.vector_angle(xs[j], ys[j]);
      phi_known = true;
    }
    const Scaled t = time_in_segment(xs[0], xs[1], xs[2], ys[0], ys[1], ys[2], n);
    if (t >= 0) return t;
    p = q;
    n += unity;
  }
}

// The first time within the segment (turned and scaled, starting at time
// n) at which it heads along the positive x axis; -1 when it does not.
Scaled PathQueries::time_in_segment(int32_t x1, int32_t x2, int32_t x3, int32_t y1, int32_t y2,
                                    int32_t y3, Scaled n) {
  Arithmetic& ar = in_.arith;
  // t of the way from u to w.
  auto way = [&](int32_t u, int32_t w, Fraction t) {
    return wrap_sub(u, ar.fraction_product(wrap_sub(u, w), t));
  };
  if (x1 < 0 && x2 < 0 && x3 < 0) return -1;
  if (compare_products(y1, y3, y2, y2) == 0) {
    // The y differences are a perfect square: y touches 0 at most once.
    if (compare_products(y1, y2, 0, 0) < 0) {
      const Fraction t = ar.fraction_quotient(y1, wrap_sub(y1, y2));
      x1 = way(x1, x2, t);
      x2 = way(x2, x3, t);
      return way(x1, x2, t) >= 0 ? n + scaled_time(t) : -1;
    }
    if (y3 != 0) return -1;
    if (y1 != 0) return x3 >= 0 ? n + unity : -1;
    // All of it runs along the x axis: the first time x goes forwards.
    const Fraction t = crossing_time(wrap_neg(x1), wrap_neg(x2), wrap_neg(x3));
    if (t <= fraction_one) return n + scaled_time(t);
    if (compare_products(x1, x3, x2, x2) <= 0)
      return n + scaled_time(ar.fraction_quotient(x1, wrap_sub(x1, x2)));
    return -1;
  }
  // y crosses 0: make it go from positive to negative there.
  if (y1 < 0) {
    y1 = wrap_neg(y1);
    y2 = wrap_neg(y2);
    y3 = wrap_neg(y3);
  } else if (y1 == 0 && y2 > 0) {
    y2 = wrap_neg(y2);
    y3 = wrap_neg(y3);
  }
  Fraction t = crossing_time(y1, y2, y3);
  if (t > fraction_one) return -1;
  y2 = way(y2, y3, t);
  x1 = way(x1, x2, t);
  x2 = way(x2, x3, t);
  x1 = way(x1, x2, t);
  if (x1 >= 0) return n + scaled_time(t);
  // Heading backwards there: y may come back to 0 later in the segment.
  if (y2 > 0) y2 = 0;
  const Fraction t0 = t;
  t = crossing_time(0, wrap_neg(y2), wrap_neg(y3));
  if (t > fraction_one) return -1;
  x1 = way(x1, x2, t);
  x2 = way(x2, x3, t);
  if (way(x1, x2, t) >= 0)
    return n + scaled_time(wrap_sub(t0, ar.fraction_product(wrap_sub(t0, fraction_one), t)));
  return -1;
}

// --- Points and pieces ---------------------------------------------------------------

WordPtr PathQueries::knot_after(WordPtr p, int32_t k) {
  for (; k > 0; --k) p = kn_.next(p);
  return p;
}

// Splits the segment leaving p at time t (a Fraction); the new knot
// follows p.
void PathQueries::split(WordPtr p, Fraction t) {
  const WordPtr q = kn_.next(p);
  in_.octants.split_segment(p, t, kn_.x(q), kn_.y(q));
}

void PathQueries::point_at(WordPtr path, Scaled t, Where where, Scaled& x, Scaled& y) {
  const Scaled n = kn_.segment_count(path) * unity;
  const bool cycle = kn_.is_cycle(path);
  if (n == 0) {
    t = 0;
  } else if (t < 0) {
    t = cycle ? n - (wrap_sub(-1, t) % n) - 1 : 0;
  } else if (t > n) {
    t = cycle ? t % n : n;
  }
  WordPtr p = knot_after(path, t / unity);
  if (t % unity != 0) {
    split(p, (t % unity) * 4096);
    p = kn_.next(p);
  }
  x = kn_.x(p);
  y = kn_.y(p);
  if (where == before_point && kn_.in_kind(p) != end_of_path) {
    x = kn_.in_x(p);
    y = kn_.in_y(p);
  } else if (where == after_point && kn_.out_kind(p) != end_of_path) {
    x = kn_.out_x(p);
    y = kn_.out_y(p);
  }
}

WordPtr PathQueries::cut_subpath(WordPtr path, Scaled a, Scaled b) {
  const Scaled n = kn_.segment_count(path) * unity;
  const bool cycle = kn_.is_cycle(path);
  const bool reverse = b < a;
  if (reverse) std::swap(a, b);
  if (a < 0) {
    if (cycle) {
      // b stops at the largest time rather than wrap round to a negative
      // one, which would cut a piece that does not end.
      do {
        a += n;
        b = static_cast<Scaled>(std::min<int64_t>(int64_t{b} + n, max_magnitude));
      } while (a < 0);
    } else {
      a = 0;
      if (b < 0) b = 0;
    }
  }
  if (b > n) {
    if (cycle) {
      // b may stay beyond the end: the piece then goes round again.
      while (a >= n) {
        a -= n;
        b -= n;
      }
    } else {
      b = n;
      if (a > n) a = n;
    }
  }
  WordPtr q = path;
  if (a >= unity) {
    const int32_t k = a / unity;
    a -= unity * k;
    b -= unity * k;
    q = knot_after(q, k);
  }
  WordPtr first;
  if (a == b) {
    if (a > 0) {
      split(q, a * 4096);
      q = kn_.next(q);
    }
    first = kn_.duplicate_knot(q);
    kn_.set_in_kind(first, end_of_path);
    kn_.set_out_kind(first, end_of_path);
    kn_.set_next(first, first);
  } else {
    // The whole or partial segments the piece touches, copied.
    const int32_t k = static_cast<int32_t>((int64_t{b} + unity - 1) / unity);
    first = kn_.duplicate_knot(q);
    WordPtr last = first;
    WordPtr before = first;
    for (int32_t j = 0; j < k; ++j) {
      q = kn_.next(q);
      const WordPtr copy = kn_.duplicate_knot(q);
      kn_.set_next(last, copy);
      before = last;
      last = copy;
    }
    b -= unity * k;  // now in (-1, 0]
    if (a > 0) {
      const WordPtr old = first;
      split(first, a * 4096);
      first = kn_.next(old);
      in_.memory.give_block(old, knot_node_size);
      if (k == 1) {
        // What is left of b, on the shortened segment.
        b = in_.arith.scaled_quotient(b, unity - a);
        before = first;
      }
    }
    if (b < 0) {
      in_.octants.split_segment(before, (b + unity) * 4096, kn_.x(last), kn_.y(last));
      in_.memory.give_block(last, knot_node_size);
      last = kn_.next(before);
    }
    kn_.set_in_kind(first, end_of_path);
    kn_.set_out_kind(last, end_of_path);
    kn_.set_next(last, first);
  }
  kn_.free_knot_list(path);
  if (!reverse) return first;
  const WordPtr r = kn_.next(kn_.reversed_copy(first));
  kn_.free_knot_list(first);
  return r;
}

}  // namespace sv
