// Laying out and drawing the proof page. The same code runs twice: once on
// an empty image, where every stroke is clipped away, to measure the page,
// and once on the page itself. From the top: for each line of text, each
// font's caption and the line set in it at its real size and enlarged, the
// characters it lacks listed below; then for each font a heading and the
// grid of its glyphs, each cell with its code and title, the glyph at its
// real size and enlarged (the grid between the pixels from four times on,
// the baseline and the vertical through the reference point in red, the
// escapement in blue, labelled points in green) and its metrics under it.
#include <algorithm>
#include <cmath>
#include <optional>

#include "fontutil/byte_io.h"
#include "fontutil/lig_kern.h"
#include "fontutil/proof_metrics.h"
#include "fontutil/proof_page.h"

namespace sv::font {
namespace {

constexpr int64_t page_pixel_bound = int64_t{1} << 26;  // 64 million pixels
constexpr int pad = 6;
constexpr int caption_scale = 2;
constexpr int metrics_scale = 1;
constexpr int label_scale = 2;  // the names of labelled points
constexpr int pair_lines = 3;   // the pairs written under a glyph before "and N more"
// A character the font lacks is set half an em wide.
constexpr int32_t missing_width = 1 << 19;

// Lattice coordinates: font pixels relative to the reference point, x to the
// right and y downwards; pixel (x, y) of a raster covers the square whose top
// left corner is (x - x_offset, y - y_offset - 1).
struct Bounds {
  int64_t x0 = 0, x1 = 1, y0 = -1, y1 = 0;
  void take(int64_t x, int64_t y) {
    x0 = std::min(x0, x);
    x1 = std::max(x1, x);
    y0 = std::min(y0, y);
    y1 = std::max(y1, y);
  }
};

std::optional<int64_t> escapement_column(const ProofGlyph& g) {
  if (!g.has_escapement) return std::nullopt;
  int64_t dx = std::llround(g.dx / 65536.0);
  if (dx < -4096 || dx > 4096) return std::nullopt;
  return dx;
}

// A labelled point in lattice coordinates, rounded to the pixel corner
// nearest to it.
std::pair<int64_t, int64_t> mark_point(const ProofMark& m) {
  return {std::llround(m.x / 65536.0), -std::llround(m.y / 65536.0)};
}

Bounds glyph_bounds(const std::vector<const ProofGlyph*>& glyphs) {
  Bounds b;
  for (const ProofGlyph* g : glyphs) {
    const CharRaster& r = g->raster;
    if (r.width > 0 && r.height > 0) {
      b.take(-int64_t{r.x_offset}, -int64_t{r.y_offset} - 1);
      b.take(int64_t{r.width} - r.x_offset, int64_t{r.height} - r.y_offset - 1);
    }
    if (std::optional<int64_t> dx = escapement_column(*g)) b.take(*dx, 0);
    for (const ProofMark& m : g->marks) {
      auto [x, y] = mark_point(m);
      if (std::abs(x) < 4096 && std::abs(y) < 4096) b.take(x, y);
    }
  }
  return b;
}

// Calls f(x, y) for every black pixel of the raster, found a word at a time.
template <class F>
void each_black(const CharRaster& r, F f) {
  int32_t per_row = (r.width + 31) / 32;
  for (int32_t y = 0; y < r.height; ++y)
    for (int32_t k = 0; k < per_row; ++k)
      for (uint32_t w = r.words[static_cast<size_t>(y) * per_row + k]; w != 0;) {
        int bit = __builtin_clz(w);
        f(32 * k + bit, y);
        w &= ~(0x80000000u >> bit);
      }
}

// Draws the glyph with its reference point at sheet pixel (x, y) (the top
// left corner of the pixel right of and above it), each pixel size x size,
// `inset` of it left as a grid line.
void draw_glyph(RgbImage& page, const ProofGlyph& g, int64_t x, int64_t y, int size, int inset) {
  const CharRaster& r = g.raster;
  each_black(r, [&](int32_t col, int32_t row) {
    int64_t lx = int64_t{col} - r.x_offset, ly = int64_t{row} - r.y_offset - 1;
    fill_rect(page, x + lx * size + inset, y + ly * size + inset, size - inset, size - inset,
              page_colour::ink);
  });
}

void draw_box(RgbImage& page, int64_t x, int64_t y, int64_t w, int64_t h, int t, Rgb colour) {
  fill_rect(page, x, y, w, t, colour);
  fill_rect(page, x, y + h - t, w, t, colour);
  fill_rect(page, x, y, t, h, colour);
  fill_rect(page, x + w - t, y, t, h, colour);
}

std::string points_text(double v) {
  std::string t = format_text("%.3f", v);
  return t == "-0.000" ? "0.000" : t;
}

std::string base_name(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

class PageDrawer {
 public:
  PageDrawer(const PageRequest& request, const std::vector<SetFont>& fonts, int enlargement,
             RgbImage& page, PageReport& report)
      : request_(request), fonts_(fonts), e_(enlargement), page_(page), report_(report) {}

  // Draws everything, returning the size it took.
  std::pair<int64_t, int64_t> draw() {
    y_ = pad;
    width_ = 0;
    for (size_t t = 0; t < request_.texts.size(); ++t) {
      for (size_t f = 0; f < fonts_.size(); ++f)
        text_line(static_cast<int>(f), static_cast<int>(t));
      y_ += pad;
    }
    if (request_.glyph_grid)
      for (size_t f = 0; f < fonts_.size(); ++f) grid(static_cast<int>(f));
    return {width_ + pad, y_ + pad};
  }

 private:
  void caption(int64_t x, const std::string& text, Rgb colour, int scale = caption_scale) {
    int w = draw_text(page_, static_cast<int>(x), static_cast<int>(y_), text, scale, colour);
    width_ = std::max(width_, x + w);
    y_ += text_height(scale);
  }

  // The rows a font's glyphs take above and below the baseline.
  static std::pair<int64_t, int64_t> extent(const SetFont& f) {
    int64_t above = 0, below = 0;
    for (const ProofGlyph& g : f.raster.glyphs) {
      if (g.raster.width == 0 || g.raster.height == 0) continue;
      above = std::max<int64_t>(above, int64_t{g.raster.y_offset} + 1);
      below = std::max<int64_t>(below, int64_t{g.raster.height} - g.raster.y_offset - 1);
    }
    if (above == 0) above = std::max<int64_t>(1, std::llround(f.pixels(700 << 10)));
    return {above, below};
  }

  void text_line(int f, int t) {
    const SetFont& font = fonts_[static_cast<size_t>(f)];
    const std::string& text = request_.texts[static_cast<size_t>(t)];
    SetLine line = set_line(font.tfm, text, missing_width);
    caption(pad, base_name(font.name), page_colour::note);
    auto [above, below] = extent(font);
    std::vector<int> scales = {1};
    if (e_ > 1) scales.push_back(e_);
    for (int s : scales) {
      int64_t baseline = y_ + above * s;
      report_.lines.push_back({f, t, s, pad, static_cast<int>(baseline)});
      for (const SetPiece& p : line.pieces) {
        if (p.kind != SetPiece::Glyph) continue;
        int64_t x = pad + std::llround(font.pixels(p.x)) * s;
        const ProofGlyph* g = font.glyph(p.code);
        if (g && font.tfm.chars[static_cast<size_t>(p.code)].exists) {
          draw_glyph(page_, *g, x, baseline, s, 0);
        } else {
          int64_t w = std::max<int64_t>(3, std::llround(font.pixels(p.amount))) * s;
          draw_box(page_, x, baseline - above * s, w, above * s, s, page_colour::missing);
        }
      }
      width_ = std::max<int64_t>(width_, pad + (std::llround(font.pixels(line.width)) + 1) * s);
      y_ = baseline + below * s + pad;
    }
    // What the line lacks: codes without metrics, and codes the metrics
    // have but the glyph file does not (set as boxes of their width).
    std::vector<int> missing = line.missing;
    for (const SetPiece& p : line.pieces)
      if (p.kind == SetPiece::Glyph && !font.glyph(p.code) &&
          std::find(missing.begin(), missing.end(), p.code) == missing.end())
        missing.push_back(p.code);
    if (!missing.empty()) {
      std::string list;
      for (int c : missing) list += (list.empty() ? "" : " ") + code_text(c);
      std::string what =
          format_text("%s lacks %s: %s", base_name(font.name).c_str(),
                      missing.size() == 1 ? "a character" : "characters", list.c_str());
      caption(pad, what, page_colour::missing);
      report_.missing.push_back(what);
    }
    if (line.looped)
      caption(pad, "(its ligatures went round in a loop and were cut off)", page_colour::missing);
  }

  std::vector<std::string> metrics_lines(const SetFont& font, int code) const {
    GlyphMetrics m = glyph_metrics(font, code);
    std::vector<std::string> lines;
    lines.push_back("wd " + points_text(m.width) + " ic " + points_text(m.italic));
    lines.push_back("ht " + points_text(m.height) + " dp " + points_text(m.depth));
    if (m.has_ink) lines.push_back(format_text("lsb %d rsb %.1f px", m.ink_left, m.right_side));
    if (!m.in_tfm && font.has_tfm) lines.push_back("not in the TFM");
    size_t shown = 0;
    for (const PairStep& s : m.pairs) {
      if (shown++ == pair_lines && m.pairs.size() > pair_lines + 1) {
        lines.push_back(format_text("and %zu more", m.pairs.size() - pair_lines));
        break;
      }
      lines.push_back(pair_text(s));
    }
    return lines;
  }

  void grid(int f) {
    const SetFont& font = fonts_[static_cast<size_t>(f)];
    std::vector<const ProofGlyph*> glyphs;
    for (const ProofGlyph& g : font.raster.glyphs)
      if (request_.focus < 0 || g.code == request_.focus) glyphs.push_back(&g);
    double dpi = font.pixels_per_point() * 72.27;
    caption(pad,
            format_text("%s: %s, %zu %s, design size %s pt, %.0f dpi, enlarged %s",
                        base_name(font.name).c_str(), font.raster.format.c_str(), glyphs.size(),
                        glyphs.size() == 1 ? "glyph" : "glyphs",
                        points_text(font.design_points()).c_str(), dpi,
                        e_ == 1 ? "once" : format_text("%d times", e_).c_str()),
            page_colour::ink);
    y_ += pad / 2;
    if (glyphs.empty()) return;
    Bounds b = glyph_bounds(glyphs);
    int64_t box_w = b.x1 - b.x0, box_h = b.y1 - b.y0;
    bool has_titles = std::any_of(glyphs.begin(), glyphs.end(),
                                  [](const ProofGlyph* g) { return !g->title.empty(); });
    int64_t label_h = text_height(caption_scale) * (has_titles ? 2 : 1);
    int64_t widest_label = 0;
    size_t metric_rows = 0;
    int64_t widest_metric = 0;
    for (const ProofGlyph* g : glyphs) {
      widest_label = std::max<int64_t>(
          widest_label,
          text_width(format_text("%d %s", g->code, code_text(g->code).c_str()), caption_scale));
      if (request_.metrics) {
        std::vector<std::string> lines = metrics_lines(font, g->code);
        metric_rows = std::max(metric_rows, lines.size());
        for (const std::string& l : lines)
          widest_metric = std::max<int64_t>(widest_metric, text_width(l, metrics_scale));
      }
    }
    int64_t big_w = box_w * e_ + 1, big_h = box_h * e_ + 1;
    // At the real size the enlarged glyph is the glyph itself: no copy.
    bool real_copy = e_ > 1;
    int64_t inner_w =
        std::max({big_w, widest_label + (real_copy ? pad + box_w : 0), widest_metric});
    int64_t top_h = real_copy ? std::max(label_h, box_h) : label_h;
    int64_t cell_w = 1 + pad + inner_w + pad;
    int64_t cell_h = 1 + pad + top_h + pad + big_h + pad +
                     static_cast<int64_t>(metric_rows) * text_height(metrics_scale) + 1;
    int columns = static_cast<int>(
        std::clamp<int64_t>(request_.columns, 1, static_cast<int64_t>(glyphs.size())));
    report_.columns = columns;
    int64_t rows = (static_cast<int64_t>(glyphs.size()) + columns - 1) / columns;
    int64_t top = y_;
    // The frames.
    for (int c = 0; c <= columns; ++c)
      fill_rect(page_, pad + c * cell_w, top, 1, rows * cell_h + 1, page_colour::frame);
    for (int64_t r = 0; r <= rows; ++r)
      fill_rect(page_, pad, top + r * cell_h, columns * cell_w + 1, 1, page_colour::frame);
    for (size_t k = 0; k < glyphs.size(); ++k) {
      const ProofGlyph& g = *glyphs[k];
      int64_t left = pad + static_cast<int64_t>(k % columns) * cell_w;
      int64_t cell_top = top + static_cast<int64_t>(k / columns) * cell_h;
      y_ = cell_top + 1 + pad;
      caption(left + 1 + pad, format_text("%d %s", g.code, code_text(g.code).c_str()),
              page_colour::ink);
      if (!g.title.empty()) caption(left + 1 + pad, g.title, page_colour::note);
      // The glyph at its real size, top right.
      int64_t real_x = left + 1 + pad + inner_w - box_w - b.x0;
      if (real_copy) draw_glyph(page_, g, real_x, cell_top + 1 + pad - b.y0, 1, 0);
      // Enlarged, with the grid, the lines and the labelled points.
      int64_t bx = left + 1 + pad, by = cell_top + 1 + pad + top_h + pad;
      int64_t ox = bx - b.x0 * e_, oy = by - b.y0 * e_;
      report_.cells.push_back({f, g.code, static_cast<int>(ox), static_cast<int>(oy),
                               static_cast<int>(left), static_cast<int>(cell_top),
                               static_cast<int>(cell_w), static_cast<int>(cell_h)});
      bool grid = e_ >= 4;
      if (grid) {
        for (int64_t x = b.x0; x <= b.x1; ++x)
          fill_rect(page_, ox + x * e_, by, 1, big_h, page_colour::grid);
        for (int64_t y = b.y0; y <= b.y1; ++y)
          fill_rect(page_, bx, oy + y * e_, big_w, 1, page_colour::grid);
      }
      fill_rect(page_, bx, oy, big_w, 1, page_colour::reference);
      fill_rect(page_, ox, by, 1, big_h, page_colour::reference);
      if (std::optional<int64_t> dx = escapement_column(g))
        fill_rect(page_, ox + *dx * e_, by, 1, big_h, page_colour::escapement);
      draw_glyph(page_, g, ox, oy, e_, grid ? 1 : 0);
      int dot = std::clamp(e_ / 3, 2, 4);
      for (const ProofMark& m : g.marks) {
        auto [x, y] = mark_point(m);
        if (std::abs(x) >= 4096 || std::abs(y) >= 4096) continue;
        int64_t px = ox + x * e_, py = oy + y * e_;
        fill_rect(page_, px - dot, py - dot, 2 * dot + 1, 2 * dot + 1, page_colour::label);
        // The name with a thin edge of paper around its strokes, readable
        // over the ink while hiding little of it.
        int lx = static_cast<int>(px + dot + 2);
        int ly = static_cast<int>(py - dot - text_height(label_scale));
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx)
            if (dx != 0 || dy != 0)
              draw_text(page_, lx + dx, ly + dy, m.label, label_scale, page_colour::paper);
        draw_text(page_, lx, ly, m.label, label_scale, page_colour::label);
      }
      if (request_.metrics) {
        y_ = by + big_h + pad;
        for (const std::string& l : metrics_lines(font, g.code)) {
          bool flagged = l.find("(no glyph)") != std::string::npos || l == "not in the TFM";
          caption(bx, l, flagged ? page_colour::missing : page_colour::note, metrics_scale);
        }
      }
    }
    width_ = std::max(width_, pad + columns * cell_w + 1);
    y_ = top + rows * cell_h + 1 + 2 * pad;
    report_.glyphs += static_cast<int>(glyphs.size());
  }

  const PageRequest& request_;
  const std::vector<SetFont>& fonts_;
  int e_;
  RgbImage& page_;
  PageReport& report_;
  int64_t y_ = 0, width_ = 0;
};

// The enlargement: as asked; else from the first font's design size and
// resolution, an em of about 256 sheet pixels (so that two fonts of one
// size and resolution get the same), or from the size of its glyphs when it
// does not record them; a single glyph in focus is shown about 480 pixels
// large.
int choose_enlargement(const PageRequest& request, const SetFont& font) {
  if (request.enlargement > 0) return std::min(request.enlargement, max_page_enlargement);
  std::vector<const ProofGlyph*> glyphs;
  for (const ProofGlyph& g : font.raster.glyphs)
    if (request.focus < 0 || g.code == request.focus) glyphs.push_back(&g);
  Bounds b = glyph_bounds(glyphs);
  int64_t box = std::max(b.x1 - b.x0, b.y1 - b.y0);
  if (request.focus >= 0)
    return static_cast<int>(std::clamp<int64_t>(480 / box, 1, max_page_enlargement));
  double em = font.design_points() * font.pixels_per_point();
  if (em > 0)
    return static_cast<int>(std::clamp<long long>(std::llround(256 / em), 1, max_page_enlargement));
  return static_cast<int>(std::clamp<int64_t>(160 / box, 1, 16));
}

}  // namespace

bool render_proof_page(const PageRequest& request, RgbImage* page, std::string* error) {
  return render_proof_page(request, page, error, nullptr);
}

bool render_proof_page(const PageRequest& request, RgbImage* page, std::string* error,
                       PageReport* report) {
  PageReport own;
  PageReport& r = report ? *report : own;
  r = PageReport{};
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (request.fonts.empty()) return fail("No font was named.");
  std::vector<SetFont> fonts(request.fonts.size());
  for (size_t i = 0; i < request.fonts.size(); ++i) {
    std::string why;
    const std::string tfm = i < request.tfms.size() ? request.tfms[i] : std::string();
    if (!load_set_font(request.fonts[i], tfm, fonts[i], why))
      return fail(request.fonts[i] + ": " + why);
    const SetFont& f = fonts[i];
    r.notes.push_back(format_text("%s: a %s font of %zu %s%s.", f.name.c_str(),
                                  f.raster.format.c_str(), f.raster.glyphs.size(),
                                  f.raster.glyphs.size() == 1 ? "character" : "characters",
                                  f.has_tfm ? (", metrics from " + f.tfm_name).c_str() : ""));
    for (const std::string& note : f.raster.notes) r.notes.push_back(note);
  }
  if (request.glyph_grid && request.texts.empty() &&
      std::all_of(fonts.begin(), fonts.end(),
                  [](const SetFont& f) { return f.raster.glyphs.empty(); }))
    return fail("The font has no characters to show.");
  int e = choose_enlargement(request, fonts[0]);
  r.enlargement = e;
  // Measure on an empty image, then draw.
  RgbImage measure;
  PageReport scratch;
  auto [w, h] = PageDrawer(request, fonts, e, measure, scratch).draw();
  if (w > page_pixel_bound / h)
    return fail(format_text(
        "The page would be %lld by %lld pixels, more than %lld in all: choose a smaller "
        "enlargement (-e) or fewer columns (-c).",
        static_cast<long long>(w), static_cast<long long>(h),
        static_cast<long long>(page_pixel_bound)));
  page->width = static_cast<int>(w);
  page->height = static_cast<int>(h);
  page->rgb.assign(static_cast<size_t>(3 * w * h), 255);
  std::vector<std::string> notes = std::move(r.notes);
  r = PageReport{};
  r.notes = std::move(notes);
  r.enlargement = e;
  PageDrawer(request, fonts, e, *page, r).draw();
  return true;
}

}  // namespace sv::font
