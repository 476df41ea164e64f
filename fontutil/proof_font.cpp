// Reading the font of a proof sheet from GF, PK or PXL, told apart by the
// first bytes; characters in code order.
#include "fontutil/proof_font.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "fontutil/byte_io.h"
#include "fontutil/gf_reader.h"
#include "fontutil/pk_writer.h"
#include "fontutil/pxl.h"

namespace sv::font {
namespace {

// The leading bytes pick one of three readers, and each turns its format into the same ProofFont:
// glyphs in code order, plus a note for each character that had to be dropped. GF characters come
// decoded from read_gf, after which the raw bytes before each one are walked again for titles and
// labelled points; PK is parsed here command by command; PXL is reached through its directory of
// words. A file that cannot be read gives an empty optional, and inside the PK parser that failure
// travels as an exception. The PK and PXL readers leave rasters as whole 32-bit words per row,
// leftmost pixel in the top bit, with zeros after the last pixel.
constexpr uint8_t pk_pre = 247, pk_id = 89, pk_post = 245, pk_no_op = 246, pk_yyy = 244;

// Whether a raster of the size may be made, else the note's reason.
bool size_allowed(int64_t width, int64_t height, std::string& why) {
  // Negative and oversized sides are refused before the product is formed, so the multiplication
  // sees only values up to 65535.
  if (width < 0 || height < 0 || width > 65535 || height > 65535 ||
      width * height > raster_pixel_bound) {
    why = format_text("its raster of %lld by %lld pixels is too large",
                      static_cast<long long>(width), static_cast<long long>(height));
    return false;
  }
  return true;
}

// Characters with equal codes keep the order in which they were read. Only the GF reader needs
// this, since it collects characters by residue and not by code.
void sort_by_code(ProofFont& font) {
  std::stable_sort(font.glyphs.begin(), font.glyphs.end(),
                   [](const ProofGlyph& a, const ProofGlyph& b) { return a.code < b.code; });
}

// --- GF ---------------------------------------------------------------------

// The specials between two characters (the GF reader has checked every
// command there): titles and labelled points, for the character that
// follows.
void read_gf_specials(std::string_view file, int64_t from, int64_t to, ProofGlyph& g) {
  // Reads n bytes, high byte first, without a bounds check; it relies on the range having been
  // checked beforehand.
  auto u = [&](int64_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
      v = v << 8 | static_cast<uint8_t>(file[static_cast<size_t>(at + i)]);
    return v;
  };
  // Points into g.marks, so it is set anew after each push_back, which may move the vector's
  // elements.
  ProofMark* pending = nullptr;  // a label still waiting for its x or y
  int coordinates = 0;
  // Proof mode writes the shifts of the columns and rows, each named and
  // followed by its number, when they are not zero: labelled points move
  // with the pixels.
  int32_t* shift = nullptr;
  int32_t shift_x = 0, shift_y = 0;
  for (int64_t at = from; at < to;) {
    uint8_t op = static_cast<uint8_t>(file[static_cast<size_t>(at)]);
    // The opcode gives the size of the length field: 239 has a one-byte length, 242 a four-byte
    // one.
    if (op >= 239 && op <= 242) {  // xxx1 .. xxx4
      int n = op - 238;
      int64_t k = u(at + 1, n);
      std::string_view text = file.substr(static_cast<size_t>(at + 1 + n), static_cast<size_t>(k));
      pending = nullptr;
      // Only a special that is exactly one of these names arms a shift; any other special disarms
      // it, so a number counts only for the name before it.
      shift = text == "xshift" ? &shift_x : text == "yshift" ? &shift_y : nullptr;
      if (text.substr(0, title_prefix.size()) == title_prefix) {
        g.title = std::string(text.substr(title_prefix.size()));
      } else if (text.substr(0, label_prefix.size()) == label_prefix) {
        g.marks.push_back({std::string(text.substr(label_prefix.size())), 0, 0});
        pending = &g.marks.back();
        coordinates = 0;
      }
      at += 1 + n + k;
    } else if (op == 243) {  // yyy
      int32_t v = static_cast<int32_t>(u(at + 1, 4));
      // The first number after a label is its x and the second its y; after that the label is
      // complete and further numbers no longer touch it.
      if (pending != nullptr) {
        (coordinates == 0 ? pending->x : pending->y) = v;
        if (++coordinates == 2) pending = nullptr;
      } else if (shift != nullptr) {
        *shift = v;
        shift = nullptr;
      }
      at += 5;
    } else {
      at += 1;  // no-op
    }
  }
  // A label without its two numbers is no point.
  if (pending != nullptr) g.marks.pop_back();
  // Shifts are added after the whole range is read, so a label gets them even when they stand
  // after it. A label at x = 3 pixels with an xshift of 2 pixels ends at 5.
  for (ProofMark& m : g.marks) {
    m.x += shift_x;
    m.y += shift_y;
  }
}

std::optional<ProofFont> read_gf_font(std::string_view file, std::string& error) {
  std::optional<GfFont> gf = read_gf(file, error);
  if (!gf) return std::nullopt;
  ProofFont font;
  font.format = "GF";
  font.design_size = gf->design_size;
  font.hppp = gf->hppp;
  for (int residue = 0; residue < gf_residues; ++residue) {
    const std::optional<GfChar>& ch = gf->chars[residue];
    if (!ch) continue;
    std::string why;
    std::optional<CharRaster> raster = tight_raster(*ch, why);
    if (!raster) {
      // An unusable raster costs only its own character; the rest of the font is still read.
      font.notes.push_back(
          format_text("Character %ld left out: %s.", static_cast<long>(ch->code), why.c_str()));
      continue;
    }
    ProofGlyph g;
    g.code = ch->code;
    g.raster = std::move(*raster);
    // A character without a locator keeps has_escapement false, which tells the page to draw no
    // escapement line for it.
    if (const std::optional<GfLocator>& loc = gf->locators[residue]) {
      g.has_escapement = true;
      g.dx = loc->dx;
      g.tfm_width = loc->tfm_width;
    }
    read_gf_specials(file, ch->lead_in, ch->boc_at, g);
    font.glyphs.push_back(std::move(g));
  }
  sort_by_code(font);
  return font;
}

// --- PK ---------------------------------------------------------------------

// The first fault of a PK file; caught in read_pk_font.
struct PkFault {
  std::string message;
};

// Parses one PK file in one pass and serves for a single read(), which moves the result out. The
// cursor at_ runs up to end_, which character() narrows to the current packet and widens again to
// the file's end afterwards, so that a raster cannot read into the next packet.
class PkParser {
 public:
  explicit PkParser(std::string_view file) : f_(file), end_(file.size()) {}
  ProofFont read();

