// The word memory: 65531 words of 4 bytes in 256 pages of 256 words, in
// which every dynamic structure of the interpreter lives, addressed by word
// number. Owns the page table (the address of each resident page, null when
// it is not resident), the paging backend that brings pages in, the fixed
// locations, and the two allocators: first fit with a roving cursor over a
// ring of free blocks in the low area, and a stack of one-word nodes that
// grows down from the top.
//
// A word is read whole (32-bit signed, little-endian), as two halves (chain
// in bytes 0-1, payload in bytes 2-3), or with the payload split into the
// kind byte (byte 2) and the role byte (byte 3). When the frames hold every
// page (the usual case), they are all made resident at the first access, end
// to end in page order, and every accessor is one load or store at a fixed
// base; otherwise it looks the page up in the page table and pages it in
// when it is missing. No address inside a page may be kept across another
// access: any page-in may evict the page that held it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>

#include "interp/types.h"
#include "platform/dos/paging.h"

namespace sv {

class Interpreter;

static_assert(std::endian::native == std::endian::little,
              "words are stored little-endian and read with plain loads");

// The extent of the memory.
inline constexpr WordPtr top_word = 65530;
inline constexpr uint32_t memory_words = 65531;
// The chain of the first word of a free block; also ends the free ring
// while it is being sorted. 0xFFFF is never a node.
inline constexpr WordPtr free_mark = 0xFFFF;

// Fixed locations, set up when a memory is made from scratch and afterwards
// kept in the base file.
inline constexpr WordPtr empty_coord_ring = 0;      // words 0-2: one offset (0,0)
inline constexpr WordPtr empty_pen = 3;             // words 3-12: the point pen
inline constexpr WordPtr dependents_head = 13;      // words 13-14: ring of dependents
inline constexpr WordPtr zero_node = 15;            // words 15-16: a permanent value 0
inline constexpr WordPtr scratch_node = 17;         // words 17-18: a temporary value node
inline constexpr WordPtr attribute_end = 17;        // the same node, ending attribute lists
inline constexpr WordPtr infinity_node = 19;        // words 19-20: the Fraction 4.0
inline constexpr WordPtr bad_definition_root = 21;  // words 21-22
inline constexpr WordPtr first_free_block = 23;     // of a memory made from scratch
inline constexpr WordPtr second_scratch_head = 65528;
inline constexpr WordPtr scratch_head = 65529;
inline constexpr WordPtr list_sentinel = 65530;  // payload 0xFFFF ends sorted lists

class WordMemory {
 public:
  explicit WordMemory(Interpreter& in) : in_(in) {}
  WordMemory(const WordMemory&) = delete;
  WordMemory& operator=(const WordMemory&) = delete;

  // --- Access --------------------------------------------------------------
  int32_t whole(WordPtr p) { return load<int32_t>(p, 0); }
  WordPtr chain(WordPtr p) { return load<uint16_t>(p, 0); }
  uint16_t payload(WordPtr p) { return load<uint16_t>(p, 2); }
  uint8_t kind(WordPtr p) { return load<uint8_t>(p, 2); }
  uint8_t role(WordPtr p) { return load<uint8_t>(p, 3); }
  void set_whole(WordPtr p, int32_t v) { store<int32_t>(p, 0, v); }
  // Words from p on, from `bytes` (four bytes each, the low byte first).
  void set_words(WordPtr p, std::span<const uint8_t> bytes) {
    const std::size_t words = bytes.size() / 4;
    if (uint8_t* base = table_.resident_base) {
      std::memcpy(base + 4 * std::size_t(p), bytes.data(), 4 * words);
      return;
    }
    for (std::size_t k = 0; k < words; ++k)
      set_whole(WordPtr(p + k), load_at<int32_t>(bytes.data() + 4 * k));
  }
  void set_chain(WordPtr p, WordPtr v) { store<uint16_t>(p, 0, v); }
  void set_payload(WordPtr p, uint16_t v) { store<uint16_t>(p, 2, v); }
  void set_kind(WordPtr p, uint8_t v) { store<uint8_t>(p, 2, v); }
  void set_role(WordPtr p, uint8_t v) { store<uint8_t>(p, 3, v); }
  void inc_payload(WordPtr p) {
    uint8_t* w = word(p);
    store_at<uint16_t>(w + 2, uint16_t(load_at<uint16_t>(w + 2) + 1));
  }
  void dec_payload(WordPtr p) {
    uint8_t* w = word(p);
    store_at<uint16_t>(w + 2, uint16_t(load_at<uint16_t>(w + 2) - 1));
  }

