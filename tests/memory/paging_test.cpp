// The paging backend: set-up, eviction through the one free slot, the
// backing store in expanded memory and in the file, block transfers, the
// statistics line and the failures that end the program.
#include "platform/dos/paging.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/host/dos_memory.h"
#include "platform/host/ems.h"
#include "tests/memory/memory_fixture.h"

namespace sv {
namespace {

using dos::EmulatedMemory;
using test::dos_bytes_for_frames;
using test::paged_interpreter;

// One paged table of its own on a backend of its own.
struct Store {
  dos::PagingBackend backend;
  dos::PagedTable table{};
  Store(uint32_t frames, int ems_pages, bool no_expanded_memory = false,
        uint32_t words = 4 * dos::page_words) {
    backend.register_table(table, words);
    backend.configure({dos_bytes_for_frames(frames), ems_pages});
    backend.set_up_backend(no_expanded_memory);
  }
  uint8_t* page(unsigned p) { return backend.page_in(table, p); }
  void fill(unsigned p, uint8_t byte) { std::memset(page(p), byte, dos::page_bytes); }
  bool holds(unsigned p, uint8_t byte) {
    uint8_t* at = page(p);
    for (uint32_t i = 0; i < dos::page_bytes; ++i)
      if (at[i] != byte) return false;
    return true;
  }
};

std::string statistics(dos::PagingBackend& backend, bool identify = true) {
  std::FILE* out = std::tmpfile();
  backend.release_backend(identify, out);
  std::string text(200, '\0');
  std::rewind(out);
  text.resize(std::fread(text.data(), 1, text.size(), out));
  std::fclose(out);
  return text;
}

TEST(PagingSetUp, FramesAndSlots) {
  struct Case {
    const char* name;
    uint32_t dos_bytes;
    int ems_pages;
    bool no_expanded_memory;
    uint16_t frames, slots_needed, ems_slots;
    bool ems_in_use;
    int16_t ems_status;
  };
  const Case cases[] = {
      {"every page", dos::default_dos_bytes, 32, false, 256, 0, 0, false, 0},
      {"more memory than pages", 600 * 1024, 32, false, 256, 0, 0, false, 0},
      {"frames need whole KB", dos_bytes_for_frames(5) + 1000, 32, false, 5, 252, 252, true, 0},
      {"expanded memory for all", dos_bytes_for_frames(8), 32, false, 8, 249, 249, true, 0},
      {"expanded memory for part", dos_bytes_for_frames(8), 4, false, 8, 249, 64, true, 0},
      {"option d", dos_bytes_for_frames(8), 32, true, 8, 248, 0, false, 0},
      {"no manager", dos_bytes_for_frames(8), -1, false, 8, 248, 0, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto in = paged_interpreter({c.dos_bytes, c.ems_pages}, c.no_expanded_memory);
    dos::PagingBackend& b = in->memory.backend;
    EXPECT_EQ(b.frames_spare, c.frames);
    EXPECT_EQ(b.frames_in_use, 0);
    EXPECT_EQ(b.slots_needed, c.slots_needed);
    EXPECT_EQ(b.ems_slots, c.ems_slots);
    EXPECT_EQ(b.ems_in_use, c.ems_in_use);
    EXPECT_EQ(b.ems_status, c.ems_status);
    EXPECT_FALSE(b.temp_file_open);
    // Frames of one allocation lie 64 paragraphs apart, and the run time's
    // reserve is free again.
    for (uint16_t f = 1; f < b.frames_spare; ++f)
      EXPECT_EQ(b.frames[f].segment, b.frames[f - 1].segment + 64);
    EXPECT_GE(b.dos_memory()->largest_free_block(), dos::heap_reserve_bytes / 16);
  }
}

TEST(PagingSetUp, AllResidentTouchesNoStore) {
  auto in = test::fresh_memory();
  dos::PagingBackend& b = in->memory.backend;
  // The first access made every page resident, each in the frame of its
  // own number, so that the memory is one array.
  EXPECT_EQ(b.frames_in_use, 256);
  EXPECT_EQ(b.frames_spare, 0);
  const dos::PagedTable& t = in->memory.paged_table();
  EXPECT_EQ(t.resident_base, b.frames[0].bytes);
  for (unsigned p : {0u, 1u, 3u, 255u}) {
    EXPECT_EQ(t.location[p], t.resident_base + p * dos::page_bytes) << "page " << p;
    EXPECT_EQ(t.home_slot[p], int16_t(p)) << "a resident page's frame";
  }
  EXPECT_EQ(statistics(b), "m256+0 s0\n");
  EXPECT_EQ(b.paging_file(), nullptr);
}

TEST(PagingSetUp, TooFewFramesPageInAsTouched) {
  Store s(3, -1, false, memory_words);
  EXPECT_EQ(s.table.resident_base, nullptr);
  s.page(255);
  s.page(3);
  EXPECT_EQ(s.table.location[3], s.backend.frames[1].bytes);
  EXPECT_EQ(s.table.location[0], nullptr);
  EXPECT_EQ(s.table.resident_base, nullptr);
  EXPECT_EQ(statistics(s.backend), "m2+1 s0\n");
}

TEST(Eviction, RoundRobinThroughTheOneFreeSlot) {
  Store s(2, -1);
  s.fill(0, 0xA0);
  s.fill(1, 0xA1);
  EXPECT_EQ(s.backend.swap_count, 0u);
  EXPECT_FALSE(s.backend.temp_file_open);

  // The first eviction writes slot 0 and leaves slot 1 free; the file is
  // only made now.
  s.fill(2, 0xA2);
  EXPECT_EQ(s.table.location[0], nullptr);
  EXPECT_EQ(s.table.home_slot[0], 0);
  EXPECT_EQ(s.backend.free_slot, 1);
  EXPECT_EQ(s.backend.slots_high_water, 1);
  EXPECT_TRUE(s.backend.temp_file_open);

  s.fill(3, 0xA3);                // page 1 to slot 1
  EXPECT_TRUE(s.holds(0, 0xA0));  // page 2 to slot 2; slot 0 is free again
  EXPECT_EQ(s.backend.free_slot, 0);
  EXPECT_TRUE(s.holds(1, 0xA1));  // page 3 to slot 0
  // Page 0 goes out a second time, to the slot free now, not its first one.
  EXPECT_TRUE(s.holds(2, 0xA2));
  EXPECT_EQ(s.table.home_slot[0], 1);
  EXPECT_TRUE(s.holds(3, 0xA3));
  EXPECT_TRUE(s.holds(0, 0xA0));
  EXPECT_EQ(s.backend.slots_high_water, 3);  // pages - frames + 1
  EXPECT_EQ(statistics(s.backend), "m2+0 f3+0 s7\n");
}

TEST(Eviction, ExpandedMemoryFirstThenTheFile) {
  // 256 pages in 2 frames: 255 slots wanted, one EMS page gives 16.
  Store s(2, 1, false, memory_words);
  ASSERT_EQ(s.backend.ems_slots, 16);
  for (unsigned p = 0; p < 20; ++p) s.fill(p, uint8_t(p));
  // Page k went to slot k; slots 16 and 17 are the first two of the file.
  int fd = fileno(s.backend.paging_file());
  std::vector<uint8_t> bytes(2 * dos::page_bytes);
  ASSERT_EQ(::pread(fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
  EXPECT_EQ(bytes[0], 16);
  EXPECT_EQ(bytes[dos::page_bytes - 1], 16);
  EXPECT_EQ(bytes[dos::page_bytes], 17);
  EXPECT_EQ(::lseek(fd, 0, SEEK_END), off_t(bytes.size()));
  EXPECT_EQ(statistics(s.backend, true), "m2+0 e16+0 f2+0 s18\n");
  // A second release only repeats the counts.
  EXPECT_EQ(statistics(s.backend, true), "m2+0 s18\n");
  EXPECT_EQ(statistics(s.backend, false), "");
}

TEST(Eviction, StatisticsWithUnusedExpandedSlots) {
  Store s(2, 1);  // 4 pages: 3 slots in expanded memory
  for (unsigned p = 0; p < 3; ++p) s.fill(p, 1);
  EXPECT_EQ(statistics(s.backend), "m2+0 e3+2 s1\n");
}

// Paths through every kind of store, with the whole memory written, read
// back, and then used at random.
struct StoreCase {
  const char* name;
  uint32_t frames;  // 0: room for every page
  int ems_pages;
  bool no_expanded_memory;
  bool uses_ems, uses_file;
};

class EveryStore : public testing::TestWithParam<StoreCase> {};

uint32_t pattern(uint32_t p) { return p * 2654435761u ^ 0x5A5A0000u; }

TEST_P(EveryStore, ContentSurvivesPaging) {
  const StoreCase& c = GetParam();
  uint32_t dos_bytes = c.frames ? dos_bytes_for_frames(c.frames) : dos::default_dos_bytes;
  auto in = paged_interpreter({dos_bytes, c.ems_pages}, c.no_expanded_memory);
  WordMemory& m = in->memory;
  std::vector<uint32_t> shadow(memory_words);
  for (uint32_t p = 0; p < memory_words; ++p) {
    shadow[p] = pattern(p);
    m.set_whole(WordPtr(p), int32_t(shadow[p]));
  }
  for (uint32_t p = 0; p < memory_words; ++p)
    ASSERT_EQ(uint32_t(m.whole(WordPtr(p))), shadow[p]) << "word " << p;

  std::mt19937 random(12345);
  for (int i = 0; i < 30000; ++i) {
    WordPtr p = WordPtr(random() % memory_words);
    uint32_t v = random();
    switch (random() % 4) {
      case 0:
        m.set_chain(p, uint16_t(v));
        shadow[p] = (shadow[p] & 0xFFFF0000u) | (v & 0xFFFF);
        break;
      case 1:
        m.set_kind(p, uint8_t(v));
        shadow[p] = (shadow[p] & 0xFF00FFFFu) | ((v & 0xFF) << 16);
        break;
      case 2:
        m.inc_payload(p);
        shadow[p] = (shadow[p] & 0xFFFF) | ((shadow[p] + 0x10000u) & 0xFFFF0000u);
        break;
      default:
        ASSERT_EQ(uint32_t(m.whole(p)), shadow[p]) << "word " << p << " step " << i;
    }
  }
  for (uint32_t p = 0; p < memory_words; ++p)
    ASSERT_EQ(uint32_t(m.whole(WordPtr(p))), shadow[p]) << "word " << p;

  dos::PagingBackend& b = m.backend;
  EXPECT_EQ(b.ems_in_use, c.uses_ems);
  EXPECT_EQ(b.temp_file_open, c.uses_file);
  EXPECT_EQ(b.swap_count > 0, c.frames != 0);
  m.release_paging(false);
  EXPECT_FALSE(b.temp_file_open);
  EXPECT_FALSE(b.ems_in_use);
}

INSTANTIATE_TEST_SUITE_P(Paging, EveryStore,
                         testing::Values(StoreCase{"AllResident", 0, 32, false, false, false},
                                         StoreCase{"ExpandedOnly", 8, 32, false, true, false},
                                         StoreCase{"FileOnlyOptionD", 8, 32, true, false, true},
                                         StoreCase{"FileOnlyNoManager", 8, -1, false, false, true},
                                         StoreCase{"ExpandedThenFile", 3, 4, false, true, true}),
                         [](const testing::TestParamInfo<StoreCase>& info) {
                           return info.param.name;
                         });

TEST(Transfer, WordsToAndFromAStreamAcrossPages) {
  auto in = paged_interpreter({dos_bytes_for_frames(3), -1});
  WordMemory& m = in->memory;
  for (uint32_t p = 0; p < memory_words; ++p) m.set_whole(WordPtr(p), int32_t(pattern(p)));

  std::FILE* f = std::tmpfile();
  EXPECT_EQ(m.write_words(300, 1000, f), 1000u);  // from inside page 1 into page 4
  EXPECT_EQ(m.write_words(0, memory_words, f), memory_words);
  std::rewind(f);
  uint32_t v;
  ASSERT_EQ(std::fread(&v, 4, 1, f), 1u);
  EXPECT_EQ(v, pattern(300));
  std::fseek(f, 4 * 999, SEEK_SET);
  ASSERT_EQ(std::fread(&v, 4, 1, f), 1u);
  EXPECT_EQ(v, pattern(1299));

  // Read the whole memory back into a fresh one.
  auto other = paged_interpreter({dos_bytes_for_frames(3), -1});
  std::fseek(f, 4 * 1000, SEEK_SET);
  EXPECT_EQ(other->memory.read_words(0, memory_words, f), memory_words);
  for (uint32_t p = 0; p < memory_words; p += 97)
    ASSERT_EQ(uint32_t(other->memory.whole(WordPtr(p))), pattern(p));
  ASSERT_EQ(uint32_t(other->memory.whole(top_word)), pattern(top_word));

  // A stream that ends early: the words that came are counted.
  std::fseek(f, 4 * (1000 + memory_words - 10), SEEK_SET);
  EXPECT_EQ(other->memory.read_words(250, 100, f), 10u);

  // A count running past the last word stops there.
  std::rewind(f);
  EXPECT_EQ(other->memory.read_words(top_word - 1, 300, f), 2u);
  EXPECT_EQ(other->memory.read_words(top_word + 1, 1, f), 0u);
  EXPECT_EQ(m.write_words(top_word, 300, f), 1u);
  std::fclose(f);
}

// --- Failures that end the program -----------------------------------------
// Each runs in a child process and must end it with its code and message.

void set_up_too_many_pages() {
  dos::PagingBackend b;
  dos::PagedTable words{}, extra{};
  b.register_table(words, memory_words);
  b.register_table(extra, 1);
  b.configure({dos::default_dos_bytes, -1});
  b.set_up_backend(false);
}

void set_up_with(uint32_t dos_bytes) {
  dos::PagingBackend b;
  dos::PagedTable t{};
  b.register_table(t, memory_words);
  b.configure({dos_bytes, -1});
  b.set_up_backend(false);
}

// Files cannot be made in /proc, not even by the super-user.
void evict_with_tmp_in_proc() {
  setenv("TMP", "/proc", 1);
  Store s(2, -1);
  for (unsigned p = 0; p < 3; ++p) s.page(p);
}

void evict_beyond_file_size_limit() {
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit one_slot{dos::page_bytes, dos::page_bytes};
  setrlimit(RLIMIT_FSIZE, &one_slot);
  Store s(2, -1);
  for (unsigned p = 0; p < 4; ++p) s.page(p);  // the second slot cannot be written
}

void load_from_truncated_file() {
  Store s(2, -1);
  for (unsigned p = 0; p < 4; ++p) s.page(p);
  s.page(0);  // slot 0 is free now, slot 1 holds page 1
  if (ftruncate(fileno(s.backend.paging_file()), dos::page_bytes) != 0) std::abort();
  s.page(1);  // writes slot 0, then slot 1 lies past the end
}

void evict_after_pages_were_freed() {
  Store s(2, 1);
  // The pages go behind the backend's back.
  host::EmsRegisters r{0x45, 0, 0, s.backend.ems_handle()};
  s.backend.expanded_memory()->interrupt_67h(r);
  for (unsigned p = 0; p < 3; ++p) s.page(p);
}

void use_after_reset() {
  Store s(2, -1);
  s.fill(0, 7);
  s.backend.reset_backend();  // the frames go; no set-up follows
  s.page(0);
}

TEST(PagingDeathTest, EndsWithCodeAndMessage) {
  EXPECT_EXIT(set_up_too_many_pages(), testing::ExitedWithCode(241), "^$");
  EXPECT_EXIT(set_up_with(dos::heap_reserve_bytes + 1023), testing::ExitedWithCode(254),
              "^\n\\*\\*\\* Out of memory\n$");
  EXPECT_EXIT(set_up_with(dos::heap_reserve_bytes - 16), testing::ExitedWithCode(254),
              "^\n\\*\\*\\* Out of memory\n$");
  EXPECT_EXIT(evict_with_tmp_in_proc(), testing::ExitedWithCode(254),
              "^\n\\*\\*\\* VM: cannot create temporary file /proc/vm");
  EXPECT_EXIT(evict_beyond_file_size_limit(), testing::ExitedWithCode(253),
              "^\n\\*\\*\\* VM: cannot write to temporary file\n$");
  EXPECT_EXIT(load_from_truncated_file(), testing::ExitedWithCode(253),
              "^\n\\*\\*\\* VM: cannot read temporary file\n$");
  EXPECT_EXIT(evict_after_pages_were_freed(), testing::ExitedWithCode(252),
              "^\n\\*\\*\\* EMS error 83H\n$");
  EXPECT_EXIT(use_after_reset(), testing::ExitedWithCode(254), "^\n\\*\\*\\* Out of memory\n$");
}

}  // namespace
}  // namespace sv
