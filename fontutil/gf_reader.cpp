// Reading and checking a GF file: the preamble, the postamble with its
// locators, every command of every character, and the cutting of a
// character to the box of its black pixels.
#include "fontutil/gf_reader.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

#include "fontutil/byte_io.h"
#include "fontutil/pxl.h"

namespace sv::font {
namespace {

// Opcodes of the GF format.
enum : uint8_t {
  paint1 = 64,  // paint_0 .. paint_63 are 0 .. 63; paint1 .. paint3 take 1 to 3 bytes
  boc = 67,
  boc1 = 68,
  eoc = 69,
  skip0 = 70,  // skip1 .. skip3 are 71 .. 73
  new_row_0 = 74,
  new_row_164 = 238,
  xxx1 = 239,  // xxx1 .. xxx4 are 239 .. 242
  yyy = 243,
  no_op = 244,
  char_loc = 245,
  char_loc0 = 246,
  pre = 247,
  post = 248,
  post_post = 249,
  // The same number as new_row_149 (74 + 149); it counts as fill only at the end of the file,
  // where find_postamble looks for it.
  trailer_fill = 223,
};

// The first fault found; caught in read_gf, which returns it as the error.
struct GfFault {
  std::string message;
};

[[noreturn]] void fault(std::string message) { throw GfFault{std::move(message)}; }

class GfParser {
 public:
  explicit GfParser(std::string_view file) : f_(file) {}
  GfFont read();

 private:
  void read_preamble();
  void find_postamble();
  void read_postamble();
  void read_characters();
  bool skip_special(uint8_t op);
  void begin_char(uint8_t op, size_t at);
  // The 1- to 3-byte operand at `p` of a command inside a character whose
  // opcode ends there; the fault of unsigned_bytes where the characters end
  // first. Read as four bytes at once: the characters end at the postamble,
  // which at least ten bytes of the file follow.
  [[gnu::always_inline]] uint32_t operand(const uint8_t* p, const uint8_t* end, int k) {
    if (end - p < k) {
      const size_t at = static_cast<size_t>(p - reinterpret_cast<const uint8_t*>(f_.data()));
      command_at_ = at - 1;
      fault(runs_past(at));
    }
    uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
    return v >> (32 - 8 * k);
  }
  // Apart from the rest of the reading, so that its loop has the registers.
  template <bool as_runs>
  [[gnu::noinline]] void read_char_body();
  [[noreturn]] void paints_outside(int64_t c, int64_t d, int64_t r, size_t at) const;
  void end_char();

  uint8_t byte() {
    if (at_ >= limit_) fault(runs_past(at_));
    return static_cast<uint8_t>(f_[at_++]);
  }
  // Checks the whole length before taking a byte. The most significant byte comes first: 1 and 44
  // give 1 * 256 + 44 = 300.
  uint32_t unsigned_bytes(int n) {
    if (static_cast<int64_t>(limit_ - at_) < n) fault(runs_past(at_));
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | static_cast<uint8_t>(f_[at_++]);
    return v;
  }
  int32_t signed4() { return static_cast<int32_t>(unsigned_bytes(4)); }
  // The bound in force tells the region: the end of the file during the preamble, post_at_ during
  // the characters, post_post_at_ during the postamble.
  std::string runs_past(size_t at) const {
    return limit_ == f_.size()
               ? format_text("The file ends inside the command at byte %zu.", command_at_)
               : format_text("The command at byte %zu runs on past byte %zu, where %s begins.",
                             command_at_, at, limit_ == post_at_ ? "the postamble" : "post_post");
  }
  // A pointer of -1 stands for none and passes. Any other must lie before the postamble, so
  // post_at_ has to be set before this is called.
  void check_pointer(int64_t p, const char* what, long code) const {
    if (p != -1 && (p < 0 || p >= static_cast<int64_t>(post_at_)))
      fault(format_text("The %s of character %ld points outside the file, to byte %lld.", what,
                        code, static_cast<long long>(p)));
  }

