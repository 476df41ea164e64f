// The dump and the load of base files, and the finding of the base to load.
#include "interp/output/base_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "interp/interpreter.h"
#include "interp/numbers/fixed_point.h"
#include "platform/dos/file_names.h"
#include "pool_strings.h"

namespace sv {

namespace {

namespace P = PoolString;

// The sizes a base is made for: a base of other sizes does not load.
constexpr int32_t lowest_word = 0;
constexpr int32_t open_file_limit = InputStack::max_in_open;
// low_end lies above this; the first free block of a fresh memory above the
// fixed locations, and high_start at most at the second scratch head.
constexpr int32_t least_low_end = 1022;

// Four 32-bit words side by side, added (and stored) lane by lane.
typedef uint32_t FourWords __attribute__((vector_size(16)));

// The digest of the words of a base file: the sum of every word times an
// odd number that grows with its place (word k times 2k + 1, modulo 2^32).
// A change d to one word changes the sum by d times an odd number, which is
// never 0 modulo 2^32, so damage to any one word (any one byte) always
// changes the seal; words exchanged or moved change it too, unless by rare
// chance.
//
// Many words at once are summed without a multiplication: with A the plain
// sum of n words and Q the sum of their running sums, the sum of k times
// word k is n A - Q. The words go to sixteen lanes in turn (lane j takes
// words j, j + 16, ...), each with its own A and Q, four lanes to a vector
// register; the lanes are joined at the end. Every step is an
// addition or a multiplication of 32-bit unsigned numbers, so the result is
// the same as word by word, modulo 2^32.
class Seal {
 public:
  void add(uint32_t word) { sum_ += word * (2 * count_++ + 1); }
  // The words of `bytes` (four bytes each, the low byte first).
  void add_words(const uint8_t* bytes, size_t words) {
    constexpr size_t lanes = 16;
    const size_t blocks = words / lanes;
    // Four vectors of each, named one by one so that they stay in registers.
    FourWords plain0{}, plain1{}, plain2{}, plain3{};
    FourWords running0{}, running1{}, running2{}, running3{};
    for (size_t b = 0; b < blocks; ++b) {
      const uint8_t* at = bytes + 4 * lanes * b;
      FourWords given0, given1, given2, given3;
      std::memcpy(&given0, at, 16);  // the host is little-endian
      std::memcpy(&given1, at + 16, 16);
      std::memcpy(&given2, at + 32, 16);
      std::memcpy(&given3, at + 48, 16);
      running0 += plain0 += given0;
      running1 += plain1 += given1;
      running2 += plain2 += given2;
      running3 += plain3 += given3;
    }
    const FourWords plain[] = {plain0, plain1, plain2, plain3};
    const FourWords running[] = {running0, running1, running2, running3};
    // Word j + 16b of the lane has place j + 16b from the first word given.
    const uint32_t n = static_cast<uint32_t>(blocks);
    uint32_t total = 0, by_place = 0;
    for (uint32_t j = 0; j < lanes; ++j) {
      const uint32_t lane_plain = plain[j / 4][j % 4], lane_running = running[j / 4][j % 4];
      total += lane_plain;
      by_place += lanes * (n * lane_plain - lane_running) + j * lane_plain;
    }
    sum_ += (2 * count_ + 1) * total + 2 * by_place;
    count_ += static_cast<uint32_t>(lanes * blocks);
    for (size_t k = lanes * blocks; k < words; ++k) add(word_at(bytes + 4 * k));
  }
  uint32_t value() const { return sum_; }

