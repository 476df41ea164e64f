// The string pool: every text the interpreter keeps, by number. Strings 0-255
// are the printable forms of the character codes, 256 on come from the pool
// file in its line order, later ones are made at run time (symbol names,
// string constants, file names). The pool owns the character array, the start
// of every string and the reference counts; it also reads the pool file.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "interp/types.h"

namespace sv {

class Interpreter;

class StringPool {
 public:
  static constexpr int32_t max_strings = 2200;
  static constexpr uint8_t permanent_ref = 127;  // never freed
  // Room a pool file must leave free for the strings made at run time.
  static constexpr int32_t run_time_reserve = 8000;
  // The characters of strings 0-255 when only the ASCII codes print as
  // themselves, the most they take: 95 printable codes, 33 control codes
  // as "^^" and a letter, and 128 codes as "^^" and two hex digits.
  static constexpr int32_t printable_forms_size = 95 + 33 * 3 + 128 * 4;

  explicit StringPool(Interpreter& in) : in_(in) {}

  // Takes the character array once, size + 1 bytes; it never grows after.
  void reserve(int32_t size);

  // Turns the characters appended since the last string into a new string
  // with one reference; the capacity error when there are max_strings.
  StrNumber finish_string();
  // Checks that n more characters fit; the capacity error when they do not.
  void ensure_pool_room(int32_t n);
  // Appends without a check: ensure_pool_room comes first.
  void append_pool_char(ASCIICode ch) { pool_bytes[pool_used++] = ch; }

  // Releases s; only the last string gives its room back, together with the
  // released strings directly below it.
  void drop_string(StrNumber s);
  void release_string_ref(StrNumber s);
  void add_string_ref(StrNumber s);

  int32_t length(StrNumber s) const { return string_start[s + 1] - string_start[s]; }
  // Whether s equals the line buffer (or the given buffer) from position k
  // on, over the length of s.
  bool string_equals_buffer(StrNumber s, int32_t k) const;
  bool string_equals_buffer(StrNumber s, const ASCIICode* buffer, int32_t k) const;
  // Unsigned byte difference at the first mismatch, else the length difference.
  int32_t compare_strings(StrNumber s, StrNumber t) const;

  // Makes strings 0-255 (the printable forms) and reads the pool file; false
  // after one of its failure messages, which go straight to the terminal.
  bool load_pool_file();
  // The parts of load_pool_file, usable on their own (tests, the fuzzer).
  void make_printable_strings();
  bool read_pool_lines(std::FILE* file);  // the stream stays open
  std::FILE* open_pool_file() const;      // nullptr when none can be opened

  std::vector<ASCIICode> pool_bytes;  // pool_size + 1 bytes
  int32_t pool_size = 0;
  int32_t pool_used = 0;
  std::array<uint16_t, max_strings + 1> string_start{};
  std::array<uint8_t, max_strings + 1> string_refs{};
  StrNumber string_count = 0;
  int32_t pool_peak = 0;
  StrNumber string_peak = 0;
  int32_t base_pool_used = 0;
  StrNumber base_string_count = 0;

 private:
  void append_printable_form(int code, bool eight_bit_printable);
  bool pool_failure(const char* message) const;

  Interpreter& in_;
};

}  // namespace sv
