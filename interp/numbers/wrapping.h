// Plain 32-bit sums, differences and doublings: where the algorithms add
// coordinates without a test, the result is what a 32-bit two's-complement
// machine gives, wrapping around on overflow, and never undefined. (The
// saturating sum of the language is add_saturating in fixed_point.h.)
#pragma once

#include <cstdint>

namespace sv {

inline int32_t wrap_add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wrap_sub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t wrap_neg(int32_t a) { return static_cast<int32_t>(0u - static_cast<uint32_t>(a)); }
// |a|, with |-2^31| = -2^31 as the machine gives it.
inline int32_t wrap_abs(int32_t a) { return a < 0 ? wrap_neg(a) : a; }
inline int32_t wrap_mul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

}  // namespace sv
