// Writing a PXL file as CHR text: the checks of the id and the length, the
// tail of the file that holds the directory and trailer, the header, and for
// every character its labelled values and the picture of its raster.
#include "fontutil/chr_writer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "fontutil/pxl.h"

namespace sv::font {
namespace {

// Reads n bytes, or fewer at the end of the data; the rest of buf is cleared.
size_t read_fully(ByteSource& in, uint8_t* buf, size_t n) {
  size_t total = 0;
  while (total < n) {
    size_t got = in.read(buf + total, n - total);
    if (got == 0) break;
    total += got;
  }
  std::fill(buf + total, buf + n, 0);
  return total;
}

// Reads the rest of the file, keeping its last bytes: its last 1034 halves
// (the directory and the trailer, when the file is whole) and an odd byte
// after them. Returns the number of bytes read.
int64_t read_keeping_tail(ByteSource& in, std::string& tail) {
  constexpr size_t keep = 2 * ring_halves + 1;
  int64_t bytes = 0;
  uint8_t chunk[65536];
  for (;;) {
    size_t got = in.read(chunk, sizeof chunk);
    if (got == 0) return bytes;
    bytes += static_cast<int64_t>(got);
    const char* data = reinterpret_cast<const char*>(chunk);
    if (got >= keep) {
      tail.assign(data + got - keep, keep);
    } else {
      tail.append(data, got);
      if (tail.size() > keep) tail.erase(0, tail.size() - keep);
    }
  }
}

struct Measures {
  int32_t right = 0, left = 33, top = 1, bottom = 0;
};

class ChrPainter {
 public:
  ChrPainter(ByteSink& chr) : chr_(chr) {}

  void header(const PxlDirectory& dir, const PxlTrailer& trailer, int32_t pixel_id,
              int32_t max_height, int32_t max_width);
  void character(int code, const PxlDirectoryEntry& e, const std::vector<uint8_t>& raster);
  // Writes what is buffered; called once the text is complete.
  void flush() {
    chr_.write(reinterpret_cast<const uint8_t*>(out_.data()), out_.size());
    out_.clear();
  }

 private:
  void line(const std::string& text) {
    out_ += text;
    flush_if_full();
  }
  // Ends a line of the picture built in place in the buffer.
  void end_line() {
    out_ += '\n';
    flush_if_full();
  }
  void flush_if_full() {
    if (out_.size() >= 65536) flush();
  }
  void append_cells(const std::vector<uint8_t>& raster, int64_t row_bytes, int64_t i,
                    int32_t cells);
  void value(const char* label, long v) { line(format_text("%s:%1ld\n", label, v)); }

