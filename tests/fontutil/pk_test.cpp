// The PXL to PK conversion, checked by decoding its output with the
// independent reader and comparing pixel by pixel and field by field.
#include <gtest/gtest.h>

#include <cmath>

#include "fontutil/pk_writer.h"
#include "tests/fontutil/font_samples.h"
#include "tests/fontutil/pk_reader.h"

namespace sv::font::test {
namespace {

Converted to_pk(const std::string& input) { return convert(convert_pxl_to_pk, input); }

// Nybbles of a packed number as the format describes them, spelt apart from
// the writer's own routine.
int64_t format_nybbles(int64_t v, int d) {
  if (v <= d) return 1;
  if (v <= (13 - d) * 16 + d) return 2;
  int64_t w = v - (13 - d) * 16 - d + 15, digits = 0;
  for (; w > 0; w /= 16) ++digits;
  return 2 * digits - 1;
}

TEST(PackedNumbers, SizesAtTheBoundariesOfTheForms) {
  struct Case {
    int64_t v;
    int d;
    int nybbles;
  } cases[] = {{1, 0, 2},    {1, 1, 1},    {13, 13, 1},   {14, 13, 3},      {193, 1, 2},
               {194, 1, 3},  {208, 0, 2},  {209, 0, 3},   {448, 0, 3},      {449, 0, 5},
               {4288, 0, 5}, {4289, 0, 7}, {65536, 5, 7}, {1 << 20, 13, 11}};
  for (const Case& c : cases)
    EXPECT_EQ(packed_number_nybbles(c.v, c.d), c.nybbles) << c.v << " with " << c.d;
}

TEST(PackedNumbers, OnePassCountsEqualTheDirectCountForEveryParameter) {
  Lcg rng{7};
  const int64_t scales[] = {14, 209, 450, 4300, 70000, 1100000};
  for (int trial = 0; trial < 400; ++trial) {
    std::vector<int32_t> runs;
    int n = 1 + static_cast<int>(rng.next() % 40);
    for (int i = 0; i < n; ++i) {
      int64_t scale = scales[rng.next() % 6];
      int32_t v = 1 + static_cast<int32_t>(rng.next() % scale);
      runs.push_back(rng.next() % 8 == 0 ? -(v % 300 + 1) : v);
    }
    std::array<int64_t, packing_candidates> counts = run_list_nybbles(runs);
    for (int d = 0; d < packing_candidates; ++d) {
      int64_t direct = 0;
      for (int32_t e : runs)
        direct += e == -1 ? 1 : e < 0 ? 1 + format_nybbles(-e, d) : format_nybbles(e, d);
      ASSERT_EQ(counts[d], direct) << "trial " << trial << " parameter " << d;
    }
  }
}

TEST(Units, ResolutionAndEscapement) {
  EXPECT_EQ(pixels_per_point(1500), 272046);  // 300 pixels per inch
  EXPECT_EQ(pixels_per_point(-5), -907);      // the low half taken as signed
  EXPECT_EQ(pixels_per_point(0x10000 + 1500), 272046);
  // One design size at 10 points and 300 pixels per inch: 41.51 pixels.
  EXPECT_EQ(escapement_pixels(1 << 20, 10 << 20, 1500), 42);
  EXPECT_EQ(escapement_pixels(-(1 << 20), 10 << 20, 1500), -42);
  EXPECT_EQ(escapement_pixels(0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF), 0x7FFFFFFF);  // held in range
}

int32_t expected_dx(int32_t tfm, const FontInfo& info) {
  double x = tfm * (static_cast<double>(info.design_size / 16) * info.magnification) /
             (361.35 * 68719476736.0);
  return static_cast<int32_t>(x >= 0 ? std::floor(x + 0.5) : std::ceil(x - 0.5));
}

TEST(Bitpak, SampleFontDecodesToTheSameGlyphs) {
  std::vector<Glyph> font = sample_font();
  FontInfo info;
  std::string pxl = build_pxl(font, info);
  Converted c = to_pk(pxl);
  PkFile pk = read_pk(c.out);

  EXPECT_EQ(pk.comment, "BITPAK 2.2 output");
  EXPECT_EQ(pk.design_size, info.design_size);
  EXPECT_EQ(pk.checksum, info.checksum);
  EXPECT_EQ(pk.hppp, 272046);
  EXPECT_EQ(pk.vppp, 272046);
  EXPECT_EQ(c.out.size() % 4, 0u);
  EXPECT_EQ(static_cast<uint8_t>(c.out[pk.postamble_at]), 245);
  EXPECT_LT(c.out.size() - pk.postamble_at, 5u);
  EXPECT_EQ(c.say, std::to_string(pxl.size()) + " bytes read from pixel file.\n" +
                       std::to_string(c.out.size()) + " bytes written to packed file.\n");

  ASSERT_EQ(pk.order.size(), 128u);
  for (int i = 0; i < 128; ++i) EXPECT_EQ(pk.order[i], i);  // in code order
  for (const Glyph& g : font) {
    SCOPED_TRACE("code " + std::to_string(g.code));
    const PkGlyph& p = pk.glyphs.at(g.code);
    EXPECT_EQ(p.width, g.w());
    EXPECT_EQ(p.height, g.h());
    EXPECT_EQ(p.x_offset, g.x_offset);
    EXPECT_EQ(p.y_offset, g.y_offset);
    EXPECT_EQ(p.tfm_width, g.tfm_width);
    EXPECT_EQ(p.form == 2 ? p.dx : p.dx * 65536, expected_dx(g.tfm_width, info) * 65536);
    std::vector<std::string> rows;
    for (int y = 0; y < g.h(); ++y) {
      std::string r;
      for (int x = 0; x < g.w(); ++x) r += g.black(x, y) ? '*' : '.';
      rows.push_back(r);
    }
    EXPECT_EQ(p.rows, rows);
  }

  // The preamble forms and raster kinds at the codes chosen for them.
  struct Expect {
    int code, form, dyn_f;  // dyn_f -1: any run-encoded parameter
    bool black_first;
  } expect[] = {
      {4, 0, 14, true},   // no raster: bitmap form, black first
      {5, 0, -1, true},   // solid: one black run
      {8, 1, -1, true},   // 300 wide
      {9, 2, -1, true},   // negative TFM width
      {10, 1, 14, true},  // a bitmap of 1016 bytes does not fit the short form
      {11, 0, 14, true},  // 1015 bytes do
  };
  for (const Expect& e : expect) {
    const PkGlyph& p = pk.glyphs.at(e.code);
    EXPECT_EQ(p.form, e.form) << e.code;
    if (e.dyn_f >= 0)
      EXPECT_EQ(p.dyn_f, e.dyn_f) << e.code;
    else
      EXPECT_LT(p.dyn_f, 14) << e.code;
    EXPECT_EQ(p.black_first, e.black_first) << e.code;
  }
  EXPECT_EQ(pk.glyphs.at(9).dy, 0);
  EXPECT_EQ(pk.glyphs.at(5).repeat_counts, 0);  // all-black rows merge into one run
  EXPECT_GT(pk.glyphs.at(1).repeat_counts, 0);
  // Every encoding of the format was used somewhere.
  EXPECT_GT(pk.one_nybble, 0);
  EXPECT_GT(pk.two_nybble, 0);
  EXPECT_GT(pk.multi_nybble, 0);
  EXPECT_GT(pk.repeat_14, 0);
  EXPECT_GT(pk.repeat_15, 0);
  EXPECT_GT(pk.bitmaps, 0);
  EXPECT_GT(pk.run_encoded, 0);
}

PkGlyph only_glyph(const std::vector<Glyph>& font) {
  PkFile pk = read_pk(to_pk(build_pxl(font)).out);
  EXPECT_EQ(pk.glyphs.size(), 1u);
  return pk.glyphs.begin()->second;
}

TEST(Bitpak, ChoiceOfThePackingParameter) {
  // Three runs of 4, 8 and 4: 3 nybbles from parameter 8 on, 2 bytes like the
  // bitmap; the run encoding stays, with the largest of the equal parameters.
  PkGlyph tie = only_glyph({drawn(1, 0, 0, 0, {"****....", "....****"})});
  EXPECT_EQ(tie.dyn_f, 13);
  EXPECT_TRUE(tie.black_first);
  // Runs of 208 take 2 nybbles only with parameter 0.
  std::vector<std::string> stripes = {std::string(208, '*'), std::string(208, '.'),
                                      std::string(208, '*'), std::string(208, '.')};
  PkGlyph zero = only_glyph({drawn(1, 0, 0, 0, stripes)});
  EXPECT_EQ(zero.dyn_f, 0);
  EXPECT_EQ(zero.rows, stripes);
  // A raster starting white has no black-first flag.
  EXPECT_FALSE(only_glyph({drawn(1, 0, 0, 0, {".*", "*."})}).black_first);
}

TEST(Bitpak, PaddingBitsDoNotMakeUniformRowsRepeat) {
  // Rows of white pixels whose padding bits are set, twice, then a row with
  // ink: the white rows must stay part of the white run.
  std::string pxl = build_pxl({drawn(1, 0, 0, 0, {"........", "........", "*......."})});
  for (size_t word : {1, 2}) pxl[4 * word + 3] = '\xFF';
  PkGlyph g = read_pk(to_pk(pxl).out).glyphs.at(1);
  EXPECT_EQ(g.rows, (std::vector<std::string>{"........", "........", "*......."}));
  EXPECT_EQ(g.repeat_counts, 0);
}

TEST(Bitpak, EntriesWithoutRasterPointerAreSkipped) {
  std::string pxl = build_pxl({drawn(65, 0, 0, 0, {"*"})});
  size_t entry = pxl.size() - 20 - 512 * 4 + 66 * 16;
  pxl[entry + 1] = 5;  // width 5, height 5, pointer 0
  pxl[entry + 3] = 5;
  PkFile pk = read_pk(to_pk(pxl).out);
  EXPECT_EQ(pk.order, std::vector<int>{65});
}

// An empty font with `extra` zero words before the directory.
std::string padded_empty_font(uint32_t extra) {
  std::string pxl = build_pxl({});
  pxl.insert(4, std::string(4 * extra, '\0'));
  size_t at = pxl.size() - 8;
  uint32_t ptr = get32(pxl, at) + extra;
  std::string p;
  put32(p, ptr);
  pxl.replace(at, 4, p);
  return pxl;
}

TEST(Bitpak, RefusedFiles) {
  std::string good = build_pxl({drawn(1, 0, 0, 0, {"*"})});
  std::string first_wrong = good, both_wrong = good, dir_outside = good, raster_outside = good;
  first_wrong[3] = static_cast<char>(1002 & 0xFF);
  both_wrong = build_pxl({drawn(1, 0, 0, 0, {"*"})}, FontInfo{0, 1500, 10 << 20, 1002, 1002});
  std::string p;
  put32(p, static_cast<uint32_t>(good.size() / 4));
  dir_outside.replace(good.size() - 8, 4, p);
  raster_outside[good.size() - 20 - 512 * 4 + 16 + 10] = 0x10;  // raster pointer 4097
  std::string bytes_read = std::to_string(good.size()) + " bytes read from pixel file.\n";
  struct Case {
    const char* name;
    std::string pxl;
    std::string say;
  } cases[] = {
      {"empty", "", " PXL file is bad\n"},
      {"partial word", "abc", "0 bytes read from pixel file.\n PXL file is bad\n"},
      {"first id", first_wrong, bytes_read + " PXL file is bad\n"},
      {"both ids 1002", both_wrong, bytes_read + " PXL file is bad\n"},
      {"directory outside", dir_outside,
       bytes_read + " Directory pointer lies outside the pixel file!\n"},
      // Refused after the preamble was packed: still nothing is written.
      {"raster outside", raster_outside,
       bytes_read + " Raster of character 1 lies outside the pixel file!\n"},
      {"over 40000 words", padded_empty_font(40001 - 518),
       "160004 bytes read from pixel file.\n I don't think that there will be enough memory.\n"},
      {"over 50000 words", padded_empty_font(60000),
       " Bitpak memory size exceeded on load of pixel file!\n"},
  };
  for (const Case& c : cases) {
    Converted out = to_pk(c.pxl);
    EXPECT_EQ(out.say, c.say) << c.name;
    EXPECT_EQ(out.out, "") << c.name;
  }
  EXPECT_EQ(to_pk(padded_empty_font(40000 - 518)).say,
            "160000 bytes read from pixel file.\n40 bytes written to packed file.\n");
}

TEST(Bitpak, RunListBoundEndsTheRun) {
  // A checkerboard has a run for every pixel: 51200 runs do not fit in what
  // the working memory leaves.
  std::vector<std::string> rows;
  for (int y = 0; y < 200; ++y) {
    std::string r;
    for (int x = 0; x < 256; ++x) r += (x + y) % 2 ? '*' : '.';
    rows.push_back(r);
  }
  Converted c = to_pk(build_pxl({drawn(0, 0, 0, 0, rows)}));
  EXPECT_NE(c.say.find(" Out of memory while saving character counts!\n"), std::string::npos);
  EXPECT_EQ(c.say.find("bytes written"), std::string::npos);
  EXPECT_EQ(c.out, "");
}

}  // namespace
}  // namespace sv::font::test
