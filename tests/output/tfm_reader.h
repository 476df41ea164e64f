// A reader of metric files written from the published TFM format alone,
// for the tests: the twelve sizes, the header, the glyph entries and every
// table, with the checks the format asks for (the length agrees with the
// sizes, each table starts with 0 where the format says so, every index
// lies inside its table, a ligkern start lies in the program). Problems are
// recorded in `problems`; a clean file has none.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sv::test {

// One four-byte glyph word, unpacked. A width index of 0 means that the code has no glyph, so
// `exists` is derived from it. What `remainder` points at depends on `tag`: 1 a ligkern step, 2
// another glyph, 3 a recipe.
struct TfmGlyph {
  bool exists = false;
  int width_index = 0, height_index = 0, depth_index = 0, italic_index = 0;
  int tag = 0;
  int remainder = 0;
};

struct TfmStep {
  int skip = 0, next = 0, op = 0, remainder = 0;
};

// When the sizes are bad the vectors stay empty, so look at `problems` before asking for a glyph.
struct TfmFile {
  int lf = 0, lh = 0, bc = 0, ec = 0, nw = 0, nh = 0, nd = 0, ni = 0, nl = 0, nk = 0, ne = 0,
      np = 0;
  std::vector<uint8_t> header;   // 4 * lh bytes
  std::vector<TfmGlyph> glyphs;  // bc .. ec
  std::vector<int32_t> width, height, depth, italic, kern, param;
  std::vector<TfmStep> lig_kern;
  std::vector<std::array<int, 4>> recipes;
  std::vector<std::string> problems;

  int32_t design_size() const {
    return header.size() >= 8 ? int32_t(uint32_t(header[4]) << 24 | uint32_t(header[5]) << 16 |
                                        uint32_t(header[6]) << 8 | header[7])
                              : 0;
  }
  const TfmGlyph* glyph(int c) const {
    if (c < bc || c > ec || !glyphs[c - bc].exists) return nullptr;
    return &glyphs[c - bc];
  }
  // The glyph must exist, since the result of glyph() is used without a null test.
  int32_t width_of(int c) const { return width[glyph(c)->width_index]; }
  // Where glyph c's ligkern program starts, following a first step that
  // redirects (skip byte above 128).
  int program_start(int c) const {
    const TfmStep& s = lig_kern[glyph(c)->remainder];
    // A step with skip 254, op 1 and remainder 47 leads to 256 * 1 + 47 = 303.
    return s.skip > 128 ? 256 * s.op + s.remainder : glyph(c)->remainder;
  }
};

class TfmDecoder {
 public:
  // Only a reference is kept, so the string must outlive the decoder.
  explicit TfmDecoder(const std::string& bytes) : b_(bytes) {}

  TfmFile decode() {
    if (b_.size() < 24) {
      f_.problems.push_back("shorter than the sizes");
      return f_;
    }
    int* sizes[] = {&f_.lf, &f_.lh, &f_.bc, &f_.ec, &f_.nw, &f_.nh,
                    &f_.nd, &f_.ni, &f_.nl, &f_.nk, &f_.ne, &f_.np};
    for (int* s : sizes) *s = static_cast<int>(u(2));
    check_sizes();
    // u() does not test for the end of the string. The sizes checked here add up to the true
    // length, so the reads below stay inside it, and the dimension tables have the first entry
    // that check_tables() looks at.
    if (!f_.problems.empty()) return f_;
    for (int k = 0; k < 4 * f_.lh; ++k) f_.header.push_back(static_cast<uint8_t>(u(1)));
    for (int c = f_.bc; c <= f_.ec; ++c) {
      TfmGlyph g;
      const int w = static_cast<int>(u(1)), hd = static_cast<int>(u(1));
      const int it = static_cast<int>(u(1)), r = static_cast<int>(u(1));
      g.exists = w != 0;
      g.width_index = w;
      // A byte of 33 gives height index 2 and depth index 1.
      g.height_index = hd >> 4;
      g.depth_index = hd & 15;
      g.italic_index = it >> 2;
      g.tag = it & 3;
      g.remainder = r;
      f_.glyphs.push_back(g);
    }
    read_words(f_.width, f_.nw);
    read_words(f_.height, f_.nh);
    read_words(f_.depth, f_.nd);
    read_words(f_.italic, f_.ni);
    for (int k = 0; k < f_.nl; ++k) {
      TfmStep s;
      s.skip = static_cast<int>(u(1));
      s.next = static_cast<int>(u(1));
      s.op = static_cast<int>(u(1));
      s.remainder = static_cast<int>(u(1));
      f_.lig_kern.push_back(s);
    }
    read_words(f_.kern, f_.nk);
    // A braced list is evaluated from left to right, so the four bytes keep their order.
    for (int k = 0; k < f_.ne; ++k)
      f_.recipes.push_back({static_cast<int>(u(1)), static_cast<int>(u(1)), static_cast<int>(u(1)),
                            static_cast<int>(u(1))});
    read_words(f_.param, f_.np);
    check_tables();
    return f_;
  }