 private:
  static uint32_t word_at(const uint8_t* at) {
    uint32_t word;
    std::memcpy(&word, at, 4);
    return word;
  }
  uint32_t sum_ = 0;
  uint32_t count_ = 0;
};

uint32_t word_from_bytes(const uint8_t* at) {
  return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}
// Whether `count` words ascend from 0 to at most `limit` (as unsigned
// numbers, so that a negative word is above it); the low half of each goes
// to `to`, also when they do not. Eight words at a time, each compared with
// the one before it, without a branch.
bool ascending_halves(const uint8_t* words, size_t count, uint32_t limit, uint16_t* to) {
  typedef int32_t FourMasks __attribute__((vector_size(16)));
  typedef uint16_t EightHalves __attribute__((vector_size(16)));
  if (count == 0) return true;
  uint32_t previous = word_from_bytes(words);
  bool bad = previous > limit;
  to[0] = static_cast<uint16_t>(previous);
  const FourWords top = {limit, limit, limit, limit};
  FourMasks bad_lanes{};
  size_t k = 1;
  for (; k + 8 <= count; k += 8) {
    FourWords low, high, before_low, before_high;
    std::memcpy(&low, words + 4 * k, 16);
    std::memcpy(&high, words + 4 * k + 16, 16);
    std::memcpy(&before_low, words + 4 * k - 4, 16);
    std::memcpy(&before_high, words + 4 * k + 12, 16);
    bad_lanes |= (low < before_low) | (low > top) | (high < before_high) | (high > top);
    const EightHalves halves =
        __builtin_shufflevector(reinterpret_cast<EightHalves>(low),
                                reinterpret_cast<EightHalves>(high), 0, 2, 4, 6, 8, 10, 12, 14);
    std::memcpy(to + k, &halves, 16);
  }
  previous = word_from_bytes(words + 4 * (k - 1));
  for (; k < count; ++k) {
    const uint32_t word = word_from_bytes(words + 4 * k);
    bad |= (word < previous) | (word > limit);
    to[k] = static_cast<uint16_t>(word);
    previous = word;
  }
  for (int j = 0; j < 4; ++j) bad |= bad_lanes[j] != 0;
  return !bad;
}

// `count` copies of a four-byte value from `to` on, sixteen bytes at a time.
template <typename T>
void fill_four_bytes(T* to, T value, size_t count) {
  static_assert(sizeof(T) == 4 && std::is_trivially_copyable_v<T>);
  uint32_t one;
  std::memcpy(&one, &value, 4);
  const FourWords four = {one, one, one, one};
  auto* bytes = reinterpret_cast<uint8_t*>(to);
  size_t k = 0;
  for (; k + 4 <= count; k += 4) std::memcpy(bytes + 4 * k, &four, sizeof four);
  for (; k < count; ++k) std::memcpy(bytes + 4 * k, &one, 4);
}

uint16_t low_half(int32_t w) { return static_cast<uint16_t>(static_cast<uint32_t>(w)); }
uint16_t high_half(int32_t w) { return static_cast<uint16_t>(static_cast<uint32_t>(w) >> 16); }

// The pool bytes go four to a word, the first in the low byte, while the
// word's first byte + 4 < P; then one word of the last four bytes, which
// may overlap the word before. Positions below 0 (a pool of fewer than four
// bytes) stand for nothing.
int32_t full_pool_words(int32_t pool_used) { return pool_used <= 4 ? 0 : (pool_used - 1) / 4; }

}  // namespace

// The words of a base file as they are made; written in one piece at the end.
class BaseWriter {
 public:
  void word(int32_t w) {
    const uint32_t u = static_cast<uint32_t>(w);
    seal_.add(u);
    for (int k = 0; k < 4; ++k) bytes_.push_back(static_cast<uint8_t>(u >> (8 * k)));
  }
  void halves(uint16_t low, uint16_t high) {
    word(static_cast<int32_t>(uint32_t{high} << 16 | low));
  }
  void seal() { word(static_cast<int32_t>(seal_.value())); }
  bool write_to(std::FILE* stream) const {
    return std::fwrite(bytes_.data(), 1, bytes_.size(), stream) == bytes_.size() &&
           std::fflush(stream) == 0;
  }

