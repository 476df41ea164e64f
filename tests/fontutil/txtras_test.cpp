// The CHR text to PXL conversion: the round trip from PXL through CHR text,
// and hand-edited texts with the repairs the reader makes.
#include <gtest/gtest.h>

#include <functional>

#include "fontutil/chr_reader.h"
#include "fontutil/chr_writer.h"
#include "tests/fontutil/font_samples.h"

namespace sv::font::test {
namespace {

// Gives both results of the conversion: `out` holds the PXL bytes and `say` the messages. Most
// tests check the two together, since a repaired text still yields a file and only `say` tells
// that a repair was made.
Converted to_pxl(const std::string& input) { return convert(convert_chr_to_pxl, input); }

std::string to_chr(const std::string& pxl) { return convert(convert_pxl_to_chr, pxl).out; }

TEST(Txtras, RoundTripGivesBackTheRasters) {
  std::vector<Glyph> font = sample_font();
  FontInfo info;
  std::string chr = to_chr(build_pxl(font, info));
  Converted back = to_pxl(chr);
  ParsedPxl p = parse_pxl(back.out);
  EXPECT_EQ(p.info.checksum, info.checksum);
  EXPECT_EQ(p.info.magnification, info.magnification);
  EXPECT_EQ(p.info.design_size, info.design_size);
  EXPECT_EQ(p.info.first_id, 1001);
  EXPECT_EQ(p.info.last_id, 1001);
  // The directory starts at word directory_ptr and takes 128 entries of 16 bytes; five closing
  // words (20 bytes) follow. With the directory at word 2, the whole file is 8 + 2048 + 20 = 2076
  // bytes. A stray byte anywhere breaks the equality.
  EXPECT_EQ(p.directory_ptr * 4 + 128 * 16 + 20, back.out.size());
  for (const Glyph& g : font) {
    SCOPED_TRACE("code " + std::to_string(g.code));
    if (g.ink().empty()) {  // no rows, or a picture without pixels: no raster found
      EXPECT_EQ(p.glyphs.count(g.code), 0u);
      continue;
    }
    const Glyph& r = p.glyphs.at(g.code);
    // Equal ink alone would let a trimmed or padded raster pass if its offsets moved with it, so
    // the rows and both offsets are compared as well.
    EXPECT_EQ(r.ink(), g.ink());
    EXPECT_EQ(r.tfm_width, g.tfm_width);
    EXPECT_EQ(r.rows, g.rows);
    EXPECT_EQ(r.x_offset, g.x_offset);
    EXPECT_EQ(r.y_offset, g.y_offset);
  }
  // The codes in brackets, 15 to a line, in the order of the text (that of
  // the raster pointers); the rasters follow one another from word 1 on.
  EXPECT_EQ(back.say.substr(0, back.say.find(" \n") + 2),
            "[101][1][2][3]No raster found.\n[5][6][7][10][11][12][13][14][0][15][16] \n");
  // The codes said in brackets are octal: [101], the first one in the text, is 65 here.
  EXPECT_EQ(p.raster_ptr.at(65), 1u);
  EXPECT_EQ(back.say.find("missing"), std::string::npos);
  EXPECT_NE(back.say.find("Saved new directory pointer.\nAll done.\n"), std::string::npos);
  // A second round is a fixed point.
  Converted again = to_pxl(to_chr(back.out));
  // The first round had to correct the directory pointer. Its output carries the right one, so a
  // second round must change no byte and have no pointer to report.
  EXPECT_EQ(again.out, back.out);
  EXPECT_EQ(again.say.find("Saved new directory pointer."), std::string::npos);
}

TEST(Txtras, EveryPlaceOfTheReferencePointSurvivesTheRoundTrip) {
  // Offsets left of, on and inside the raster and right of it (past its last
  // column too), and likewise above, inside and below it, for a wide and a
  // narrow glyph: PXL to CHR text and back gives the same file, unrepaired.
  std::vector<Glyph> font;
  // Two shapes with 8 x offsets and 7 y offsets each make 112 glyphs, which fit the 128 codes. For
  // the one-pixel shape some offsets coincide (w - 1 is 0, for instance); the repeats do no harm,
  // as each glyph takes the next free code.
  const std::vector<std::vector<std::string>> shapes = {{"*..", "...", "..*"}, {"*"}};
  for (const std::vector<std::string>& rows : shapes) {
    int w = static_cast<int>(rows[0].size()), h = static_cast<int>(rows.size());
    for (int x : {-5, -1, 0, 1, w - 1, w, w + 1, w + 4})
      for (int y : {-4, -1, 0, 1, h - 1, h, h + 3})
        font.push_back(drawn(static_cast<int>(font.size()), x, y, px(w), rows));
  }
  ASSERT_LE(font.size(), 128u);
  std::string pxl = build_pxl(font);
  Converted back = to_pxl(to_chr(pxl));
  // Compared inside EXPECT_TRUE, so that a failure does not print two binary files.
  EXPECT_TRUE(back.out == pxl);
  EXPECT_EQ(back.say.find("does not match"), std::string::npos) << back.say;
  EXPECT_EQ(back.say.find("not found"), std::string::npos) << back.say;
}

// The values suit a font with a single raster word, which puts the directory at word 2. Cases with
// larger rasters keep this header, so their messages may include a corrected pointer; run_cases
// allows for such extra output.
const char* header_text =
    "Font file info :\n"
    "Number of char :128\n"
    "Checksum       :77\n"
    "Magnification  :1500\n"
    "Design size    :10485760\n"
    "Directory ptr  :2\n"
    "Pixel Id       :1001\n"
    "Max height     :1\n"
    "Max width      :1\n";

// The 15 labelled lines of a block; a label given in `drop` is left out.
std::string labels(int code, int height, int width, int x, int y, int tfm,
                   const std::string& drop = "") {
  // The digits of `code` are written as they stand but read back as octal, so labels(101, ...)
  // describes character 65 and labels(9, ...) a code that is refused.
  std::string out;
  auto line = [&](const std::string& label, long v) {
    // `drop` is matched as a prefix: "width" removes the width line but keeps "tfm width" and
    // "raster width". The empty string is a prefix of every label, so without the drop.empty()
    // test the default would leave out all the lines.
    if (label.compare(0, drop.size(), drop) != 0 || drop.empty())
      out += label + ":" + std::to_string(v) + "\n";
  };
  line("chrcode        ", code);
  line("height         ", height);
  line("width          ", width);
  line("right          ", 0);
  line("left           ", 0);
  line("depth          ", 0);
  line("x offset       ", x);
  line("y offset       ", y);
  line("tfm width      ", tfm);
  line("raster width   ", 0);
  line("internal width ", 0);
  line("right kerning  ", 0);
  line("top            ", 0);
  line("bottom         ", 0);
  line("data row count ", 0);
  return out;
}

// One text to convert, with what must be said about it and what the resulting font must hold. An
// empty `check` is skipped.
struct EditCase {
  const char* name;
  std::string text;
  std::vector<std::string> messages;  // each said, in this order
  std::function<void(const ParsedPxl&)> check;
};

void run_cases(const std::vector<EditCase>& cases) {
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    Converted out = to_pxl(c.text);
    // Each search starts where the last match ended, which enforces the order yet allows other
    // output in between. A message that is not found ends run_cases at once, so the later cases
    // are not run.
    size_t at = 0;
    for (const std::string& m : c.messages) {
      size_t found = out.say.find(m, at);
      ASSERT_NE(found, std::string::npos) << "missing \"" << m << "\" in:\n" << out.say;
      at = found + m.size();
    }
    if (c.check) c.check(parse_pxl(out.out));
  }
}

// Starts with a line end because the message comes while the line of bracketed codes is still
// open.
const char* mismatch =
    "\nCharacter raster does not match saved information.\nCorrect information has been saved.\n";

TEST(Txtras, HeaderRepairsAndRefusals) {
  std::string body = "\f" + labels(1, 1, 1, -1, -1, 5) + "+\n*\n";
  // 17 is the length of "Font file info :" with its line end, so just the title is cut off and all
  // labelled values stay.
  std::string no_first_line = std::string(header_text).substr(17) + body;
  Converted ok = to_pxl(no_first_line);
  const std::string warning =
      "Font file header missing. Is this really a CHR file?\nI will try to continue anyway.\n";
  EXPECT_EQ(ok.say.substr(0, warning.size()), warning);
  // The title's absence must not cost the line that follows it: no header value may be reported as
  // missing.
  EXPECT_EQ(ok.say.find("missing. Substituting"), std::string::npos);
  EXPECT_EQ(parse_pxl(ok.out).glyphs.at(1).rows, std::vector<std::string>{"*"});

  const std::string sorry = "Sorry, but I can't go on. Are you sure this is a CHR file?\n";
  Converted garbage = to_pxl("this is not a font\nat all\n");
  EXPECT_NE(garbage.say.find("No font header information found.\n" + sorry), std::string::npos);
  EXPECT_EQ(garbage.out, "");
  // A missing header value is first reported as 0, like a missing character label, but here the
  // conversion is then refused and nothing is written. A character with a missing label is
  // repaired from its picture instead.
  Converted partial = to_pxl("Font file info :\nChecksum       :1\n" + body);
  EXPECT_NE(partial.say.find("Magnification  : value missing. Substituting 0.\n"),
            std::string::npos);
  EXPECT_NE(partial.say.find("Font header fields missing.\n" + sorry), std::string::npos);
  EXPECT_EQ(partial.out, "");
  EXPECT_NE(to_pxl("").say.find("No font header information found.\n"), std::string::npos);
}

TEST(Txtras, HandEditedCharacters) {
  // A std::string, because the cases append literals to it with +, which two plain character
  // pointers do not allow.
  std::string h = header_text;
  std::vector<EditCase> cases = {
      {"missing width line",
       h + "\f" + labels(1, 2, 2, 0, 1, 9, "width") + "+-\n .*\n:**\n",
       {"[1]", "width          : value missing. Substituting 0.\n", mismatch},
       [](const ParsedPxl& p) {
         // The width comes from the picture, not from the substituted 0. The tfm width of 9 shows
         // that the labels after the gap are still matched to their own values.
         const Glyph& g = p.glyphs.at(1);
         EXPECT_EQ(g.w(), 2);
         EXPECT_EQ(g.x_offset, 0);
         EXPECT_EQ(g.y_offset, 1);
         EXPECT_EQ(g.tfm_width, 9);
       }},
      {"missing last label line: the picture keeps its first line",
       h + "\f" + labels(1, 2, 2, 0, 1, 9, "data row count") + "+-\n .*\n:**\n",
       {"data row count : value missing. Substituting 0.\n"},
       [](const ParsedPxl& p) {
         const Glyph& g = p.glyphs.at(1);
         EXPECT_EQ(g.rows, (std::vector<std::string>{".*", "**"}));
         EXPECT_EQ(g.x_offset, 0);
         EXPECT_EQ(g.y_offset, 1);
       }},
      {"misspelt last label line is not read as picture",
       h + "\f" + labels(1, 2, 2, 0, 1, 9, "data row count") + "Data row count :0\n+-\n .*\n:**\n",
       {"data row count : value missing. Substituting 0.\n"},
       [](const ParsedPxl& p) {
         // The capital D keeps the line from matching its label. Taken for the line of marks, it
         // would hide the real "+-" line below it, and the offsets would be lost.
         const Glyph& g = p.glyphs.at(1);
         EXPECT_EQ(g.x_offset, 0);
         EXPECT_EQ(g.y_offset, 1);
       }},
      {"neither mark",
       h + "\f" + labels(1, 1, 1, -1, -1, 0) + "\n*\n",
       {"origin(+) and x offset (-) not found. Using 0 for both.\n"},
       [](const ParsedPxl& p) {
         // Adjacent marks "+-" mean an x offset of 0, so using 0 for both positions gives -1,
         // which agrees with the labels.
         EXPECT_EQ(p.glyphs.at(1).x_offset, -1);
         EXPECT_EQ(p.glyphs.at(1).y_offset, -1);
       }},
      {"rows of 32 and 33",
       h + "\f" + labels(1, 1, 32, 0, 0, 0) + "+-\n:" + std::string(32, '*') + "\n\f" +
           labels(2, 1, 33, 0, 0, 0) + "+-\n:*" + std::string(31, '.') + "*\n",
       {"[1][2]"},
       [](const ParsedPxl& p) {
         // Word 0 holds the file's id, so rasters begin at word 1. Each row is rounded up to whole
         // 32-pixel words: 1 + 1 = 2 for the second raster, 2 + 2 = 4 for the directory. The last
         // pixel of the 33 sits alone in its second word.
         EXPECT_EQ(p.raster_ptr.at(1), 1u);
         EXPECT_EQ(p.raster_ptr.at(2), 2u);  // one word for 32
         EXPECT_EQ(p.directory_ptr, 4u);     // two for 33
         EXPECT_EQ(p.glyphs.at(2).rows[0], "*" + std::string(31, '.') + "*");
       }},
      {"minus right after plus",
       h + "\f" + labels(1, 1, 1, 0, 0, 0) + "+-\n:*\n",
       {},
       [](const ParsedPxl& p) { EXPECT_EQ(p.glyphs.at(1).x_offset, 0); }},
      {"pixels not reaching column 1",
       h + "\f" + labels(1, 2, 4, 0, 1, 0) + "+-\n ..**\n:..*.\n",
       {mismatch},
       [](const ParsedPxl& p) {
         // The two blank columns on the left are cut, so the width falls from 4 to 2 and the x
         // offset from 0 to -2. The first black pixel stays in place: 2 - 0 before, 0 - (-2)
         // after.
         const Glyph& g = p.glyphs.at(1);
         EXPECT_EQ(g.rows, (std::vector<std::string>{"**", "*."}));
         EXPECT_EQ(g.x_offset, -2);  // the reference point stays where it was
         EXPECT_EQ(g.y_offset, 1);
       }},
      {"uneven and unrecognised",
       h + "\f" + labels(1, 3, 3, 0, 0, 0) + "+-\n:***\n *x*\n **\n",
       {"Unrecognized character. Assuming period.\n",
        "Character has uneven width. Processing as is.\n"},
       [](const ParsedPxl& p) {
         // The unknown x becomes a period, and the short last row is filled up with one on the
         // right.
         EXPECT_EQ(p.glyphs.at(1).rows, (std::vector<std::string>{"***", "*.*", "**."}));
       }},
      {"duplicate marks, minus alone",
       h + "\f" + labels(1, 1, 1, 0, 0, 0) + "+ + -\n:*\n\f" + labels(2, 1, 1, 0, 0, 0) +
           " - -\n *\n",
       {"duplicate origin (+) found\n", "duplicate x offset (-) found.\n",
        "origin (+) not found. Substituting 0.\n"},
       [](const ParsedPxl& p) {
         // The first plus counts: the minus stands four columns after it, and adjacent marks mean
         // 0, hence 3. Measured from the second plus, the offset would be 1.
         EXPECT_EQ(p.glyphs.at(1).x_offset, 3);
         EXPECT_EQ(p.glyphs.at(2).x_offset, 1);
       }},
      {"no raster, no labels, bad code",
       h + "\f" + labels(1, 1, 1, 0, 0, 7) + "+-\n\f" + "garbage\n\f" + labels(9, 1, 1, 0, 0, 0) +
           "+-\n:*\n\f" + labels(2, 1, 1, 0, 0, 0) + "+-\n:*\n",
       {"No raster found.\n", "Didn't find chr_code.\n", "No character header information found.\n",
        "Character code 9 is not an octal code from 0 to 177; character skipped.\n", "[2]",
        "All done.\n"},
       [](const ParsedPxl& p) {
         // A bad block costs only itself, and the good one after it is still converted. The block
         // without a code must not end up as character 0.
         EXPECT_EQ(p.glyphs.count(1), 0u);  // its record is all zeros
         EXPECT_EQ(p.glyphs.count(0), 0u);
         EXPECT_EQ(p.glyphs.size(), 1u);
       }},
      {"reference mark in a later row, reference one row above",
       h + "\f" + labels(1, 3, 1, 0, 2, 0) + "+-\n *\n *\n:*\n\f" + labels(2, 1, 1, 0, -1, 0) +
           "+-\n *\n",
       {},
       [](const ParsedPxl& p) {
         // The colon in front of a row marks the reference row: here it is the third, row 2. The
         // second character has no colon, and its reference row lies just above row 0, at -1.
         EXPECT_EQ(p.glyphs.at(1).y_offset, 2);
         EXPECT_EQ(p.glyphs.at(2).y_offset, -1);
       }},
      {"last character ends at the end of the file without a line end",
       h + "\f" + labels(1, 1, 2, 0, 0, 0) + "+-\n:**",
       {"All done.\n"},
       [](const ParsedPxl& p) { EXPECT_EQ(p.glyphs.at(1).rows[0], "**"); }},
  };
  run_cases(cases);
}

TEST(Txtras, CarriageReturnsReadLikeLineFeeds) {
  std::string text =
      std::string(header_text) + "\f" + labels(101, 2, 2, -1, 1, 3) + "+  \n .*\n:**\n";
  std::string crlf;
  // Puts a carriage return before every line feed. If it counted as a line end of its own or as a
  // pixel, the labels or the picture would come out differently.
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(to_pxl(crlf).out, to_pxl(text).out);
  // Checked on its own because two empty or equally wrong outputs would pass the comparison above.
  EXPECT_EQ(parse_pxl(to_pxl(crlf).out).glyphs.at(65).rows, (std::vector<std::string>{".*", "**"}));
}

TEST(Txtras, KeepsTheDirectoryPointerWhenItIsRight) {
  std::string text = std::string(header_text) + "\f" + labels(1, 1, 1, 0, 0, 0) + "+-\n:*\n";
  Converted c = to_pxl(text);  // one raster word: the directory at word 2
  // Compares everything said, so any repair message, such as one about a new directory pointer,
  // fails the test.
  EXPECT_EQ(c.say, "[1]\nAll done.\n");  // the line of codes is ended first
  EXPECT_EQ(parse_pxl(c.out).directory_ptr, 2u);
  EXPECT_EQ(parse_pxl(c.out).info.checksum, 77);
}

}  // namespace
}  // namespace sv::font::test
