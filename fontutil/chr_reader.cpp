// Reading CHR text back into a PXL file: the header and its checks, each
// character's labelled values, reference marks and raster rows with their
// repairs, the recomputed metrics, and the directory and trailer.
#include "fontutil/chr_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fontutil/pxl.h"

namespace sv::font {
namespace {

constexpr size_t label_length = 16;
constexpr char form_feed = '\f';

// A position in the text. A form feed ends a character and the end of a line
// is seen without being consumed; only skip_line and skip_form_feed pass them.
class TextCursor {
 public:
  explicit TextCursor(std::string_view text) : text_(text) {}
  bool at_end() const { return at_ >= text_.size(); }
  bool at_form_feed() const { return !at_end() && text_[at_] == form_feed; }
  bool at_line_end() const { return at_end() || text_[at_] == '\n' || text_[at_] == '\r'; }
  // At the end of a line, a form feed or the file: nothing more on this line.
  bool line_done() const { return at_line_end() || at_form_feed(); }
  char take() { return text_[at_++]; }
  char peek() const { return text_[at_]; }
  size_t position() const { return at_; }
  std::string_view rest() const { return text_.substr(at_); }
  void advance(size_t n) { at_ += n; }
  void go_back_to(size_t position) { at_ = position; }

  // To the start of the next line, stopping short of a form feed.
  void skip_line() {
    while (!line_done()) ++at_;
    if (at_end() || at_form_feed()) return;
    if (text_[at_++] == '\r' && !at_end() && text_[at_] == '\n') ++at_;
  }
  // Past the next form feed; false when the text ends first.
  bool skip_form_feed() {
    size_t ff = text_.find(form_feed, at_);
    at_ = ff == std::string_view::npos ? text_.size() : ff + 1;
    return ff != std::string_view::npos;
  }
  // An optionally signed decimal number on the current line; 0 when there is
  // none. Kept to 32 bits as the fields are.
  int32_t number() {
    while (!line_done() && (peek() == ' ' || peek() == '\t')) ++at_;
    bool negative = false;
    if (!line_done() && (peek() == '-' || peek() == '+')) negative = take() == '-';
    int64_t v = 0;
    while (!line_done() && peek() >= '0' && peek() <= '9') {
      v = std::min<int64_t>(v * 10 + (take() - '0'), int64_t{1} << 40);
    }
    return static_cast<int32_t>(static_cast<uint32_t>(negative ? -v : v));
  }

 private:
  std::string_view text_;
  size_t at_ = 0;
};

// Reads "label:value" lines. A line whose label does not match is kept and
// compared with the next label, so one missing line costs only its own value.
class LabelReader {
 public:
  LabelReader(TextCursor& text, ByteSink& say) : text_(text), say_(say) {}

  // Starts a new block: no line is kept, no label has matched yet.
  void start_block() {
    have_line_ = false;
    any_matched_ = false;
  }
  bool any_matched() const { return any_matched_; }

  // Compares the current line with the label; on a match the line is used up.
  bool matches(const char* label) {
    if (!have_line_) read_line();
    bool match = std::memcmp(line_, label, label_length) == 0;
    if (match) {
      have_line_ = false;
      any_matched_ = true;
    }
    return match;
  }
  // The value of the line that matched last.
  int32_t matched_value() const { return number_; }
  // The value under the label, or 0 with a message when the label is missing.
  int32_t value_of(const char* label) { return matches(label) ? number_ : missing(label); }
  int32_t missing(const char* label) {
    say_.write(format_text("%s value missing. Substituting 0.\n", label));
    return 0;
  }
  // After the last label of a block: a kept line that is not shaped like a
  // label (16 characters ending in a colon) belongs to what follows, most
  // likely the first line of the picture when the last labels were deleted,
  // so the text goes back to its start.
  void give_back_unmatched_line() {
    if (have_line_ && line_[label_length - 1] != ':') text_.go_back_to(line_start_);
    have_line_ = false;
  }

 private:
  void read_line() {
    line_start_ = text_.position();
    for (size_t i = 0; i < label_length; ++i) line_[i] = text_.line_done() ? ' ' : text_.take();
    number_ = text_.at_end() ? 0 : text_.number();
    text_.skip_line();
    have_line_ = true;
  }

