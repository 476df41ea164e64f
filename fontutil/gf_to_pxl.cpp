// The GF to PXL conversion: each code's last shipped character cut to its
// black pixels, with offsets, width and the trailer's design size, check
// sum and magnification.
#include "fontutil/gf_to_pxl.h"

#include <algorithm>
#include <string>

#include "fontutil/gf_reader.h"
#include "fontutil/pxl.h"

namespace sv::font {
namespace {

// "1, 2 and 3" for the messages that name several characters.
std::string listed(const std::vector<long>& codes) {
  std::string text;
  for (size_t i = 0; i < codes.size(); ++i) {
    if (i > 0) text += i + 1 == codes.size() ? " and " : ", ";
    text += std::to_string(codes[i]);
  }
  return text;
}

}  // namespace

int32_t magnification_of(int32_t pixels_per_point) {
  // 5 x 72.27 / 65536 = 7227 / 1310720; halves away from zero.
  int64_t scaled = int64_t{pixels_per_point} * 7227;
  int64_t half = 1310720 / 2;
  return static_cast<int32_t>(scaled >= 0 ? (scaled + half) / 1310720
                                          : -((-scaled + half) / 1310720));
}

void convert_gf_to_pxl(ByteSource& gf, ByteSink& pxl, ByteSink& say) {
  std::string file = read_all(gf);
  say.write(format_text("%1ld bytes read from GF file.\n", static_cast<long>(file.size())));
  std::string error;
  std::optional<GfFont> font = read_gf(file, error);
  if (!font) {
    say.write("GF file is bad: " + error + "\n");
    say.write("No PXL file written.\n");
    return;
  }
  std::string out;
  // Room for the rasters, the directory and the trailer at once (the boxes
  // of the characters' begin-of-character commands hold their rasters), so
  // that the output is not copied again and again as it grows; but never
  // more than a few times the file, whatever a damaged box claims.
  size_t words_needed = 1;
  for (const std::optional<GfChar>& ch : font->chars)
    if (ch && !ch->runs.empty()) {
      const int64_t rows = ch->runs.front().row - ch->runs.back().row + 1;
      const int64_t columns = ch->max_col - ch->min_col + 1;
      if (rows > 0 && columns > 0 && columns <= 65535 && rows <= 65535)
        words_needed +=
            static_cast<size_t>(rows) * static_cast<size_t>(row_words(int32_t(columns)));
    }
  out.reserve(4 * std::min(words_needed, 2 * file.size() + 4096) + 16 * char_codes + 64);
  append_word(out, pixel_id_value);
  int64_t words = 1;
  PxlDirectory dir{};
  std::vector<long> outside;
  long written = 0;
  for (int residue = 0; residue < gf_residues; ++residue) {
    const std::optional<GfChar>& ch = font->chars[residue];
    const std::optional<GfLocator>& loc = font->locators[residue];
    if (!ch) {
      if (loc)
        say.write(format_text(
            "Character %d has a width in the postamble but no raster in the file; left out.\n",
            residue));
      continue;
    }
    long code = ch->code;
    if (code < 0 || code >= char_codes) {
      outside.push_back(code);
      continue;
    }
    std::string why;
    std::optional<CharRaster> raster = tight_raster(*ch, why);
    if (raster && words + static_cast<int64_t>(raster->words.size()) > pxl_raster_word_bound)
      why = format_text("the font's rasters would pass %lld words",
                        static_cast<long long>(pxl_raster_word_bound));
    if (!why.empty()) {
      say.write(format_text("Character %ld left out: %s.\n", code, why.c_str()));
      continue;
    }
    if (!loc)
      say.write(format_text(
          "Character %ld has no locator in the postamble; its TFM width is taken as 0.\n", code));
    PxlDirectoryEntry& e = dir[code];
    e.width = static_cast<uint16_t>(raster->width);
    e.height = static_cast<uint16_t>(raster->height);
    e.x_offset = static_cast<int16_t>(raster->x_offset);
    e.y_offset = static_cast<int16_t>(raster->y_offset);
    e.raster_ptr = static_cast<int32_t>(words);
    e.tfm_width = loc ? loc->tfm_width : 0;
    append_words(out, raster->words.data(), raster->words.size());
    words += static_cast<int64_t>(raster->words.size());
    ++written;
  }
  if (!outside.empty())
    say.write(format_text("Character%s %s left out: a PXL font holds the codes 0 to 127 only.\n",
                          outside.size() == 1 ? "" : "s", listed(outside).c_str()));
  for (const PxlDirectoryEntry& e : dir) append_entry(out, e);
  PxlTrailer trailer;
  trailer.checksum = font->checksum;
  trailer.magnification = magnification_of(font->hppp);
  trailer.design_size = font->design_size;
  trailer.directory_ptr = static_cast<int32_t>(words);
  append_trailer(out, trailer);
  pxl.write(reinterpret_cast<const uint8_t*>(out.data()), out.size());
  say.write(format_text("%1ld character%s, %1ld bytes written to pixel file.\n", written,
                        written == 1 ? "" : "s", static_cast<long>(out.size())));
  say.write("All done.\n");
}

}  // namespace sv::font