  ByteSink& chr_;
  std::string out_;
};

void ChrPainter::header(const PxlDirectory& dir, const PxlTrailer& t, int32_t pixel_id,
                        int32_t max_height, int32_t max_width) {
  line("Font file info :\n");
  value("Number of char ", static_cast<long>(dir.size()));
  value("Checksum       ", t.checksum);
  value("Magnification  ", t.magnification);
  value("Design size    ", t.design_size);
  value("Directory ptr  ", t.directory_ptr);
  value("Pixel Id       ", pixel_id);
  value("Max height     ", max_height);
  value("Max width      ", max_width);
}

Measures measure(const std::vector<uint8_t>& raster, int64_t row_bytes) {
  Measures m;
  bool any = false;
  int64_t size = static_cast<int64_t>(raster.size());
  int64_t rows = row_bytes == 0 ? 0 : (size + row_bytes - 1) / row_bytes;
  for (int64_t i = 0; i < rows; ++i) {
    int64_t first = -1, last = -1;
    for (int64_t b = 0; b < row_bytes && i * row_bytes + b < size; ++b) {
      uint8_t byte = raster[i * row_bytes + b];
      if (byte == 0) continue;
      if (first < 0) first = b * 8 + __builtin_clz(byte) - 24 + 1;
      last = b * 8 + 7 - __builtin_ctz(byte) + 1;
    }
    if (first < 0) continue;
    if (!any) m.top = static_cast<int32_t>(i + 1);
    m.left =
        any ? std::min<int32_t>(m.left, static_cast<int32_t>(first)) : static_cast<int32_t>(first);
    any = true;
    m.right = std::max<int32_t>(m.right, static_cast<int32_t>(last));
    m.bottom = static_cast<int32_t>(i + 1);
  }
  return m;
}

void ChrPainter::character(int code, const PxlDirectoryEntry& e,
                           const std::vector<uint8_t>& raster) {
  int64_t row_bytes = int64_t{row_words(e.width)} * 4;
  Measures m = measure(raster, row_bytes);
  int32_t x = e.x_offset, y = e.y_offset, width = e.width, height = e.height;
  line("\f");
  value("chrcode        ", octal_digits_as_decimal(code));
  value("height         ", height);
  value("width          ", width);
  value("right          ", m.right);
  value("left           ", m.left);
  value("depth          ", m.bottom - y - m.top + 1);
  value("x offset       ", x);
  value("y offset       ", y);
  value("tfm width      ", e.tfm_width);
  value("raster width   ", m.right - x);
  value("internal width ", m.right - m.left + 1);
  value("right kerning  ", m.right - e.tfm_width / 1048576);
  value("top            ", m.top);
  value("bottom         ", m.bottom);
  value("data row count ", m.bottom - m.top + 1);

  // Picture columns run from L to width; column -1 is just left of the
  // raster, column p >= 0 holds pixel p + 1.
  int32_t left_col = std::min(x, -1), top_row = std::min(y, -1);
  size_t margin = static_cast<size_t>(-left_col);
  size_t full = static_cast<size_t>(width - left_col + 1);
  for (int32_t r = top_row; r <= -2; ++r) {
    size_t start = out_.size();
    out_.append(full, ' ');
    if (r == top_row) out_[start + margin - 1] = ':';
    end_line();
  }
  // The marker line. A reference point right of the raster's last column
  // would have no column for its "-" here: the line then runs on to that
  // column, so that the offset is kept.
  size_t start = out_.size();
  out_.append(std::max(full, static_cast<size_t>(x - left_col + 1)), ' ');
  out_[start + margin - 1] = '+';
  if (x != -1) out_[start + static_cast<size_t>(x - left_col)] = '-';
  end_line();
  int32_t below = std::max(y - height + 1, 0);
  for (int32_t k = 0; k < below; ++k) {
    out_.append(full - 1, ' ');
    end_line();
  }
  for (int32_t i = 0; i < height; ++i) {
    start = out_.size();
    out_.append(margin, ' ');
    if (i == y - below) out_[start + margin - 1] = ':';
    append_cells(raster, row_bytes, i, m.right);
    end_line();
  }
  end_line();
}

// The first `cells` cells of raster row i, eight at a time from a table of
// the byte values; cells past the bytes read are white.
void ChrPainter::append_cells(const std::vector<uint8_t>& raster, int64_t row_bytes, int64_t i,
                              int32_t cells) {
  static const std::array<std::array<char, 8>, 256> byte_cells = [] {
    std::array<std::array<char, 8>, 256> t{};
    for (int v = 0; v < 256; ++v)
      for (int b = 0; b < 8; ++b) t[v][b] = (v >> (7 - b) & 1) ? '*' : '.';
    return t;
  }();
  int64_t first = i * row_bytes;
  int64_t size = static_cast<int64_t>(raster.size());
  size_t at = out_.size();
  out_.resize(at + (static_cast<size_t>(cells) + 7) / 8 * 8);  // whole bytes, cut below
  char* to = out_.data() + at;
  for (int32_t c = 0; c < cells; c += 8) {
    int64_t b = first + c / 8;
    std::memcpy(to + c, byte_cells[b < size ? raster[static_cast<size_t>(b)] : 0].data(), 8);
  }
  out_.resize(at + static_cast<size_t>(cells));
}

}  // namespace

int64_t picture_cells(const PxlDirectoryEntry& e) {
  int64_t left_col = std::min<int64_t>(e.x_offset, -1), top_row = std::min<int64_t>(e.y_offset, -1);
  int64_t columns = std::max<int64_t>(e.width, e.x_offset) - left_col + 1;
  int64_t lines =
      (-1 - top_row) + 1 + std::max<int64_t>(e.y_offset - e.height + 1, 0) + e.height + 1;
  return columns * lines;
}

int32_t octal_digits_as_decimal(int code) {
  return 100 * (code / 64) + 10 * (code % 64 / 8) + code % 8;
}

namespace {

// What the first reading of the file gives: its id, its length, and the
// directory and trailer from its tail.
struct PxlFrame {
  int32_t pixel_id = 0;
  int64_t file_bytes = 0;
  PxlDirectory dir;
  PxlTrailer trailer;
};

// The id and the length checked, the last 1034 halves read as the directory
// and the trailer, the two ids compared. False, after the messages, when
// the file cannot be converted.
bool read_frame(ByteSource& pxl, ByteSink& say, PxlFrame& f) {
  uint8_t id_bytes[4];
  read_fully(pxl, id_bytes, 4);
  f.pixel_id = word_from_bytes(id_bytes);
  if (f.pixel_id != pixel_id_value) say.write("Wrong file id. Are you sure this is a PXL file?\n");
  std::string tail;
  int64_t rest_bytes = read_keeping_tail(pxl, tail);
  int64_t halves = rest_bytes / 2;
  f.file_bytes = 4 + rest_bytes;
  if (halves < ring_halves) {
    if (halves == 0) say.write("The input file was only one byte long!\n");
    say.write("The file is too short!\n");
    say.write("Sorry, but I can't go on. Are you sure this is a PXL file?\n");
    return false;
  }
  // The last 1034 halves, oldest first: 1024 of directory, then 10 of
  // trailer.
  int64_t tail_start = rest_bytes - static_cast<int64_t>(tail.size());
  auto half = [&](int i) -> uint32_t {
    size_t at = static_cast<size_t>(2 * (halves - ring_halves + i) - tail_start);
    return static_cast<uint32_t>(static_cast<uint8_t>(tail[at]) << 8 |
                                 static_cast<uint8_t>(tail[at + 1]));
  };
  auto word = [&](int i) { return static_cast<int32_t>(half(i) << 16 | half(i + 1)); };
  for (int c = 0; c < char_codes; ++c) {
    int32_t words[entry_words];
    for (int k = 0; k < entry_words; ++k) words[k] = word(8 * c + 2 * k);
    f.dir[c] = entry_from_words(words);
  }
  f.trailer = PxlTrailer{word(1024), word(1026), word(1028), word(1030), word(1032)};
  if (f.pixel_id != f.trailer.pixel_id) {
    say.write("Pxl Id at beginning of file does not match Pxl Id at end of file.\n");
    say.write("No processing done.\n");
    return false;
  }
  return true;
}

// The character codes in the order of their rasters in the file.
std::array<int, char_codes> raster_order(const PxlDirectory& dir) {
  std::array<int, char_codes> order;
  for (int c = 0; c < char_codes; ++c) order[c] = c;
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return dir[a].raster_ptr < dir[b].raster_ptr; });
  return order;
}

