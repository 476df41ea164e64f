// Loading the fonts of a proof page with their metrics, the figures of each
// glyph, and the metrics table.
#include "fontutil/proof_metrics.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <set>

#include "fontutil/byte_io.h"
#include "platform/dos/file_names.h"

namespace sv::font {

// Searches linearly, so when two glyphs carry the same code the first one wins. The result points
// into raster.glyphs: it goes stale when that vector changes or the font is reassigned. Null means
// the raster has no such glyph, and callers test for it.
const ProofGlyph* SetFont::glyph(int code) const {
  for (const ProofGlyph& g : raster.glyphs)
    if (g.code == code) return &g;
  return nullptr;
}

double SetFont::design_points() const {
  // A positive design size from a TFM that was read takes precedence over the one in the glyph
  // file. Both carry 20 fraction bits, so 10485760 gives 10.0. When neither is positive, 10 points
  // is assumed, which keeps points() and pixels() from scaling every length to zero.
  int32_t d = has_tfm && tfm.design_size > 0 ? tfm.design_size : raster.design_size;
  return d > 0 ? d / 1048576.0 : 10.0;
}

// hppp carries 16 fraction bits, so 65536 means one pixel per point.
double SetFont::pixels_per_point() const { return raster.hppp / 65536.0; }

bool read_file(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  // A name as the other font programs take it: in DOS form, matched
  // without regard to case.
  std::string host;
  // The name is first tried exactly as given; only when that fails is it resolved as a DOS name. A
  // successful open clears the stream's earlier failure, so the test below judges the last
  // attempt.
  if (!in && dos::full_path_name(host, path, 4096)) in.open(host, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

std::string tfm_beside(const std::string& font_path) {
  size_t slash = font_path.find_last_of("/\\");
  size_t dot = font_path.rfind('.');
  // A dot before the last slash belongs to a directory, not to an extension: "a.b/font" becomes
  // "a.b/font.tfm", while "a/font.300pk" becomes "a/font.tfm".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return font_path + ".tfm";
  return font_path.substr(0, dot) + ".tfm";
}

namespace {

// Metrics made up from the glyph file alone: the widths it records, no
// heights, kerns or ligatures.
TfmFont metrics_of_raster(const ProofFont& raster) {
  TfmFont t;
  t.design_size = raster.design_size;
  // The range starts out empty, first above last, so that the min and max below settle on the
  // codes present. With no usable glyph it stays 256 to -1.
  t.first_char = 256;
  t.last_char = -1;
  for (const ProofGlyph& g : raster.glyphs) {
    // The metrics are indexed by codes 0 to 255. A glyph outside that range gets no entry here but
    // stays in the raster.
    if (g.code < 0 || g.code > 255) continue;
    TfmChar& c = t.chars[static_cast<size_t>(g.code)];
    c.exists = true;
    c.width = g.tfm_width;
    t.first_char = std::min(t.first_char, g.code);
    t.last_char = std::max(t.last_char, g.code);
  }
  return t;
}

}  // namespace

bool load_set_font(const std::string& path, const std::string& tfm_path, SetFont& font,
                   std::string& error) {
  // Clears what an earlier load left, has_tfm and the notes included. After a failed load the font
  // holds no usable raster.
  font = SetFont{};
  font.name = path;
  std::string bytes;
  if (!read_file(path, bytes)) {
    error = "Cannot read " + path + ".";
    return false;
  }
  std::optional<ProofFont> raster = read_proof_font(bytes, error);
  if (!raster) return false;
  font.raster = std::move(*raster);
  font.tfm_name = tfm_path.empty() ? tfm_beside(path) : tfm_path;
  std::string tfm_bytes, why;
  if (!read_file(font.tfm_name, tfm_bytes)) {
    // A missing TFM is a note and not an error: the load goes on and still returns true.
    font.raster.notes.push_back("No TFM file " + font.tfm_name +
                                ": widths from the glyph file, no kerns or ligatures.");
  } else if (std::optional<TfmFont> tfm = read_tfm(tfm_bytes, why)) {
    font.tfm = std::move(*tfm);
    font.has_tfm = true;
    for (const std::string& note : font.tfm.notes)
      font.raster.notes.push_back(font.tfm_name + ": " + note);
  } else {
    font.raster.notes.push_back(font.tfm_name + ": " + why +
                                " Widths from the glyph file, no kerns or ligatures.");
  }
  // has_tfm stays false for made-up metrics, and that is how the rest of the code tells them from
  // real ones, since their characters are also marked as existing.
  if (!font.has_tfm) font.tfm = metrics_of_raster(font.raster);
  return true;
}

std::vector<PairStep> program_steps(const SetFont& font, int start) {
  std::vector<PairStep> steps;
  const std::vector<LigKernStep>& p = font.tfm.program;
  // A code counts as present only when it has both metrics and a raster glyph.
  auto has_glyph = [&](int c) {
    return c >= 0 && c < 256 && font.tfm.chars[static_cast<size_t>(c)].exists && font.glyph(c);
  };
  std::set<int> seen;  // a later instruction for the same next code is never reached
  // A skip below 128 moves on by skip + 1, so skip 2 at step 10 leads to step 13. Exactly 128
  // records its step and ends the program; a larger value ends it without recording anything. A
  // start that is negative or past the end gives an empty list.
  for (int at = start; at >= 0 && at < static_cast<int>(p.size());) {
    const LigKernStep& s = p[static_cast<size_t>(at)];
    // The skip test comes first, so that a step which is not recorded does not mark its next code
    // as seen.
    if (s.skip <= 128 && seen.insert(s.next).second) {
      PairStep step;
      step.next = s.next == font.tfm.boundary_char ? -1 : s.next;
      step.kern = s.is_kern();
      // A kern index beyond the table leaves points at 0, and the step is still listed.
      if (step.kern && s.kern_index() < static_cast<int>(font.tfm.kerns.size()))
        step.points = font.points(font.tfm.kerns[static_cast<size_t>(s.kern_index())]);
      // Filled in for kerns too, but meaningful only when kern is false; pair_text reads them only
      // then.
      step.ligature = s.remainder;
      step.op = s.op;
      // The boundary, -1, needs no glyph. The remainder is checked only for a ligature, because in
      // a kern it is not a character code.
      step.names_missing =
          (step.next >= 0 && !has_glyph(step.next)) || (!step.kern && !has_glyph(s.remainder));
      steps.push_back(step);
    }
    if (s.skip >= 128) break;
    at += s.skip + 1;
  }
  return steps;
}

GlyphMetrics glyph_metrics(const SetFont& font, int code) {
  GlyphMetrics m;
  m.code = code;
  // The mask keeps the index in range for any code; the test below then rejects the wrong entry it
  // may pick, as when 300 lands on 44.
  const TfmChar& t = font.tfm.chars[static_cast<size_t>(code & 255)];
  m.in_tfm = code >= 0 && code < 256 && t.exists;
  const ProofGlyph* g = font.glyph(code);
  m.in_raster = g != nullptr;
  if (g) m.name = g->title;
  // The TFM width comes first, then the glyph file's own, then 0.
  int32_t width_fix = m.in_tfm ? t.width : g ? g->tfm_width : 0;
  m.width = font.points(width_fix);
  m.width_px = font.pixels(width_fix);
  if (m.in_tfm) {
    m.height = font.points(t.height);
    m.depth = font.points(t.depth);
    m.italic = font.points(t.italic);
    if (t.tag == 1) m.pairs = program_steps(font, font.tfm.program_start(code));
  }
  // A glyph with an empty raster, such as a space, keeps has_ink false, and the table shows "-"
  // for its sidebearings.
  if (g && g->raster.width > 0 && g->raster.height > 0) {
    m.has_ink = true;
    // With x_offset -2, raster width 10 and an advance of 15.5 pixels, the ink runs from 2 to 12,
    // leaving 2 on the left and 3.5 on the right. Ink reaching past the advance makes the right
    // side negative.
    m.ink_left = -g->raster.x_offset;
    m.ink_right = g->raster.width - g->raster.x_offset;
    m.left_side = m.ink_left;
    m.right_side = m.width_px - m.ink_right;
  }
  return m;
}

std::vector<int> font_codes(const SetFont& font) {
  std::set<int> codes;
  // The set merges codes found in both places and puts them in ascending order. Made-up metrics
  // are passed over below because their codes all come from these glyphs.
  for (const ProofGlyph& g : font.raster.glyphs) codes.insert(g.code);
  for (int c = 0; c < 256; ++c)
    if (font.has_tfm && font.tfm.chars[static_cast<size_t>(c)].exists) codes.insert(c);
  return {codes.begin(), codes.end()};
}

std::string ligature_form(int op) {
  switch (op) {
    case 0:
      return "=:";
    case 1:
      return "=:|";
    case 2:
      return "|=:";
    case 3:
      return "|=:|";
    case 5:
      return "=:|>";
    case 6:
      return "|=:>";
    case 7:
      return "|=:|>";
    case 11:
      return "|=:|>>";
    default:
      // Values without a spelling above show as their number, for example "op4".
      return format_text("op%d", op);
  }
}

std::string code_text(int code) {
  if (code < 0) return "|";
  // Space, comma and double quote are printable but go out as numbers, a comma as "#44", since
  // they would be lost or mistaken for separators in the table.
  if (code > 32 && code < 127 && code != ',' && code != '"')
    return std::string(1, static_cast<char>(code));
  return format_text("#%d", code);
}

std::string pair_text(const PairStep& s) {
  std::string t = code_text(s.next);
  t += s.kern ? format_text(" %.3f", s.points)
              : " " + ligature_form(s.op) + " " + code_text(s.ligature);
  if (s.names_missing) t += " (no glyph)";
  return t;
}

namespace {

std::string csv_field(const std::string& s) {
  // Only a field holding a comma, a quote or a newline is quoted, with inner quotes doubled.
  if (s.find_first_of(",\"\n") == std::string::npos) return s;
  std::string q = "\"";
  for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

std::string number(double v, int decimals) {
  std::string t = format_text("%.*f", decimals, v);
  // A tiny negative value rounds to a negative zero, as -0.0004 does at three decimals; the sign
  // is dropped. Only the one- and three-decimal forms are matched, which suffices because the
  // zero-decimal column holds whole numbers converted from int.
  return t == "-0.000" || t == "-0.0" ? t.substr(1) : t;
}

}  // namespace

std::string metrics_table(const SetFont& font, bool csv) {
  std::vector<std::string> heading = {"code",  "char",   "name", "width", "height",
                                      "depth", "italic", "left", "right", "pairs"};
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> flagged;
  for (int code : font_codes(font)) {
    GlyphMetrics m = glyph_metrics(font, code);
    std::string pairs;
    for (const PairStep& s : m.pairs) {
      if (!pairs.empty()) pairs += csv ? "; " : ", ";
      pairs += pair_text(s);
      if (s.names_missing) flagged.push_back(code_text(code) + " " + pair_text(s));
    }
    std::string name = m.name;
    if (!m.in_raster) name = "(no glyph)";
    // Comes second so that it replaces the glyph's title. The two labels cannot both apply, since
    // font_codes lists only codes found in at least one place.
    if (!m.in_tfm && font.has_tfm) name = "(not in the TFM)";
    rows.push_back({std::to_string(code), code_text(code), name, number(m.width, 3),
                    number(m.height, 3), number(m.depth, 3), number(m.italic, 3),
                    m.has_ink ? number(m.left_side, 0) : "-",
                    m.has_ink ? number(m.right_side, 1) : "-", pairs});
  }
  // The boundary program belongs to no glyph, so the loop over codes does not reach it and it gets
  // a row of its own.
  if (font.tfm.boundary_program >= 0) {
    std::string pairs;
    for (const PairStep& s : program_steps(font, font.tfm.boundary_program)) {
      if (!pairs.empty()) pairs += csv ? "; " : ", ";
      pairs += pair_text(s);
      if (s.names_missing) flagged.push_back("| " + pair_text(s));
    }
    // The row needs as many cells as the heading, because the column widths are indexed by cell.
    rows.push_back({"-", "|", "(word start)", "", "", "", "", "", "", pairs});
  }
  std::string out;
  if (csv) {
    for (size_t i = 0; i < heading.size(); ++i) out += (i ? "," : "") + heading[i];
    out += "\n";
    for (const std::vector<std::string>& r : rows) {
      for (size_t i = 0; i < r.size(); ++i) out += (i ? "," : "") + csv_field(r[i]);
      out += "\n";
    }
    return out;
  }
  // The temporary strings behind these c_str() calls live until the end of the whole statement, so
  // they must stay inside the call.
  out += format_text("%s: design size %s pt, %s pixels per point%s.\n", font.name.c_str(),
                     number(font.design_points(), 3).c_str(),
                     number(font.pixels_per_point(), 3).c_str(),
                     font.has_tfm ? (", metrics from " + font.tfm_name).c_str() : ", no TFM file");
  out +=
      "Widths, heights, depths and italic corrections in points; the left and right\n"
      "sidebearings in pixels, from the ink to the reference point and the advance.\n";
  std::vector<size_t> widths(heading.size());
  for (size_t i = 0; i < heading.size(); ++i) widths[i] = heading[i].size();
  for (const std::vector<std::string>& r : rows)
    for (size_t i = 0; i < r.size(); ++i) widths[i] = std::max(widths[i], r[i].size());
  // Numbers right-aligned, words left-aligned; the last column runs on.
  auto line = [&](const std::vector<std::string>& r) {
    std::string l;
    for (size_t i = 0; i < r.size(); ++i) {
      bool left = i == 1 || i == 2 || i + 1 == r.size();
      // The subtraction is unsigned and would wrap for a cell wider than its column. It holds
      // because widths was taken over the heading and every row, so no unmeasured row may be
      // passed in.
      std::string pad(widths[i] - r[i].size(), ' ');
      if (i) l += "  ";
      l += i + 1 == r.size() ? r[i] : left ? r[i] + pad : pad + r[i];
    }
    while (!l.empty() && l.back() == ' ') l.pop_back();
    return l + "\n";
  };
  out += line(heading);
  for (const std::vector<std::string>& r : rows) out += line(r);
  if (!flagged.empty()) {
    // Reached only for the aligned form; the CSV branch has already returned, so its output
    // carries no such list.
    out += format_text("%zu %s name a code with no glyph:\n", flagged.size(),
                       flagged.size() == 1 ? "kern or ligature" : "kerns and ligatures");
    for (const std::string& f : flagged) out += "  " + f + "\n";
  }
  return out;
}

}  // namespace sv::font