 private:
  const std::string& b_;
  size_t pos_ = 0;
  TfmFile f_;

  uint32_t u(int n) {
    uint32_t v = 0;
    // High byte first: 1 and 44 give 300. Without the cast a char of 128 or more could be negative
    // and set the upper bits of v.
    for (int k = 0; k < n; ++k) v = (v << 8) | static_cast<uint8_t>(b_[pos_++]);
    return v;
  }
  void read_words(std::vector<int32_t>& to, int n) {
    for (int k = 0; k < n; ++k) to.push_back(static_cast<int32_t>(u(4)));
  }
  void problem(const std::string& s) { f_.problems.push_back(s); }

  void check_sizes() {
    const TfmFile& f = f_;
    if (static_cast<size_t>(f.lf) * 4 != b_.size()) problem("lf does not give the file's length");
    if (f.lf !=
        6 + f.lh + (f.ec - f.bc + 1) + f.nw + f.nh + f.nd + f.ni + f.nl + f.nk + f.ne + f.np)
      problem("lf is not the sum of the sizes");
    if (f.lh < 2) problem("the header is shorter than two words");
    // ec may be bc - 1, which is how a font without glyphs looks.
    if (!(f.bc - 1 <= f.ec && f.ec <= 255)) problem("bad glyph range");
    // The upper limits are what the index fields can address: eight bits for width, four each for
    // height and depth, six for italic.
    if (f.nw < 1 || f.nw > 256 || f.nh < 1 || f.nh > 16 || f.nd < 1 || f.nd > 16 || f.ni < 1 ||
        f.ni > 64)
      problem("a dimension table has a size the format does not allow");
    if (f.ne > 256) problem("too many recipes");
  }

  void check_tables() {
    const TfmFile& f = f_;
    if (f.width[0] != 0 || f.height[0] != 0 || f.depth[0] != 0 || f.italic[0] != 0)
      problem("a dimension table does not start with 0");
    for (int c = f.bc; c <= f.ec; ++c) {
      const TfmGlyph& g = f.glyphs[c - f.bc];
      if (!g.exists) continue;
      if (g.width_index >= f.nw || g.height_index >= f.nh || g.depth_index >= f.nd ||
          g.italic_index >= f.ni)
        problem("glyph " + std::to_string(c) + " has an index beyond its table");
      if (g.tag == 1 && g.remainder >= f.nl) problem("a ligkern start beyond the program");
      // program_start() reads the step at `remainder`, so that index has to be tested first.
      if (g.tag == 1 && g.remainder < f.nl && f.program_start(c) >= f.nl)
        problem("a redirected ligkern start beyond the program");
      if (g.tag == 2 && f.glyph(g.remainder) == nullptr)
        problem("a size chain leads to a missing glyph");
      if (g.tag == 3 && g.remainder >= f.ne) problem("a recipe beyond the table");
    }
    // Steps with a skip above 128 are left out because their last two bytes are an address.
    // Otherwise op 129 and remainder 3 mean kern 259.
    for (const TfmStep& s : f.lig_kern)
      if (s.skip <= 128 && s.op >= 128 && 256 * (s.op - 128) + s.remainder >= f.nk)
        problem("a kern beyond the kern table");
  }
};

inline TfmFile decode_tfm(const std::string& bytes) { return TfmDecoder(bytes).decode(); }

}  // namespace sv::test
