// Reading and checking a GF file: the preamble, the postamble with its
// locators, every command of every character, and the cutting of a
// character to the box of its black pixels.
#include "fontutil/gf_reader.h"

#include <algorithm>
#include <climits>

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
  void begin_char(uint8_t op, int64_t at);
  void paint(int64_t d, int64_t at);
  void end_char();

  uint8_t byte() {
    if (at_ >= limit_) fault(runs_past(at_));
    return static_cast<uint8_t>(f_[at_++]);
  }
  uint32_t unsigned_bytes(int n) {
    if (static_cast<int64_t>(limit_ - at_) < n) fault(runs_past(at_));
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | static_cast<uint8_t>(f_[at_++]);
    return v;
  }
  int32_t signed4() { return static_cast<int32_t>(unsigned_bytes(4)); }
  std::string runs_past(size_t at) const {
    return limit_ == f_.size()
               ? format_text("The file ends inside the command at byte %zu.", command_at_)
               : format_text("The command at byte %zu runs on past byte %zu, where %s begins.",
                             command_at_, at, limit_ == post_at_ ? "the postamble" : "post_post");
  }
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
  // The character being read, if any.
  bool in_char_ = false;
  GfChar ch_;
  int64_t m_ = 0, n_ = 0;
  bool black_ = false;
  int64_t lead_in_ = 0;
  size_t most_runs_ = 0;  // in any character read so far
};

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
  size_t id_at = end - 1 - fill;
  if (fill < 4 || end < at_ + 6 + fill || static_cast<uint8_t>(f_[id_at]) != gf_id ||
      static_cast<uint8_t>(f_[id_at - 5]) != post_post)
    fault(
        "The file does not end with a GF postamble and its trailer (post_post, the "
        "pointer, the id and at least four bytes 223): it is cut short or damaged.");
  post_post_at_ = id_at - 5;
  size_t saved = at_;
  at_ = id_at - 4;
  limit_ = id_at;
  int64_t q = signed4();
  at_ = saved;
  if (q < 0 || q >= static_cast<int64_t>(post_post_at_))
    fault(format_text("The postamble pointer %lld lies outside the file.",
                      static_cast<long long>(q)));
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

void GfParser::begin_char(uint8_t op, int64_t at) {
  if (in_char_)
    fault(format_text("A character begins at byte %lld inside the one that began at byte %lld.",
                      static_cast<long long>(at), static_cast<long long>(ch_.boc_at)));
  ch_ = GfChar{};
  // Room for as many runs as the largest character so far had: the
  // characters of a font are alike, and growing the list run by run would
  // copy it again and again.
  ch_.runs.reserve(most_runs_);
  ch_.boc_at = at;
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
  in_char_ = true;
  m_ = ch_.min_col;
  n_ = ch_.max_row;
  black_ = false;
}

void GfParser::paint(int64_t d, int64_t at) {
  if (black_ && d > 0) {
    if (n_ < ch_.min_row || n_ > ch_.max_row || m_ < ch_.min_col || m_ + d - 1 > ch_.max_col)
      fault(format_text(
          "Character %ld paints outside its box at byte %lld: columns %lld to "
          "%lld of row %lld, where the box is columns %lld to %lld, rows %lld to "
          "%lld.",
          static_cast<long>(ch_.code), static_cast<long long>(at), static_cast<long long>(m_),
          static_cast<long long>(m_ + d - 1), static_cast<long long>(n_),
          static_cast<long long>(ch_.min_col), static_cast<long long>(ch_.max_col),
          static_cast<long long>(ch_.min_row), static_cast<long long>(ch_.max_row)));
    // Black after a white run of length 0 goes on with the same run.
    if (!ch_.runs.empty() && ch_.runs.back().row == n_ && ch_.runs.back().end == m_)
      ch_.runs.back().end += d;
    else
      ch_.runs.push_back(GfRun{n_, m_, m_ + d});
  }
  m_ += d;
  black_ = !black_;
}

void GfParser::end_char() {
  int residue = static_cast<int>(static_cast<uint32_t>(ch_.code) % gf_residues);
  most_runs_ = std::max(most_runs_, ch_.runs.size());
  font_.chars[residue] = std::move(ch_);
  ch_ = GfChar{};
  in_char_ = false;
  lead_in_ = static_cast<int64_t>(at_);
}

