// A reader of glyph files written from the published GF format alone, for
// the tests: it decodes every command of the format (not only those our
// writer uses), rebuilds each glyph's black pixels, and checks the file's
// structure as it goes: the preamble, the postamble with its locators, the
// pointers and back pointers, the closing id byte and fill. Anything that
// breaks the format is recorded in `problems`; a clean file has none.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace sv::test {

// One decoded glyph. The column and row ranges include both ends, and black holds absolute
// positions within them, so two glyphs painted by different commands can still be compared as
// pixel sets.
struct GfGlyph {
  int64_t boc_offset = 0;
  bool short_boc = false;  // boc1
  int32_t code = 0;        // c (with the extension, c div 256)
  // Stays -1, the end of the chain, for a boc1 glyph, because the short form carries no back
  // pointer.
  int32_t back = -1;       // the previous glyph of the same residue
  int32_t min_m = 0, max_m = 0, min_n = 0, max_n = 0;
  std::set<std::pair<int32_t, int32_t>> black;  // (column, row)
  // Operand bytes are included as well as the command bytes, and so are specials inside the glyph;
  // the closing eoc is not.
  std::vector<uint8_t> opcodes;                 // the bytes of the commands between boc and eoc
};

struct GfLocator {
  bool short_form = false;  // char_loc0
  int32_t code = 0;
  int32_t dx = 0, dy = 0;  // scaled pixels
  int32_t width = 0;       // in units of the design size, times 2^20
  int32_t pointer = -1;
};

// Something between glyphs: a special string or a number.
struct GfSpecial {
  // Position of the command byte itself, which pointer following compares against.
  int64_t offset = 0;
  bool is_number = false;
  std::string text;
  int32_t number = 0;
};

struct GfFile {
  std::string comment;
  std::vector<GfGlyph> glyphs;
  std::vector<GfSpecial> specials;
  // Keys are the offsets of the boc command byte. Indices are stored rather than addresses because
  // the vector may move its elements as it grows.
  std::map<int64_t, size_t> glyph_at;  // boc offset -> index in glyphs
  // Remains -1 until a postamble is met, which is how decode notices that there was none.
  int64_t post_offset = -1;
  int32_t post_pointer = 0;
  int32_t design_size = 0, hppp = 0, vppp = 0;
  uint8_t check_sum[4] = {0, 0, 0, 0};
  int32_t min_m = 0, max_m = 0, min_n = 0, max_n = 0;
  std::vector<GfLocator> locators;
  int fill_bytes = 0;
  std::vector<std::string> problems;

  // A linear search that returns the first glyph in file order with exactly this code, or null.
  // The pointer refers into glyphs, so it lasts no longer than that vector's contents.
  const GfGlyph* glyph(int32_t code) const {
    for (const GfGlyph& g : glyphs)
      if (g.code == code) return &g;
    return nullptr;
  }
  const GfLocator* locator(int32_t code) const {
    for (const GfLocator& l : locators)
      if (l.code == code) return &l;
    return nullptr;
  }
};

// Decodes in one forward pass over the bytes, then checks the pointers. The string is held by
// reference and must outlive the decoder.
class GfDecoder {
 public:
  explicit GfDecoder(const std::string& bytes) : b_(bytes) {}

  // Call it once per decoder, since the result is moved out at the end. The first problem stops
  // the loop, so later entries in problems are mostly consequences of the first.
  GfFile decode() {
    read_preamble();
    while (ok() && pos_ < size()) {
      const int64_t at = pos_;
      const int op = u(1);
      if (op == 248) {
        read_postamble(at);
        break;
      }
      if (op == 67 || op == 68) {
        read_glyph(at, op == 68);
      } else if (!read_special(op, at)) {
        problem("command " + std::to_string(op) + " between glyphs at " + std::to_string(at));
      }
    }
    if (f_.post_offset < 0) problem("no postamble");
    // Has to wait until the pass is over, because it looks offsets up in the finished glyph and
    // special tables.
    follow_pointers();
    return std::move(f_);
  }

 private:
  const std::string& b_;
  int64_t pos_ = 0;
  GfFile f_;
  // Starts as the end of the preamble, so in a file without glyphs the postamble must point there.
  int64_t last_eoc_end_ = -1;