 private:
  std::vector<uint8_t> bytes_;
  Seal seal_;
};

// The words of a base file as they are read: the whole file is read into
// memory first (no base is larger than largest_base bytes, and a load never
// reads past the words of a base). Past the end every word reads as 0 and
// `ended` is set; the loader tests it wherever a count or a pointer decides
// what comes next. The seal is taken over the words read, in one pass.
class BaseReader {
 public:
  // Reads the file from its start; false when it cannot be read from there.
  // A file that can be read at a place (a file on disk) is read without
  // moving the stream, in one call as a rule: a read that returns less than
  // was asked has reached the end. Another stream is read from its start.
  bool read_file(std::FILE* stream) {
    size_t capacity = 65536, filled = 0;
    bytes_.reset(new uint8_t[capacity]);
    const int fd = fileno(stream);
    if (fd < 0 || std::fflush(stream) != 0) return read_stream(stream);  // what it holds is written
    for (;;) {
      const ssize_t got =
          ::pread(fd, bytes_.get() + filled, capacity - filled, static_cast<off_t>(filled));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && errno == ESPIPE && filled == 0) return read_stream(stream);
      if (got <= 0) break;
      filled += static_cast<size_t>(got);
      if (filled < capacity || !grow(capacity, filled)) break;
    }
    words_ = filled / 4;
    return true;
  }

  int32_t word() {
    if (at_ >= words_) [[unlikely]] {
      ended = true;
      return 0;
    }
    return static_cast<int32_t>(word_from_bytes(bytes_.get() + 4 * at_++));
  }
  // The next words in place, at most `words` of them (fewer only where the
  // file ends); the reader moves past them. The caller sets `ended` when
  // they are fewer, after it has checked those there are, in their order.
  std::span<const uint8_t> take_words(size_t words) {
    const size_t n = std::min(words, words_ - at_);
    std::span<const uint8_t> taken(bytes_.get() + 4 * at_, 4 * n);
    at_ += n;
    return taken;
  }
  // The same, with `ended` set at once when they are fewer.
  std::span<const uint8_t> take_words_or_end(size_t words) {
    const std::span<const uint8_t> taken = take_words(words);
    if (taken.size() < 4 * words) ended = true;
    return taken;
  }
  // The seal of the words read so far.
  uint32_t seal() const {
    return BaseFiles::seal_of(std::span<const uint8_t>(bytes_.get(), 4 * at_));
  }

  bool ended = false;

 private:
  bool read_stream(std::FILE* stream) {
    if (std::fseek(stream, 0, SEEK_SET) != 0) return false;
    size_t capacity = 65536, filled = 0;
    for (;;) {
      filled += std::fread(bytes_.get() + filled, 1, capacity - filled, stream);
      if (filled < capacity || !grow(capacity, filled)) break;
    }
    words_ = filled / 4;
    return true;
  }
  // A buffer twice as large, with the bytes read so far; false when it is
  // as large as any base.
  bool grow(size_t& capacity, size_t filled) {
    if (capacity == largest_base) return false;
    const size_t larger = std::min(2 * capacity, largest_base);
    std::unique_ptr<uint8_t[]> more(new uint8_t[larger]);
    std::memcpy(more.get(), bytes_.get(), filled);
    bytes_ = std::move(more);
    capacity = larger;
    return true;
  }

  // The largest base: every string start, pool byte, memory word and symbol
  // entry, with room to spare.
  static constexpr size_t largest_base = 1 << 20;
  std::unique_ptr<uint8_t[]> bytes_;
  size_t words_ = 0;
  size_t at_ = 0;  // in words
};

uint32_t BaseFiles::seal_of(std::span<const uint8_t> bytes) {
  Seal seal;
  seal.add_words(bytes.data(), bytes.size() / 4);
  return seal.value();
}

// --- Finding the base ----------------------------------------------------------

void BaseFiles::tell_terminal(const char* message) const {
  if (std::FILE* terminal = in_.printer.terminal_file()) {
    std::fputs(message, terminal);
    std::fflush(terminal);
  }
}

