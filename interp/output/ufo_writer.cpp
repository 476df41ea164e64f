// The outline font folder: the glyphs kept at delivery, and the files of the
// folder written at the end of the run.
#include "interp/output/ufo_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "interp/interpreter.h"
#include "pool_strings.h"

namespace sv {

namespace P = PoolString;

namespace {

// The production names of the printable ASCII codes 32-126.
constexpr const char* ascii_names[95] = {"space",       "exclam",
                                         "quotedbl",    "numbersign",
                                         "dollar",      "percent",
                                         "ampersand",   "quotesingle",
                                         "parenleft",   "parenright",
                                         "asterisk",    "plus",
                                         "comma",       "hyphen",
                                         "period",      "slash",
                                         "zero",        "one",
                                         "two",         "three",
                                         "four",        "five",
                                         "six",         "seven",
                                         "eight",       "nine",
                                         "colon",       "semicolon",
                                         "less",        "equal",
                                         "greater",     "question",
                                         "at",          "A",
                                         "B",           "C",
                                         "D",           "E",
                                         "F",           "G",
                                         "H",           "I",
                                         "J",           "K",
                                         "L",           "M",
                                         "N",           "O",
                                         "P",           "Q",
                                         "R",           "S",
                                         "T",           "U",
                                         "V",           "W",
                                         "X",           "Y",
                                         "Z",           "bracketleft",
                                         "backslash",   "bracketright",
                                         "asciicircum", "underscore",
                                         "grave",       "a",
                                         "b",           "c",
                                         "d",           "e",
                                         "f",           "g",
                                         "h",           "i",
                                         "j",           "k",
                                         "l",           "m",
                                         "n",           "o",
                                         "p",           "q",
                                         "r",           "s",
                                         "t",           "u",
                                         "v",           "w",
                                         "x",           "y",
                                         "z",           "braceleft",
                                         "bar",         "braceright",
                                         "asciitilde"};

// The Unicode value of code ch, or -1 for the control codes.
int32_t unicode_of(int ch) {
  if ((ch >= 32 && ch <= 126) || ch >= 160) return ch;
  return -1;
}

std::string xml_escaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '"')
      out += "&quot;";
    else if (static_cast<unsigned char>(c) >= 32 && static_cast<unsigned char>(c) < 127)
      out += c;
    else
      out += '_';
  }
  return out;
}

const char* plist_head =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";
const char* plist_tail = "</plist>\n";

std::string plist_number(Scaled s) {
  const std::string d = UfoWriter::decimal(s);
  const bool whole = d.find('.') == std::string::npos;
  return whole ? "<integer>" + d + "</integer>" : "<real>" + d + "</real>";
}

std::string key_line(const std::string& indent, const std::string& key, const std::string& value) {
  return indent + "<key>" + xml_escaped(key) + "</key>\n" + indent + value + "\n";
}

std::string hex4(int32_t v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", unsigned(v));
  return buf;
}

// Product of a Scaled by a Scaled, rounded: points times pixels per point.
Scaled scaled_product(Scaled a, Scaled b) {
  const int64_t p = int64_t(a) * b;
  const int64_t r = p >= 0 ? (p + 32768) >> 16 : -((-p + 32768) >> 16);
  return Scaled(std::clamp<int64_t>(r, -2147483647, 2147483647));
}

}  // namespace

void UfoWriter::init_ufo_writer() {
  for (Glyph& g : glyphs) g = Glyph{};
  offered = false;
}

// --- Names and numbers -------------------------------------------------------------

std::string UfoWriter::glyph_name(int ch) {
  if (ch >= 32 && ch <= 126) return ascii_names[ch - 32];
  char buf[24];
  if (unicode_of(ch) >= 0)
    std::snprintf(buf, sizeof buf, "uni%04X", unsigned(ch));
  else
    std::snprintf(buf, sizeof buf, "glyph%03d", ch);
  return buf;
}

