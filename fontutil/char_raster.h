// One character's raster as the GF reader, the PK reader and the proof
// sheet hold it, in the PXL layout, with the setting of runs of pixels a
// word at a time and the byte order of a raster word in a file.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace sv::font {

// One character's raster in the PXL layout: rows top first, each starting on
// a new 32-bit word, the first pixel in the high bit; the reference point
// x_offset pixels right of the left column and y_offset rows below the top.
struct CharRaster {
  int32_t width = 0, height = 0, x_offset = 0, y_offset = 0;
  std::vector<uint32_t> words;
  bool black(int32_t x, int32_t y) const;
};

// The largest raster a character is cut to, in pixels: far beyond any real
// font, far below what a damaged file can ask for.
constexpr int64_t raster_pixel_bound = 100000000;

// A raster word as a PXL file holds it in memory: most significant byte
// first, whatever the machine's order.
inline uint32_t in_file_order(uint32_t word) {
  if constexpr (std::endian::native == std::endian::little) return __builtin_bswap32(word);
  return word;
}

// What a row may hold when a run is set in it: black anywhere, or black
// only left of the run (a row painted left to right), so that only the
// run's first word need be merged with what is there.
enum class RowSoFar { anything, left_of_run };

// The order of the bytes of a row's words: the machine's, or the file's
// (in_file_order).
enum class WordOrder { machine, file };

// Sets pixels first .. end - 1 (first >= 0) of a row of words, the leftmost
// pixel in a word's high bit: the first and last words take a mask, the
// words between are filled whole. Inline: a character's raster is filled
// run by run.
template <RowSoFar so_far = RowSoFar::anything, WordOrder order = WordOrder::machine>
inline void set_pixels(uint32_t* row, int64_t first, int64_t end) {
  if (first >= end) return;
  const int64_t k = first >> 5, last = (end - 1) >> 5;
  uint32_t head = 0xFFFFFFFFu >> (first & 31);
  uint32_t tail = 0xFFFFFFFFu << (31 - ((end - 1) & 31));
  if constexpr (order == WordOrder::file) {
    head = in_file_order(head);
    tail = in_file_order(tail);
  }
  if (k == last) {
    row[k] |= head & tail;
    return;
  }
  row[k] |= head;
  for (int64_t j = k + 1; j < last; ++j) {
    row[j] = 0xFFFFFFFFu;
    // A run spans a few words: stored one by one, not through a call of
    // memset, which the compiler would make of this loop otherwise.
    asm("" : "+r"(j));
  }
  if constexpr (so_far == RowSoFar::left_of_run)
    row[last] = tail;
  else
    row[last] |= tail;
}

// `n` raster words put at `to` in file order, or back in the machine's
// (the same swap both ways), four at a time.
inline void swap_file_order(const uint32_t* from, size_t n, uint32_t* to) {
  size_t j = 0;
  if constexpr (std::endian::native == std::endian::little) {
    using Lanes = uint32_t __attribute__((vector_size(16)));
    for (; j + 4 <= n; j += 4) {
      Lanes v;
      std::memcpy(&v, from + j, sizeof v);
      v = v << 24 | (v & 0xFF00) << 8 | (v >> 8 & 0xFF00) | v >> 24;
      std::memcpy(to + j, &v, sizeof v);
    }
  }
  for (; j < n; ++j) to[j] = in_file_order(from[j]);
}

}  // namespace sv::font