  TextCursor& text_;
  ByteSink& say_;
  char line_[label_length] = {};
  size_t line_start_ = 0;
  int32_t number_ = 0;
  bool have_line_ = false;
  bool any_matched_ = false;
};

struct CharRecord {
  int32_t height = 0, width = 0, x_offset = 0, y_offset = 0, raster_ptr = 0, tfm_width = 0;
};

// The rows of one picture as read: each row's cells up to its last pixel
// character, eight to a byte with the first cell in the high bit (1 black).
struct Picture {
  std::vector<uint8_t> bits;         // the rows one after another
  std::vector<size_t> row_start{0};  // where each row begins in `bits`, and the end
  size_t rows() const { return row_start.size() - 1; }
  int32_t x_offset = -1;
  int32_t reference_line = -1;  // the line of the ":" mark
  int32_t plus_line = -1;
};

// Exactly the bytes of x equal to c, as their high bits.
inline uint64_t bytes_equal(uint64_t x, uint8_t c) {
  constexpr uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
  uint64_t z = x ^ (0x0101010101010101ull * c);
  return ~(((z & low7) + low7) | z | low7);
}

// Eight characters of text as a word whose lowest byte is the first.
inline uint64_t load_eight(const char* p) {
  uint64_t x;
  std::memcpy(&x, p, 8);
  if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
  return x;
}

struct RowScan {
  size_t consumed = 0;      // characters up to the end of the line
  size_t length = 0;        // up to the last pixel character
  size_t unrecognised = 0;  // characters other than '*', '.' and blanks
};

// Reads the characters of a raster row up to the end of its line (a line
// feed, carriage return or form feed, or the end of the text), appending
// their cells to `bits`: '*' is black, '.' white, and blanks and other
// characters white without counting as pixel characters. Eight characters
// are taken at a time; a group of pixel characters only, the usual case,
// takes the short way.
RowScan scan_row(std::string_view text, std::vector<uint8_t>& bits) {
  constexpr uint64_t high = 0x8080808080808080ull;
  RowScan scan;
  size_t line =
      std::min(text.find('\n'), text.size());  // a carriage return or form feed may end it sooner
  size_t first_byte = bits.size();
  bits.resize(first_byte + line / 8 + 1);
  uint8_t* out = bits.data() + first_byte;
  // The high bit of byte k moves to bit 7 - k of the top byte.
  auto gather = [](uint64_t marks) {
    return static_cast<uint8_t>(((marks >> 7) * 0x8040201008040201ull) >> 56);
  };
  size_t i = 0;
  for (; i + 8 <= line; i += 8) {
    uint64_t x = load_eight(text.data() + i);
    // Only '*' (2Ah) and '.' (2Eh) become 2Eh with bit 2 set; of the two,
    // '*' has bit 2 clear.
    uint64_t pixel = bytes_equal(x | 0x0404040404040404ull, '.');
    if (pixel == high) {
      out[i / 8] = gather(~(x << 5) & high);
      scan.length = i + 8;
      continue;
    }
    uint64_t stops = bytes_equal(x, '\r') | bytes_equal(x, '\f');
    uint64_t in_row = stops ? (uint64_t{1} << (__builtin_ctzll(stops) & ~7)) - 1 : ~uint64_t{0};
    pixel &= in_row;
    uint64_t other = ~(pixel | bytes_equal(x, ' ')) & in_row & high;
    if (other) scan.unrecognised += static_cast<size_t>(std::popcount(other));
    if (pixel) scan.length = i + (63 - __builtin_clzll(pixel)) / 8 + 1;
    out[i / 8] = gather(pixel & ~(x << 5));
    if (stops) {
      scan.consumed = i + static_cast<size_t>(__builtin_ctzll(stops) / 8);
      bits.resize(first_byte + (scan.length + 7) / 8);
      return scan;
    }
  }
  uint8_t byte = 0;
  for (; i < line; ++i) {
    char c = text[i];
    if (c == '\r' || c == '\f') break;
    if (c == '*' || c == '.') {
      scan.length = i + 1;
    } else if (c != ' ') {
      ++scan.unrecognised;
    }
    if (c == '*') byte |= static_cast<uint8_t>(0x80 >> (i % 8));
  }
  out[i / 8] = byte;
  scan.consumed = i;
  bits.resize(first_byte + (scan.length + 7) / 8);
  return scan;
}

// 32 cells of a row from cell `from` on, the first in the high bit; cells
// past the row's bytes are white.
uint32_t cells_at(const uint8_t* row, size_t bytes, int64_t from) {
  size_t b = static_cast<size_t>(from / 8);
  uint64_t window = 0;
  if (b + 8 <= bytes) {
    std::memcpy(&window, row + b, 8);
    if constexpr (std::endian::native == std::endian::little) window = __builtin_bswap64(window);
    return static_cast<uint32_t>(window << (from % 8) >> 32);
  }
  for (size_t k = 0; k < 5; ++k) window = window << 8 | (b + k < bytes ? row[b + k] : 0);
  return static_cast<uint32_t>(window >> (8 - from % 8));
}

// Passes the messages on and remembers whether the last one ended its line:
// the codes shown as "[d]" share lines, and the closing message must not
// run on after them.
class MessageLines : public ByteSink {
 public:
  explicit MessageLines(ByteSink& to) : to_(to) {}
  using ByteSink::write;
  void write(const uint8_t* data, size_t n) override {
    if (n > 0) line_open_ = data[n - 1] != '\n';
    to_.write(data, n);
  }
  void end_open_line() {
    if (line_open_) write("\n");
  }