// Capitals are followed by an underscore, so that names differing only in
// case get different files on every file system; a leading period becomes
// an underscore.
std::string UfoWriter::glyph_file_name(const std::string& name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (i == 0 && c == '.') {
      out += '_';
    } else if (c >= 'A' && c <= 'Z') {
      out += c;
      out += '_';
    } else if (std::string_view("\"*+/:<>?[\\]|").find(c) != std::string_view::npos || c < 32) {
      out += '_';
    } else {
      out += c;
    }
  }
  return out + ".glif";
}

// The shortest decimal that reads back as s: five digits at most after the
// point, each digit chosen so that the rest still rounds to s.
std::string UfoWriter::decimal(Scaled s) {
  std::string out;
  int64_t a = s;
  if (a < 0) {
    out += '-';
    a = -a;
  }
  out += std::to_string(a >> 16);
  int64_t f = a & 0xFFFF;
  if (f != 0) {
    out += '.';
    f = 10 * f + 5;
    int64_t delta = 10;
    do {
      if (delta > 65536) f += 32768 - 50000;  // round the last digit
      out += char('0' + f / 65536);
      f = 10 * (f % 65536);
      delta *= 10;
    } while (f > delta);
  }
  if (out == "-0") out = "0";
  return out;
}

Scaled UfoWriter::pixels_of(Scaled points) const {
  return scaled_product(points, in_.symbols.internal[int_x_density]);
}

// An em is the design size: that many points in pixels.
int32_t UfoWriter::units_per_em() const {
  Scaled size = in_.symbols.internal[int_nominal_size];
  if (size < unity) size = 128 * unity;
  const int32_t upm = round_to_int(pixels_of(size));
  return std::clamp(upm, int32_t{16}, int32_t{16384});
}

// The family named in the header bytes from 49 on (its length first), else
// the job's name.
std::string UfoWriter::family_name() {
  const auto& bytes = in_.metrics.header_bytes;
  const int32_t length = bytes[49];
  std::string name;
  if (length > 0 && 49 + length <= Metrics::header_size) {
    for (int32_t k = 50; k < 50 + length && bytes[k] > 0; ++k) name += char(bytes[k]);
    if (int32_t(name.size()) != length) name.clear();
  }
  if (name.empty()) name = in_.external_text(in_.files.run_name);
  return name.empty() ? std::string("Untitled") : name;
}

// --- Delivery ------------------------------------------------------------------------

void UfoWriter::ship_glyph(int ch, WordPtr picture) {
  const auto& internal = in_.symbols.internal;
  if (internal[int_write_outlines] <= 0) return;
  offered = true;
  Outlines& outlines = in_.outlines;
  Glyph& g = glyphs[ch];
  // The records filled again must give the image's black by the nonzero
  // rule; the envelopes' joins and the digitizing of their ends leave a
  // pixel here and there, a stretched image its blocks along the boundary,
  // a wrong union a whole patch.
  StrNumber why = 0;
  if (outlines.state_of(picture) == OutlineState::raster_only) {
    switch (outlines.reason_of(picture)) {
      case RasterReason::loaded:
        why = P::OutlineGlyphLoadedTail;
        break;
      case RasterReason::erased_beyond:
        why = P::OutlineGlyphErasedTail;
        break;
      default:
        why = P::OutlineGlyphLeftOutTail;
        break;
    }
  } else {
    const Outlines::Agreement a = outlines.nonzero_agreement(picture);
    const int64_t allowed = a.coarseness > 1 ? a.boundary * a.coarseness / 2 : a.boundary / 20 + 4;
    if (a.differing > allowed) why = P::OutlineGlyphMismatchTail;
  }
  if (why != 0) {
    g = Glyph{};
    Printer& pr = in_.printer;
    pr.start_line_with(P::OutlineGlyphLeftOut);
    pr.emit_int(ch);
    pr.emit_string(why);
    pr.end_line();
    return;
  }
  const Scaled dx = round_to_int(internal[int_x_shift]) * unity;
  const Scaled dy = round_to_int(internal[int_y_shift]) * unity;
  g.present = true;
  g.records = outlines.records_of(picture);
  for (OutlineRecord& r : g.records)
    for (Point& p : r.points) {
      p.x += dx;
      p.y += dy;
    }
  Metrics& m = in_.metrics;
  g.width = m.char_width[ch];
  g.height = m.char_height[ch];
  g.depth = m.char_depth[ch];
}

