// An independent reader of PK files for the tests, written from the published
// description of the format: the preamble, the character packets in their
// three preamble forms, run-encoded rasters with packed numbers and repeat
// counts, bitmap rasters, specials and the postamble. It checks the structure
// as it goes (throwing std::runtime_error) and counts which encodings it met.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace sv::font::test {

// One decoded character. Both raster decoders fill rows from the top row down, each string width
// characters long, so tests can compare glyphs without caring how they were packed.
struct PkGlyph {
  int code = 0;
  int form = 0;  // 0 short, 1 extended, 2 long
  // High four bits of the flag byte: 0 to 13 is the parameter of a run-encoded raster, 14 marks a
  // bitmap.
  int dyn_f = 0;
  bool black_first = false;
  int32_t tfm_width = 0;
  int32_t dx = 0;  // escapement in pixels (long form: scaled by 65536)
  int32_t dy = 0;
  int32_t width = 0, height = 0, x_offset = 0, y_offset = 0;
  int repeat_counts = 0;          // repeat counts met in the raster
  std::vector<std::string> rows;  // '*' black, '.' white
};

struct PkFile {
  std::string comment;
  int32_t design_size = 0, checksum = 0, hppp = 0, vppp = 0;
  std::map<int, PkGlyph> glyphs;
  std::vector<int> order;   // the codes in file order
  size_t postamble_at = 0;  // offset of the postamble byte
  // How many times each encoding was met.
  int one_nybble = 0, two_nybble = 0, multi_nybble = 0, repeat_14 = 0, repeat_15 = 0;
  int bitmaps = 0, run_encoded = 0;
};

class PkReader {
 public:
  // Keeps only a reference, so the bytes must outlive the reader.
  explicit PkReader(const std::string& bytes) : b_(bytes) {}

  PkFile read() {
    if (byte() != 247 || byte() != 89) fail("no PK preamble");
    int k = byte();
    for (int i = 0; i < k; ++i) f_.comment += static_cast<char>(byte());
    f_.design_size = s(4);
    f_.checksum = s(4);
    f_.hppp = s(4);
    f_.vppp = s(4);
    for (;;) {
      int flag = byte();
      if (flag < 240) {
        glyph(flag);
      } else if (flag <= 243) {
        uint32_t len = u(flag - 239);
        // The jump itself is unchecked; if it lands past the end, the next byte() fails.
        at_ += len;
      } else if (flag == 244) {
        at_ += 4;
      } else if (flag == 245) {
        f_.postamble_at = at_ - 1;
        while (at_ < b_.size())
          if (byte() != 246) fail("not a no-op after the postamble");
        return f_;
      } else if (flag != 246) {
        fail("unexpected command");
      }
    }
  }

 private:
  [[noreturn]] void fail(const std::string& why) const {
    throw std::runtime_error(why + " at byte " + std::to_string(at_));
  }
  // Inside a packet end_ is the packet's end, so a raster cannot read into the next character;
  // elsewhere only the file size limits it.
  int byte() {
    if (at_ >= end_ || at_ >= b_.size()) fail("read past the end");
    return static_cast<uint8_t>(b_[at_++]);
  }
  uint32_t u(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | byte();
    return v;
  }
  int32_t s(int n) {
    uint32_t v = u(n);
    // Sign extension by wraparound: the single byte 0xFE is 254, less 256 gives -2. Four bytes
    // already fill the word, and a shift by 32 would be undefined.
    if (n < 4 && (v >> (8 * n - 1))) v -= 1u << (8 * n);
    return static_cast<int32_t>(v);
  }

  void glyph(int flag) {
    PkGlyph g;
    g.dyn_f = flag >> 4;
    g.black_first = flag & 8;
    int low = flag & 7;
    // The three preamble forms differ in the widths of their fields.
    int length_bytes = 1, code_bytes = 1, tfm_bytes = 3, field_bytes = 1;
    // The low flag bits extend the packet length. In the short form 3 and a length byte of 255
    // give 3 * 256 + 255 = 1023, which is 8 bytes of fields and at most 1015 of raster.
    uint32_t length_high = low & 3;
    g.form = low < 4 ? 0 : low < 7 ? 1 : 2;
    if (g.form == 1) {
      length_bytes = field_bytes = 2;
      length_high = (low - 4) << 16;
    } else if (g.form == 2) {
      length_bytes = code_bytes = tfm_bytes = field_bytes = 4;
      length_high = 0;
    } else {
      length_high <<= 8;
    }
    uint32_t pl = length_high + u(length_bytes);
    g.code = static_cast<int>(u(code_bytes));
    // The length counts from just after the character code, so this must be taken before the TFM
    // width is read.
    size_t packet_end = at_ + pl;
    // Three-byte widths are unsigned; a negative one needs the long form.
    g.tfm_width = tfm_bytes == 4 ? s(4) : static_cast<int32_t>(u(3));
    g.dx = field_bytes == 4 ? s(4) : static_cast<int32_t>(u(field_bytes));
    if (g.form == 2) g.dy = s(4);
    g.width = field_bytes == 4 ? s(4) : static_cast<int32_t>(u(field_bytes));
    g.height = field_bytes == 4 ? s(4) : static_cast<int32_t>(u(field_bytes));
    g.x_offset = s(field_bytes);
    g.y_offset = s(field_bytes);
    if (packet_end > b_.size() || packet_end < at_) fail("packet runs past the end");
    size_t saved_end = end_;
    end_ = packet_end;
    if (g.dyn_f == 14)
      bitmap(g);
    else if (g.dyn_f < 14)
      runs(g);
    else
      fail("packing parameter 15");
    // Catches a raster that ends early; one that runs over has already failed in byte().
    if (at_ != packet_end) fail("packet length does not match its raster");
    end_ = saved_end;
    if (f_.glyphs.count(g.code)) fail("character written twice");
    f_.glyphs[g.code] = g;
    f_.order.push_back(g.code);
  }