// The file is opened as it is found (along the path, each directory's name
// is tried by opening it), and without reading ahead: the loader reads it
// whole from its start.
bool BaseFiles::open_named_base(std::string_view name, bool along_path) {
  FileNames& files = in_.files;
  auto open_as = [&](std::string_view tried) {
    files.set_file_name(tried);
    dos::close_file(file);
    dos::assign_name(file, on_home_drive(files.file_name_text(), in_.options.home_drive));
    file.is_text = false;
    file.for_output = false;
    file.stream = dos::open_stream(file.given_name, "rb");
    return file.stream != nullptr;
  };
  if (!along_path) return open_as(name);
  const char* list = std::getenv(base_path_variable);
  return list != nullptr && dos::search_directories(list, name, [&](const std::string& tried) {
           return open_as(tried);
         });
}

bool BaseFiles::open_base() {
  InputStack& input = in_.input;
  auto& buffer = input.line_buffer;
  uint16_t j = input.current.level_pos;
  if (buffer[j] == '&') {
    const uint16_t name_start = ++j;
    buffer[input.current.level_end] = ' ';
    while (buffer[j] != ' ') ++j;
    std::string name;
    for (uint16_t k = name_start; k < j && name.size() < 250; ++k)
      name += static_cast<char>(in_.printer.to_external[buffer[k]]);
    const std::string extension(default_base_name.substr(default_base_name.size() - 4));
    const std::string area(default_base_name.substr(0, 17));
    if (open_named_base(name + extension, true) ||
        open_named_base(area + name + extension, false)) {
      input.current.level_pos = j;
      return true;
    }
    tell_terminal("Sorry, I can't find that base; will try PLAIN.\n");
  }
  if (open_named_base(default_base_name.substr(17), true) ||
      open_named_base(default_base_name, false)) {
    input.current.level_pos = j;
    return true;
  }
  tell_terminal("I can't find the PLAIN base file!\n");
  return false;
}

// --- Loading -------------------------------------------------------------------
//
// Each part reads its words in the order of the file and checks what it
// reads before using it; the first check that fails ends the load.

BaseFiles::LoadResult BaseFiles::load_sizes(BaseReader& r) {
  failed_check_ = P::BaseCheckSum;
  if (r.word() != static_cast<int32_t>(P::check_sum)) return Damaged;
  failed_check_ = P::BaseCheckSizes;
  if (r.word() != lowest_word || r.word() != top_word || r.word() != hash_size ||
      r.word() != hash_prime || r.word() != open_file_limit)
    return Damaged;
  return r.ended ? Damaged : Loaded;
}

BaseFiles::LoadResult BaseFiles::load_strings(BaseReader& r) {
  StringPool& pool = in_.pool;
  failed_check_ = P::BaseCheckStrings;
  const int32_t pool_used = r.word();
  if (r.ended) return Damaged;
  if (pool_used < 0 || pool_used > pool.pool_size) return PoolTooSmall;
  const int32_t string_count = r.word();
  if (r.ended) return Damaged;
  if (string_count < 0 || string_count > StringPool::max_strings) return TooManyStrings;
  // The starts ascend: no string ends before it begins. The loop stores
  // them all and notes a bad one (the tables of a refused base are not
  // used); a file that ends among them is too short only when the starts it
  // has are good.
  const size_t starts = static_cast<size_t>(string_count) + 1;
  const std::span<const uint8_t> given = r.take_words(starts);
  if (!ascending_halves(given.data(), given.size() / 4, static_cast<uint32_t>(pool_used),
                        pool.string_start.data()))
    return Damaged;
  if (given.size() < 4 * starts) {
    r.ended = true;
    return Damaged;
  }
  const int32_t full = full_pool_words(pool_used);
  const std::span<const uint8_t> text = r.take_words_or_end(static_cast<size_t>(full));
  std::memcpy(pool.pool_bytes.data(), text.data(), text.size());
  const uint32_t last = static_cast<uint32_t>(r.word());
  for (int32_t b = 0; b < 4; ++b)
    if (pool_used - 4 + b >= 0)
      pool.pool_bytes[pool_used - 4 + b] = static_cast<ASCIICode>(last >> (8 * b));
  if (r.ended) return Damaged;
  pool.pool_used = pool.pool_peak = pool.base_pool_used = pool_used;
  pool.string_count = pool.string_peak = pool.base_string_count = string_count;
  for (int32_t s = 0; s < string_count; ++s) pool.string_refs[s] = StringPool::permanent_ref;
  return Loaded;
}

