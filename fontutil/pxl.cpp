// The PXL directory entries read from words, and entries and trailers
// written as words.
#include "fontutil/pxl.h"

namespace sv::font {

// Packs and unpacks directory entries and trailers field by field, so the host's byte order and
// struct layout have no effect. entry_from_words reverses append_entry once the bytes have been
// joined into words.
PxlDirectoryEntry entry_from_words(const int32_t* words) {
  PxlDirectoryEntry e;
  uint32_t size = static_cast<uint32_t>(words[0]);
  uint32_t offsets = static_cast<uint32_t>(words[1]);
  e.width = static_cast<uint16_t>(size >> 16);
  e.height = static_cast<uint16_t>(size);
  // The cast to 16 bits restores the sign: 0xFFFE0003 gives x_offset -2 and y_offset 3.
  e.x_offset = static_cast<int16_t>(offsets >> 16);
  e.y_offset = static_cast<int16_t>(offsets);
  e.raster_ptr = words[2];
  e.tfm_width = words[3];
  return e;
}

void append_entry(std::string& out, const PxlDirectoryEntry& e) {
  append_half(out, e.width);
  append_half(out, e.height);
  append_half(out, e.x_offset);
  append_half(out, e.y_offset);
  append_word(out, e.raster_ptr);
  append_word(out, e.tfm_width);
}

void append_trailer(std::string& out, const PxlTrailer& t) {
  append_word(out, t.checksum);
  append_word(out, t.magnification);
  append_word(out, t.design_size);
  append_word(out, t.directory_ptr);
  append_word(out, t.pixel_id);
}

}  // namespace sv::font
