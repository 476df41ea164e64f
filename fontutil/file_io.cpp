// Byte sources and sinks over the run time's file variables.
#include "fontutil/file_io.h"

#include <algorithm>
#include <cstring>

namespace sv::font {

// Delivers first the element that the run time has already taken from the stream, if one is owed,
// then reads on from the stream itself; look_ahead_ keeps the account, so that no byte is lost or
// delivered twice.
size_t FileVarSource::read(uint8_t* data, size_t n) {
  if (var_.stream == nullptr || n == 0) return 0;
  size_t done = 0;
  if (look_ahead_) {
    done = std::min(n, var_.element.size());
    std::memcpy(data, var_.element.data(), done);
    look_ahead_ = false;
  }
  return done + dos::read_block(var_.stream, data + done, 1, n - done);
}

void FileVarSource::rewind() {
  dos::seek_element(var_, 0);
  look_ahead_ = var_.element_read;
}

size_t FileVarSource::remaining() const {
  if (var_.stream == nullptr) return 0;
  long size = dos::element_count(var_) * var_.element_size;
  long at = std::ftell(var_.stream);
  if (at < 0 || size < at) return 0;
  // The stream already stands behind the look-ahead element, so an undelivered one is added to the
  // bytes left.
  return static_cast<size_t>(size - at) + (look_ahead_ ? var_.element.size() : 0);
}

void FileVarSink::write(const uint8_t* data, size_t n) {
  if (var_.stream != nullptr && n > 0) dos::write_block(var_.stream, data, 1, n);
  written_ += n;
}

}  // namespace sv::font
