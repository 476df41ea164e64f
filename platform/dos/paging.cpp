// The paging backend: frames from DOS memory, slots in expanded memory and
// in the temporary file, round-robin eviction through the one free slot.
#include "platform/dos/paging.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "platform/host/dos_memory.h"
#include "platform/host/ems.h"
#include "platform/host/temp_file.h"

namespace sv::dos {

namespace {

constexpr uint16_t frame_paragraphs = page_bytes / host::paragraph_bytes;   // 64
constexpr uint16_t slots_per_ems_page = host::ems_page_bytes / page_bytes;  // 16

// A paging failure: the message (if any) on the error stream, and the
// program ends at once, since no page can be trusted any more.
[[noreturn]] void fail(int exit_code, const char* format = nullptr, ...) {
  if (format != nullptr) {
    std::va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
  }
  std::fflush(stderr);
  std::exit(exit_code);
}

// No page of the table is resident or stored anywhere.
void forget_pages(PagedTable& t) {
  std::fill(std::begin(t.location), std::end(t.location), nullptr);
  std::fill(std::begin(t.home_slot), std::end(t.home_slot), never_written);
  t.resident_base = nullptr;
}

}  // namespace

EmulatedMemory EmulatedMemory::from_environment() {
  return {host::dos_memory_from_environment(default_dos_bytes),
          host::ems_pages_from_environment(default_ems_pages)};
}

PagingBackend::PagingBackend() { reset_backend(); }

PagingBackend::~PagingBackend() = default;

std::FILE* PagingBackend::paging_file() const {
  return temp_file_ ? temp_file_->stream() : nullptr;
}

void PagingBackend::reset_backend() {
  if (ems_in_use) ems_call(0x45, 0, ems_handle_);
  temp_file_.reset();
  ems_.reset();
  dos_.reset();
  frames_spare = frames_in_use = victim_cursor = 0;
  free_slot = slots_high_water = ems_slots = slots_needed = 0;
  swap_count = 0;
  ems_in_use = temp_file_open = false;
  ems_status = 0;
  ems_handle_ = ems_frame_segment_ = 0;
  std::memset(frames, 0, sizeof frames);
  // The frames are gone: no table may still point into them, so that a use
  // before the next set-up fails as one before any set-up does.
  for (uint32_t i = 0; i < table_count_; ++i) forget_pages(*registry_[i].table);
  table_count_ = 0;
}

void PagingBackend::register_table(PagedTable& table, uint32_t size_words) {
  uint32_t i = 0;
  while (i < table_count_ && registry_[i].table != &table) ++i;
  if (i == table_count_) {
    if (table_count_ == max_tables) fail(exit_too_many_pages);
    registry_[table_count_++].table = &table;
    table.table_index = uint16_t(i);
  }
  registry_[i].size_words = size_words;
}

uint32_t PagingBackend::count_pages() {
  uint32_t pages = 0;
  for (uint32_t i = 0; i < table_count_; ++i) {
    forget_pages(*registry_[i].table);
    pages += (registry_[i].size_words + page_words - 1) / page_words;
  }
  if (pages > max_pages) fail(exit_too_many_pages);
  return pages;
}

void PagingBackend::set_up_backend(bool no_expanded_memory) {
  uint32_t pages = count_pages();
  EmulatedMemory sizes = sizes_ ? *sizes_ : EmulatedMemory::from_environment();
  dos_ = std::make_unique<host::DosMemory>(sizes.dos_bytes);
  ems_ = std::make_unique<host::ExpandedMemory>(sizes.ems_pages);
  temp_file_ = std::make_unique<host::TempFile>();
  allocate_frames(pages);
  slots_needed = uint16_t(pages - frames_spare);
  if (slots_needed == 0 || no_expanded_memory) return;
  if (!manager_present()) {
    ems_status = -1;
    return;
  }
  set_up_expanded_memory();
}

// Frames come in batches, each the largest block DOS can give, while a
// reserve of the run time's heap is held back so that it stays available.
void PagingBackend::allocate_frames(uint32_t pages) {
  uint16_t reserve = dos_->allocate(heap_reserve_bytes / host::paragraph_bytes);
  if (reserve != 0) {
    uint32_t count = 0;
    while (count < pages) {
      uint32_t largest = dos_->largest_free_block();
      if (largest < frame_paragraphs) break;
      uint32_t n = std::min({largest / frame_paragraphs, pages - count, max_frames - count});
      uint16_t segment = dos_->allocate(uint16_t(n * frame_paragraphs));
      if (segment == 0) break;
      for (uint32_t i = 0; i < n; ++i) {
        uint16_t s = uint16_t(segment + i * frame_paragraphs);
        frames[count + i] = {s, dos_->address(s), 0, 0};
      }
      count += n;
      frames_spare = uint16_t(frames_spare + n);
    }
  }
  if (frames_spare == 0) fail(exit_out_of_memory, "\n*** Out of memory\n");
  if (reserve != 0) dos_->free(reserve);
}

bool PagingBackend::manager_present() {
  int device = ems_->open_device("EMMXXXX0");
  if (device < 0) return false;
  bool ready =
      (ems_->device_information(device) & 0x80) != 0 && ems_->output_status(device) == 0xFF;
  ems_->close_device(device);
  return ready && ems_call(0x40) == 0;
}

// Slots go to expanded memory as far as it has pages, plus one spare slot;
// any refusal of the manager leaves them all to the file.
void PagingBackend::set_up_expanded_memory() {
  slots_needed = uint16_t(slots_needed + 1);
  uint16_t unallocated = 0, total = 0;
  if (ems_call(0x41, 0, 0, 0, &ems_frame_segment_) != 0) return;
  if (ems_call(0x42, 0, 0, 0, &unallocated, &total) != 0) return;
  uint16_t wanted = (slots_needed + slots_per_ems_page - 1) / slots_per_ems_page;
  wanted = std::min(wanted, unallocated);
  if (ems_call(0x43, wanted, 0, 0, nullptr, &ems_handle_) != 0) return;
  ems_slots = std::min<uint16_t>(slots_needed, uint16_t(wanted * slots_per_ems_page));
  ems_in_use = true;
}

uint8_t PagingBackend::ems_call(uint8_t function, uint16_t bx, uint16_t dx, uint8_t al,
                                uint16_t* bx_out, uint16_t* dx_out) {
  host::EmsRegisters r{function, al, bx, dx};
  ems_->interrupt_67h(r);
  ems_status = r.ah;
  if (bx_out != nullptr) *bx_out = r.bx;
  if (dx_out != nullptr) *dx_out = r.dx;
  return r.ah;
}

uint8_t* PagingBackend::page_in(PagedTable& table, unsigned page) {
  if (table.location[page] != nullptr) return table.location[page];
  if (frames_spare == 0 && frames_in_use == 0)
    fail(exit_out_of_memory, "\n*** Out of memory\n");  // used before set-up
  if (frames_in_use == 0 && slots_needed == 0 && make_every_page_resident())
    return table.location[page];
  int16_t slot = table.home_slot[page];
  uint16_t f;
  if (slot == never_written && frames_spare > 0) {
    f = frames_in_use++;
    --frames_spare;
  } else {
    f = evict_and_load(slot);
  }
  frames[f].page = uint8_t(page);
  frames[f].table = uint8_t(table.table_index);
  table.home_slot[page] = int16_t(f);
  table.location[page] = frames[f].bytes;
  return frames[f].bytes;
}

// With a frame for every page nothing is ever evicted, so the pages can as
// well take their frames all at once: table by table in page order. When
// those frames lie end to end (they do unless DOS gave them in scattered
// blocks) each table is one array from its resident_base on. Pages of a
// fresh set-up have undefined contents, so taking them early changes none.
bool PagingBackend::make_every_page_resident() {
  for (uint32_t f = 1; f < frames_spare; ++f)
    if (frames[f].bytes != frames[f - 1].bytes + page_bytes) return false;
  for (uint32_t i = 0; i < table_count_; ++i) {
    PagedTable& table = *registry_[i].table;
    const uint32_t pages = (registry_[i].size_words + page_words - 1) / page_words;
    table.resident_base = frames[frames_in_use].bytes;
    for (uint32_t page = 0; page < pages; ++page) {
      const uint16_t f = frames_in_use++;
      --frames_spare;
      frames[f].page = uint8_t(page);
      frames[f].table = uint8_t(table.table_index);
      table.home_slot[page] = int16_t(f);
      table.location[page] = frames[f].bytes;
    }
  }
  return true;
}

// Every eviction writes the victim out, to the one free slot: there is no
// record of whether the page changed.
uint16_t PagingBackend::evict_and_load(int16_t slot) {
  ++swap_count;
  uint16_t f = victim_cursor;
  if (++victim_cursor == frames_in_use) victim_cursor = 0;
  uint16_t out = free_slot;
  write_slot(out, frames[f].bytes);
  PagedTable& owner = *registry_[frames[f].table].table;
  owner.home_slot[frames[f].page] = int16_t(out);
  owner.location[frames[f].page] = nullptr;
  if (out == slots_high_water) ++slots_high_water;
  if (slot == never_written) {
    free_slot = slots_high_water;
  } else {
    read_slot(uint16_t(slot), frames[f].bytes);
    free_slot = uint16_t(slot);
  }
  return f;
}

uint8_t* PagingBackend::ems_slot_address(uint16_t slot) {
  if (ems_call(0x44, slot / slots_per_ems_page, ems_handle_, 0) != 0)
    fail(exit_ems_error, "\n*** EMS error %XH\n", unsigned(uint8_t(ems_status)));
  return ems_->page_frame(uint16_t((slot % slots_per_ems_page) * page_bytes));
}

std::FILE* PagingBackend::file_at_slot(uint16_t slot) {
  if (!temp_file_open) {
    if (!temp_file_->create("vm"))
      fail(exit_out_of_memory, "\n*** VM: cannot create temporary file %s\n",
           temp_file_->name().c_str());
    temp_file_open = true;
  }
  std::FILE* file = temp_file_->stream();
  long offset = long(slot - ems_slots) * long(page_bytes);
  return std::fseek(file, offset, SEEK_SET) == 0 ? file : nullptr;
}

void PagingBackend::write_slot(uint16_t slot, const uint8_t* frame) {
  if (slot < ems_slots) {
    std::memcpy(ems_slot_address(slot), frame, page_bytes);
    return;
  }
  std::FILE* file = file_at_slot(slot);
  if (file == nullptr || std::fwrite(frame, 1, page_bytes, file) != page_bytes)
    fail(exit_file_error, "\n*** VM: cannot write to temporary file\n");
}

void PagingBackend::read_slot(uint16_t slot, uint8_t* frame) {
  if (slot < ems_slots) {
    std::memcpy(frame, ems_slot_address(slot), page_bytes);
    return;
  }
  std::FILE* file = file_at_slot(slot);
  if (file == nullptr || std::fread(frame, 1, page_bytes, file) != page_bytes)
    fail(exit_file_error, "\n*** VM: cannot read temporary file\n");
}

uint32_t PagingBackend::read_words(PagedTable& table, uint32_t first, uint32_t count,
                                   std::FILE* stream) {
  return transfer(table, first, count, stream, true);
}

uint32_t PagingBackend::write_words(PagedTable& table, uint32_t first, uint32_t count,
                                    std::FILE* stream) {
  return transfer(table, first, count, stream, false);
}

uint32_t PagingBackend::transfer(PagedTable& table, uint32_t first, uint32_t count,
                                 std::FILE* stream, bool into_memory) {
  // Only the table's own words move: a count that runs past its end (one
  // read from a damaged base file, say) stops there instead of running off
  // the page table.
  uint32_t index = table.table_index;
  if (index >= table_count_ || registry_[index].table != &table) return 0;
  uint32_t size = registry_[index].size_words;
  if (first >= size) return 0;
  count = std::min(count, size - first);
  uint32_t page = first / page_words;
  uint32_t offset = first % page_words;
  uint32_t done = 0;
  while (done < count) {
    uint32_t k = std::min(page_words - offset, count - done);
    uint8_t* at = page_in(table, page) + 4 * offset;
    size_t moved = into_memory ? std::fread(at, 4, k, stream) : std::fwrite(at, 4, k, stream);
    done += uint32_t(moved);
    if (moved < k) break;
    ++page;
    offset = 0;
  }
  return done;
}

void PagingBackend::release_backend(bool identify_requested, std::FILE* out) {
  if (identify_requested) {
    std::fprintf(out, "m%ld+%ld", long(frames_in_use), long(frames_spare));
    if (ems_in_use)
      std::fprintf(out, " e%ld+%ld", long(ems_slots),
                   std::max(0L, long(ems_slots) - long(slots_high_water)));
    if (temp_file_open) std::fprintf(out, " f%ld+0", long(slots_high_water) - long(ems_slots));
    std::fprintf(out, " s%ld\n", long(swap_count));
  }
  if (temp_file_open) {
    temp_file_->close();
    temp_file_open = false;
  }
  if (ems_in_use) {
    ems_call(0x45, 0, ems_handle_);
    ems_in_use = false;
  }
}

}  // namespace sv::dos
