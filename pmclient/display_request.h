// The drawing-request segment shared by svpm and its sender: the layout of
// the one request it holds, its three semaphores, and the request codes.
// Everything in it is little-endian; semaphores are 32-bit words, the other
// fields 16-bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/os2/kernel.h"

namespace sv::pm {

enum RequestCode : std::uint16_t {
  REQ_OPEN = 1,        // width, height
  REQ_BLANK_RECT = 2,  // left, right, top, bottom (inclusive)
  REQ_PAINT_ROW = 3,   // row, first colour, n, then boundaries b0 .. bn
  REQ_CLOSE = 4,
};

namespace request_offset {
inline constexpr std::size_t code = 0;
inline constexpr std::size_t request_sem = 4;
inline constexpr std::size_t done_sem = 8;
inline constexpr std::size_t end_sem = 12;
inline constexpr std::size_t arguments = 16;
}  // namespace request_offset

// The segment a sender allocates: room for a paint-row request of 32000
// segments.
inline constexpr std::uint32_t default_segment_size = 65536;
// The smallest segment svpm accepts: the header and the four arguments of a
// blank-rectangle request.
inline constexpr std::uint32_t least_segment_size = 24;

// A view of a mapped segment; reads and writes go through the bytes, so the
// layout holds on any host.
class RequestSegment {
 public:
  RequestSegment() = default;
  RequestSegment(void* base, std::uint32_t size)
      : base_(static_cast<std::uint8_t*>(base)), size_(size) {}
  bool attached() const { return base_ != nullptr; }
  std::uint32_t size() const { return size_; }
  void* base() const { return base_; }

  std::uint16_t code() const { return word(request_offset::code); }
  void set_code(std::uint16_t c) { set_word(request_offset::code, c); }
  // Argument i (16-bit) at offset 16 + 2i.
  std::uint16_t argument(std::size_t i) const { return word(request_offset::arguments + 2 * i); }
  std::int16_t signed_argument(std::size_t i) const {
    return static_cast<std::int16_t>(argument(i));
  }
  void set_argument(std::size_t i, std::uint16_t v) {
    set_word(request_offset::arguments + 2 * i, v);
  }
  // How many arguments fit in the segment.
  std::size_t argument_room() const {
    return size_ > request_offset::arguments ? (size_ - request_offset::arguments) / 2 : 0;
  }

  // Copies n bytes at offset out of the segment; false when they are not
  // all there (past its size, or cut off since by a sender that shrank it).
  // svpm reads each request through this, once.
  bool read(std::size_t offset, void* to, std::size_t n) const {
    if (base_ == nullptr || offset > size_ || n > size_ - offset) return false;
    if (read_hook_ != nullptr && !read_hook_(hook_context_, offset, n)) return false;
    return os2::read_segment(base_, static_cast<std::uint32_t>(offset), to,
                             static_cast<std::uint32_t>(n)) == os2::api_ok;
  }
  // A test's stand-in for a hostile sender: called before every read, it
  // may change the bytes, or answer false for bytes that are gone.
  using ReadHook = bool (*)(void* context, std::size_t offset, std::size_t n);
  void set_read_hook(ReadHook hook, void* context) {
    read_hook_ = hook;
    hook_context_ = context;
  }

  os2::RamSemaphore* request_sem() const { return semaphore(request_offset::request_sem); }
  os2::RamSemaphore* done_sem() const { return semaphore(request_offset::done_sem); }
  os2::RamSemaphore* end_sem() const { return semaphore(request_offset::end_sem); }

 private:
  std::uint16_t word(std::size_t at) const {
    return static_cast<std::uint16_t>(base_[at] | (base_[at + 1] << 8));
  }
  void set_word(std::size_t at, std::uint16_t v) {
    base_[at] = static_cast<std::uint8_t>(v);
    base_[at + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  os2::RamSemaphore* semaphore(std::size_t at) const {
    return reinterpret_cast<os2::RamSemaphore*>(base_ + at);
  }
  std::uint8_t* base_ = nullptr;
  std::uint32_t size_ = 0;
  ReadHook read_hook_ = nullptr;
  void* hook_context_ = nullptr;
};

// One request as svpm copied it out of the segment: the code and the
// arguments the request uses, each read from the segment once. Everything
// svpm checks and draws comes from the copy, so a sender that changes the
// segment meanwhile changes nothing that was checked.
struct RequestCopy {
  std::uint16_t code = 0;
  std::vector<std::uint16_t> arguments;
  std::uint16_t argument(std::size_t i) const { return i < arguments.size() ? arguments[i] : 0; }
  std::int16_t signed_argument(std::size_t i) const {
    return static_cast<std::int16_t>(argument(i));
  }
};

// Copies the request now in the segment. False when it cannot be read
// whole: the segment is cut short, or a paint row names more boundaries
// than the segment holds; such a request is an invalid message. A code that
// is no request is copied as it is, without arguments.
bool copy_request(const RequestSegment& segment, RequestCopy& copy);

}  // namespace sv::pm
