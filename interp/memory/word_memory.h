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
// kind byte (byte 2) and the role byte (byte 3). With the page resident
// every accessor is one table lookup, one test and one load or store. No
// address inside a page may be kept across another access: any page-in may
// evict the page that held it.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>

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
    uint8_t* page = table_.location[p >> 8];
    if (page == nullptr) [[unlikely]]
      return word_after_page_in(p);
    return page + 4 * (p & 0xFF);
  }
  // The slow path, out of line so that the accessors stay small: it makes
  // p's page resident and returns the address of word p.
  uint8_t* word_after_page_in(WordPtr p);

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
    return load_at<T>(word(p) + offset);
  }
  template <typename T>
  void store(WordPtr p, int offset, T v) {
    store_at<T>(word(p) + offset, v);
  }

  // The fields of a free block.
  uint16_t block_size(WordPtr p) { return payload(p); }
  WordPtr ring_next(WordPtr p) { return chain(WordPtr(p + 1)); }
  WordPtr ring_prev(WordPtr p) { return payload(WordPtr(p + 1)); }
  void set_ring_next(WordPtr p, WordPtr q) { set_chain(WordPtr(p + 1), q); }
  void set_ring_prev(WordPtr p, WordPtr q) { set_payload(WordPtr(p + 1), q); }
  bool is_free_block(WordPtr p) { return chain(p) == free_mark; }

  WordPtr merge_following(WordPtr p);
  void insert_before_cursor(WordPtr p);
  void grow_low_area();
  [[noreturn]] void memory_exhausted(bool show_runaway);
};

}  // namespace sv
