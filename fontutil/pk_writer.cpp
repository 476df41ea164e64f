// Writing a PXL font as PK: loading it with its checks, the preamble, one
// packet per character (repeats, run lists, the packing parameter, run or
// bitmap rasters) and the postamble.
#include "fontutil/pk_writer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "fontutil/pxl.h"

namespace sv::font {
namespace {

constexpr uint8_t pk_pre = 247;
constexpr uint8_t pk_post = 245;
constexpr uint8_t pk_no_op = 246;
constexpr uint8_t pk_id = 89;
constexpr char pk_comment[] = "BITPAK 2.2 output";

// Largest value whose packed form takes two nybbles with parameter d.
constexpr int64_t two_nybble_limit(int d) { return 208 - 15 * d; }

int64_t rounded(double x) {
  double r = x >= 0 ? std::trunc(x + 0.5) : std::trunc(x - 0.5);
  if (!(r >= INT32_MIN)) return INT32_MIN;  // also catches NaN
  if (r > INT32_MAX) return INT32_MAX;
  return static_cast<int64_t>(r);
}

// Hexadecimal digits of w past the first: the number of leading 0 nybbles of
// the multi-nybble form.
int extra_digits(int64_t w) {
  int k = 0;
  while (w >= 16) {
    w /= 16;
    ++k;
  }
  return k;
}

class PkPacker {
 public:
  PkPacker(ByteSink& pk, ByteSink& say) : pk_(pk), say_(say) {}

  bool load(ByteSource& pxl);
  void write_preamble();
  bool pack_character(int code);
  void write_postamble();

 private:
  struct Character {
    int code = 0;
    PxlDirectoryEntry entry;
    int32_t words_per_row = 0;
    int64_t dx_pixels = 0;
  };

  const int32_t* row(const Character& ch, int64_t j) const {
    return mem_.data() + ch.entry.raster_ptr + j * ch.words_per_row;
  }
  bool row_is_uniform(const Character& ch, int64_t j) const;
  bool rows_equal(const Character& ch, int64_t j) const;
  void find_repeats(const Character& ch);
  bool make_run_list(const Character& ch);
  void write_char_preamble(const Character& ch, int flag, int64_t size);
  void write_run_list(int d);
  void write_bitmap(const Character& ch);

  void put_byte(uint8_t b) {
    out_ += static_cast<char>(b);
    ++byte_count_;
  }
  void put_bytes(int64_t value, int count) {
    for (int shift = 8 * (count - 1); shift >= 0; shift -= 8)
      put_byte(static_cast<uint8_t>(static_cast<uint64_t>(value) >> shift));
  }
  void put_nybble(int n) {
    if (nybble_pending_) {
      put_byte(static_cast<uint8_t>(high_nybble_ << 4 | n));
      nybble_pending_ = false;
    } else {
      high_nybble_ = n;
      nybble_pending_ = true;
    }
  }
  void finish_nybbles() {
    if (nybble_pending_) put_nybble(0);
  }
  void put_packed_number(int64_t v, int d);

 public:
  // Writes the PK file, held whole until it is complete so that a refused
  // input writes nothing.
  void flush() {
    pk_.write(reinterpret_cast<const uint8_t*>(out_.data()), out_.size());
    out_.clear();
  }