// The variable-size area comes block by block: everything up to and
// including each free block's two header words, in address order, then the
// rest up to low_end. The free blocks must follow each other upwards without
// overlapping, so that no word is used that the file did not give.
BaseFiles::LoadResult BaseFiles::load_memory(BaseReader& r) {
  WordMemory& memory = in_.memory;
  failed_check_ = P::BaseCheckMemory;
  const int32_t low_end = r.word();
  const int32_t cursor = r.word();
  if (r.ended || low_end <= least_low_end || low_end >= second_scratch_head) return Damaged;
  if (cursor < first_free_block || cursor > low_end) return Damaged;
  int32_t p = lowest_word;
  int32_t q = cursor;
  do {
    memory.set_words(WordPtr(p), r.take_words_or_end(static_cast<size_t>(q + 2 - p)));
    if (r.ended) return Damaged;
    p = q + memory.payload(WordPtr(q));
    const int32_t next = memory.chain(WordPtr(q + 1));
    if (p > low_end || next > low_end) return Damaged;
    if (next != cursor && (next <= q || next < p)) return Damaged;
    q = next;
  } while (q != cursor);
  if (p <= low_end)
    memory.set_words(WordPtr(p), r.take_words_or_end(static_cast<size_t>(low_end + 1 - p)));

  const int32_t high_start = r.word();
  const int32_t free_words = r.word();
  if (r.ended || high_start < low_end + 1 || high_start > second_scratch_head) return Damaged;
  if (free_words < 0 || free_words > top_word) return Damaged;
  memory.set_words(WordPtr(high_start),
                   r.take_words_or_end(static_cast<size_t>(top_word + 1 - high_start)));
  const int32_t low_used = r.word();
  const int32_t high_used = r.word();
  if (r.ended) return Damaged;
  memory.low_end = WordPtr(low_end);
  memory.free_ring_cursor = WordPtr(cursor);
  memory.high_start = WordPtr(high_start);
  memory.high_end = top_word;
  memory.free_words_head = WordPtr(free_words);
  memory.low_used = low_half(low_used);
  memory.high_used = low_half(high_used);
  return Loaded;
}

// The entries up to the collision cursor that have a name, each after its
// number, then every entry above the cursor. A name must be a string of the
// base, and a chain must go on in the hashed part of the table.
BaseFiles::LoadResult BaseFiles::load_symbols(BaseReader& r) {
  SymbolTable& symbols = in_.symbols;
  const StrNumber string_count = in_.pool.string_count;
  auto take_entry = [&](int32_t p) {
    const int32_t name = r.word();
    const int32_t equivalent = r.word();
    const uint16_t text = low_half(name), next = high_half(name);
    if (r.ended || text >= string_count) return false;
    if (next != 0 && (next < first_hashed_symbol || next >= first_locked_symbol)) return false;
    symbols.names[p] = SymbolTable::Name{text, next};
    symbols.equivs[p] = SymbolTable::Equivalent{low_half(equivalent), high_half(equivalent)};
    return true;
  };
  failed_check_ = P::BaseCheckSymbols;
  const int32_t cursor = r.word();
  if (r.ended || cursor < first_hashed_symbol || cursor > first_locked_symbol) return Damaged;
  // Entries 1 to the cursor are free unless listed: no name, no meaning.
  std::memset(&symbols.names[1], 0, sizeof symbols.names[1] * static_cast<size_t>(cursor));
  fill_four_bytes(&symbols.equivs[1], SymbolTable::Equivalent{0, TagSymbol},
                  static_cast<size_t>(cursor));
  for (int32_t p = 0; p != cursor;) {
    const int32_t next = r.word();
    if (r.ended || next <= p || next > cursor || !take_entry(next)) return Damaged;
    p = next;
  }
  for (int32_t p = cursor + 1; p < symbol_table_size; ++p)
    if (!take_entry(p)) return Damaged;
  symbols.collision_cursor = Symbol(cursor);
  symbols.symbol_count = r.word();
  symbols.save_top = no_word;
  return r.ended ? Damaged : Loaded;
}

