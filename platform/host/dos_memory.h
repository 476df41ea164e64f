// Emulated DOS conventional memory: the blocks of paragraphs (16 bytes) that
// DOS hands out through its allocate, free and largest-block services. Owns a
// contiguous host buffer that stands for the memory above the program;
// segments are numbered as in real mode, starting at first_segment, so that
// segment 0 is never a block.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace sv::host {

inline constexpr uint32_t paragraph_bytes = 16;

class DosMemory {
 public:
  // The first segment of the emulated free memory and the end of
  // conventional memory (640 KB); the size is capped to fit between them.
  static constexpr uint16_t first_segment = 0x1000;
  static constexpr uint16_t end_segment = 0xA000;
  static constexpr uint32_t max_bytes = uint32_t(end_segment - first_segment) * paragraph_bytes;

  // bytes of free memory, rounded down to whole paragraphs and capped.
  explicit DosMemory(uint32_t bytes);
  DosMemory(const DosMemory&) = delete;
  DosMemory& operator=(const DosMemory&) = delete;

  // Allocate (function 48h): the segment of a new block of the given number
  // of paragraphs, first fit, or 0 when no free block is large enough.
  uint16_t allocate(uint16_t paragraphs);
  // Free (function 49h): false when segment does not start an allocated block.
  bool free(uint16_t segment);
  // The size in paragraphs of the largest free block (function 48h asked for
  // FFFFh paragraphs answers with it).
  uint16_t largest_free_block() const;
  // The host address of the first byte of a segment inside the memory.
  uint8_t* address(uint16_t segment) const;

  uint32_t total_paragraphs() const { return total_; }

 private:
  struct Block {
    uint32_t start;  // paragraph offset from first_segment
    uint32_t size;   // paragraphs
    bool free;
  };
  // The memory comes zeroed from the system and untouched: a run with few
  // pages in use never writes (or pays for) the rest.
  struct FreeBytes {
    void operator()(uint8_t* p) const;
  };
  uint32_t total_;
  std::unique_ptr<uint8_t, FreeBytes> bytes_;
  std::vector<Block> blocks_;  // in address order, covering all the memory
};

// The size of the emulated conventional memory, from the environment
// variable SV_DOS_MEMORY: bytes, or kilobytes with a K suffix ("100K").
// Unset or unreadable: default_bytes.
uint32_t dos_memory_from_environment(uint32_t default_bytes);

}  // namespace sv::host