  int64_t size() const { return static_cast<int64_t>(b_.size()); }
  bool ok() const { return f_.problems.empty(); }
  void problem(const std::string& s) { f_.problems.push_back(s); }
  // The cast to unsigned matters where char is signed: byte 247 would otherwise come out as -9.
  uint8_t byte_at(int64_t k) const { return static_cast<uint8_t>(b_[static_cast<size_t>(k)]); }

  // An unsigned number of n bytes, most significant first.
  uint32_t u(int n) {
    // Bytes 1 and 2 give 1 * 256 + 2 = 258. Running off the end records a problem and yields 0, so
    // callers must look at ok() before trusting a value or looping on it.
    uint32_t v = 0;
    for (int k = 0; k < n; ++k) {
      if (pos_ >= size()) {
        problem("the file ends inside a command");
        return 0;
      }
      v = (v << 8) | byte_at(pos_++);
    }
    return v;
  }
  // Four bytes of 255 become -1, the value that marks an absent pointer.
  int32_t s4() { return static_cast<int32_t>(u(4)); }

  void read_preamble() {
    if (u(1) != 247) problem("no preamble");
    if (u(1) != 131) problem("wrong id byte in the preamble");
    const uint32_t k = u(1);
    for (uint32_t j = 0; j < k && ok(); ++j) f_.comment += static_cast<char>(u(1));
    last_eoc_end_ = pos_;
  }

  // xxx1-4, yyy, no_op.
  bool read_special(int op, int64_t at) {
    // The opcode gives the width of the length field: 239 has one length byte, 242 has four.
    if (op >= 239 && op <= 242) {
      const uint32_t k = u(op - 238);
      GfSpecial s{at, false, "", 0};
      for (uint32_t j = 0; j < k && ok(); ++j) s.text += static_cast<char>(u(1));
      f_.specials.push_back(s);
      return true;
    }
    if (op == 243) {
      f_.specials.push_back(GfSpecial{at, true, "", s4()});
      return true;
    }
    // A no_op is accepted without being recorded. False means the command is not one of these, and
    // nothing further has been consumed.
    return op == 244;
  }

  void read_glyph(int64_t at, bool short_form) {
    GfGlyph g;
    g.boc_offset = at;
    g.short_boc = short_form;
    if (short_form) {
      g.code = static_cast<int32_t>(u(1));
      // The short form stores extents instead of minimums: max_m 10 with del_m 4 gives min_m 6.
      const int32_t del_m = static_cast<int32_t>(u(1));
      g.max_m = static_cast<int32_t>(u(1));
      const int32_t del_n = static_cast<int32_t>(u(1));
      g.max_n = static_cast<int32_t>(u(1));
      g.min_m = g.max_m - del_m;
      g.min_n = g.max_n - del_n;
    } else {
      g.code = s4();
      g.back = s4();
      g.min_m = s4();
      g.max_m = s4();
      g.min_n = s4();
      g.max_n = s4();
    }
    if (g.min_m > g.max_m || g.min_n > g.max_n) problem("a boc with empty ranges");
    // Painting starts at the left edge of the top row with white; rows then count downwards.
    int32_t m = g.min_m, n = g.max_n;
    bool black = false;
    const int64_t first = pos_;
    for (;;) {
      if (!ok()) return;
      const int op = u(1);
      if (op == 69) break;
      // Stays -1 unless the command is a paint, so a paint of length 0 is still recognised and
      // still switches the colour.
      int32_t d = -1;
      if (op < 64)
        d = op;
      else if (op >= 64 && op <= 66)
        d = static_cast<int32_t>(u(op - 63));
      if (d >= 0) {
        if (black)
          for (int32_t k = 0; k < d; ++k) g.black.insert({m + k, n});
        m += d;
        black = !black;
        continue;
      }
      if (op >= 70 && op <= 73) {
        // Command 70 goes down one row; 71 followed by the byte 2 goes down 3, leaving two rows
        // blank.
        n -= op == 70 ? 1 : static_cast<int32_t>(u(op - 70)) + 1;
        m = g.min_m;
        black = false;
      } else if (op >= 74 && op <= 238) {
        n -= 1;
        // Starts the next row in black after op - 74 white columns: 77 begins at min_m + 3.
        m = g.min_m + (op - 74);
        black = true;
      } else if (!read_special(op, pos_ - 1)) {
        problem("command " + std::to_string(op) + " inside a glyph");
        return;
      }
    }
    // pos_ is already past the eoc, hence the - 1.
    g.opcodes.assign(b_.begin() + first, b_.begin() + (pos_ - 1));
    for (const auto& [col, row] : g.black)
      if (col < g.min_m || col >= g.max_m + 1 || row < g.min_n || row > g.max_n) {
        problem("a black pixel outside the glyph's box");
        break;
      }
    // The index is taken before the push, when the size equals the new glyph's position.
    f_.glyph_at[at] = f_.glyphs.size();
    f_.glyphs.push_back(std::move(g));
    last_eoc_end_ = pos_;
  }

