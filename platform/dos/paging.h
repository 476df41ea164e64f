// The paging backend of the word memory: keeps pages of 1 KB in page frames
// of conventional memory as far as DOS gives them, and the rest in a backing
// store of 1 KB slots, first in expanded memory, then in a temporary file.
// Owns the frames, the registry of paged tables, the expanded-memory handle
// and the temporary file, and the emulated DOS memory and manager behind
// them. Its failures end the program at once with a message on the error
// stream and their own exit code.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>

namespace sv::host {
class DosMemory;
class ExpandedMemory;
class TempFile;
}  // namespace sv::host

namespace sv::dos {

inline constexpr uint32_t page_words = 256;
inline constexpr uint32_t page_bytes = 1024;
inline constexpr uint32_t max_pages = 256;  // of all registered tables together
inline constexpr uint32_t max_frames = 512;
inline constexpr uint32_t max_tables = 4;
inline constexpr int16_t never_written = -1;  // home_slot of a page never evicted

// Exit codes of the paging failures.
inline constexpr int exit_too_many_pages = 241;
inline constexpr int exit_out_of_memory = 254;  // also: temporary file not created
inline constexpr int exit_file_error = 253;
inline constexpr int exit_ems_error = 252;

// What the backend keeps for one paged array. location is the page table of
// the array's accessors: the host address of a resident page's 1024 bytes,
// or null.
struct PagedTable {
  uint8_t* location[max_pages];
  // While not resident: the slot holding the page, or never_written. While
  // resident: the number of its frame.
  int16_t home_slot[max_pages];
  uint16_t table_index;
  // Set while every page of the table is resident in frames that lie end to
  // end in page order, which then never move: page n is at
  // resident_base + 1024 n, and the accessors need not look at location.
  // Null whenever a page may be missing.
  uint8_t* resident_base;
};

// The sizes of the emulated memories the backend gets its frames and slots
// from. The default reads them from the environment at set-up.
struct EmulatedMemory {
  uint32_t dos_bytes;  // free conventional memory
  int ems_pages;       // 16 KB pages of the manager; negative: no manager
  // SV_DOS_MEMORY and SV_EMS, defaulting to room for every page.
  static EmulatedMemory from_environment();
};

// Room for a frame for every page next to the run time's reserve.
inline constexpr uint32_t heap_reserve_bytes = 6144;
inline constexpr uint32_t default_dos_bytes = max_pages * page_bytes + heap_reserve_bytes;
inline constexpr int default_ems_pages = 32;  // 512 KB: every page and the spare slot

struct FrameDescriptor {
  uint16_t segment;  // 64 paragraphs per frame
  uint8_t* bytes;    // the frame's host address
  uint8_t page;
  uint8_t table;
};

class PagingBackend {
 public:
  PagingBackend();
  ~PagingBackend();
  PagingBackend(const PagingBackend&) = delete;
  PagingBackend& operator=(const PagingBackend&) = delete;

  // Use these sizes at the next set-up instead of the environment's.
  void configure(const EmulatedMemory& sizes) { sizes_ = sizes; }

  // Clears the counters and flags and empties the registry; gives up any
  // store of an earlier set-up without a word.
  void reset_backend();
  void register_table(PagedTable& table, uint32_t size_words);
  // Allocates the frames and decides where the slots go.
  void set_up_backend(bool no_expanded_memory);
  // The slow path of the accessors: makes the page resident and returns its
  // location, possibly evicting another page of any table. When the frames
  // hold every page, the first page-in makes them all resident at once, in
  // page order, and sets each table's resident_base.
  uint8_t* page_in(PagedTable& table, unsigned page);
  // Transfer count words starting at word first of the table from or to a
  // stream, 4 bytes each, straight into or out of the frames. Return the
  // number of words transferred (less than count when the stream fails).
  uint32_t read_words(PagedTable& table, uint32_t first, uint32_t count, std::FILE* stream);
  uint32_t write_words(PagedTable& table, uint32_t first, uint32_t count, std::FILE* stream);
  // At the end of a run: the statistics line (when asked for) on out, then
  // the temporary file and the expanded memory are given up. Safe to repeat.
  void release_backend(bool identify_requested, std::FILE* out = stdout);

  // --- State, for statistics and tests -------------------------------------
  uint16_t frames_spare = 0;
  uint16_t frames_in_use = 0;
  uint16_t victim_cursor = 0;
  uint16_t free_slot = 0;
  uint16_t slots_high_water = 0;
  uint16_t ems_slots = 0;
  uint16_t slots_needed = 0;
  uint32_t swap_count = 0;
  bool ems_in_use = false;
  bool temp_file_open = false;
  int16_t ems_status = 0;
  FrameDescriptor frames[max_frames];

  // The host stand-ins behind the store (null before set-up).
  host::DosMemory* dos_memory() const { return dos_.get(); }
  host::ExpandedMemory* expanded_memory() const { return ems_.get(); }
  std::FILE* paging_file() const;
  uint16_t ems_handle() const { return ems_handle_; }

 private:
  struct RegistryEntry {
    PagedTable* table;
    uint32_t size_words;
  };
  RegistryEntry registry_[max_tables];
  uint32_t table_count_ = 0;

  std::optional<EmulatedMemory> sizes_;
  std::unique_ptr<host::DosMemory> dos_;
  std::unique_ptr<host::ExpandedMemory> ems_;
  std::unique_ptr<host::TempFile> temp_file_;
  uint16_t ems_handle_ = 0;
  uint16_t ems_frame_segment_ = 0;

  uint32_t count_pages();
  void allocate_frames(uint32_t pages);
  void set_up_expanded_memory();
  bool manager_present();
  uint8_t ems_call(uint8_t function, uint16_t bx = 0, uint16_t dx = 0, uint8_t al = 0,
                   uint16_t* bx_out = nullptr, uint16_t* dx_out = nullptr);
  bool make_every_page_resident();
  uint16_t evict_and_load(int16_t slot);
  void write_slot(uint16_t slot, const uint8_t* frame);
  void read_slot(uint16_t slot, uint8_t* frame);
  uint8_t* ems_slot_address(uint16_t slot);
  std::FILE* file_at_slot(uint16_t slot);
  uint32_t transfer(PagedTable& table, uint32_t first, uint32_t count, std::FILE* stream,
                    bool into_memory);
};

}  // namespace sv::dos
