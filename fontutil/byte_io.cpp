// Reading from memory, reading a source whole, and the formatting of the
// converters' message texts.
#include "fontutil/byte_io.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace sv::font {

// Memory reads are cut to the bytes left, giving 0 at the end; read_all relies on such short reads
// to stop.
size_t MemorySource::read(uint8_t* data, size_t n) {
  size_t count = std::min(n, data_.size() - at_);
  if (count > 0) std::memcpy(data, data_.data() + at_, count);
  at_ += count;
  return count;
}

std::string read_all(ByteSource& source) {
  std::string all;
  all.reserve(source.remaining());
  uint8_t chunk[65536];
  for (;;) {
    size_t got = source.read(chunk, sizeof chunk);
    all.append(reinterpret_cast<const char*>(chunk), got);
    // A source of exactly 65536 bytes needs a second read, which returns 0.
    if (got < sizeof chunk) return all;
  }
}

std::string format_text(const char* format, ...) {
  char small[256];
  va_list args;
  va_start(args, format);
  int needed = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (needed < 0) return {};
  // The count leaves out the terminating null, so 255 characters fit here and 256 do not.
  if (static_cast<size_t>(needed) < sizeof small) return std::string(small, needed);
  std::string big(static_cast<size_t>(needed) + 1, '\0');
  // The first vsnprintf used up args, so the list must be started again.
  va_start(args, format);
  std::vsnprintf(big.data(), big.size(), format, args);
  va_end(args);
  big.resize(static_cast<size_t>(needed));
  return big;
}

}  // namespace sv::font