  std::string_view f_;
  size_t at_ = 0;
  size_t limit_ = 0;       // reads stop here
  size_t command_at_ = 0;  // where the command being read starts
  size_t post_at_ = 0;     // the postamble
  size_t post_post_at_ = 0;
  GfFont font_;
  GfChar ch_;  // the character being read
  int64_t lead_in_ = 0;
  size_t most_runs_ = 0;  // in any character kept as runs so far
  // Raster words the characters' boxes may take between them, all boxes
  // made so far counted (also those of characters shipped again later):
  // the boxes of a real font hold a few words for each byte of it, while a
  // damaged file may claim boxes of any size. A box past the budget keeps
  // its character as runs.
  int64_t box_word_budget_ = 0;
};

// Leaves at_ on the first command after the comment, which find_postamble and read() both rely on.
void GfParser::read_preamble() {
  if (f_.size() < 2 || static_cast<uint8_t>(f_[0]) != pre || static_cast<uint8_t>(f_[1]) != gf_id)
    fault("This is not a GF file: it does not begin with the preamble (bytes 247 and 131).");
  at_ = 2;
  command_at_ = 0;
  int k = byte();
  for (int i = 0; i < k; ++i) font_.comment += static_cast<char>(byte());
}

void GfParser::find_postamble() {
  // From the end: at least four fill bytes, the id, the postamble pointer
  // and post_post.
  size_t end = f_.size();
  size_t fill = 0;
  while (fill < end && static_cast<uint8_t>(f_[end - 1 - fill]) == trailer_fill) ++fill;
  // With 100 bytes of which the last 4 are fill, the id is at 95, the pointer at 91 to 94 and
  // post_post at 90.
  size_t id_at = end - 1 - fill;
  // The length test must precede the indexing: it puts id_at at least five bytes beyond at_, so
  // the trailer cannot overlap the preamble or reach before the file.
  if (fill < 4 || end < at_ + 6 + fill || static_cast<uint8_t>(f_[id_at]) != gf_id ||
      static_cast<uint8_t>(f_[id_at - 5]) != post_post)
    fault(
        "The file does not end with a GF postamble and its trailer (post_post, the "
        "pointer, the id and at least four bytes 223): it is cut short or damaged.");
  post_post_at_ = id_at - 5;
  // Borrows the ordinary reader for the pointer. at_ must come back, since it marks the first
  // command; limit_ need not, because the next stages set their own.
  size_t saved = at_;
  at_ = id_at - 4;
  limit_ = id_at;
  int64_t q = signed4();
  at_ = saved;
  if (q < 0 || q >= static_cast<int64_t>(post_post_at_))
    fault(format_text("The postamble pointer %lld lies outside the file.",
                      static_cast<long long>(q)));
  // A pointer into the preamble is refused too. One equal to at_ is accepted: that is a font with
  // no commands before its postamble.
  if (q < static_cast<int64_t>(at_) || static_cast<uint8_t>(f_[q]) != post)
    fault(format_text("The postamble pointer %lld does not point to a postamble.",
                      static_cast<long long>(q)));
  post_at_ = static_cast<size_t>(q);
}

void GfParser::read_postamble() {
  at_ = post_at_ + 1;
  limit_ = post_post_at_;
  command_at_ = post_at_;
  int64_t last_char = signed4();
  font_.design_size = signed4();
  font_.checksum = signed4();
  font_.hppp = signed4();
  font_.vppp = signed4();
  for (int i = 0; i < 4; ++i) signed4();  // the extremes of all boxes
  // Equality is allowed, because the last character may end directly before the postamble.
  if (last_char < 0 || last_char > static_cast<int64_t>(post_at_))
    fault(
        format_text("The postamble's pointer to the end of the last character, %lld, lies "
                    "outside the file.",
                    static_cast<long long>(last_char)));
  while (at_ < limit_) {
    command_at_ = at_;
    uint8_t op = byte();
    if (op == no_op) continue;
    if (op != char_loc && op != char_loc0)
      fault(
          format_text("Command %d at byte %zu does not belong in the postamble.", op, command_at_));
    GfLocator loc;
    int residue = byte();
    if (op == char_loc) {
      loc.dx = signed4();
      loc.dy = signed4();
    } else {
      // The short form gives whole pixels, scaled here to the 1/65536 pixel units of the long
      // form: 30 becomes 1966080.
      loc.dx = static_cast<int32_t>(byte()) * 65536;
    }
    loc.tfm_width = signed4();
    loc.pointer = signed4();
    if (font_.locators[residue])
      fault(format_text("The postamble locates character %d twice.", residue));
    check_pointer(loc.pointer, "locator", residue);
    font_.locators[residue] = loc;
  }
}

// Specials, numeric specials and no-ops, which may stand inside a
// character or between characters: skipped, true; any other command, false.
bool GfParser::skip_special(uint8_t op) {
  if (op >= xxx1 && op <= xxx1 + 3) {
    uint32_t k = unsigned_bytes(op - xxx1 + 1);
    if (k > limit_ - at_) fault(runs_past(limit_));
    at_ += k;
    return true;
  }
  if (op == yyy) {
    signed4();
    return true;
  }
  return op == no_op;
}

void GfParser::begin_char(uint8_t op, size_t at) {
  ch_ = GfChar{};
  ch_.boc_at = static_cast<int64_t>(at);
  ch_.lead_in = lead_in_;
  if (op == boc) {
    ch_.code = signed4();
    int64_t back = signed4();
    ch_.min_col = signed4();
    ch_.max_col = signed4();
    ch_.min_row = signed4();
    ch_.max_row = signed4();
    check_pointer(back, "back pointer", ch_.code);
  } else {
    ch_.code = byte();
    int del_m = byte();
    ch_.max_col = byte();
    int del_n = byte();
    ch_.max_row = byte();
    ch_.min_col = ch_.max_col - del_m;
    ch_.min_row = ch_.max_row - del_n;
  }
  // The pixels are painted straight into the raster of the box. A box with
  // no rows or columns takes no paint at all: it needs no raster.
  const int64_t width = ch_.max_col - ch_.min_col + 1, height = ch_.max_row - ch_.min_row + 1;
  if (width <= 0 || height <= 0) return;
  const int64_t words = (width + 31) / 32 * height;
  if (words <= box_word_budget_) {
    box_word_budget_ -= words;
    ch_.box_words.assign(static_cast<size_t>(words), 0);
  } else {
    // Room for as many runs as the largest such character so far had, so
    // that the list is not copied again and again as it grows.
    ch_.as_runs = true;
    ch_.runs.reserve(most_runs_);
  }
}

void GfParser::paints_outside(int64_t c, int64_t d, int64_t r, size_t at) const {
  const int64_t m = ch_.min_col + c, n = ch_.max_row - r;
  fault(format_text(
      "Character %ld paints outside its box at byte %lld: columns %lld to %lld of row %lld, "
      "where the box is columns %lld to %lld, rows %lld to %lld.",
      static_cast<long>(ch_.code), static_cast<long long>(at), static_cast<long long>(m),
      static_cast<long long>(m + d - 1), static_cast<long long>(n),
      static_cast<long long>(ch_.min_col), static_cast<long long>(ch_.max_col),
      static_cast<long long>(ch_.min_row), static_cast<long long>(ch_.max_row)));
}

// The commands of a character after its begin-of-character, up to and
// including its end-of-character: paints go straight into the box's raster,
// or, where the box is too large to hold, onto the list of runs. The state
// of the painting is held in locals, so that the loop keeps it in
// registers: the column c from the box's left edge and the row r from its
// top, which only grow; a paint is in the box when it ends by its right
// edge and r has not passed its bottom row.
template <bool as_runs>
void GfParser::read_char_body() {
  const uint8_t* const data = reinterpret_cast<const uint8_t*>(f_.data());
  const int64_t width = ch_.max_col - ch_.min_col + 1;  // none at all when <= 0
  const int64_t last_row = ch_.max_row - ch_.min_row;
  const int64_t per_row = (width + 31) / 32;
  uint32_t* const words = ch_.box_words.data();
  int64_t c = 0, r = 0;
  bool black = false;
  int64_t ink_first = INT64_MAX, ink_end = 0;  // columns of the black so far
  const uint8_t* p = data + at_;
  const uint8_t* const end = data + limit_;
  for (;;) {
    if (p >= end)
      fault(format_text("The character that begins at byte %lld has no end before the postamble.",
                        static_cast<long long>(ch_.boc_at)));
    const uint8_t op = *p++;
    int64_t d;
    // The commands in the order of their counts in a font: one-byte paints
    // and new rows, then longer paints and skips. Each command is told by
    // its opcode alone.
    if (op < paint1) {
      d = op;
    } else if (op >= new_row_0 && op <= new_row_164) {
      r += 1;
      c = op - new_row_0;
      black = true;
      continue;
    } else if (op < boc) {  // paint1 .. paint3
      const int k = op - paint1 + 1;
      d = operand(p, end, k);
      p += k;
    } else if (op >= skip0 && op < new_row_0) {
      const int k = op - skip0;
      r += k == 0 ? 1 : int64_t{operand(p, end, k)} + 1;
      p += k;
      c = 0;
      black = false;
      continue;
    } else if (op == eoc) {
      break;
    } else {
      const size_t here = static_cast<size_t>(p - 1 - data);
      at_ = here + 1;
      command_at_ = here;
      if (skip_special(op)) {
        p = data + at_;
        continue;
      }
      if (op == boc || op == boc1)
        fault(format_text("A character begins at byte %lld inside the one that began at byte %lld.",
                          static_cast<long long>(here), static_cast<long long>(ch_.boc_at)));
      fault(
          format_text("Command %d at byte %lld does not belong between the preamble and the "
                      "postamble.",
                      op, static_cast<long long>(here)));
    }
    if (black && d > 0) {
      if (r > last_row || c + d > width) {
        const int operand_bytes = op < paint1 ? 0 : op - paint1 + 1;
        paints_outside(c, d, r, static_cast<size_t>(p - data) - 1 - operand_bytes);
      }
      if constexpr (as_runs) {
        const int64_t n = ch_.max_row - r, m = ch_.min_col + c;
        if (!ch_.runs.empty() && ch_.runs.back().row == n && ch_.runs.back().end == m)
          ch_.runs.back().end += d;  // black after a white run of length 0 goes on
        else
          ch_.runs.push_back(GfRun{n, m, m + d});
      } else {
        ink_first = std::min(ink_first, c);
        ink_end = std::max(ink_end, c + d);
        set_pixels<RowSoFar::left_of_run, WordOrder::file>(words + r * per_row, c, c + d);
      }
    }
    c += d;
    black = !black;
  }
  at_ = static_cast<size_t>(p - data);
  if constexpr (as_runs) {
    if (ch_.runs.empty()) return;
    ch_.inked = true;
    ch_.ink_top = ch_.runs.front().row;
    ch_.ink_bottom = ch_.runs.back().row;
    ch_.ink_first = INT64_MAX;
    ch_.ink_end = INT64_MIN;
    for (const GfRun& run : ch_.runs) {
      ch_.ink_first = std::min(ch_.ink_first, run.first);
      ch_.ink_end = std::max(ch_.ink_end, run.end);
    }
  } else {
    if (ink_end == 0) return;
    // The rows of the black: the first and the last that are not white.
    auto white = [&](int64_t row) {
      const uint32_t* w = words + row * per_row;
      return std::all_of(w, w + per_row, [](uint32_t x) { return x == 0; });
    };
    int64_t top = 0, bottom = last_row;
    while (white(top)) ++top;
    while (white(bottom)) --bottom;
    ch_.inked = true;
    ch_.ink_first = ch_.min_col + ink_first;
    ch_.ink_end = ch_.min_col + ink_end;
    ch_.ink_top = ch_.max_row - top;
    ch_.ink_bottom = ch_.max_row - bottom;
  }
}

void GfParser::end_char() {
  int residue = static_cast<int>(static_cast<uint32_t>(ch_.code) % gf_residues);
  most_runs_ = std::max(most_runs_, ch_.runs.size());
  font_.chars[residue] = std::move(ch_);
  ch_ = GfChar{};
  lead_in_ = static_cast<int64_t>(at_);
}

void GfParser::read_characters() {
  limit_ = post_at_;
  lead_in_ = static_cast<int64_t>(at_);
  box_word_budget_ = (int64_t{1} << 22) + 16 * static_cast<int64_t>(f_.size());
  while (at_ < limit_) {
    command_at_ = at_;
    const size_t at = at_;
    uint8_t op = byte();
    if (skip_special(op)) continue;
    if (op == boc || op == boc1) {
      begin_char(op, at);
      if (ch_.as_runs)
        read_char_body<true>();
      else
        read_char_body<false>();
      end_char();
      continue;
    }
    if (op > new_row_164)
      fault(
          format_text("Command %d at byte %lld does not belong between the preamble and the "
                      "postamble.",
                      op, static_cast<long long>(at)));
    fault(format_text("Command %d at byte %lld stands outside any character.", op,
                      static_cast<long long>(at)));
  }
}

GfFont GfParser::read() {
  font_.byte_count = static_cast<int64_t>(f_.size());
  limit_ = f_.size();
  read_preamble();
  find_postamble();
  size_t first_command = at_;
  read_postamble();
  // The postamble has been read ahead of the characters, so the position goes back to the first
  // command.
  at_ = first_command;
  read_characters();
  return std::move(font_);
}

}  // namespace

// Only a GfFault becomes an error text; other exceptions, such as a failed allocation, pass
// through to the caller.
std::optional<GfFont> read_gf(std::string_view file, std::string& error) {
  try {
    GfFont font = GfParser(file).read();
    error.clear();
    return font;
  } catch (const GfFault& f) {
    error = f.message;
    return std::nullopt;
  }
}

std::optional<TightBox> tight_box(const GfChar& ch, std::string& why) {
  TightBox box;
  if (!ch.inked) return box;
  const int64_t width = ch.ink_end - ch.ink_first, height = ch.ink_top - ch.ink_bottom + 1;
  if (width > 65535 || height > 65535 || width * height > raster_pixel_bound) {
    why = format_text("its pixels fill a box of %lld by %lld, too large for a PXL font",
                      static_cast<long long>(width), static_cast<long long>(height));
    return std::nullopt;
  }
  if (-ch.ink_first < INT16_MIN || -ch.ink_first > INT16_MAX || ch.ink_top < INT16_MIN ||
      ch.ink_top > INT16_MAX) {
    why = "its pixels lie too far from its reference point for a PXL font";
    return std::nullopt;
  }
  box.width = static_cast<int32_t>(width);
  box.height = static_cast<int32_t>(height);
  box.x_offset = static_cast<int32_t>(-ch.ink_first);
  box.y_offset = static_cast<int32_t>(ch.ink_top);
  return box;
}

namespace {

// Hands `take` each row of the character cut to its tight box, top row
// first, as row_words(box.width) words in the PXL layout, each in file
// order: straight from the box's raster where the two boxes' left columns
// are a whole number of words apart, else shifted into a row of its own.
template <typename Take>
void each_tight_row(const GfChar& ch, const TightBox& box, Take&& take) {
  if (!ch.inked) return;
  const int64_t per_row = row_words(box.width);
  std::vector<uint32_t> row;
  if (ch.as_runs) {
    row.resize(static_cast<size_t>(per_row));
    size_t i = 0;
    for (int64_t n = ch.ink_top; n >= ch.ink_bottom; --n) {
      std::fill(row.begin(), row.end(), 0);
      for (; i < ch.runs.size() && ch.runs[i].row == n; ++i)
        set_pixels<RowSoFar::anything, WordOrder::file>(row.data(), ch.runs[i].first - ch.ink_first,
                                                        ch.runs[i].end - ch.ink_first);
      take(row.data());
    }
    return;
  }
  const int64_t box_per_row = (ch.max_col - ch.min_col + 32) / 32;
  const int64_t shift = ch.ink_first - ch.min_col;
  const int64_t skipped = shift / 32;
  const int bits = static_cast<int>(shift % 32);
  if (bits != 0) row.resize(static_cast<size_t>(per_row));
  for (int64_t n = ch.ink_top; n >= ch.ink_bottom; --n) {
    const uint32_t* from = ch.box_words.data() + (ch.max_row - n) * box_per_row + skipped;
    if (bits == 0) {
      take(from);
      continue;
    }
    // The pixels to the right of the black are white, so that a word past
    // the box's row is read as white too.
    const int64_t left = box_per_row - skipped;
    for (int64_t j = 0; j < per_row; ++j) {
      const uint32_t here = in_file_order(from[j]);
      const uint32_t next = j + 1 < left ? in_file_order(from[j + 1]) : 0;
      row[static_cast<size_t>(j)] = in_file_order(here << bits | next >> (32 - bits));
    }
    take(row.data());
  }
}

}  // namespace

CharRaster tight_raster(const GfChar& ch, const TightBox& box) {
  CharRaster r;
  r.width = box.width;
  r.height = box.height;
  r.x_offset = box.x_offset;
  r.y_offset = box.y_offset;
  const size_t per_row = static_cast<size_t>(row_words(box.width));
  r.words.resize(static_cast<size_t>(box.words()));
  uint32_t* to = r.words.data();
  each_tight_row(ch, box, [&](const uint32_t* row) {
    swap_file_order(row, per_row, to);
    to += per_row;
  });
  return r;
}

uint32_t* put_tight_raster(const GfChar& ch, const TightBox& box, uint32_t* to) {
  const size_t per_row = static_cast<size_t>(row_words(box.width));
  if (ch.inked && !ch.as_runs && ch.ink_first == ch.min_col &&
      static_cast<int64_t>(per_row) == (ch.max_col - ch.min_col + 32) / 32) {
    // The rows of the tight box are rows of the box's raster from the first
    // word on: all in one stretch.
    const size_t words = static_cast<size_t>(box.words());
    std::memcpy(to, ch.box_words.data() + (ch.max_row - ch.ink_top) * per_row, 4 * words);
    return to + words;
  }
  each_tight_row(ch, box, [&](const uint32_t* row) {
    std::memcpy(to, row, 4 * per_row);
    to += per_row;
  });
  return to;
}

std::optional<CharRaster> tight_raster(const GfChar& ch, std::string& why) {
  std::optional<TightBox> box = tight_box(ch, why);
  if (!box) return std::nullopt;
  return tight_raster(ch, *box);
}

}  // namespace sv::font
