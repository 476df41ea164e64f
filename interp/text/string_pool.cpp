// The string pool and the reading of the pool file.
#include "interp/text/string_pool.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "interp/interpreter.h"
#include "interp/text/input_map.h"
#include "platform/dos/file_names.h"
#include "platform/dos/runtime.h"
#include "pool_strings.h"

namespace sv {

namespace P = PoolString;

void StringPool::reserve(int32_t size) {
  pool_size = size;
  pool_bytes.assign(static_cast<size_t>(size) + 1, 0);
}

StrNumber StringPool::finish_string() {
  if (string_count >= max_strings)
    in_.errors.capacity_error(P::StringCountName, max_strings - base_string_count);
  string_refs[string_count] = 1;
  ++string_count;
  string_start[string_count] = static_cast<uint16_t>(pool_used);
  if (string_count > string_peak) string_peak = string_count;
  return string_count - 1;
}

void StringPool::ensure_pool_room(int32_t n) {
  if (pool_used + n <= pool_peak) return;
  if (pool_used + n > pool_size)
    in_.errors.capacity_error(P::PoolSizeName, pool_size - base_pool_used);
  pool_peak = pool_used + n;
}

void StringPool::drop_string(StrNumber s) {
  if (s < 0 || s >= string_count) return;  // not a string: nothing to release
  if (s < string_count - 1) {
    string_refs[s] = 0;
  } else {
    --string_count;
    while (string_count > 0 && string_refs[string_count - 1] == 0) --string_count;
  }
  pool_used = string_start[string_count];
}

void StringPool::release_string_ref(StrNumber s) {
  if (string_refs[s] >= permanent_ref) return;
  if (string_refs[s] < 2)
    drop_string(s);
  else
    --string_refs[s];
}

void StringPool::add_string_ref(StrNumber s) {
  if (string_refs[s] < permanent_ref) ++string_refs[s];
}

bool StringPool::string_equals_buffer(StrNumber s, int32_t k) const {
  return string_equals_buffer(s, in_.input.line_buffer.data(), k);
}

bool StringPool::string_equals_buffer(StrNumber s, const ASCIICode* buffer, int32_t k) const {
  for (int32_t j = string_start[s]; j < string_start[s + 1]; ++j, ++k)
    if (pool_bytes[j] != buffer[k]) return false;
  return true;
}

int32_t StringPool::compare_strings(StrNumber s, StrNumber t) const {
  int32_t j = string_start[s], j_end = string_start[s + 1];
  int32_t k = string_start[t], k_end = string_start[t + 1];
  for (; j < j_end && k < k_end; ++j, ++k)
    if (pool_bytes[j] != pool_bytes[k]) return int32_t{pool_bytes[j]} - int32_t{pool_bytes[k]};
  return (j_end - string_start[s]) - (k_end - string_start[t]);
}

// --- Strings 0-255 ---------------------------------------------------------

void StringPool::append_printable_form(int code, bool eight_bit_printable) {
  static constexpr char hex_digits[] = "0123456789abcdef";
  ASCIICode* to = pool_bytes.data() + pool_used;  // the caller made room for four
  int n = 0;
  if ((code >= 32 && code <= 126) || (eight_bit_printable && code >= 128 && code <= 254)) {
    to[n++] = static_cast<ASCIICode>(code);
  } else {
    to[n++] = '^';
    to[n++] = '^';
    if (code < 32) {
      to[n++] = static_cast<ASCIICode>(code + 64);
    } else if (code == 127) {
      to[n++] = static_cast<ASCIICode>(code - 64);
    } else {
      to[n++] = hex_digits[code / 16];
      to[n++] = hex_digits[code % 16];
    }
  }
  pool_used += n;
}

void StringPool::make_printable_strings() {
  string_count = 0;
  pool_used = 0;
  const bool eight_bit_printable = in_.options.eight_bit_printable;
  for (int code = 0; code < 256; ++code) {
    ensure_pool_room(4);
    append_printable_form(code, eight_bit_printable);
    string_refs[finish_string()] = permanent_ref;
  }
}

// --- The pool file ---------------------------------------------------------
//
// Each line is a two-digit length and that many characters; the last line is
// "*" and the nine-digit check sum that ties the file to this program.

bool StringPool::load_pool_file() {
  make_printable_strings();
  std::FILE* file = open_pool_file();
  if (file == nullptr) return pool_failure("! I can't read SV.POOL.\n");
  bool ok = read_pool_lines(file);
  std::fclose(file);
  return ok;
}

std::FILE* StringPool::open_pool_file() const {
  static constexpr const char* pool_name = "sv.poo";
  if (std::FILE* file = dos::open_stream(pool_name, "rt")) return file;
  if (auto found = dos::search_directory_list("SVBAS", pool_name))
    if (std::FILE* file = dos::open_stream(*found, "rt")) return file;
  // The trailing blank is harmless: names end at the first blank.
  return dos::open_stream(on_home_drive("@:\\quorx\\svbases\\sv.poo ", in_.options.home_drive),
                          "rt");
}

bool StringPool::pool_failure(const char* message) const {
  if (std::FILE* terminal = in_.printer.terminal_file()) {
    std::fputs(message, terminal);
    std::fflush(terminal);
  }
  return false;
}

namespace {

// Reads the pool file's text, all of it in memory. A carriage return
// followed by a line feed counts as one line end, so files written on either
// kind of system read alike.
class PoolText {
 public:
  // The text is read in as few pieces as its size allows, and followed by
  // padding that blocks of sixteen may read.
  explicit PoolText(std::FILE* file) {
    std::size_t size = 1 << 15, got = 0;
    text_ = std::make_unique_for_overwrite<uint8_t[]>(size + padding);
    for (;;) {
      got += std::fread(text_.get() + got, 1, size - got, file);
      if (got < size) break;
      auto larger = std::make_unique_for_overwrite<uint8_t[]>(2 * size + padding);
      std::memcpy(larger.get(), text_.get(), got);
      text_ = std::move(larger);
      size *= 2;
    }
    std::memset(text_.get() + got, 0, padding);
    at_ = text_.get();
    end_ = at_ + got;
  }

