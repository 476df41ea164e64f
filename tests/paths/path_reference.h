// An independent reference for the choice of control points, in double
// precision: the mock-curvature equations written as one dense linear
// system (no elimination order of the interpreter's), solved by Gaussian
// elimination, and the control points placed by the speed function. The
// interpreter's fixed-point answers must agree with it to within rounding.
#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <utility>
#include <vector>

namespace sv::test::reference {

using Point = std::complex<double>;

// How an open path leaves its first knot or enters its last one.
struct End {
  enum Kind { curl, direction } kind = curl;
  double value = 1;  // the curl, or the direction in radians
  double dx = 0, dy = 0;  // a direction as the vector it was given by
};
inline End curl_end(double gamma) { return {End::curl, gamma}; }
inline End direction_end(double dx, double dy) { return {End::direction, std::atan2(dy, dx), dx, dy}; }

struct Path {
  std::vector<Point> knots;
  // tension_out[k] leaves knot k, tension_in[k] enters knot k; a negative
  // tension is a lower bound on its magnitude.
  std::vector<double> tension_out, tension_in;
  bool cycle = false;
  End start, end;
};

// The two control points of each segment, in order.
using Controls = std::vector<std::pair<Point, Point>>;

// The relative distance of a control point for leaving angle t, arriving
// angle p and tension tau: the speed function over the tension, at most 4.
inline double speed(double t, double p, double tau) {
  const double st = std::sin(t), ct = std::cos(t), sp = std::sin(p), cp = std::cos(p);
  const double num = 2 + std::sqrt(2.0) * (st - sp / 16) * (sp - st / 16) * (ct - cp);
  const double den = 3 * (1 + 0.5 * (std::sqrt(5.0) - 1) * ct + 0.5 * (3 - std::sqrt(5.0)) * cp);
  return std::min(num / den / tau, 4.0);
}

// An angle brought into (-pi, pi]: a reversal turns by +pi, as the angle
// of a vector does.
inline double wrapped(double a) {
  const double w = std::atan2(std::sin(a), std::cos(a));
  return w <= -M_PI + 1e-12 ? M_PI : w;
}

inline std::vector<double> solve_dense(std::vector<std::vector<double>> a, std::vector<double> b) {
  const size_t n = b.size();
  for (size_t c = 0; c < n; ++c) {
    size_t pivot = c;
    for (size_t r = c + 1; r < n; ++r)
      if (std::abs(a[r][c]) > std::abs(a[pivot][c])) pivot = r;
    std::swap(a[c], a[pivot]);
    std::swap(b[c], b[pivot]);
    for (size_t r = 0; r < n; ++r) {
      if (r == c) continue;
      const double f = a[r][c] / a[c][c];
      for (size_t j = c; j < n; ++j) a[r][j] -= f * a[c][j];
      b[r] -= f * b[c];
    }
  }
  for (size_t r = 0; r < n; ++r) b[r] /= a[r][r];
  return b;
}

inline Controls choose(const Path& path) {
  const size_t m = path.knots.size();
  const size_t n = path.cycle ? m : m - 1;  // segments
  auto z = [&](size_t k) { return path.knots[k % m]; };
  auto alpha = [&](size_t k) { return 1 / std::abs(path.tension_out[k % m]); };
  auto beta = [&](size_t k) { return 1 / std::abs(path.tension_in[k % m]); };
  std::vector<double> d(n), angle(n);
  for (size_t k = 0; k < n; ++k) {
    d[k] = std::abs(z(k + 1) - z(k));
    angle[k] = std::arg(z(k + 1) - z(k));
  }
  // psi(k): the turn at knot k from chord k - 1 to chord k.
  auto psi = [&](size_t k) {
    if (!path.cycle && (k == 0 || k == n)) return 0.0;
    return wrapped(angle[k % n] - angle[(k + n - 1) % n]);
  };
  // Unknowns: theta[k], the angle between chord k and the direction
  // leaving knot k; phi[k] = -psi[k] - theta[k] arrives at knot k.
  const size_t unknowns = path.cycle ? n : n + 1;
  std::vector<std::vector<double>> a(unknowns, std::vector<double>(unknowns, 0));
  std::vector<double> rhs(unknowns, 0);
  auto col = [&](size_t k) { return path.cycle ? k % n : k; };
  auto before = [&](size_t k) { return path.cycle ? (k + n - 1) % n : k - 1; };
  // The curvature arriving at knot k equals the curvature leaving it.
  auto interior = [&](size_t k) {
    const size_t km = (k + n - 1) % n;
    const double dm = d[km], dk = d[k % n];
    const double A = alpha(k + m - 1) / (beta(k) * beta(k) * dm);
    const double B = (3 - alpha(k + m - 1)) / (beta(k) * beta(k) * dm);
    const double C = (3 - beta(k + 1)) / (alpha(k) * alpha(k) * dk);
    const double D = beta(k + 1) / (alpha(k) * alpha(k) * dk);
    a[k % unknowns][before(k)] += A;
    a[k % unknowns][col(k)] += B + C;
    a[k % unknowns][col(k + 1)] += D;
    rhs[k % unknowns] = -B * psi(k) - D * psi(k + 1);
  };
  // The ratio a curl imposes between the angle at an end and the angle at
  // its neighbour, for the tension ta at the end and tb at the neighbour.
  // When the end's tension is the smaller, the curl is weighed by the
  // square of the ratio of the two; written for the other case, three
  // times that ratio squared comes out as 4096 / 1365 times it.
  auto curl_ratio = [](double gamma, double ta, double tb) {
    const double a = 1 / std::abs(ta), b = 1 / std::abs(tb);
    double num, den;
    if (a <= b) {
      const double chi = gamma * a * a / (b * b);
      num = chi * (3 - a) + b;
      den = a * chi + 3 - b;
    } else {
      const double f = b * b / (a * a);
      num = gamma * (3 - a) + b * f;
      den = gamma * a + 4096.0 / 1365 * f - b * f;
    }
    return std::min(num / den, 4.0);
  };
  if (path.cycle) {
    for (size_t k = 0; k < n; ++k) interior(k);
  } else {
    for (size_t k = 1; k < n; ++k) interior(k);
    if (path.start.kind == End::curl) {
      // theta[0] = u phi[1]
      const double u = curl_ratio(path.start.value, path.tension_out[0], path.tension_in[1]);
      a[0][0] = 1;
      a[0][1] = u;
      rhs[0] = -u * psi(1);
    } else {
      a[0][0] = 1;
      rhs[0] = wrapped(path.start.value - angle[0]);
    }
    if (path.end.kind == End::curl) {
      // phi[n] = -theta[n] = f theta[n - 1]
      const double f = curl_ratio(path.end.value, path.tension_in[n % m], path.tension_out[n - 1]);
      a[n][n] = 1;
      a[n][n - 1] = f;
    } else {
      a[n][n] = 1;
      rhs[n] = wrapped(path.end.value - angle[n - 1]);
    }
  }
  // One straight segment between two curls: both angles are 0 (the two
  // end equations coincide).
  const bool straight = !path.cycle && n == 1 && path.start.kind == End::curl &&
                        path.end.kind == End::curl;
  const std::vector<double> theta = straight ? std::vector<double>{0, 0} : solve_dense(a, rhs);
  auto th = [&](size_t k) { return theta[col(k)]; };
  Controls out;
  for (size_t k = 0; k < n; ++k) {
    const double t = th(k);
    const double p = -psi(k + 1) - th(k + 1);
    const double to = path.tension_out[k % m], ti = path.tension_in[(k + 1) % m];
    double rr = speed(t, p, std::abs(to));
    double ss = speed(p, t, std::abs(ti));
    // A bounded tension keeps the control point inside the triangle of the
    // chord and the two tangents, when they meet on the curve's side.
    if ((to < 0 || ti < 0) && !(std::sin(t) * std::sin(p) < 0)) {
      // (with a margin of 2^-12 to keep it safely inside)
      const double s = (std::abs(std::sin(t)) * std::cos(p) + std::abs(std::sin(p)) * std::cos(t)) *
                       (1 + 1.0 / 4096);
      if (s > 0) {
        if (to < 0) rr = std::min(rr, std::abs(std::sin(p)) / s);
        if (ti < 0) ss = std::min(ss, std::abs(std::sin(t)) / s);
      }
    }
    const Point chord = z(k + 1) - z(k);
    out.push_back({z(k) + rr * chord * std::polar(1.0, t), z(k + 1) - ss * chord * std::polar(1.0, -p)});
  }
  return out;
}

}  // namespace sv::test::reference