// The rasters are read strictly in sequence from word 1 on, and each
// character is painted. A damaged entry could ask for a raster past the end
// of the file, or for a picture of gigabytes; such a character is left out
// with a message and the rest of the font converted. Returns the number of
// characters painted.
long paint_characters(ByteSource& pxl, const PxlFrame& f, ChrPainter& painter, ByteSink& say) {
  const PxlDirectory& dir = f.dir;
  const std::array<int, char_codes> order = raster_order(dir);
  uint8_t id_bytes[4];
  pxl.rewind();
  read_fully(pxl, id_bytes, 4);
  int64_t at = 4;  // bytes read so far
  long count = 0;
  std::vector<uint8_t> raster;
  auto read_in_turn = [&](int code) { return dir[code].height != 0 && dir[code].raster_ptr != 0; };
  for (size_t k = 0; k < order.size(); ++k) {
    int code = order[k];
    const PxlDirectoryEntry& e = dir[code];
    if (!read_in_turn(code)) continue;
    long shown_code = octal_digits_as_decimal(code);
    int64_t need = int64_t{e.height} * row_words(e.width) * 4;
    if (at + need > f.file_bytes) {
      say.write(format_text(
          "The raster of character %1ld runs past the end of the file; character skipped.\n",
          shown_code));
      // Its own size is wrong, so the next raster is taken where its
      // pointer says, when that lies ahead in the file.
      auto next = std::find_if(order.begin() + static_cast<long>(k) + 1, order.end(), read_in_turn);
      int64_t resume = next == order.end() ? at : int64_t{dir[*next].raster_ptr} * 4;
      if (resume > at && resume <= f.file_bytes) {
        raster.resize(static_cast<size_t>(resume - at));
        read_fully(pxl, raster.data(), raster.size());
        at = resume;
      }
      continue;
    }
    raster.resize(static_cast<size_t>(need));
    read_fully(pxl, raster.data(), raster.size());
    at += need;
    int64_t cells = picture_cells(e);
    if (cells > picture_cell_bound) {
      say.write(format_text(
          "The picture of character %1ld would have %1lld cells, more than "
          "%1lld; character skipped.\n",
          shown_code, static_cast<long long>(cells), static_cast<long long>(picture_cell_bound)));
      continue;
    }
    painter.character(code, e, raster);
    ++count;
  }
  return count;
}

// The closing summary.
void report_totals(ByteSink& say, const PxlFrame& f, long count, int32_t max_height,
                   int32_t max_width) {
  say.write(format_text("\nThere are %1ld characters.\n", count));
  say.write(format_text("The maximum height is %1ld.\n", static_cast<long>(max_height)));
  say.write(format_text("The maximum width is %1ld.\n", static_cast<long>(max_width)));
  say.write(
      format_text("The magnification is %1ld.\n", static_cast<long>(f.trailer.magnification)));
  say.write(format_text("The design size is %1ld.\n", static_cast<long>(f.trailer.design_size)));
  say.write(format_text("The pixel id is %1ld.\n", static_cast<long>(f.pixel_id)));
  say.write("All done.\n");
}

}  // namespace

void convert_pxl_to_chr(ByteSource& pxl, ByteSink& chr, ByteSink& say) {
  PxlFrame f;
  if (!read_frame(pxl, say, f)) return;
  int32_t max_height = 0, max_width = 0;
  for (const PxlDirectoryEntry& e : f.dir) {
    max_height = std::max<int32_t>(max_height, e.height);
    max_width = std::max<int32_t>(max_width, e.width);
  }
  ChrPainter painter(chr);
  painter.header(f.dir, f.trailer, f.pixel_id, max_height, max_width);
  const long count = paint_characters(pxl, f, painter, say);
  painter.flush();
  report_totals(say, f, count, max_height, max_width);
}

}  // namespace sv::font