BaseFiles::LoadResult BaseFiles::load_internals(BaseReader& r) {
  SymbolTable& symbols = in_.symbols;
  failed_check_ = P::BaseCheckInternals;
  const int32_t count = r.word();
  if (r.ended || count < SymbolTable::builtin_internals || count > SymbolTable::max_internals)
    return Damaged;
  for (int32_t k = 1; k <= SymbolTable::max_internals; ++k) {
    symbols.internal[k] = 0;
    symbols.internal_name[k] = 0;
  }
  for (int32_t k = 1; k <= count; ++k) {
    symbols.internal[k] = r.word();
    const int32_t name = r.word();
    if (r.ended || name < 0 || name >= in_.pool.string_count) return Damaged;
    symbols.internal_name[k] = name;
  }
  symbols.internal_count = count;
  return Loaded;
}

// The single values, then the closing word and the seal.
BaseFiles::LoadResult BaseFiles::load_last_words(BaseReader& r) {
  const int32_t start = r.word();
  const int32_t mode = r.word();
  const int32_t ident = r.word();
  const int32_t begin_group = r.word();
  const int32_t end_group = r.word();
  const int32_t serial = r.word();
  const int32_t closing = r.word();
  const uint32_t expected_seal = r.seal();
  const uint32_t seal = static_cast<uint32_t>(r.word());
  failed_check_ = P::BaseCheckLastValues;
  if (r.ended || start < 0 || start > first_locked_symbol) return Damaged;
  if (mode < mode_silent || mode > mode_ask) return Damaged;
  if (ident < 0 || ident >= in_.pool.string_count) return Damaged;
  auto is_symbol = [](int32_t p) { return p >= 1 && p <= undefined_symbol; };
  if (!is_symbol(begin_group) || !is_symbol(end_group)) return Damaged;
  failed_check_ = P::BaseCheckClosing;
  if (closing != closing_word) return Damaged;
  failed_check_ = P::BaseCheckSeal;
  if (seal != expected_seal) return Damaged;
  in_.start_symbol = Symbol(start);
  in_.errors.interaction_mode = static_cast<InteractionMode>(mode);
  in_.base_ident = ident;
  in_.symbols.begin_group_symbol = Symbol(begin_group);
  in_.symbols.end_group_symbol = Symbol(end_group);
  in_.values.serial_counter = serial;
  return Loaded;
}

bool BaseFiles::load_base(std::FILE* stream) {
  LoadResult result = Damaged;
  in_.outlines.forget_all();  // the base's images are known by their pixels only
  failed_check_ = P::BaseCheckUnreadable;
  BaseReader r;
  if (stream != nullptr && r.read_file(stream)) {
    result = load_sizes(r);
    if (result == Loaded) result = load_strings(r);
    if (result == Loaded) result = load_memory(r);
    if (result == Loaded) result = load_symbols(r);
    if (result == Loaded) result = load_internals(r);
    if (result == Loaded) result = load_last_words(r);
    // Whatever part was being read, a file that ended is too short.
    if (result == Damaged && r.ended) failed_check_ = P::BaseCheckLength;
  }
  if (result != Damaged) failed_check_ = 0;
  // The file's full name is wanted only in the line that says why it was
  // refused.
  if (result == Damaged) {
    refused_name_ = file.given_name;
    if (std::string full; dos::full_path_name(full, file.given_name, 4096)) refused_name_ = full;
  }
  switch (result) {
    case Loaded:
      return true;
    case PoolTooSmall:
      tell_terminal("---! Must increase the string pool size\n");
      return false;
    case TooManyStrings:
      tell_terminal("---! Must increase the max strings\n");
      return false;
    case Damaged:
      break;
  }
  tell_terminal(damaged_message);
  tell_terminal("\n");
  return false;
}