  void read_postamble(int64_t at) {
    f_.post_offset = at;
    f_.post_pointer = s4();
    f_.design_size = s4();
    for (uint8_t& c : f_.check_sum) c = static_cast<uint8_t>(u(1));
    f_.hppp = s4();
    f_.vppp = s4();
    f_.min_m = s4();
    f_.max_m = s4();
    f_.min_n = s4();
    f_.max_n = s4();
    for (;;) {
      if (!ok()) return;
      const int op = u(1);
      if (op == 249) break;
      GfLocator l;
      if (op == 245) {
        l.code = static_cast<int32_t>(u(1));
        l.dx = s4();
        l.dy = s4();
      } else if (op == 246) {
        l.short_form = true;
        l.code = static_cast<int32_t>(u(1));
        // The byte counts whole pixels, so it is scaled by 2^16 to match the long form; dy stays
        // 0.
        l.dx = static_cast<int32_t>(u(1)) * 65536;
      } else if (op != 244) {
        problem("command " + std::to_string(op) + " in the postamble");
        return;
      }
      if (op == 244) continue;
      l.width = s4();
      l.pointer = s4();
      f_.locators.push_back(l);
    }
    if (s4() != f_.post_offset) problem("post_post does not point to post");
    if (u(1) != 131) problem("wrong id byte after post_post");
    while (pos_ < size()) {
      if (byte_at(pos_) != 223) problem("a fill byte that is not 223");
      ++pos_;
      ++f_.fill_bytes;
    }
    if (f_.fill_bytes < 4) problem("fewer than four fill bytes");
    if (size() % 4 != 0) problem("the length is not a multiple of 4");
  }

  // From a pointer, specials and no_op may come before the boc they lead to.
  const GfGlyph* glyph_reached_from(int64_t p) {
    int64_t at = p;
    // Specials were recorded in file order, so one pass steps over a whole run of adjacent ones.
    for (const GfSpecial& s : f_.specials)
      if (s.offset == at) at = next_command_after_special(s);
    auto it = f_.glyph_at.find(at);
    return it == f_.glyph_at.end() ? nullptr : &f_.glyphs[it->second];
  }
  int64_t next_command_after_special(const GfSpecial& s) const {
    if (s.is_number) return s.offset + 5;
    const int op = byte_at(s.offset);
    const int64_t n = op - 238;
    // Command byte, length field, then text: a 239 at offset 20 with 5 characters ends at 20 + 1 +
    // 1 + 5 = 27.
    return s.offset + 1 + n + static_cast<int64_t>(s.text.size());
  }

  void follow_pointers() {
    if (!ok()) return;
    if (f_.post_pointer != last_eoc_end_)
      problem("post's pointer is not where the last glyph ended");
    for (const GfLocator& l : f_.locators) {
      if (l.pointer == -1) continue;
      const GfGlyph* g = glyph_reached_from(l.pointer);
      // The double remainder keeps negative codes in 0 to 255: -1 gives 255, and 300 gives 44.
      if (g == nullptr || (g->code % 256 + 256) % 256 != l.code) {
        problem("the locator of code " + std::to_string(l.code) + " does not lead to it");
        continue;
      }
      // The chain of back pointers visits every glyph of this residue.
      for (int guard = 0; g->back != -1 && guard < 10000; ++guard) {
        const GfGlyph* before = glyph_reached_from(g->back);
        // Each step back must land on an earlier offset, so a chain that loops is reported instead
        // of followed.
        if (before == nullptr || before->boc_offset >= g->boc_offset ||
            (before->code % 256 + 256) % 256 != l.code) {
          problem("a back pointer of code " + std::to_string(l.code) + " is wrong");
          break;
        }
        g = before;
      }
    }
  }
};

// The temporary decoder lives until the end of this expression, and the returned GfFile keeps no
// reference to bytes.
inline GfFile decode_gf(const std::string& bytes) { return GfDecoder(bytes).decode(); }

}  // namespace sv::test
