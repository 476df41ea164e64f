// The PXL to CHR text conversion: the header, the character blocks and their
// pictures, the id and length checks.
#include <gtest/gtest.h>

#include <algorithm>

#include "fontutil/chr_writer.h"
#include "tests/fontutil/font_samples.h"

namespace sv::font::test {
namespace {

// Converts PXL fonts built in memory to CHR text and compares both results: the text itself in out
// and the messages in say. One test fixes a whole output byte for byte; the others look at single
// pictures, labels or messages, mostly through helpers that convert a font of one character and
// cut out the part wanted. Damaged fonts are made by building a good one and overwriting fields of
// its directory, so that the rest of the file stays valid.
Converted to_chr(const std::string& input) { return convert(convert_pxl_to_chr, input); }

// The result is a decimal number whose digits are the octal digits of the code: 127 is 1 * 64 + 7
// * 8 + 7, so it becomes 177. The chrcode labels are written this way.
TEST(Rastxt, OctalCodes) {
  EXPECT_EQ(octal_digits_as_decimal(0), 0);
  EXPECT_EQ(octal_digits_as_decimal(8), 10);
  EXPECT_EQ(octal_digits_as_decimal(65), 101);
  EXPECT_EQ(octal_digits_as_decimal(127), 177);
}

TEST(Rastxt, WritesTheHeaderAndEveryBlockInRasterOrder) {
  // Code 65 is stored first, so it comes first although its code is larger.
  std::string pxl = build_pxl(
      {drawn(65, 0, 1, 1 << 20, {".*", "**"}), drawn(8, -3, -2, 2 << 20, {"*.*", ".**"})});
  Converted c = to_chr(pxl);
  // Some of the values follow from the input. The directory pointer is 5 because one id word and
  // four raster rows of one word each come before it. Left and right count columns from 1, and
  // depth is 1 minus the x offset, so -3 gives 4. Code 8 is labelled 10, its octal form.
  EXPECT_EQ(c.out,
            "Font file info :\n"
            "Number of char :128\n"
            "Checksum       :123456789\n"
            "Magnification  :1500\n"
            "Design size    :10485760\n"
            "Directory ptr  :5\n"
            "Pixel Id       :1001\n"
            "Max height     :2\n"
            "Max width      :3\n"
            "\fchrcode        :101\n"
            "height         :2\n"
            "width          :2\n"
            "right          :2\n"
            "left           :1\n"
            "depth          :1\n"
            "x offset       :0\n"
            "y offset       :1\n"
            "tfm width      :1048576\n"
            "raster width   :2\n"
            "internal width :2\n"
            "right kerning  :1\n"
            "top            :1\n"
            "bottom         :2\n"
            "data row count :2\n"
            "+-  \n"
            " .*\n"
            ":**\n"
            "\n"
            "\fchrcode        :10\n"
            "height         :2\n"
            "width          :3\n"
            "right          :3\n"
            "left           :1\n"
            "depth          :4\n"
            "x offset       :-3\n"
            "y offset       :-2\n"
            "tfm width      :2097152\n"
            "raster width   :6\n"
            "internal width :3\n"
            "right kerning  :1\n"
            "top            :1\n"
            "bottom         :2\n"
            "data row count :2\n"
            "  :    \n"
            "- +    \n"
            "   *.*\n"
            "   .**\n"
            "\n");
  // Comparing the whole text also proves that no warning was given for a good font.
  EXPECT_EQ(c.say,
            "\nThere are 2 characters.\n"
            "The maximum height is 2.\n"
            "The maximum width is 3.\n"
            "The magnification is 1500.\n"
            "The design size is 10485760.\n"
            "The pixel id is 1001.\n"
            "All done.\n");
}

// The lines of the picture of the only character: what follows its 15 labels.
std::string picture(const Glyph& g) {
  std::string chr = to_chr(build_pxl({g})).out;
  size_t at = chr.find('\f');
  // Each step moves to the start of the next line, beginning at the form feed that opens the
  // character block. After 15 steps, at is on the marker line, and the rest includes the empty
  // line that ends the block.
  for (int i = 0; i < 15; ++i) at = chr.find('\n', at) + 1;
  return chr.substr(at);
}

std::string label_value(const Glyph& g, const std::string& label) {
  std::string chr = to_chr(build_pxl({g})).out;
  // Every label is padded to 16 characters with its colon, so the value starts 16 after the match.
  // The caller must pass the padding too: it tells "right          :" from "right kerning  :".
  size_t at = chr.find(label) + 16;
  return chr.substr(at, chr.find('\n', at) - at);
}

// In the marker line, '-' stands in the column of the reference point and '+' in the column just
// left of the raster; ':' marks the row of the reference point in that same column. With x offset
// 1, '-' is at position 2, counted from 0, and with -3 it is at 0, left of the '+'. At x offset -1
// both fall on one column and '+' is the one written.
TEST(Rastxt, Pictures) {
  struct Case {
    const char* name;
    Glyph glyph;
    std::string picture;
  } cases[] = {
      {"reference inside the raster", drawn(1, 1, 0, 0, {"**", "*."}),
       "+ - \n"
       ":**\n"
       " *.\n\n"},
      {"x offset -3", drawn(1, -3, 0, 0, {"*"}),
       "- +  \n"
       "  :*\n\n"},
      {"reference on the last row", drawn(1, 0, 2, 0, {"*", "*", "*"}),
       "+- \n"
       " *\n"
       " *\n"
       ":*\n\n"},
      {"reference below the raster", drawn(1, 0, 3, 0, {"*", "*"}),
       "+- \n"
       "  \n"
       "  \n"
       " *\n"
       ":*\n\n"},
      {"reference above the raster", drawn(1, -1, -3, 0, {"*"}),
       ":  \n"
       "   \n"
       "+  \n"
       " *\n\n"},
      {"reference right of the raster: the marker line runs on to its column",
       drawn(1, 4, 0, 0, {"*", "*"}),
       "+    -\n"
       ":*\n"
       " *\n\n"},
      {"no black pixels", drawn(1, 0, 0, 0, {"...", "..."}),
       "+-   \n"
       ":\n"
       " \n\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(picture(c.glyph), c.picture) << c.name;
}

TEST(Rastxt, MeasuresOfWideAndEmptyCharacters) {
  // The leftmost black pixel is in column 40 of the first row and the rightmost in column 42 of
  // the second, so both measures must be taken over all rows and across the boundary after 32
  // bits.
  Glyph wide = drawn(1, 0, 0, 0, {std::string(39, '.') + "*", std::string(41, '.') + "*"});
  EXPECT_EQ(label_value(wide, "left           :"), "40");  // past the first word
  EXPECT_EQ(label_value(wide, "right          :"), "42");
  Glyph empty = drawn(1, 0, 0, 0, {"....", "...."});
  EXPECT_EQ(label_value(empty, "right          :"), "0");
  // With no black pixel, left is 33 even though the raster has only four columns, so it must not
  // be read as a column of the picture.
  EXPECT_EQ(label_value(empty, "left           :"), "33");
  EXPECT_EQ(label_value(empty, "data row count :"), "0");
}

TEST(Rastxt, SkipsEntriesWithoutRasterPointerOrHeight) {
  Converted c = to_chr(build_pxl(sample_font()));
  EXPECT_NE(c.say.find("There are 127 characters."), std::string::npos);  // code 4 has no rows
  // The line end in the search text matters: without it, codes such as 40 would match as well.
  // Code 4 is the same in octal.
  EXPECT_EQ(c.out.find("chrcode        :4\n"), std::string::npos);
  EXPECT_NE(c.out.find("chrcode        :177\n"), std::string::npos);
}

TEST(Rastxt, IdAndLengthChecks) {
  const std::string sorry = "Sorry, but I can't go on. Are you sure this is a PXL file?\n";
  const std::string wrong = "Wrong file id. Are you sure this is a PXL file?\n";
  std::string one_word;
  put32(one_word, 1001);
  std::string good = build_pxl({drawn(1, 0, 0, 0, {"*"})});
  struct Case {
    const char* name;
    std::string pxl;
    // Compared whole, so the order of the messages counts. An empty file also gets the warning
    // about its id, while a single word 1001 passes that check and fails only on length.
    std::string say;
  } cases[] = {
      {"empty", "",
       wrong + "The input file was only one byte long!\nThe file is too short!\n" + sorry},
      {"one word", one_word,
       "The input file was only one byte long!\nThe file is too short!\n" + sorry},
      {"short", good.substr(0, 1000), "The file is too short!\n" + sorry},
      {"ids differ", build_pxl({}, FontInfo{0, 1500, 10 << 20, 1001, 1002}),
       "Pxl Id at beginning of file does not match Pxl Id at end of file.\n"
       "No processing done.\n"},
  };
  for (const Case& c : cases) {
    Converted out = to_chr(c.pxl);
    EXPECT_EQ(out.say, c.say) << c.name;
    EXPECT_EQ(out.out, "") << c.name;
  }
  // Both ids 1002: a warning, and the font is converted all the same.
  Converted both = to_chr(build_pxl({drawn(1, 0, 0, 0, {"*"})}, FontInfo{0, 1500, 1, 1002, 1002}));
  EXPECT_EQ(both.say.substr(0, wrong.size()), wrong);
  EXPECT_NE(both.out.find("Pixel Id       :1002\n"), std::string::npos);
  EXPECT_NE(both.say.find("There are 1 characters."), std::string::npos);
}

// Sets fields of code c's directory entry in a PXL file built by build_pxl.
void patch_entry(std::string& pxl, int c, int at, std::initializer_list<uint8_t> bytes) {
  // The position is counted from the end, since the rasters before the directory vary in length.
  // With the three characters used below, the file has 2084 bytes, and byte 4 of the entry for
  // code 2 is at 2084 - 20 - 2048 + 32 + 4 = 52.
  size_t entry = pxl.size() - 20 - 512 * 4 + 16 * c + at;
  for (uint8_t b : bytes) pxl[entry++] = static_cast<char>(b);
}

TEST(Rastxt, DamagedEntriesAreSkippedAndTheRestConverted) {
  // Three characters stored in code order; the middle one damaged.
  std::vector<Glyph> font = {drawn(1, 0, 0, 0, {"*"}), drawn(2, 0, 0, 0, {"*"}),
                             drawn(3, 0, 0, 0, {"**"})};
  struct Case {
    const char* name;
    // Byte offset within the 16-byte entry: width at 0, height at 2, x offset at 4, y offset at 6,
    // each two bytes with the high byte first. So 0xFF, 0x01 at 2 makes the height 65281.
    int at;
    std::initializer_list<uint8_t> bytes;
    // The message expected first, or empty when the character must still be converted. The limit
    // is on the product: offsets of -32768 both ways give 32770 * 32770 = 1073872900 cells, while
    // the y offset alone gives 3 * 32770 = 98310.
    std::string said;
  } cases[] = {
      {"a height running past the end",
       2,
       {0xFF, 0x01},
       "The raster of character 2 runs past the end of the file; character skipped.\n"},
      {"width and height 65535",
       0,
       {0xFF, 0xFF, 0xFF, 0xFF},
       "The raster of character 2 runs past the end of the file; character skipped.\n"},
      {"both offsets -32768",
       4,
       {0x80, 0x00, 0x80, 0x00},
       "The picture of character 2 would have 1073872900 cells, more than 100000000; "
       "character skipped.\n"},
      {"y offset -32768 alone", 6, {0x80, 0x00}, ""},  // 3 columns, 32770 lines: written
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so that the damage of one does not carry over into the next.
    std::string pxl = build_pxl(font);
    patch_entry(pxl, 2, c.at, c.bytes);
    Converted out = to_chr(pxl);
    // Only the start is compared, because the usual summary follows. For the case with an empty
    // message this holds for whatever was said, and the count below decides.
    EXPECT_EQ(out.say.substr(0, c.said.size()), c.said);
    bool skipped = !c.said.empty();
    EXPECT_NE(out.say.find(skipped ? "There are 2 characters." : "There are 3 characters."),
              std::string::npos);
    EXPECT_EQ(out.out.find("chrcode        :2\n") == std::string::npos, skipped);
    // The characters after it keep their rasters, read from where their
    // pointers say when the damaged size would lose the place.
    size_t third = out.out.find("chrcode        :3\n");
    ASSERT_NE(third, std::string::npos);
    // Character 3 is the only one two pixels wide, so finding this row after its label shows that
    // it got its own raster and not its neighbour's.
    EXPECT_NE(out.out.find(":**\n", third), std::string::npos);
    // Leaves room for the 98310 cells of the tall picture, but fails if a damaged size lets the
    // output grow far beyond that.
    EXPECT_LT(out.out.size(), 400000u);
  }
  // The marker line of a reference point right of the raster counts too.
  EXPECT_EQ(picture_cells(PxlDirectoryEntry{2, 1, 9, 0, 1, 0}), int64_t{11} * 3);
}

}  // namespace
}  // namespace sv::font::test