void BaseFiles::report_refusal() {
  if (failed_check_ == 0) return;
  Printer& printer = in_.printer;
  printer.start_line_with(P::BaseRefusedIntro);
  for (char c : refused_name_) printer.emit_char(static_cast<ASCIICode>(c));
  printer.emit_string(P::BaseRefusedCheck);
  printer.emit_string(failed_check_);
  printer.emit_string(P::BaseRefusedEnd);
  printer.end_line();
}

// --- Dumping -------------------------------------------------------------------

// " (base=" job year.month.day ")", a permanent string.
void BaseFiles::make_base_ident() {
  Printer& printer = in_.printer;
  const auto& internal = in_.symbols.internal;
  printer.target = to_new_string;
  printer.emit_string(P::BaseIdentIntro);
  printer.emit_string(in_.files.run_name);
  printer.emit_char(' ');
  printer.emit_int(round_to_int(internal[int_year]) % 100);
  printer.emit_char('.');
  printer.emit_int(round_to_int(internal[int_month]));
  printer.emit_char('.');
  printer.emit_int(round_to_int(internal[int_day]));
  printer.emit_char(')');
  printer.target = in_.errors.interaction_mode == mode_silent ? to_log : to_both;
  StringPool& pool = in_.pool;
  pool.ensure_pool_room(1);
  in_.base_ident = pool.finish_string();
  pool.string_refs[in_.base_ident] = StringPool::permanent_ref;
}

void BaseFiles::open_base_for_writing() {
  FileNames& files = in_.files;
  Printer& printer = in_.printer;
  files.make_output_name(P::BaseExtension);
  while (!files.open_binary_out(file)) files.ask_for_file_name(P::WhatBaseName, P::BaseExtension);
  printer.start_line_with(P::DumpBeginning);
  const StrNumber name = files.name_as_string();
  printer.emit_string(name);
  in_.pool.drop_string(name);
  printer.start_line_with(in_.base_ident);
}

void BaseFiles::dump_strings(BaseWriter& w) {
  const StringPool& pool = in_.pool;
  w.word(static_cast<int32_t>(P::check_sum));
  w.word(lowest_word);
  w.word(top_word);
  w.word(hash_size);
  w.word(hash_prime);
  w.word(open_file_limit);
  w.word(pool.pool_used);
  w.word(pool.string_count);
  for (int32_t s = 0; s <= pool.string_count; ++s) w.word(pool.string_start[s]);
  auto pool_word = [&](int32_t k) {
    uint32_t bytes = 0;
    for (int32_t b = 0; b < 4; ++b)
      if (k + b >= 0) bytes |= uint32_t{pool.pool_bytes[k + b]} << (8 * b);
    w.word(static_cast<int32_t>(bytes));
  };
  const int32_t full = full_pool_words(pool.pool_used);
  for (int32_t k = 0; k < full; ++k) pool_word(4 * k);
  pool_word(pool.pool_used - 4);
  Printer& printer = in_.printer;
  printer.end_line();
  printer.emit_int(pool.string_count);
  printer.emit_string(P::DumpStringsTotal);
  printer.emit_int(pool.pool_used);
}

