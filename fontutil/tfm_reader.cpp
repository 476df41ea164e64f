// The TFM reader: the sizes checked first, then each table read through
// them, every index a character or an instruction holds checked against
// the table it points into.
#include "fontutil/tfm_reader.h"

#include "fontutil/byte_io.h"

namespace sv::font {
namespace {

// Carries the reason out of parse to read_tfm, which turns it into the error text.
struct TfmFault {
  std::string message;
};

// Reads big-endian values by word index from a view, without a copy or a bounds check: the file's
// bytes must outlive it, and parse must have checked the sizes before it reads a table.
class Words {
 public:
  explicit Words(std::string_view f) : f_(f) {}
  uint8_t byte(size_t word, int k) const {
    return static_cast<uint8_t>(f_[4 * word + static_cast<size_t>(k)]);
  }
  // The bytes are joined as unsigned values, so that a high first byte does not overflow a signed
  // shift; FF FF FF FF comes out as -1.
  int32_t whole(size_t word) const {
    return static_cast<int32_t>(uint32_t{byte(word, 0)} << 24 | uint32_t{byte(word, 1)} << 16 |
                                uint32_t{byte(word, 2)} << 8 | byte(word, 3));
  }
  // k is 0 or 1, the left or right half of the word; the bytes 01 2C give 300.
  int half(size_t word, int k) const { return byte(word, 2 * k) << 8 | byte(word, 2 * k + 1); }

