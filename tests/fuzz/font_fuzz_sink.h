// An output for the font fuzz targets that counts what is written and ends
// the conversion past a bound, since a damaged font may ask for pictures of
// any size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fontutil/byte_io.h"

namespace sv::font::fuzz {

struct OutputBound {};

class BoundedSink : public ByteSink {
 public:
  using ByteSink::write;
  void write(const uint8_t*, size_t n) override {
    written_ += n;
    if (written_ > (size_t{4} << 20)) throw OutputBound{};
  }

 private:
  size_t written_ = 0;
};

}  // namespace sv::font::fuzz