// The free ring is put in address order first; the counters of the memory
// are counted afresh from what is written.
void BaseFiles::dump_memory(BaseWriter& w) {
  WordMemory& memory = in_.memory;
  memory.order_free_ring();
  const int32_t low_end = memory.low_end;
  const int32_t cursor = memory.free_ring_cursor;
  int32_t words = 0;
  int32_t low_used = 0;
  auto put_words = [&](int32_t from, int32_t to) {
    for (int32_t k = from; k <= to; ++k) w.word(memory.whole(WordPtr(k)));
    if (to >= from) words += to + 1 - from;
  };
  w.word(low_end);
  w.word(cursor);
  int32_t p = lowest_word;
  int32_t q = cursor;
  do {
    put_words(p, q + 1);
    low_used += q - p;
    p = q + memory.payload(WordPtr(q));
    q = memory.chain(WordPtr(q + 1));
  } while (q != cursor);
  put_words(p, low_end);
  low_used += low_end - p;

  const int32_t high_start = memory.high_start;
  int32_t high_used = top_word + 1 - high_start;
  for (WordPtr f = memory.free_words_head; f != no_word; f = memory.chain(f)) --high_used;
  w.word(high_start);
  w.word(memory.free_words_head);
  put_words(high_start, top_word);
  memory.low_used = low_half(low_used);
  memory.high_used = low_half(high_used);
  w.word(low_used);
  w.word(high_used);

  Printer& printer = in_.printer;
  printer.end_line();
  printer.emit_int(words);
  printer.emit_string(P::DumpMemoryWords);
  printer.emit_int(low_used);
  printer.emit_char('&');
  printer.emit_int(high_used);
}

// The entry at the collision cursor always goes into the list, named or
// not, since the loader reads the list up to it.
void BaseFiles::dump_symbols(BaseWriter& w) {
  SymbolTable& symbols = in_.symbols;
  const int32_t cursor = symbols.collision_cursor;
  auto put_entry = [&](int32_t p) {
    w.halves(symbols.names[p].text, symbols.names[p].next);
    w.halves(symbols.equivs[p].meaning, symbols.equivs[p].command);
  };
  w.word(cursor);
  int32_t count = first_locked_symbol - 1 - cursor;
  for (int32_t p = 1; p <= cursor; ++p) {
    if (symbols.names[p].text == 0 && p != cursor) continue;
    w.word(p);
    put_entry(p);
    ++count;
  }
  for (int32_t p = cursor + 1; p < symbol_table_size; ++p) put_entry(p);
  symbols.symbol_count = count;
  w.word(count);

  Printer& printer = in_.printer;
  printer.end_line();
  printer.emit_int(count);
  printer.emit_string(P::DumpSymbolCount);
}

void BaseFiles::dump_last_words(BaseWriter& w) {
  const SymbolTable& symbols = in_.symbols;
  w.word(symbols.internal_count);
  for (int k = 1; k <= symbols.internal_count; ++k) {
    w.word(symbols.internal[k]);
    w.word(symbols.internal_name[k]);
  }
  w.word(in_.start_symbol);
  w.word(in_.errors.interaction_mode);
  w.word(in_.base_ident);
  w.word(symbols.begin_group_symbol);
  w.word(symbols.end_group_symbol);
  w.word(in_.values.serial_counter);
  w.word(closing_word);
  w.seal();
}

void BaseFiles::dump_base() {
  make_base_ident();
  open_base_for_writing();
  BaseWriter w;
  dump_strings(w);
  dump_memory(w);
  dump_symbols(w);
  dump_last_words(w);
  // The statistics at the end would count the package's use, not the run's.
  in_.symbols.internal[int_trace_stats] = 0;
  // A file that could not be written whole would be refused when loaded: it
  // is not put in place (a base there before stays), and the run says so
  // while the package is still at hand.
  if (w.write_to(file.stream) && dos::close_file(file)) return;
  dos::discard_file(file);
  in_.printer.start_line_with(P::BaseNotWritten);
  if (in_.errors.run_history < history_errors) in_.errors.run_history = history_errors;
}

}  // namespace sv
