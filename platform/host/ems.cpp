// Emulated expanded-memory manager.
#include "platform/host/ems.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace sv::host {

namespace {

constexpr uint16_t max_ems_pages = 2048;  // 32 MB, the most a 4.0 manager addresses
constexpr int device_handle = 5;          // the DOS handle the device test gets

// The loop stops at the end of the shorter name, so the final comparison is true only when both
// ended together; a mere prefix does not match.
bool same_device_name(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::toupper(static_cast<unsigned char>(*a)) !=
        std::toupper(static_cast<unsigned char>(*b)))
      return false;
  return *a == *b;
}

}  // namespace

// A negative page count means no manager at all, while 0 is an installed manager without pages.
// The windows start on the shared unmapped_ page, so they are never null, and bytes written
// through one unmapped window show in the others.
ExpandedMemory::ExpandedMemory(int total_pages)
    : installed_(total_pages >= 0),
      total_pages_(uint16_t(std::clamp(total_pages, 0, int(max_ems_pages)))),
      unmapped_(new uint8_t[ems_page_bytes]()) {
  handles_.resize(1);  // handle 0 belongs to the operating system
  handles_[0].open = true;
  std::fill(std::begin(window_), std::end(window_), unmapped_.get());
}

// Each successful open returns the same handle and is merely counted, so the handle stays valid
// until close_device has been called as often.
int ExpandedMemory::open_device(const char* name) {
  if (!installed_ || !same_device_name(name, "EMMXXXX0")) return -1;
  ++open_devices_;
  return device_handle;
}

uint16_t ExpandedMemory::device_information(int handle) const {
  return handle == device_handle && open_devices_ > 0 ? 0x80C0 : 0;
}

uint8_t ExpandedMemory::output_status(int handle) const {
  return handle == device_handle && open_devices_ > 0 ? 0xFF : 0;
}

void ExpandedMemory::close_device(int handle) {
  if (handle == device_handle && open_devices_ > 0) --open_devices_;
}

// ah carries the function number in and the status out.
void ExpandedMemory::interrupt_67h(EmsRegisters& r) {
  switch (r.ah) {
    case 0x40:
      r.ah = ems_ok;
      break;
    case 0x41:
      r.bx = frame_segment;
      r.ah = ems_ok;
      break;
    case 0x42:
      r.bx = uint16_t(total_pages_ - allocated_pages_);
      r.dx = total_pages_;
      r.ah = ems_ok;
      break;
    case 0x43:
      allocate(r);
      break;
    case 0x44:
      map(r);
      break;
    case 0x45:
      release(r);
      break;
    case 0x46:
      r.al = version;
      r.ah = ems_ok;
      break;
    default:
      r.ah = ems_bad_function;
      break;
  }
}

// The order of the tests picks the status. With 64 pages in total and 60 allocated, a request for
// 65 is too many, 5 is not enough, and 4 succeeds.
void ExpandedMemory::allocate(EmsRegisters& r) {
  if (r.bx == 0) {
    r.ah = ems_zero_pages;
  } else if (r.bx > total_pages_) {
    r.ah = ems_too_many_pages;
  } else if (r.bx > total_pages_ - allocated_pages_) {
    r.ah = ems_not_enough_pages;
  } else {
    // A released handle is used again before the list grows. Its page list is empty, because
    // release clears it.
    auto free_handle =
        std::find_if(handles_.begin() + 1, handles_.end(), [](const Handle& h) { return !h.open; });
    if (free_handle == handles_.end()) free_handle = handles_.insert(handles_.end(), Handle{});
    free_handle->open = true;
    for (uint16_t i = 0; i < r.bx; ++i)
      free_handle->pages.emplace_back(new uint8_t[ems_page_bytes]());
    allocated_pages_ = uint16_t(allocated_pages_ + r.bx);
    // The handle number is the index in handles_, so entries must never be removed or reordered.
    r.dx = uint16_t(free_handle - handles_.begin());
    r.ah = ems_ok;
  }
}

void ExpandedMemory::map(EmsRegisters& r) {
  // Handle 0 is marked open, so it has to be refused separately.
  if (r.dx == 0 || r.dx >= handles_.size() || !handles_[r.dx].open) {
    r.ah = ems_bad_handle;
  } else if (r.al >= ems_physical_pages) {
    r.ah = ems_bad_physical_page;
  } else if (r.bx == 0xFFFF) {  // unmap
    window_[r.al] = unmapped_.get();
    r.ah = ems_ok;
  } else if (r.bx >= handles_[r.dx].pages.size()) {
    r.ah = ems_bad_logical_page;
  } else {
    // The window borrows a page that the handle owns, which is why release has to look for it.
    window_[r.al] = handles_[r.dx].pages[r.bx].get();
    r.ah = ems_ok;
  }
}

void ExpandedMemory::release(EmsRegisters& r) {
  if (r.dx == 0 || r.dx >= handles_.size() || !handles_[r.dx].open) {
    r.ah = ems_bad_handle;
    return;
  }
  Handle& h = handles_[r.dx];
  // Windows showing the handle's pages go back to the unmapped page before the pages are
  // destroyed; otherwise they would point at freed memory.
  for (uint8_t*& w : window_) {
    for (const auto& page : h.pages)
      if (w == page.get()) w = unmapped_.get();
  }
  // The count is taken while the pages are still listed, before clear empties them.
  allocated_pages_ = uint16_t(allocated_pages_ - h.pages.size());
  h.pages.clear();
  h.open = false;
  r.ah = ems_ok;
}

// The quotient picks the window and the remainder the byte in it: ems_page_bytes + 5 is byte 5 of
// window 1. The pointer follows the mapping of the moment, so it must be fetched again after a map
// or release.
uint8_t* ExpandedMemory::page_frame(uint16_t offset) {
  return window_[offset / ems_page_bytes] + offset % ems_page_bytes;
}

// Both "none" and "0" mean no manager, returned as -1. "5000" is cut to 2048, and "64K" gives the
// default because of its suffix.
int ems_pages_from_environment(int default_pages) {
  const char* text = std::getenv("SV_EMS");
  if (text == nullptr) return default_pages;
  if (std::strcmp(text, "none") == 0) return -1;
  if (!std::isdigit(static_cast<unsigned char>(*text))) return default_pages;
  char* end = nullptr;
  unsigned long value = std::strtoul(text, &end, 10);
  if (*end != '\0') return default_pages;
  if (value == 0) return -1;
  return int(std::min<unsigned long>(value, max_ems_pages));
}

}  // namespace sv::host