  bool at_end() const { return at_ == end_; }
  // The next character, or EOF.
  int next() { return at_ < end_ ? *at_++ : EOF; }
  // c was just read: a line end (a carriage return takes a line feed after
  // it along).
  bool is_line_end(int c) {
    if (c == '\r') {
      if (at_ < end_ && *at_ == '\n') ++at_;
      return true;
    }
    return c == '\n';
  }
  void skip_line() {
    for (int c = next(); c != EOF && !is_line_end(c); c = next()) {
    }
  }
  // Up to n characters before the next line end (or the end of the text),
  // passed through the map into `to` and passed over; returns how many.
  // When the map keeps the printable characters (`plain`), they go sixteen
  // at a time, the last ones too: `to` has room for n + 15 bytes.
  int32_t copy_before_line_end(int32_t n, const InputMap& map, bool plain, ASCIICode* to) {
    const std::ptrdiff_t limit = std::min<std::ptrdiff_t>(n, end_ - at_);
    std::ptrdiff_t j = 0;
    while (j < limit) {
      if (plain) {
        const int good = printable_prefix(at_ + j);
        std::memcpy(to + j, at_ + j, 16);
        if (j + good >= limit) {
          j = limit;
          break;
        }
        j += good;
        if (good == 16) continue;
      }
      const uint8_t c = at_[j];  // not printable, or the map may change it
      if (c == '\n' || c == '\r') break;
      to[j++] = map[c];
    }
    at_ += j;
    return static_cast<int32_t>(j);
  }

 private:
  static constexpr std::size_t padding = 16;
  std::unique_ptr<uint8_t[]> text_;
  const uint8_t* at_;
  const uint8_t* end_;
};

}  // namespace

bool StringPool::read_pool_lines(std::FILE* file) {
  const InputMap& to_internal = in_.printer.to_internal;
  const bool plain = keeps_printable(to_internal);
  PoolText reader(file);
  // The digit value of a character read, or -1.
  auto digit = [&](int c) {
    if (c == EOF) return -1;
    int d = to_internal[c] - '0';
    return d >= 0 && d <= 9 ? d : -1;
  };
  for (;;) {
    if (reader.at_end()) return pool_failure("! SV.POOL has no check sum.\n");
    int c1 = reader.next();
    int c2 = reader.next();
    if (c1 != EOF && to_internal[c1] == '*') {
      int32_t sum = 0;
      for (int j = 0; j < 9; ++j) {
        int d = digit(j == 0 ? c2 : reader.next());
        if (d < 0) return pool_failure("! SV.POOL check sum doesn't have nine digits.\n");
        sum = sum * 10 + d;
      }
      if (sum != static_cast<int32_t>(P::check_sum))
        return pool_failure("! SV.POOL doesn't match; SPLICE me again.\n");
      return true;
    }
    int d1 = digit(c1), d2 = digit(c2);
    if (d1 < 0 || d2 < 0) return pool_failure("! SV.POOL line doesn't begin with two digits.\n");
    int32_t l = 10 * d1 + d2;
    if (pool_used + l + run_time_reserve > pool_size)
      return pool_failure(("! You have to increase POOLSIZE.\n(Give the option -mp with at least " +
                           std::to_string(smallest_pool_size()) + ".)\n")
                              .c_str());
    // The l characters; a line end before them, and the rest, become blanks.
    // (The room for them, and more, was made sure of above.)
    ASCIICode* to = pool_bytes.data() + pool_used;
    const int32_t got = reader.copy_before_line_end(l, to_internal, plain, to);
    if (got < l) {
      std::fill(to + got, to + l, ASCIICode{' '});
      reader.is_line_end(reader.next());  // the line end, or EOF
    } else {
      reader.skip_line();
    }
    pool_used += l;
    string_refs[finish_string()] = permanent_ref;
  }
}

}  // namespace sv
