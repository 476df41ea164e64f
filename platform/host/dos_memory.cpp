// Emulated DOS conventional memory: first-fit blocks over one host buffer.
#include "platform/host/dos_memory.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <new>

namespace sv::host {

// The buffer comes from calloc, so it must go back through free and not through delete.
void DosMemory::FreeBytes::operator()(uint8_t* p) const { std::free(p); }

// The size is capped, then divided down: 100 bytes give 6 paragraphs. At least one paragraph is
// requested even for a size of 0, so that a null pointer can only mean failure.
DosMemory::DosMemory(uint32_t bytes)
    : total_(std::min(bytes, max_bytes) / paragraph_bytes),
      bytes_(static_cast<uint8_t*>(std::calloc(std::max<size_t>(total_, 1), paragraph_bytes))) {
  if (!bytes_) throw std::bad_alloc();
  if (total_ > 0) blocks_.push_back({0, total_, true});
}

uint16_t DosMemory::allocate(uint16_t paragraphs) {
  if (paragraphs == 0) return 0;
  for (size_t i = 0; i < blocks_.size(); ++i) {
    Block& b = blocks_[i];
    if (!b.free || b.size < paragraphs) continue;
    if (b.size > paragraphs) {
      Block rest{b.start + paragraphs, b.size - paragraphs, true};
      // The block is shrunk before the insert, which may move the vector's storage and leave b
      // dangling; hence the indexing afterwards. Taking 30 paragraphs from a free block of 100 at
      // offset 0 leaves 70 free at offset 30.
      b.size = paragraphs;
      blocks_.insert(blocks_.begin() + i + 1, rest);
    }
    blocks_[i].free = false;
    return uint16_t(first_segment + blocks_[i].start);
  }
  return 0;
}

bool DosMemory::free(uint16_t segment) {
  if (segment < first_segment) return false;
  uint32_t start = segment - first_segment;
  auto it = std::find_if(blocks_.begin(), blocks_.end(),
                         [start](const Block& b) { return b.start == start; });
  // A segment inside a block, or one already freed, is refused.
  if (it == blocks_.end() || it->free) return false;
  it->free = true;
  // Merge with the free neighbours, so that the largest block is honest.
  if (auto next = it + 1; next != blocks_.end() && next->free) {
    it->size += next->size;
    // erase returns the element after the removed one, so one step back is the freed block again.
    it = blocks_.erase(next) - 1;
  }
  if (it != blocks_.begin() && (it - 1)->free) {
    (it - 1)->size += it->size;
    blocks_.erase(it);
  }
  return true;
}

uint16_t DosMemory::largest_free_block() const {
  uint32_t largest = 0;
  for (const Block& b : blocks_)
    if (b.free) largest = std::max(largest, b.size);
  return uint16_t(std::min<uint32_t>(largest, 0xFFFF));
}

uint8_t* DosMemory::address(uint16_t segment) const {
  // The segment must lie inside the memory, as no range is checked; 0x1002 is byte 32.
  return bytes_.get() + size_t(segment - first_segment) * paragraph_bytes;
}

uint32_t dos_memory_from_environment(uint32_t default_bytes) {
  const char* text = std::getenv("SV_DOS_MEMORY");
  // Requiring a digit first keeps out the blanks and signs that strtoull would accept.
  if (text == nullptr || !std::isdigit(static_cast<unsigned char>(*text))) return default_bytes;
  char* end = nullptr;
  unsigned long long value = std::strtoull(text, &end, 10);
  if (*end == 'K' || *end == 'k') {
    value *= 1024;
    ++end;
  }
  // Anything left over rejects the whole value: "100K" gives 102400, "100KB" the default.
  if (*end != '\0') return default_bytes;
  return uint32_t(std::min<unsigned long long>(value, DosMemory::max_bytes));
}

}  // namespace sv::host