// --- The files -------------------------------------------------------------------------

std::string UfoWriter::metainfo_text() const {
  return std::string(plist_head) + "<dict>\n" +
         key_line("  ", "creator", "<string>org.scrivelle.sv</string>") +
         key_line("  ", "formatVersion", "<integer>3</integer>") + "</dict>\n" + plist_tail;
}

std::string UfoWriter::fontinfo_text() {
  const auto& params = in_.metrics.font_params;
  Scaled ascender = 0, descender = 0, cap_height = -1;
  for (int ch = 0; ch < 256; ++ch) {
    if (!glyphs[ch].present) continue;
    ascender = std::max(ascender, glyphs[ch].height);
    descender = std::max(descender, glyphs[ch].depth);
  }
  if (glyphs['H'].present) cap_height = glyphs['H'].height;
  if (cap_height < 0) cap_height = ascender;
  std::string s = std::string(plist_head) + "<dict>\n";
  s += key_line("  ", "familyName", "<string>" + xml_escaped(family_name()) + "</string>");
  s += key_line("  ", "styleName", "<string>Regular</string>");
  s += key_line("  ", "versionMajor", "<integer>1</integer>");
  s += key_line("  ", "versionMinor", "<integer>0</integer>");
  s += key_line("  ", "unitsPerEm", "<integer>" + std::to_string(units_per_em()) + "</integer>");
  s += key_line("  ", "ascender", plist_number(pixels_of(ascender)));
  s += key_line("  ", "descender", plist_number(-pixels_of(descender)));
  if (in_.metrics.font_param_count >= 5)
    s += key_line("  ", "xHeight", plist_number(pixels_of(params[5])));
  s += key_line("  ", "capHeight", plist_number(pixels_of(cap_height)));
  if (in_.metrics.font_param_count >= 1 && params[1] != 0) {
    // The slant is run over rise; the angle leans back from the vertical,
    // in degrees (an Angle has 20 fraction bits, a Scaled 16).
    const Angle a = in_.arith.vector_angle(unity, params[1]);
    s += key_line("  ", "italicAngle", plist_number(-(a / 16)));
  }
  s += "</dict>\n";
  return s + plist_tail;
}

std::string UfoWriter::glyph_text(int ch) {
  const Glyph& g = glyphs[ch];
  const std::string name = glyph_name(ch);
  std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<glyph name=\"" + xml_escaped(name) +
                  "\" format=\"2\">\n";
  s += "  <advance width=\"" + decimal(pixels_of(g.width)) + "\"/>\n";
  if (unicode_of(ch) >= 0) s += "  <unicode hex=\"" + hex4(unicode_of(ch)) + "\"/>\n";
  s += "  <outline>\n";
  const auto point = [&](Point p, const char* type) {
    s += "      <point x=\"" + decimal(p.x) + "\" y=\"" + decimal(p.y) + "\"";
    if (type != nullptr) s += std::string(" type=\"") + type + "\"";
    s += "/>\n";
  };
  for (const OutlineRecord& rec : g.records) {
    if (rec.points.size() < 7) continue;  // fewer than two pieces enclose nothing
    OutlineRecord r = rec;
    if (r.weight < 0) reverse_record(r);
    const int copies = std::min(std::abs(r.weight), 64);
    for (int c = 0; c < copies; ++c) {
      s += "    <contour>\n";
      // Each piece ends at an on-curve point; the last one is the first
      // point, which closes the contour.
      for (std::size_t i = 0; i + 3 < r.points.size(); i += 3) {
        const Point a = r.points[i], c1 = r.points[i + 1], c2 = r.points[i + 2],
                    b = r.points[i + 3];
        const bool straight = c1.x == a.x && c1.y == a.y && c2.x == b.x && c2.y == b.y;
        if (straight) {
          point(b, "line");
        } else {
          point(c1, nullptr);
          point(c2, nullptr);
          point(b, "curve");
        }
      }
      s += "    </contour>\n";
    }
  }
  s += "  </outline>\n</glyph>\n";
  return s;
}