 private:
  ByteSink& pk_;
  ByteSink& say_;
  std::vector<int32_t> mem_;  // the loaded PXL file, word i = file word i
  int32_t directory_ptr_ = 0;
  int32_t design_size_ = 0;
  int32_t magnification_ = 0;
  std::vector<int32_t> repeats_;  // per row; rows covered by a repeat are skipped
  std::vector<int32_t> runs_;     // run lengths and repeats (-r) of one character
  std::string out_;
  int64_t byte_count_ = 0;
  int high_nybble_ = 0;
  bool nybble_pending_ = false;
};

bool PkPacker::load(ByteSource& pxl) {
  uint8_t chunk[4096];
  size_t carry = 0;
  bool any_byte = false;
  for (;;) {
    size_t got = pxl.read(chunk + carry, sizeof chunk - carry);
    any_byte = any_byte || got > 0;
    size_t have = carry + got;
    size_t whole = have / 4 * 4;
    for (size_t i = 0; i < whole; i += 4) {
      mem_.push_back(word_from_bytes(chunk + i));
      if (mem_.size() > static_cast<size_t>(working_words)) {
        say_.write(" Bitpak memory size exceeded on load of pixel file!\n");
        return false;
      }
    }
    carry = have - whole;
    for (size_t i = 0; i < carry; ++i) chunk[i] = chunk[whole + i];
    if (got == 0) break;  // a trailing partial word is ignored
  }
  if (!any_byte) {
    say_.write(" PXL file is bad\n");
    return false;
  }
  int32_t n = static_cast<int32_t>(mem_.size());
  say_.write(format_text("%1ld bytes read from pixel file.\n", 4L * n));
  if (n + load_headroom > working_words) {
    say_.write(" I don't think that there will be enough memory.\n");
    return false;
  }
  if (n < 2 || mem_[n - 1] != pixel_id_value || mem_[0] != pixel_id_value) {
    say_.write(" PXL file is bad\n");
    return false;
  }
  directory_ptr_ = mem_[n - 2];
  // The directory and the three trailer words read through it must be inside
  // the file.
  if (directory_ptr_ < 1 || int64_t{directory_ptr_} + directory_words + 3 > n) {
    say_.write(" Directory pointer lies outside the pixel file!\n");
    return false;
  }
  design_size_ = mem_[directory_ptr_ + directory_words + 2];
  magnification_ = mem_[directory_ptr_ + directory_words + 1];
  return true;
}

void PkPacker::write_preamble() {
  put_byte(pk_pre);
  put_byte(pk_id);
  put_byte(sizeof pk_comment - 1);
  for (const char* c = pk_comment; *c; ++c) put_byte(static_cast<uint8_t>(*c));
  put_bytes(design_size_, 4);
  put_bytes(mem_[directory_ptr_ + directory_words], 4);
  int32_t ppp = pixels_per_point(magnification_);
  put_bytes(ppp, 4);
  put_bytes(ppp, 4);
}

bool PkPacker::row_is_uniform(const Character& ch, int64_t j) const {
  // Judged on the pixels alone: a row whose padding bits are not 0 is still
  // all white or all black, and such rows must never carry a repeat count.
  const int32_t* r = row(ch, j);
  int tail = ch.entry.width % 32;
  bool any_black = false, any_white = false;
  for (int32_t k = 0; k < ch.words_per_row; ++k) {
    uint32_t mask = k == ch.words_per_row - 1 && tail != 0 ? ~(0xFFFFFFFFu >> tail) : 0xFFFFFFFFu;
    uint32_t w = static_cast<uint32_t>(r[k]) & mask;
    any_black = any_black || w != 0;
    any_white = any_white || w != mask;
  }
  return !(any_black && any_white);
}

bool PkPacker::rows_equal(const Character& ch, int64_t j) const {
  const int32_t* a = row(ch, j);
  const int32_t* b = row(ch, j + 1);
  for (int32_t k = 0; k < ch.words_per_row; ++k)
    if (a[k] != b[k]) return false;
  return true;
}

void PkPacker::find_repeats(const Character& ch) {
  int64_t height = ch.entry.height;
  std::vector<bool> marked(height, false);
  for (int64_t j = 0; j + 1 < height; ++j)
    marked[j] = ch.words_per_row > 0 && !row_is_uniform(ch, j) && rows_equal(ch, j);
  repeats_.assign(height + 1, 0);
  for (int64_t j = 0; j < height;) {
    if (!marked[j]) {
      ++j;
      continue;
    }
    int64_t e = j + 1;
    while (marked[e]) ++e;  // the last row is never marked
    repeats_[j] = static_cast<int32_t>(e - j);
    j = e + 1;
  }
}

bool PkPacker::make_run_list(const Character& ch) {
  // The run list stands in the working memory after the file, the two
  // reference rows and the repeat table; its length is bounded by what is left.
  int64_t base =
      int64_t{static_cast<int32_t>(mem_.size())} + 2 * ch.words_per_row + ch.entry.height + 1;
  runs_.clear();
  int colour = 0;
  int64_t run = 0;
  int32_t pending = 0;
  auto end_run = [&]() {
    runs_.push_back(static_cast<int32_t>(run));
    if (base + static_cast<int64_t>(runs_.size()) - 1 + 3 > working_words) {
      say_.write(" Out of memory while saving character counts!\n");
      return false;
    }
    if (pending > 0) {
      runs_.push_back(-pending);
      pending = 0;
    }
    return true;
  };
  int32_t width = ch.entry.width;
  for (int64_t j = 0; j < ch.entry.height; j += 1 + repeats_[j]) {
    if (repeats_[j] > 0) pending = repeats_[j];
    const int32_t* r = row(ch, j);
    // A word at a time: the pixels that differ from the current colour are
    // the 1 bits of the word taken against that colour, and the next colour
    // change is the first of them.
    for (int32_t k = 0; 32 * k < width; ++k) {
      int valid = std::min(32, width - 32 * k);
      uint32_t word = static_cast<uint32_t>(r[k]);
      int p = 0;
      while (p < valid) {
        uint32_t changes = (colour ? ~word : word) << p;
        int same = changes == 0 ? 32 : __builtin_clz(changes);
        if (p + same >= valid) {
          run += valid - p;
          break;
        }
        run += same;
        p += same;
        if (!end_run()) return false;
        colour ^= 1;
        run = 0;
      }
    }
  }
  return end_run();
}

void PkPacker::write_char_preamble(const Character& ch, int flag, int64_t size) {
  const PxlDirectoryEntry& e = ch.entry;
  int64_t tfm = e.tfm_width, dx = ch.dx_pixels;
  bool tfm_fits = tfm >= 0 && tfm < (1 << 24);
  auto in = [](int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; };
  // The three forms differ in the widths of their fields: packet length,
  // code, TFM width, and the escapement with the four raster fields.
  int length_bytes, code_bytes, tfm_bytes, field_bytes;
  int64_t length;
  if (tfm_fits && in(dx, 0, 255) && e.width <= 255 && e.height <= 255 &&
      in(e.x_offset, -128, 127) && in(e.y_offset, -128, 127) && size + 8 <= 1023) {
    length = size + 8;  // the flag byte holds its two high bits
    put_byte(static_cast<uint8_t>(flag + length / 256));
    length_bytes = code_bytes = field_bytes = 1;
    tfm_bytes = 3;
  } else if (tfm_fits && in(dx, 0, 65535) && size <= 2 * 65536 + 65507) {
    length = size + 13;
    put_byte(static_cast<uint8_t>(flag + 4 + length / 65536));
    length_bytes = field_bytes = 2;
    code_bytes = 1;
    tfm_bytes = 3;
  } else {
    length = size + 28;
    put_byte(static_cast<uint8_t>(flag + 7));
    length_bytes = code_bytes = tfm_bytes = field_bytes = 4;
    dx *= 65536;
  }
  put_bytes(length, length_bytes);
  put_bytes(ch.code, code_bytes);
  put_bytes(tfm, tfm_bytes);
  put_bytes(dx, field_bytes);
  if (field_bytes == 4) put_bytes(0, 4);  // the vertical escapement
  for (int64_t v : {int64_t{e.width}, int64_t{e.height}, int64_t{e.x_offset}, int64_t{e.y_offset}})
    put_bytes(v, field_bytes);
}

void PkPacker::put_packed_number(int64_t v, int d) {
  if (v >= 1 && v <= d) {
    put_nybble(static_cast<int>(v));
  } else if (v <= two_nybble_limit(d)) {
    int64_t w = v - d - 1;
    put_nybble(static_cast<int>(w / 16 + d + 1));
    put_nybble(static_cast<int>(w % 16));
  } else {
    int64_t w = v - two_nybble_limit(d) + 15;
    int k = extra_digits(w);
    for (int i = 0; i < k; ++i) put_nybble(0);
    for (int i = k; i >= 0; --i) put_nybble(static_cast<int>(w >> (4 * i) & 15));
  }
}

void PkPacker::write_run_list(int d) {
  for (int32_t v : runs_) {
    if (v == -1) {
      put_nybble(15);
    } else if (v < 0) {
      put_nybble(14);
      put_packed_number(-int64_t{v}, d);
    } else {
      put_packed_number(v, d);
    }
  }
  finish_nybbles();
}

void PkPacker::write_bitmap(const Character& ch) {
  // The rows' pixels run on without padding: each row's words go into an
  // accumulator, whose whole bytes are written out.
  uint64_t pending = 0;  // the low `bits` bits are still to be written
  int bits = 0;
  for (int64_t j = 0; j < ch.entry.height; ++j) {
    const int32_t* r = row(ch, j);
    for (int32_t k = 0; 32 * k < ch.entry.width; ++k) {
      int valid = std::min(32, ch.entry.width - 32 * k);
      pending = pending << valid | static_cast<uint32_t>(r[k]) >> (32 - valid);
      for (bits += valid; bits >= 8; bits -= 8)
        put_byte(static_cast<uint8_t>(pending >> (bits - 8)));
    }
  }
  if (bits > 0) put_byte(static_cast<uint8_t>(pending << (8 - bits)));
}

bool PkPacker::pack_character(int code) {
  Character ch;
  ch.code = code;
  ch.entry = entry_from_words(&mem_[directory_ptr_ + entry_words * code]);
  if (ch.entry.raster_ptr == 0) return true;  // the code has no character
  ch.words_per_row = row_words(ch.entry.width);
  ch.dx_pixels = escapement_pixels(ch.entry.tfm_width, design_size_, magnification_);
  int64_t raster_words = int64_t{ch.words_per_row} * ch.entry.height;
  if (raster_words > 0 && (ch.entry.raster_ptr < 1 || ch.entry.raster_ptr + raster_words >
                                                          static_cast<int64_t>(mem_.size()))) {
    say_.write(format_text(" Raster of character %1ld lies outside the pixel file!\n",
                           static_cast<long>(code)));
    return false;
  }
  find_repeats(ch);
  if (!make_run_list(ch)) return false;
  int flag = 0;
  if (runs_.front() == 0) {
    flag = 8;  // the raster starts black
    runs_.erase(runs_.begin());
  }
  std::array<int64_t, packing_candidates> counts = run_list_nybbles(runs_);
  int d = 0;
  for (int c = 1; c < packing_candidates; ++c)
    if (counts[c] <= counts[d]) d = c;
  int64_t size = (counts[d] + 1) / 2;
  int64_t pixels = int64_t{ch.entry.width} * ch.entry.height;
  int64_t bitmap_size = (pixels + 7) / 8;
  if (bitmap_size < size || pixels == 0) {
    d = bitmap_parameter;
    size = bitmap_size;
  }
  flag += 16 * d;
  write_char_preamble(ch, flag, size);
  int64_t predicted = byte_count_ + size;
  if (d == bitmap_parameter)
    write_bitmap(ch);
  else
    write_run_list(d);
  if (byte_count_ != predicted) {
    say_.write(
        format_text(" Bad predicted character length: character %1ld\n", static_cast<long>(code)));
    return false;
  }
  return true;
}

void PkPacker::write_postamble() {
  put_byte(pk_post);
  while (byte_count_ % 4 != 0) put_byte(pk_no_op);
  say_.write(format_text("%1ld bytes written to packed file.\n", static_cast<long>(byte_count_)));
}

}  // namespace

int packed_number_nybbles(int64_t v, int d) {
  if (v >= 1 && v <= d) return 1;
  if (v <= two_nybble_limit(d)) return 2;
  return 2 * extra_digits(v - two_nybble_limit(d) + 15) + 1;
}

std::array<int64_t, packing_candidates> run_list_nybbles(const std::vector<int32_t>& runs) {
  // The count for parameter 0 is found directly; for the others a table
  // collects where a value moves between the one-, two- and multi-nybble
  // forms, and a running sum turns the changes into counts.
  int64_t base = 0;
  std::array<int64_t, packing_candidates> change{};
  for (int32_t entry : runs) {
    int64_t v = entry;
    if (entry == -1) {
      base += 1;
      continue;
    }
    if (entry < 0) {
      base += 1;
      v = -v;
    }
    base += packed_number_nybbles(v, 0);
    if (v < 14) {
      if (v >= 1) change[v] -= 1;
    } else if (v <= 208) {
      int64_t from = (223 - v) / 15;  // first d with 208 - 15d < v
      if (from < packing_candidates) change[from] += 1;
    } else {
      // The multi-nybble form grows by two nybbles where v - 193 + 15d
      // reaches the next power of 16; within 0..13 that happens at most once.
      int64_t w = v - 193;
      int64_t next_power = int64_t{16} << (4 * extra_digits(w));
      int64_t from = (next_power - w + 14) / 15;
      if (from < packing_candidates) change[from] += 2;
    }
  }
  std::array<int64_t, packing_candidates> counts{};
  int64_t sum = base;
  for (int d = 0; d < packing_candidates; ++d) {
    sum += change[d];
    counts[d] = sum;
  }
  return counts;
}

int32_t pixels_per_point(int32_t magnification) {
  int32_t m = static_cast<int16_t>(magnification & 0xFFFF);
  int32_t scaled = static_cast<int32_t>(static_cast<uint32_t>(m) << 16);
  return static_cast<int32_t>(rounded(scaled * (1.0 / 361.35)));
}

int32_t escapement_pixels(int32_t tfm_width, int32_t design_size, int32_t magnification) {
  double factor = static_cast<double>(design_size / 16) * static_cast<double>(magnification) *
                  (1.0 / (361.35 * 68719476736.0));
  return static_cast<int32_t>(rounded(tfm_width * factor));
}

void convert_pxl_to_pk(ByteSource& pxl, ByteSink& pk, ByteSink& say) {
  PkPacker packer(pk, say);
  if (!packer.load(pxl)) return;
  packer.write_preamble();
  for (int code = 0; code < char_codes; ++code)
    if (!packer.pack_character(code)) return;
  packer.write_postamble();
  packer.flush();
}

}  // namespace sv::font
