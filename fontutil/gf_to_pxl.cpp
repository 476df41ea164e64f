// The GF to PXL conversion: each code's last shipped character cut to its
// black pixels, with offsets, width and the trailer's design size, check
// sum and magnification.
#include "fontutil/gf_to_pxl.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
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
  // First what becomes of each character: whether it has a raster, a code
  // PXL holds, a box PXL holds, room among the rasters (each character of
  // a code in turn, as they are written); so that the output is made at its
  // full size at once, and not copied again and again as it grows.
  std::array<std::optional<TightBox>, gf_residues> boxes;
  std::array<std::string, gf_residues> why;
  int64_t words = 1;  // the id word
  for (int residue = 0; residue < gf_residues; ++residue) {
    const std::optional<GfChar>& ch = font->chars[residue];
    if (!ch || ch->code < 0 || ch->code >= char_codes) continue;
    boxes[residue] = tight_box(*ch, why[residue]);
    if (!boxes[residue]) continue;
    if (words + boxes[residue]->words() > pxl_raster_word_bound) {
      why[residue] = format_text("the font's rasters would pass %lld words",
                                 static_cast<long long>(pxl_raster_word_bound));
      boxes[residue].reset();
      continue;
    }
    words += boxes[residue]->words();
  }
  const size_t size = 4 * static_cast<size_t>(words + directory_words + trailer_words);
  std::unique_ptr<uint32_t[]> out(new uint32_t[size / 4]);  // each word set below
  uint32_t* to = out.get();
  *to++ = in_file_order(pixel_id_value);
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
    const std::optional<TightBox>& box = boxes[residue];
    if (!box) {
      say.write(format_text("Character %ld left out: %s.\n", code, why[residue].c_str()));
      continue;
    }
    if (!loc)
      say.write(format_text(
          "Character %ld has no locator in the postamble; its TFM width is taken as 0.\n", code));
    PxlDirectoryEntry& e = dir[code];
    e.width = static_cast<uint16_t>(box->width);
    e.height = static_cast<uint16_t>(box->height);
    e.x_offset = static_cast<int16_t>(box->x_offset);
    e.y_offset = static_cast<int16_t>(box->y_offset);
    e.raster_ptr = static_cast<int32_t>(to - out.get());
    e.tfm_width = loc ? loc->tfm_width : 0;
    to = put_tight_raster(*ch, *box, to);
    ++written;
  }
  if (!outside.empty())
    say.write(format_text("Character%s %s left out: a PXL font holds the codes 0 to 127 only.\n",
                          outside.size() == 1 ? "" : "s", listed(outside).c_str()));
  std::string tail;
  for (const PxlDirectoryEntry& e : dir) append_entry(tail, e);
  PxlTrailer trailer;
  trailer.checksum = font->checksum;
  trailer.magnification = magnification_of(font->hppp);
  trailer.design_size = font->design_size;
  trailer.directory_ptr = static_cast<int32_t>(words);
  append_trailer(tail, trailer);
  std::memcpy(to, tail.data(), tail.size());
  pxl.write(reinterpret_cast<const uint8_t*>(out.get()), size);
  say.write(format_text("%1ld character%s, %1ld bytes written to pixel file.\n", written,
                        written == 1 ? "" : "s", static_cast<long>(size)));
  say.write("All done.\n");
}

}  // namespace sv::font