std::string UfoWriter::contents_text() const {
  std::string s = std::string(plist_head) + "<dict>\n";
  for (int ch = 0; ch < 256; ++ch)
    if (glyphs[ch].present)
      s += key_line("  ", glyph_name(ch),
                    "<string>" + glyph_file_name(glyph_name(ch)) + "</string>");
  return s + "</dict>\n" + plist_tail;
}

std::string UfoWriter::lib_text() const {
  std::string s = std::string(plist_head) + "<dict>\n  <key>public.glyphOrder</key>\n  <array>\n";
  for (int ch = 0; ch < 256; ++ch)
    if (glyphs[ch].present) s += "    <string>" + xml_escaped(glyph_name(ch)) + "</string>\n";
  return s + "  </array>\n</dict>\n" + plist_tail;
}

// The ligkern program of every glyph in the font, as pairs: for each left
// glyph the first step for each right glyph counts, as in the metric file.
std::vector<UfoWriter::Pair> UfoWriter::program_pairs() {
  Metrics& m = in_.metrics;
  std::vector<Pair> pairs;
  for (int left = 0; left < 256; ++left) {
    if (!glyphs[left].present || m.char_tag_code[left] != TagLigKern) continue;
    std::array<bool, 256> seen{};
    int32_t i = m.char_link[left];
    for (int guard = 0; i >= 0 && i < m.lig_count && guard <= Metrics::lig_table_size; ++guard) {
      const LigKernStep step = m.lig_kern_steps[i];
      if (step.skip > Metrics::stop_flag) break;  // a step that only stops
      const int right = step.next;
      if (!seen[right] && glyphs[right].present) {
        seen[right] = true;
        if (step.op >= 128) {
          const int32_t k = 256 * (step.op - 128) + step.remainder;
          if (k < m.kern_count) pairs.push_back({left, right, m.kern_values[k], -1, 0});
        } else if (glyphs[step.remainder].present) {
          pairs.push_back({left, right, 0, step.remainder, step.op});
        }
      }
      seen[right] = true;
      if (step.skip >= Metrics::stop_flag) break;
      i += step.skip + 1;
    }
  }
  return pairs;
}

std::string UfoWriter::kerning_text() {
  std::string s = std::string(plist_head) + "<dict>\n";
  int open = -1;
  for (const Pair& p : program_pairs()) {
    if (p.ligature >= 0 || p.kern == 0) continue;
    if (p.left != open) {
      if (open >= 0) s += "  </dict>\n";
      s += "  <key>" + xml_escaped(glyph_name(p.left)) + "</key>\n  <dict>\n";
      open = p.left;
    }
    // Whole units, as kerning tables hold them (and some readers insist).
    const Scaled units = round_to_int(pixels_of(p.kern)) * unity;
    s += key_line("    ", glyph_name(p.right), plist_number(units));
  }
  if (open >= 0) s += "  </dict>\n";
  return s + "</dict>\n" + plist_tail;
}