 private:
  [[noreturn]] void fault(const std::string& what) const {
    throw PkFault{format_text("%s (at byte %zu).", what.c_str(), at_)};
  }
  uint32_t byte() {
    if (at_ >= end_)
      fault(end_ == f_.size() ? "The file ends early" : "A raster runs past its packet");
    return static_cast<uint8_t>(f_[at_++]);
  }
  uint32_t unsigned_bytes(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | byte();
    return v;
  }
  int32_t signed_bytes(int n) {
    uint32_t v = unsigned_bytes(n);
    // Extends the sign of a field shorter than four bytes: the single byte 255 has its top bit set
    // and becomes 255 - 256 = -1. Four bytes need only the cast, and shifting by 32 would be
    // undefined.
    if (n < 4 && (v >> (8 * n - 1))) v -= 1u << (8 * n);
    return static_cast<int32_t>(v);
  }
  // Hands out the high half of a byte first, then the low half. While high_half_ is set, the low
  // half of nybble_byte_ is still to come.
  int nybble() {
    if (high_half_) {
      high_half_ = false;
      return static_cast<int>(nybble_byte_ & 15);
    }
    nybble_byte_ = byte();
    high_half_ = true;
    return static_cast<int>(nybble_byte_ >> 4);
  }
  int64_t packed_number(int dyn_f, int64_t& repeat);
  void character(uint32_t flag);
  void run_encoded(CharRaster& r, int dyn_f, bool black_first);
  void bitmap(CharRaster& r);