 private:
  ByteSink& to_;
  bool line_open_ = false;
};

class ChrConverter {
 public:
  ChrConverter(std::string_view text, ByteSink& pxl, ByteSink& say)
      : say_(say), text_(text), labels_(text_, say_), pxl_(pxl) {}
  void run();

 private:
  bool read_header();
  void read_character();
  bool read_marks(Picture& pic, int32_t& margin);
  void read_raster(Picture& pic, int32_t margin);
  void store_raster(CharRecord& rec, const Picture& pic);
  void write_directory_and_trailer();

  void put_word(int32_t w) {
    append_word(out_, w);
    if (out_.size() >= 65536) flush();
  }
  void flush() {
    pxl_.write(reinterpret_cast<const uint8_t*>(out_.data()), out_.size());
    out_.clear();
  }

  MessageLines say_;
  TextCursor text_;
  LabelReader labels_;
  ByteSink& pxl_;
  std::string out_;
  std::array<CharRecord, char_codes> records_{};
  PxlTrailer header_;
  int32_t word_counter_ = 1;  // the next PXL word; word 0 is the id
  int32_t line_ = 0;          // line of the current picture, from 0
  long codes_shown_ = 0;
};

bool ChrConverter::read_header() {
  labels_.start_block();
  if (!labels_.matches("Font file info :")) {
    say_.write("Font file header missing. Is this really a CHR file?\n");
    say_.write("I will try to continue anyway.\n");
  }
  labels_.value_of("Number of char :");
  bool all = true;
  auto required = [&](const char* label) {
    bool found = labels_.matches(label);
    all = all && found;
    return found ? labels_.matched_value() : labels_.missing(label);
  };
  header_.checksum = required("Checksum       :");
  header_.magnification = required("Magnification  :");
  header_.design_size = required("Design size    :");
  header_.directory_ptr = required("Directory ptr  :");
  header_.pixel_id = required("Pixel Id       :");
  labels_.value_of("Max height     :");
  labels_.value_of("Max width      :");
  const char* problem = !labels_.any_matched() ? "No font header information found.\n"
                        : !all                 ? "Font header fields missing.\n"
                                               : nullptr;
  if (problem) {
    say_.write(problem);
    say_.write("Sorry, but I can't go on. Are you sure this is a CHR file?\n");
    return false;
  }
  put_word(header_.pixel_id);
  text_.skip_form_feed();
  return true;
}

// The record index of a code written in octal digits, or -1.
int record_index(int32_t d) {
  if (d < 0 || d > 177 || d % 10 > 7 || d / 10 % 10 > 7) return -1;
  return d / 100 * 64 + d / 10 % 10 * 8 + d % 10;
}

void ChrConverter::read_character() {
  labels_.start_block();
  bool found = labels_.matches("chrcode        :");
  int32_t code = found ? labels_.matched_value() : 0;
  if (!found) {
    say_.write("Didn't find chr_code.\n");
  } else {
    say_.write(format_text("[%1ld]", static_cast<long>(code)));
    if (++codes_shown_ % 15 == 0) say_.write(" \n");
  }
  CharRecord read;
  read.height = labels_.value_of("height         :");
  read.width = labels_.value_of("width          :");
  labels_.value_of("right          :");
  labels_.value_of("left           :");
  labels_.value_of("depth          :");
  read.x_offset = labels_.value_of("x offset       :");
  read.y_offset = labels_.value_of("y offset       :");
  read.tfm_width = labels_.value_of("tfm width      :");
  labels_.value_of("raster width   :");
  labels_.value_of("internal width :");
  labels_.value_of("right kerning  :");
  labels_.value_of("top            :");
  labels_.value_of("bottom         :");
  labels_.value_of("data row count :");
  labels_.give_back_unmatched_line();
  if (!labels_.any_matched()) {
    say_.write("No character header information found.\n");
    if (!text_.skip_form_feed()) say_.write("End of file.\n");
    return;
  }
  int index = record_index(code);
  if (index < 0) {
    say_.write(
        format_text("Character code %1ld is not an octal code from 0 to 177; "
                    "character skipped.\n",
                    static_cast<long>(code)));
    text_.skip_form_feed();
    return;
  }
  CharRecord& rec = records_[index];
  Picture pic;
  int32_t margin = 0;
  if (!read_marks(pic, margin)) {
    say_.write("No raster found.\n");
    rec = CharRecord{};
    text_.skip_form_feed();
    return;
  }
  read_raster(pic, margin);
  rec = read;
  store_raster(rec, pic);
  if (rec.width != read.width || rec.height != read.height || rec.x_offset != read.x_offset ||
      rec.y_offset != read.y_offset) {
    say_.write("\nCharacter raster does not match saved information.\n");
    say_.write("Correct information has been saved.\n");
  }
}

// Reads up to the first pixel character, noting the marks; false when the
// character ends first.
bool ChrConverter::read_marks(Picture& pic, int32_t& margin) {
  bool plus = false, minus = false;
  int32_t plus_col = -1, minus_col = -1, col = 0;
  line_ = 0;
  for (;;) {
    if (text_.at_end() || text_.at_form_feed()) return false;
    if (text_.at_line_end()) {
      text_.skip_line();
      ++line_;
      col = 0;
      continue;
    }
    char c = text_.peek();
    if (c == '*' || c == '.') break;
    if (c == '+') {
      if (plus) {
        say_.write("duplicate origin (+) found\n");
      } else {
        plus = true;
        plus_col = col;
        pic.plus_line = line_;
      }
    } else if (c == '-') {
      if (minus) {
        say_.write("duplicate x offset (-) found.\n");
      } else {
        minus = true;
        minus_col = col;
      }
    } else if (c == ':') {
      pic.reference_line = line_;
    }
    text_.take();
    ++col;
  }
  if (plus && !minus) minus_col = plus_col;
  if (minus && !plus) say_.write("origin (+) not found. Substituting 0.\n");
  if (!plus && !minus) say_.write("origin(+) and x offset (-) not found. Using 0 for both.\n");
  margin = col;
  pic.x_offset = minus_col - plus_col - 1;
  return true;
}

void ChrConverter::read_raster(Picture& pic, int32_t margin) {
  size_t first_length = 0;
  for (;;) {
    RowScan scan = scan_row(text_.rest(), pic.bits);
    text_.advance(scan.consumed);
    for (size_t k = 0; k < scan.unrecognised; ++k)
      say_.write("Unrecognized character. Assuming period.\n");
    if (scan.length == 0) {  // a row without pixel characters ends the raster
      text_.skip_form_feed();
      return;
    }
    if (pic.rows() == 0) {
      first_length = scan.length;
    } else if (scan.length != first_length) {
      say_.write("Character has uneven width. Processing as is.\n");
    }
    pic.row_start.push_back(pic.bits.size());
    if (text_.at_end()) return;
    if (text_.at_form_feed()) {
      text_.skip_form_feed();
      return;
    }
    text_.skip_line();
    ++line_;
    for (int32_t k = 0; k < margin && !text_.line_done(); ++k)
      if (text_.take() == ':') pic.reference_line = line_;
  }
}

// Stores the raster cut to the box of its black pixels, with the metrics taken
// from the picture; the offsets follow the cut so that the character keeps
// its place relative to its reference point.
void ChrConverter::store_raster(CharRecord& rec, const Picture& pic) {
  int64_t first_col = INT64_MAX, last_col = -1, first_row = -1, last_row = -1;
  for (size_t i = 0; i < pic.rows(); ++i) {
    const uint8_t* r = pic.bits.data() + pic.row_start[i];
    size_t bytes = pic.row_start[i + 1] - pic.row_start[i];
    size_t first = 0, last = bytes;
    while (first < bytes && r[first] == 0) ++first;
    if (first == bytes) continue;
    while (r[last - 1] == 0) --last;
    first_col = std::min<int64_t>(first_col, 8 * first + __builtin_clz(r[first]) - 24);
    last_col = std::max<int64_t>(last_col, 8 * (last - 1) + 7 - __builtin_ctz(r[last - 1]));
    if (first_row < 0) first_row = static_cast<int64_t>(i);
    last_row = static_cast<int64_t>(i);
  }
  // Without a "+" the reference line counts from the top; without a ":" the
  // reference row is the row of the "+".
  int32_t reference =
      pic.reference_line >= 0 || pic.plus_line < 0 ? pic.reference_line : pic.plus_line;
  rec.x_offset = pic.x_offset;
  rec.y_offset = reference - pic.plus_line - 1;
  rec.raster_ptr = word_counter_;
  rec.width = rec.height = 0;
  if (last_row < 0) return;
  rec.width = static_cast<int32_t>(std::min<int64_t>(last_col - first_col + 1, 65535));
  rec.height = static_cast<int32_t>(std::min<int64_t>(last_row - first_row + 1, 65535));
  rec.x_offset = static_cast<int32_t>(rec.x_offset - first_col);
  rec.y_offset = static_cast<int32_t>(rec.y_offset - first_row);
  int32_t words = row_words(rec.width);
  int32_t tail = rec.width % 32;
  for (int64_t i = first_row; i < first_row + rec.height; ++i) {
    const uint8_t* r = pic.bits.data() + pic.row_start[i];
    size_t bytes = pic.row_start[i + 1] - pic.row_start[i];
    for (int32_t k = 0; k < words; ++k) {
      uint32_t w = cells_at(r, bytes, first_col + 32 * int64_t{k});
      if (k == words - 1 && tail != 0) w &= ~(0xFFFFFFFFu >> tail);
      put_word(static_cast<int32_t>(w));
    }
  }
  word_counter_ += words * rec.height;
}

void ChrConverter::write_directory_and_trailer() {
  std::string bytes;
  for (const CharRecord& r : records_) {
    PxlDirectoryEntry e;
    e.width = static_cast<uint16_t>(r.width);
    e.height = static_cast<uint16_t>(r.height);
    e.x_offset = static_cast<int16_t>(r.x_offset);
    e.y_offset = static_cast<int16_t>(r.y_offset);
    e.raster_ptr = r.raster_ptr;
    e.tfm_width = r.tfm_width;
    append_entry(bytes, e);
  }
  PxlTrailer t = header_;
  t.directory_ptr = word_counter_;
  append_trailer(bytes, t);
  out_ += bytes;
  say_.end_open_line();
  if (word_counter_ != header_.directory_ptr) say_.write("Saved new directory pointer.\n");
  say_.write("All done.\n");
}

void ChrConverter::run() {
  if (read_header()) {
    while (!text_.at_end()) read_character();
    write_directory_and_trailer();
  }
  flush();
}

}  // namespace

void convert_chr_to_pxl(ByteSource& chr, ByteSink& pxl, ByteSink& say) {
  std::string text = read_all(chr);
  ChrConverter(text, pxl, say).run();
}

}  // namespace sv::font