  // --- Allocation ----------------------------------------------------------
  // n >= 2 consecutive words; the first has chain no_word.
  WordPtr take_block(uint16_t n);
  // Returns the n words at p (the n they were taken with) to the free ring.
  void give_block(WordPtr p, uint16_t n);
  // A one-word node with chain no_word.
  WordPtr take_word();
  void give_word(WordPtr p);
  // Before a base dump: merge adjacent free blocks, then sort the ring by
  // address with the cursor at the lowest block.
  void coalesce_free_blocks();
  void order_free_ring();

  // A fresh memory: the fixed locations, one free block, the empty stack.
  void make_from_scratch();

  // --- Paging --------------------------------------------------------------
  // At program start: empty backend with the page table registered.
  void reset_paging();
  // After the options: frames and backing store.
  void set_up_paging(bool no_expanded_memory) { backend.set_up_backend(no_expanded_memory); }
  // At the end of the run (safe to repeat).
  void release_paging(bool identify_requested) { backend.release_backend(identify_requested); }
  // Base files: count words from or to a stream; return the words moved.
  uint32_t read_words(WordPtr first, uint32_t count, std::FILE* stream) {
    return backend.read_words(table_, first, count, stream);
  }
  uint32_t write_words(WordPtr first, uint32_t count, std::FILE* stream) {
    return backend.write_words(table_, first, count, stream);
  }
  const dos::PagedTable& paged_table() const { return table_; }

  // --- State (restored from a base file) -----------------------------------
  WordPtr low_end = 0;     // holds 0 in both halves; never part of a block
  WordPtr high_start = 0;  // lowest word of the one-word area
  WordPtr high_end = top_word;
  WordPtr free_ring_cursor = 0;  // a block of the free ring
  WordPtr free_words_head = no_word;
  uint16_t low_used = 0;   // words in use in the variable-size area
  uint16_t high_used = 0;  // one-word nodes in use

  // Called when the memory is exhausted, before the ending error; a test may
  // throw from it to look at the state without ending the run.
  void (*exhausted_hook)(WordMemory&) = nullptr;

  dos::PagingBackend backend;

 private:
  Interpreter& in_;
  dos::PagedTable table_{};

  uint8_t* word(WordPtr p) {
    uint8_t* base = table_.resident_base;
    if (base == nullptr) [[unlikely]]
      return paged_word(p);
    return base + 4 * std::size_t(p);
  }
  // The paged path, out of line so that the accessors stay small: the page
  // table, and a page-in when p's page is missing.
  uint8_t* paged_word(WordPtr p);

  template <typename T>
  static T load_at(const uint8_t* at) {
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
  }
  template <typename T>
  static void store_at(uint8_t* at, T v) {
    std::memcpy(at, &v, sizeof v);
  }
  template <typename T>
  T load(WordPtr p, int offset) {
    // The load on each path of its own, so that the resident one folds the
    // base, the word number and the offset into one address.
    uint8_t* base = table_.resident_base;
    if (base == nullptr) [[unlikely]]
      return load_at<T>(paged_word(p) + offset);
    return load_at<T>(base + 4 * std::size_t(p) + offset);
  }
  template <typename T>
  void store(WordPtr p, int offset, T v) {
    uint8_t* base = table_.resident_base;
    if (base == nullptr) [[unlikely]]
      return store_at<T>(paged_word(p) + offset, v);
    store_at<T>(base + 4 * std::size_t(p) + offset, v);
  }

  // The allocators reach the words through one of two views, chosen once
  // per call: FlatWords while every page is resident (the base is fetched
  // once for the whole call), PagedWords otherwise (the page table, with the
  // two first words of a free block read through one page lookup).
  struct FlatWords;
  struct PagedWords;
  struct BlockStart;
  template <typename F>
  auto with_words(F&& f);
  template <typename Words>
  WordPtr take_block_in(Words w, uint16_t n);
  template <typename Words>
  WordPtr merge_following(Words w, WordPtr p);
  template <typename Words>
  void unlink(Words w, WordPtr next, WordPtr prev);
  template <typename Words>
  void insert_before_cursor(Words w, WordPtr p);
  template <typename Words>
  void grow_low_area(Words w);
  template <typename Words>
  void coalesce_in(Words w);
  template <typename Words>
  void order_ring_in(Words w);
  [[noreturn]] void memory_exhausted(bool show_runaway);
};

}  // namespace sv
