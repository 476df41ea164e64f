// Passing text read from files through the input map (the printer's
// to_internal) in bulk: the map normally leaves the printable characters
// alone, so runs of them are tested sixteen at a time and copied unchanged.
// Used by the reading of program lines and of the pool file.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "interp/types.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sv {

static_assert(std::endian::native == std::endian::little, "the first of eight bytes is the lowest");

using InputMap = std::array<ASCIICode, 256>;

inline constexpr InputMap identity_map = [] {
  InputMap map{};
  for (int c = 0; c < 256; ++c) map[c] = static_cast<ASCIICode>(c);
  return map;
}();

// The map leaves every character from the blank to the tilde as it is.
inline bool keeps_printable(const InputMap& map) {
  return std::memcmp(map.data() + ' ', identity_map.data() + ' ', '~' - ' ' + 1) == 0;
}

// The high bit of each of the eight bytes at `at` (the first in the lowest
// byte) that is below a blank or above a tilde, so not printable (line ends
// among them). Borrows and carries only run upwards, so the lowest bit set
// is always a byte that is not printable; bits above it may be stray.
inline uint64_t unprintable_bytes(const uint8_t* at) {
  constexpr uint64_t every_byte = 0x0101010101010101u;
  uint64_t x;
  std::memcpy(&x, at, sizeof x);
  const uint64_t below = (x - every_byte * ' ') & ~x;
  const uint64_t above = (x + every_byte * (127 - '~')) | x;
  return (below | above) & every_byte * 0x80;
}

// How many of the sixteen bytes at `at` come before the first one that is
// not printable (16 when all are).
inline int printable_prefix(const uint8_t* at) {
#if defined(__SSE2__)
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  const __m128i from_blank = _mm_sub_epi8(x, _mm_set1_epi8(' '));
  const __m128i printable =
      _mm_cmpeq_epi8(_mm_min_epu8(from_blank, _mm_set1_epi8('~' - ' ')), from_blank);
  return std::countr_zero(~static_cast<uint32_t>(_mm_movemask_epi8(printable)));
#else
  if (const uint64_t low = unprintable_bytes(at)) return std::countr_zero(low) / 8;
  if (const uint64_t high = unprintable_bytes(at + 8)) return 8 + std::countr_zero(high) / 8;
  return 16;
#endif
}

}  // namespace sv
