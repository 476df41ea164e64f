// The PXL raster font format: a file of big-endian 32-bit words holding the
// leading id, the rasters, a directory of 128 entries and a five-word trailer.
// This component owns the layout (field positions, row padding, sizes) and the
// conversions between words, bytes and the entry and trailer records; the
// converters decide what to check and what to say.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

namespace sv::font {

constexpr int32_t pixel_id_value = 1001;
constexpr int char_codes = 128;
constexpr int entry_words = 4;
constexpr int directory_words = char_codes * entry_words;  // 512
constexpr int trailer_words = 5;

struct PxlDirectoryEntry {
  uint16_t width = 0;   // pixels per row
  uint16_t height = 0;  // rows
  int16_t x_offset = 0;
  int16_t y_offset = 0;
  int32_t raster_ptr = 0;  // word index of the first raster word; 0: no character
  int32_t tfm_width = 0;   // fraction of the design size, 20 fraction bits
};

struct PxlTrailer {
  int32_t checksum = 0;
  int32_t magnification = 0;  // five times the resolution in pixels per inch
  int32_t design_size = 0;    // points, 20 fraction bits
  int32_t directory_ptr = 0;  // word index of the first directory word
  int32_t pixel_id = pixel_id_value;
};

using PxlDirectory = std::array<PxlDirectoryEntry, char_codes>;

// Words a raster row of the given width takes: rows start on a word boundary.
constexpr int32_t row_words(int32_t width) { return (width + 31) / 32; }

inline int32_t word_from_bytes(const uint8_t* b) {
  return static_cast<int32_t>(uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 |
                              uint32_t(b[3]));
}
inline void append_word(std::string& out, int32_t w) {
  uint32_t u = static_cast<uint32_t>(w);
  const char bytes[4] = {static_cast<char>(u >> 24), static_cast<char>(u >> 16),
                         static_cast<char>(u >> 8), static_cast<char>(u)};
  out.append(bytes, 4);
}
// Many words at once, each most significant byte first.
inline void append_words(std::string& out, const uint32_t* words, size_t n) {
  size_t at = out.size();
  out.resize(at + 4 * n);
  char* to = out.data() + at;
  for (size_t i = 0; i < n; ++i) {
    uint32_t u = words[i];
    if constexpr (std::endian::native == std::endian::little) u = __builtin_bswap32(u);
    std::memcpy(to + 4 * i, &u, 4);
  }
}
inline void append_half(std::string& out, int32_t h) {
  out += static_cast<char>(static_cast<uint32_t>(h) >> 8);
  out += static_cast<char>(h);
}

// An entry from its four words (first word first).
PxlDirectoryEntry entry_from_words(const int32_t* words);
// The 16 bytes of an entry in file order.
void append_entry(std::string& out, const PxlDirectoryEntry& entry);
// The 20 bytes of a trailer in file order.
void append_trailer(std::string& out, const PxlTrailer& trailer);

}  // namespace sv::font