// The ligatures: a pair replaced by one glyph, or one of the two replaced
// while the other stays. One that inserts a glyph between the two has no
// such rule and is left out, with a comment.
std::string UfoWriter::features_text() {
  std::string rules;
  for (const Pair& p : program_pairs()) {
    if (p.ligature < 0) continue;
    const std::string a = glyph_name(p.left), b = glyph_name(p.right), c = glyph_name(p.ligature);
    switch (p.op & 3) {
      case 0:
        rules += "  sub " + a + " " + b + " by " + c + ";\n";
        break;
      case 1:
        rules += "  sub " + a + "' " + b + " by " + c + ";\n";
        break;
      case 2:
        rules += "  sub " + a + " " + b + "' by " + c + ";\n";
        break;
      default:
        rules += "  # " + a + " " + b + ": " + c + " goes between them, which no rule here says\n";
        break;
    }
  }
  std::string s = "# The ligatures of the ligkern program.\n";
  if (!rules.empty()) s += "feature liga {\n" + rules + "} liga;\n";
  return s;
}

// --- Writing ---------------------------------------------------------------------------

namespace {

bool write_text(const std::filesystem::path& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool wrote = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && wrote;
}

}  // namespace

// Everything goes into a hidden folder beside the real one, which is then
// renamed into place; a folder of that name from before is moved aside
// first and removed last, so that a stopped run leaves the old font or the
// new one.
bool UfoWriter::write_folder(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path target(path);
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::string pattern = (dir / ("." + target.filename().string() + ".part-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) return false;
  const fs::path temp(pattern);
  // A folder made for the user, not a private temporary: the umask decides.
  const mode_t mask = umask(0);
  umask(mask);
  fs::permissions(temp, fs::perms(0777 & ~mask), ec);
  bool ok = true;
  const auto put = [&](const fs::path& p, const std::string& text) {
    ok = ok && write_text(temp / p, text);
  };
  put("metainfo.plist", metainfo_text());
  put("fontinfo.plist", fontinfo_text());
  put("lib.plist", lib_text());
  put("kerning.plist", kerning_text());
  put("features.fea", features_text());
  put("layercontents.plist", std::string(plist_head) +
                                 "<array>\n  <array>\n    <string>public.default</string>\n"
                                 "    <string>glyphs</string>\n  </array>\n</array>\n" +
                                 plist_tail);
  ok = ok && fs::create_directory(temp / "glyphs", ec);
  put("glyphs/contents.plist", contents_text());
  for (int ch = 0; ch < 256 && ok; ++ch)
    if (glyphs[ch].present)
      put(fs::path("glyphs") / glyph_file_name(glyph_name(ch)), glyph_text(ch));
  fs::path old;
  if (ok && fs::exists(target, ec)) {
    std::string aside = (dir / ("." + target.filename().string() + ".old-XXXXXX")).string();
    ok = mkdtemp(aside.data()) != nullptr;
    if (ok) {
      old = aside;
      fs::rename(target, old, ec);
      ok = !ec;
    }
  }
  if (ok) {
    fs::rename(temp, target, ec);
    ok = !ec;
  }
  if (!ok) {
    fs::remove_all(temp, ec);
    if (!old.empty() && !fs::exists(target, ec)) fs::rename(old, target, ec);
  }
  if (!old.empty()) fs::remove_all(old, ec);
  return ok;
}

void UfoWriter::finish_outline_font() {
  if (!offered) return;
  offered = false;
  FileNames& files = in_.files;
  if (!files.log_open) files.open_transcript();
  files.make_output_name(P::OutlineFolderExtension);
  std::string name = files.file_name_text();
  std::replace(name.begin(), name.end(), '\\', '/');
  int count = 0;
  for (const Glyph& g : glyphs) count += g.present ? 1 : 0;
  Printer& pr = in_.printer;
  const bool ok = write_folder(name);
  pr.start_line_with(ok ? P::OutlineFontWrittenOn : P::OutlineFontNotWritten);
  for (char c : name) pr.emit_char(ASCIICode(static_cast<unsigned char>(c)));
  if (ok) {
    pr.emit_string(P::OpenParenFragment);
    pr.emit_int(count);
    pr.emit_string(P::OutlineGlyphsWord);
    if (count != 1) pr.emit_char('s');
    pr.emit_char(')');
  }
  pr.emit_char('.');
  pr.end_line();
}

}  // namespace sv