void GfParser::read_characters() {
  limit_ = post_at_;
  lead_in_ = static_cast<int64_t>(at_);
  while (at_ < limit_) {
    command_at_ = at_;
    int64_t at = static_cast<int64_t>(at_);
    uint8_t op = byte();
    // Inside a character most commands are one-byte paints and new rows:
    // they go first. Anything else takes the checks below in their order.
    if (in_char_) {
      if (op < paint1) {
        paint(op, at);
        continue;
      }
      if (op >= new_row_0 && op <= new_row_164) {
        n_ -= 1;
        m_ = ch_.min_col + (op - new_row_0);
        black_ = true;
        continue;
      }
    }
    if (op >= xxx1 && op <= xxx1 + 3) {
      uint32_t k = unsigned_bytes(op - xxx1 + 1);
      if (k > limit_ - at_) fault(runs_past(limit_));
      at_ += k;
      continue;
    }
    if (op == yyy) {
      signed4();
      continue;
    }
    if (op == no_op) continue;
    if (op == boc || op == boc1) {
      begin_char(op, at);
      continue;
    }
    if (op > new_row_164)
      fault(
          format_text("Command %d at byte %lld does not belong between the preamble and the "
                      "postamble.",
                      op, static_cast<long long>(at)));
    if (!in_char_)
      fault(format_text("Command %d at byte %lld stands outside any character.", op,
                        static_cast<long long>(at)));
    if (op < boc) {  // paint1 .. paint3 (the one-byte paints are taken above)
      paint(unsigned_bytes(op - paint1 + 1), at);
    } else if (op == eoc) {
      end_char();
    } else {  // skip0 .. skip3 (the new rows are taken above)
      n_ -= op == skip0 ? 1 : int64_t{unsigned_bytes(op - skip0)} + 1;
      m_ = ch_.min_col;
      black_ = false;
    }
  }
  if (in_char_)
    fault(format_text("The character that begins at byte %lld has no end before the postamble.",
                      static_cast<long long>(ch_.boc_at)));
}

GfFont GfParser::read() {
  font_.byte_count = static_cast<int64_t>(f_.size());
  limit_ = f_.size();
  read_preamble();
  find_postamble();
  size_t first_command = at_;
  read_postamble();
  at_ = first_command;
  read_characters();
  return std::move(font_);
}

}  // namespace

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

std::optional<CharRaster> tight_raster(const GfChar& ch, std::string& why) {
  CharRaster r;
  if (ch.runs.empty()) return r;
  int64_t min_col = INT64_MAX, end_col = INT64_MIN, min_row = INT64_MAX, max_row = INT64_MIN;
  for (const GfRun& run : ch.runs) {
    min_col = std::min(min_col, run.first);
    end_col = std::max(end_col, run.end);
    min_row = std::min(min_row, run.row);
    max_row = std::max(max_row, run.row);
  }
  const int64_t max_col = end_col - 1;
  int64_t width = max_col - min_col + 1, height = max_row - min_row + 1;
  if (width > 65535 || height > 65535 || width * height > raster_pixel_bound) {
    why = format_text("its pixels fill a box of %lld by %lld, too large for a PXL font",
                      static_cast<long long>(width), static_cast<long long>(height));
    return std::nullopt;
  }
  if (-min_col < INT16_MIN || -min_col > INT16_MAX || max_row < INT16_MIN || max_row > INT16_MAX) {
    why = "its pixels lie too far from its reference point for a PXL font";
    return std::nullopt;
  }
  r.width = static_cast<int32_t>(width);
  r.height = static_cast<int32_t>(height);
  r.x_offset = static_cast<int32_t>(-min_col);
  r.y_offset = static_cast<int32_t>(max_row);
  int32_t per_row = row_words(r.width);
  r.words.assign(static_cast<size_t>(per_row) * static_cast<size_t>(height), 0);
  for (const GfRun& run : ch.runs)
    set_pixels(r.words.data() + static_cast<size_t>(max_row - run.row) * per_row,
               run.first - min_col, run.end - min_col);
  return r;
}

}  // namespace sv::font