  std::string_view f_;
  size_t at_ = 0;
  size_t end_;  // reads stop here: the file's end, or the packet's
  uint32_t nybble_byte_ = 0;
  bool high_half_ = false;
  std::map<int32_t, ProofGlyph> glyphs_;
  ProofFont font_;
};

// Returns the next run length, at least 1, and stores a repeat count met on the way in `repeat`.
// Values up to dyn_f take one nybble, middle ones two, larger ones a run of zeros and then their
// digits. With dyn_f = 10, nybble 7 is 7, nybbles 11 to 13 with a second one cover 11 to 58, and
// 0, 1, 0 gives 16 - 15 + 48 + 10 = 59, the next value.
int64_t PkParser::packed_number(int dyn_f, int64_t& repeat) {
  for (;;) {
    int i = nybble();
    if (i == 0) {
      int zeros = 0;
      int64_t j;
      while ((j = nybble()) == 0) ++zeros;
      // The limit keeps the number within nine hexadecimal digits, which fit easily in 64 bits.
      if (zeros > 7) fault("A run count is too large");
      for (int k = 0; k <= zeros; ++k) j = j * 16 + nybble();
      return j - 15 + (13 - dyn_f) * 16 + dyn_f;
    }
    if (i <= dyn_f) return i;
    if (i < 14) return (i - dyn_f - 1) * 16 + nybble() + dyn_f + 1;
    if (repeat != 0) fault("A row has two repeat counts");
    int64_t none = 0;
    // Nybble 14 is followed by the count as a packed number of its own; 15 stands for a single
    // repeat. The loop then goes on to the run length itself.
    repeat = i == 14 ? packed_number(dyn_f, none) : 1;
  }
}

void PkParser::run_encoded(CharRaster& r, int dyn_f, bool black_first) {
  // A raster starts on a fresh byte, so a low half left over from the character before is dropped.
  high_half_ = false;
  int32_t per_row = row_words(r.width);
  int64_t row = 0, col = 0, repeat = 0;
  bool black = black_first;
  while (row < r.height) {
    int64_t count = packed_number(dyn_f, repeat);
    // One run may cross several rows. It is cut at each row's end, and repeated rows use up none
    // of its pixels.
    while (count > 0) {
      if (row >= r.height) fault("A raster holds more pixels than its size");
      int64_t take = std::min<int64_t>(count, r.width - col);
      uint32_t* words = r.words.data() + row * per_row;
      if (black) set_pixels(words, col, col + take);
      col += take;
      count -= take;
      if (col == r.width) {  // the row is done: it and its repeats
        // With 10 rows, row 7 may be repeated twice (7 + 1 + 2 = 10) but not three times; the test
        // comes before the copy, which would otherwise write past the words.
        if (row + 1 + repeat > r.height) fault("A repeat count runs past the last row");
        for (int64_t k = 1; k <= repeat; ++k)
          std::copy(words, words + per_row, words + k * per_row);
        row += 1 + repeat;
        repeat = 0;
        col = 0;
      }
    }
    // The colour changes per run, not per row, so a new row goes on in the colour of an unfinished
    // run.
    black = !black;
  }
}

// Unpacks rows that follow each other bit by bit, with no padding between them, into rows that
// each start on a new word.
void PkParser::bitmap(CharRaster& r) {
  uint64_t bits = static_cast<uint64_t>(r.width) * static_cast<uint64_t>(r.height);
  if ((bits + 7) / 8 > end_ - at_) fault("A bitmap runs past its packet");
  const uint8_t* data = reinterpret_cast<const uint8_t*>(f_.data()) + at_;
  int32_t per_row = row_words(r.width);
  uint64_t at_bit = 0;
  for (int64_t row = 0; row < r.height; ++row)
    for (int32_t k = 0; k < per_row; ++k) {
      int valid = std::min(32, r.width - 32 * k);
      uint64_t window = 0;  // 40 bits from the byte holding at_bit
      size_t b = at_bit / 8;
      // A word can start as late as bit 7 of its byte and so touch 39 bits, hence five bytes.
      // Those past the packet's end count as zero instead of being read.
      for (size_t i = 0; i < 5; ++i) window = window << 8 | (b + i < end_ - at_ ? data[b + i] : 0);
      // For at_bit = 5 the shifts drop the five bits already used and bring the next 32 to the
      // bottom, where the cast cuts off what lies above.
      uint32_t w = static_cast<uint32_t>(window << (at_bit % 8) >> 8);
      // In a row's last word only the top `valid` bits are kept, as the rest belong to the next
      // row. A full word is taken apart because shifting by 32 is undefined.
      r.words[row * per_row + k] = valid == 32 ? w : w & ~(0xFFFFFFFFu >> valid);
      at_bit += static_cast<uint64_t>(valid);
    }
  at_ += static_cast<size_t>((bits + 7) / 8);
}

// Reads one packet, whose flag holds the packing in its high four bits, the first run's colour in
// bit 3 and the header form in the low three. The length counts from the byte after the character
// code, so its end is worked out from after_code.
void PkParser::character(uint32_t flag) {
  int dyn_f = static_cast<int>(flag >> 4);
  bool black_first = flag & 8;
  uint32_t low = flag & 7;
  int32_t code, tfm;
  int64_t length, dx, width, height, x_offset, y_offset;
  if (low < 4) {  // short form
    length = (low << 8) | byte();
    code = static_cast<int32_t>(byte());
    size_t after_code = at_;
    tfm = static_cast<int32_t>(unsigned_bytes(3));
    dx = int64_t{static_cast<int32_t>(byte())} * 65536;
    width = byte();
    height = byte();
    x_offset = signed_bytes(1);
    y_offset = signed_bytes(1);
    end_ = after_code + static_cast<size_t>(length);
  } else if (low < 7) {  // extended form
    length = ((low - 4) << 16) | unsigned_bytes(2);
    code = static_cast<int32_t>(byte());
    size_t after_code = at_;
    tfm = static_cast<int32_t>(unsigned_bytes(3));
    dx = int64_t{unsigned_bytes(2)} * 65536;
    width = unsigned_bytes(2);
    height = unsigned_bytes(2);
    x_offset = signed_bytes(2);
    y_offset = signed_bytes(2);
    end_ = after_code + static_cast<size_t>(length);
  } else {  // long form
    length = unsigned_bytes(4);
    code = signed_bytes(4);
    size_t after_code = at_;
    tfm = signed_bytes(4);
    dx = signed_bytes(4);
    // Read only to move the cursor past the field.
    signed_bytes(4);  // the vertical escapement
    width = signed_bytes(4);
    height = signed_bytes(4);
    x_offset = signed_bytes(4);
    y_offset = signed_bytes(4);
    end_ = after_code + static_cast<size_t>(length);
  }
  // A length too small for the header fields would put the end behind the cursor and make the
  // later end_ - at_ wrap around to a huge number.
  if (end_ > f_.size() || end_ < at_) {
    bool past = end_ > f_.size();
    end_ = f_.size();
    fault(format_text(past ? "The packet of character %ld runs past the end of the file"
                           : "The packet of character %ld is shorter than its own fields",
                      static_cast<long>(code)));
  }
  std::string why;
  if (dyn_f == 15) fault(format_text("Character %ld has packing 15", static_cast<long>(code)));
  if (size_allowed(width, height, why)) {
    ProofGlyph g;
    g.code = code;
    g.has_escapement = true;
    // The two-byte escapement of the extended form can reach 65535 pixels, which with 16 fraction
    // bits exceeds 32 bits and is clamped.
    g.dx = static_cast<int32_t>(std::clamp<int64_t>(dx, INT32_MIN, INT32_MAX));
    g.tfm_width = tfm;
    CharRaster& r = g.raster;
    r.width = static_cast<int32_t>(width);
    r.height = static_cast<int32_t>(height);
    r.x_offset = static_cast<int32_t>(x_offset);
    r.y_offset = static_cast<int32_t>(y_offset);
    r.words.assign(static_cast<size_t>(row_words(r.width)) * static_cast<size_t>(height), 0);
    // A zero-width raster skips the run decoder, where a run could use up no pixels and would end
    // in a fault.
    if (dyn_f == 14)
      bitmap(r);
    else if (r.width > 0)
      run_encoded(r, dyn_f, black_first);
    // When a code occurs twice, the later packet that is accepted replaces the earlier one.
    glyphs_[code] = std::move(g);
  } else {
    font_.notes.push_back(
        format_text("Character %ld left out: %s.", static_cast<long>(code), why.c_str()));
  }
  // Goes on at the packet's stated end, whether the character was taken or left out and however
  // much of the packet its raster used.
  at_ = end_;
  end_ = f_.size();
}

ProofFont PkParser::read() {
  font_.format = "PK";
  if (byte() != pk_pre || byte() != pk_id) fault("This is not a PK file");
  // C++17 evaluates the right side first, so at_ already stands after the length byte when the
  // length is added. A comment running past the end is caught by the next read.
  at_ += byte();  // the comment
  font_.design_size = signed_bytes(4);
  unsigned_bytes(4);  // check sum
  font_.hppp = signed_bytes(4);
  unsigned_bytes(4);  // vppp
  for (;;) {
    uint32_t flag = byte();
    if (flag < 240) {
      character(flag);
    } else if (flag <= 243) {  // xxx1 .. xxx4
      uint32_t k = unsigned_bytes(static_cast<int>(flag) - 239);
      // Comparing with the bytes that remain means the cursor is moved only when the whole special
      // is there.
      if (k > f_.size() - at_) fault("A special runs past the end of the file");
      at_ += k;
    } else if (flag == pk_yyy) {
      unsigned_bytes(4);
    } else if (flag == pk_post) {
      break;
    } else if (flag != pk_no_op) {
      fault(format_text("Command %u does not belong in a PK file", flag));
    }
  }
  // The map yields its entries by ascending code, so no sort is needed.
  for (auto& [code, g] : glyphs_) font_.glyphs.push_back(std::move(g));
  // font_ is a member, so without the move it would be copied.
  return std::move(font_);
}

std::optional<ProofFont> read_pk_font(std::string_view file, std::string& error) {
  try {
    return PkParser(file).read();
  } catch (const PkFault& f) {
    error = f.message;
    return std::nullopt;
  }
}

// --- PXL --------------------------------------------------------------------

std::optional<ProofFont> read_pxl_font(std::string_view file, std::string& error) {
  int64_t n = static_cast<int64_t>(file.size() / 4);
  auto word = [&](int64_t i) {
    return word_from_bytes(reinterpret_cast<const uint8_t*>(file.data()) + 4 * i);
  };
  // The count is tested first, so the id words are read only when they exist. One to three odd
  // bytes at the end are left out of n.
  if (n < 2 || word(0) != pixel_id_value || word(n - 1) != pixel_id_value) {
    error = "This is not a PXL file: it does not begin and end with the id 1001.";
    return std::nullopt;
  }
  int64_t directory = word(n - 2);
  // The furthest word read below is directory + directory_words + 2, which must be at most n - 1.
  if (directory < 1 || directory + directory_words + 3 > n) {
    error = format_text("The directory pointer %lld lies outside the file.",
                        static_cast<long long>(directory));
    return std::nullopt;
  }
  // A magnification of 1000 means 200 pixels per inch, so hppp becomes 200 / 72.27 = 2.767 pixels
  // per point, stored as 181364.
  int32_t magnification = word(directory + directory_words + 1);
  int32_t design_size = word(directory + directory_words + 2);
  ProofFont font;
  font.format = "PXL";
  font.design_size = design_size;
  // The magnification is five times the resolution in pixels per inch.
  font.hppp = static_cast<int32_t>(
      std::clamp<int64_t>(std::llround(magnification / 5.0 / 72.27 * 65536.0), 0, INT32_MAX));
  for (int code = 0; code < char_codes; ++code) {
    int32_t words[entry_words];
    for (int k = 0; k < entry_words; ++k) words[k] = word(directory + entry_words * code + k);
    PxlDirectoryEntry e = entry_from_words(words);
    // An entry whose raster pointer is zero is passed over without a note.
    if (e.raster_ptr == 0) continue;
    int64_t raster_words = int64_t{row_words(e.width)} * e.height;
    std::string why;
    if (raster_words > 0 && (e.raster_ptr < 1 || e.raster_ptr + raster_words > n))
      why = "its raster lies outside the file";
    // A reason already found is kept, since size_allowed then isn't called. Negative sizes are
    // refused here too, before raster_words is used to size the vector.
    if (!why.empty() || !size_allowed(e.width, e.height, why)) {
      font.notes.push_back(format_text("Character %d left out: %s.", code, why.c_str()));
      continue;
    }
    ProofGlyph g;
    g.code = code;
    g.has_escapement = true;
    int64_t dx = escapement_pixels(e.tfm_width, design_size, magnification);
    // Clamping to 32767 pixels first keeps the product with 65536 within 32 bits.
    g.dx = static_cast<int32_t>(std::clamp<int64_t>(dx, -32767, 32767) * 65536);
    g.tfm_width = e.tfm_width;
    g.raster.width = e.width;
    g.raster.height = e.height;
    g.raster.x_offset = e.x_offset;
    g.raster.y_offset = e.y_offset;
    g.raster.words.resize(static_cast<size_t>(raster_words));
    for (int64_t i = 0; i < raster_words; ++i)
      g.raster.words[static_cast<size_t>(i)] = static_cast<uint32_t>(word(e.raster_ptr + i));
    // The bits after the last pixel of a row play no part.
    if (int tail = e.width % 32; tail != 0)
      for (int64_t i = row_words(e.width) - 1; i < raster_words; i += row_words(e.width))
        g.raster.words[static_cast<size_t>(i)] &= ~(0xFFFFFFFFu >> tail);
    font.glyphs.push_back(std::move(g));
  }
  return font;
}

}  // namespace

std::optional<ProofFont> read_proof_font(std::string_view file, std::string& error) {
  // Positions past the end read as 0, so short and empty files fail the tests below without being
  // read out of range.
  auto at = [&](size_t i) { return i < file.size() ? static_cast<uint8_t>(file[i]) : 0; };
  // GF and PK files share the first byte 247; the second one tells them apart.
  if (at(0) == 247 && at(1) == gf_id) return read_gf_font(file, error);
  if (at(0) == pk_pre && at(1) == pk_id) return read_pk_font(file, error);
  if (file.size() >= 4 &&
      word_from_bytes(reinterpret_cast<const uint8_t*>(file.data())) == pixel_id_value)
    return read_pxl_font(file, error);
  error = "This is not a font in GF, PK or PXL form.";
  return std::nullopt;
}

}  // namespace sv::font
