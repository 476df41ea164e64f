// Emulated expanded-memory manager: the device "EMMXXXX0" that tells a
// program the manager is installed, and the interrupt-67h functions 40h-46h
// (status, page frame, page counts, allocate, map, free, version). Owns the
// logical pages of 16 KB (host memory, taken when a handle allocates them)
// and the 64 KB page frame of four physical pages, each a window onto the
// logical page mapped there.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace sv::host {

inline constexpr uint32_t ems_page_bytes = 16384;
inline constexpr int ems_physical_pages = 4;

// The registers of one interrupt-67h call: AH holds the function on the way
// in and the status on the way out (0 success).
struct EmsRegisters {
  uint8_t ah = 0;
  uint8_t al = 0;
  uint16_t bx = 0;
  uint16_t dx = 0;
};

// Status codes the manager answers with.
enum EmsStatus : uint8_t {
  ems_ok = 0x00,
  ems_bad_handle = 0x83,
  ems_bad_function = 0x84,
  ems_too_many_pages = 0x87,    // more than the manager has in all
  ems_not_enough_pages = 0x88,  // more than are unallocated
  ems_zero_pages = 0x89,
  ems_bad_logical_page = 0x8A,
  ems_bad_physical_page = 0x8B,
};

class ExpandedMemory {
 public:
  static constexpr uint16_t frame_segment = 0xD000;  // answered by function 41h
  static constexpr uint8_t version = 0x40;           // 4.0, answered by function 46h

  // A manager with total_pages logical pages; a negative count means that no
  // manager is installed (the device cannot be opened).
  explicit ExpandedMemory(int total_pages);
  ExpandedMemory(const ExpandedMemory&) = delete;
  ExpandedMemory& operator=(const ExpandedMemory&) = delete;

  bool installed() const { return installed_; }

  // The device test, as DOS answers it: open by name (function 3Dh; -1 when
  // there is no such device), the device-information IOCTL (4400h: bit 7 of
  // DL set for a device), the output-status IOCTL (4407h: FFh when ready),
  // and close (3Eh).
  int open_device(const char* name);
  uint16_t device_information(int handle) const;
  uint8_t output_status(int handle) const;
  void close_device(int handle);

  // Interrupt 67h, functions 40h-46h; anything else answers 84h.
  void interrupt_67h(EmsRegisters& r);

  // The host address of byte offset of the 64 KB page frame, valid up to the
  // end of its 16 KB physical page. An unmapped physical page is a window
  // onto scratch memory that belongs to no handle.
  uint8_t* page_frame(uint16_t offset);

 private:
  struct Handle {
    bool open = false;
    std::vector<std::unique_ptr<uint8_t[]>> pages;
  };
  bool installed_;
  uint16_t total_pages_;
  uint16_t allocated_pages_ = 0;
  std::vector<Handle> handles_;  // index is the handle number
  uint8_t* window_[ems_physical_pages];
  std::unique_ptr<uint8_t[]> unmapped_;  // what an unmapped physical page shows
  int open_devices_ = 0;

  void allocate(EmsRegisters& r);
  void map(EmsRegisters& r);
  void release(EmsRegisters& r);
};

// The number of 16 KB pages of the emulated manager, from the environment
// variable SV_EMS: a count, or 0 or "none" for no manager at all. Unset or
// unreadable: default_pages.
int ems_pages_from_environment(int default_pages);

}  // namespace sv::host