 private:
  std::string_view f_;
};

[[noreturn]] void fault(const std::string& what) { throw TfmFault{what}; }

TfmFont parse(std::string_view file) {
  // Twelve sizes of two bytes each take 24 bytes, which must be there before any is read.
  if (file.size() < 24) fault("the file is too short to be a TFM file");
  Words w(file);
  int lf = w.half(0, 0), lh = w.half(0, 1), bc = w.half(1, 0), ec = w.half(1, 1);
  int nw = w.half(2, 0), nh = w.half(2, 1), nd = w.half(3, 0), ni = w.half(3, 1);
  int nl = w.half(4, 0), nk = w.half(4, 1), ne = w.half(5, 0), np = w.half(5, 1);
  // Only a file shorter than its stated length is refused; extra bytes after it are ignored.
  if (static_cast<size_t>(lf) * 4 > file.size())
    fault(format_text("the file is %zu bytes long but says it has %d words", file.size(), lf));
  bool empty = bc == ec + 1 || (bc == 1 && ec == 0);
  // The header needs two words because the check sum and design size are read from words 6 and 7
  // without another test.
  if (lh < 2 || (!empty && (bc > ec || ec > 255)) || bc > 256 || nw == 0 || nh == 0 || nd == 0 ||
      ni == 0 || nl > 32767 || nk > 32767 || ne > 256)
    fault("its sizes are not those of a TFM file");
  int chars = empty ? 0 : ec - bc + 1;
  // With this sum and the length test above, any index below its table's size stays inside the
  // file.
  if (lf != 6 + lh + chars + nw + nh + nd + ni + nl + nk + ne + np)
    fault("its sizes do not add up to its length");
  TfmFont font;
  font.checksum = w.whole(6);
  font.design_size = w.whole(7);
  font.first_char = empty ? 1 : bc;
  font.last_char = empty ? 0 : ec;
  // Each table starts where the one before ends, counted in words: with lh 2 and 3 characters,
  // info is 8 and widths is 11.
  size_t info = 6 + lh, widths = info + chars, heights = widths + nw, depths = heights + nh;
  size_t italics = depths + nd, lig = italics + ni, kern = lig + nl, exten = kern + nk;
  size_t param = exten + ne;
  for (int i = 0; i < nl; ++i)
    font.program.push_back(
        {w.byte(lig + i, 0), w.byte(lig + i, 1), w.byte(lig + i, 2), w.byte(lig + i, 3)});
  for (int i = 0; i < nk; ++i) font.kerns.push_back(w.whole(kern + i));
  for (int i = 0; i < np; ++i) font.params.push_back(w.whole(param + i));
  for (int c = font.first_char; c <= font.last_char; ++c) {
    size_t at = info + static_cast<size_t>(c - bc);
    int wi = w.byte(at, 0);
    // Width index 0 marks a code without a character, so its entry keeps exists false.
    if (wi == 0) continue;
    // Byte 1 packs two indexes and byte 2 an index and the tag: 21 hex is height 2 and depth 1, 0D
    // hex is italic 3 and tag 1.
    int hi = w.byte(at, 1) >> 4, di = w.byte(at, 1) & 15, ii = w.byte(at, 2) >> 2;
    if (wi >= nw || hi >= nh || di >= nd || ii >= ni)
      fault(format_text("character %d points past the end of a dimension table", c));
    TfmChar& ch = font.chars[static_cast<size_t>(c)];
    ch.exists = true;
    ch.width = w.whole(widths + wi);
    ch.height = w.whole(heights + hi);
    ch.depth = w.whole(depths + di);
    ch.italic = w.whole(italics + ii);
    ch.tag = w.byte(at, 2) & 3;
    ch.remainder = w.byte(at, 3);
  }
  // The boundary character and the left boundary's program.
  if (!font.program.empty()) {
    // A skip of 255 in the first step names the boundary character, and in the last step gives the
    // boundary program's start. With a single step, both tests look at the same one.
    if (font.program.front().skip == 255) font.boundary_char = font.program.front().next;
    const LigKernStep& last = font.program.back();
    if (last.skip == 255) font.boundary_program = 256 * last.op + last.remainder;
  }
  // Walks one program as its steps would be followed. A bad start or kern refuses the file, while
  // running off the end only adds a note.
  auto check_program = [&](int start, const char* whose, int c) {
    if (start < 0 || start >= nl)
      fault(format_text("the ligature program of %s %d starts past its table", whose, c));
    for (int i = start; i < nl;) {
      const LigKernStep& s = font.program[static_cast<size_t>(i)];
      if (s.skip <= 128 && s.is_kern() && s.kern_index() >= nk)
        fault(format_text("a kern of %s %d points past the kern table", whose, c));
      if (s.skip >= 128) return;
      // A skip of 0 goes to the next step and 3 passes over three. The index only grows, so the
      // walk must end.
      i += s.skip + 1;
    }
    font.notes.push_back(
        format_text("The ligature program of %s %d runs past the end of its table.", whose, c));
  };
  for (int c = 0; c < 256; ++c)
    if (font.chars[static_cast<size_t>(c)].exists && font.chars[static_cast<size_t>(c)].tag == 1)
      check_program(font.program_start(c), "character", c);
  if (font.boundary_program >= 0) check_program(font.boundary_program, "the boundary", 0);
  return font;
}

}  // namespace

int TfmFont::program_start(int c) const {
  if (c < 0 || c > 255 || !chars[static_cast<size_t>(c)].exists ||
      chars[static_cast<size_t>(c)].tag != 1)
    return -1;
  int start = chars[static_cast<size_t>(c)].remainder;
  // A start past the table is returned as it is, so that check_program can refuse it, instead of
  // being used as an index here.
  if (start >= static_cast<int>(program.size())) return start;
  const LigKernStep& first = program[static_cast<size_t>(start)];
  // A redirect is followed once: op 1 and remainder 44 lead to step 300.
  return first.skip > 128 ? 256 * first.op + first.remainder : start;
}

int32_t TfmFont::space() const {
  // A zero or negative parameter counts as not given; the fallback is 349525, a third of 1048576.
  if (params.size() >= 2 && params[1] > 0) return params[1];
  return (1 << 20) / 3;
}

std::optional<TfmFont> read_tfm(std::string_view file, std::string& error) {
  try {
    return parse(file);
  } catch (const TfmFault& f) {
    // Set only on failure; after a good read the caller's error text is unchanged.
    error = "This is not a usable TFM file: " + f.message + ".";
    return std::nullopt;
  }
}

}  // namespace sv::font