  // Bits run on from row to row without padding, so bit and cur live outside the row loop.
  // Starting at bit 8 forces the first read, and an empty raster reads nothing.
  void bitmap(PkGlyph& g) {
    ++f_.bitmaps;
    int bit = 8, cur = 0;
    for (int y = 0; y < g.height; ++y) {
      std::string row;
      for (int x = 0; x < g.width; ++x) {
        if (bit == 8) cur = byte(), bit = 0;
        row += (cur >> (7 - bit++) & 1) ? '*' : '.';
      }
      g.rows.push_back(row);
    }
    if (bit < 8 && (cur & ((1 << (8 - bit)) - 1))) fail("bitmap fill bits not 0");
  }

  int nybble() {
    if (half_) {
      half_ = false;
      return cur_ & 15;
    }
    cur_ = byte();
    half_ = true;
    return cur_ >> 4;
  }

  // Returns the next run length; a repeat count met on the way goes into repeat, and the run after
  // it is returned.
  int64_t packed_number(int d, int64_t& repeat) {
    int i = nybble();
    if (i == 0) {
      int64_t j;
      do {
        j = nybble();
        ++i;
      } while (j == 0);
      while (i-- > 0) j = j * 16 + nybble();
      ++f_.multi_nybble;
      return j - 15 + (13 - d) * 16 + d;
    }
    if (i <= d) {
      ++f_.one_nybble;
      return i;
    }
    if (i < 14) {
      ++f_.two_nybble;
      return (i - d - 1) * 16 + nybble() + d + 1;
    }
    // runs() clears repeat when a row is completed, so a nonzero value means this row already has
    // its count.
    if (repeat != 0) fail("two repeat counts for one row");
    ++repeats_in_glyph_;
    if (i == 14) {
      ++f_.repeat_14;
      int64_t none = 0;
      repeat = packed_number(d, none);
    } else {
      ++f_.repeat_15;
      repeat = 1;
    }
    return packed_number(d, repeat);
  }

  // Runs alternate in colour and may cross row ends: at width 8 the runs 4, 8, 4, black first,
  // give "\****....", then "....\****".
  void runs(PkGlyph& g) {
    ++f_.run_encoded;
    repeats_in_glyph_ = 0;
    if (g.width <= 0) fail("run-encoded raster without width");
    half_ = false;
    int64_t rows_left = g.height, repeat = 0;
    bool black = g.black_first;
    std::string row;
    while (rows_left > 0) {
      int64_t count = packed_number(g.dyn_f, repeat);
      while (count > 0) {
        if (rows_left <= 0) fail("more pixels than the raster holds");
        int64_t room = g.width - static_cast<int64_t>(row.size());
        int64_t take = count < room ? count : room;
        row.append(static_cast<size_t>(take), black ? '*' : '.');
        count -= take;
        if (static_cast<int64_t>(row.size()) == g.width) {
          // A repeat count is for extra copies of the row being completed: 2 stores it three
          // times.
          for (int64_t r = 0; r <= repeat; ++r) g.rows.push_back(row);
          rows_left -= repeat + 1;
          if (rows_left < 0) fail("repeat count past the last row");
          repeat = 0;
          row.clear();
        }
      }
      black = !black;
    }
    // An odd number of nybbles leaves half a byte over, which must be zero.
    if (half_ && (cur_ & 15)) fail("last nybble not 0");
    g.repeat_counts = repeats_in_glyph_;
  }

  const std::string& b_;
  size_t at_ = 0;
  size_t end_ = SIZE_MAX;
  PkFile f_;
  int cur_ = 0;
  bool half_ = false;
  int repeats_in_glyph_ = 0;
};

inline PkFile read_pk(const std::string& bytes) { return PkReader(bytes).read(); }

}  // namespace sv::font::test
