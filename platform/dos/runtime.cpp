// File variables with their look-ahead element, named streams, block
// transfers, the environment and strings with a capacity.
#include "platform/dos/runtime.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/dos/file_names.h"
#include "platform/host/console.h"
#include "platform/host/host_files.h"

namespace sv::dos {
namespace {

constexpr std::size_t block_piece = 32767;

std::string_view up_to_blank(std::string_view name) { return name.substr(0, name.find(' ')); }

void clear_element(FileVar& var) {
  std::fill(var.element.begin(), var.element.end(), uint8_t{0});
  var.element_read = false;
}

// After a line end: a file reads its next look-ahead; a standard variable
// does not, since that would wait for the next line to be typed.
void pass_line_end(FileVar& var) {
  if (var.is_standard) {
    var.element[0] = '\n';
    var.element_read = false;
  } else {
    next_element(var);
  }
}

void skip_rest_of_line(FileVar& var) {
  while (!at_line_end(var)) next_element(var);
  pass_line_end(var);
}

}  // namespace

FileVar::FileVar(FileVar&& other) noexcept { *this = std::move(other); }

FileVar& FileVar::operator=(FileVar&& other) noexcept {
  if (this != &other) {
    close_file(*this);
    element = std::exchange(other.element, std::vector<uint8_t>(other.element_size, 0));
    name = std::move(other.name);
    given_name = std::move(other.given_name);
    stream = std::exchange(other.stream, nullptr);
    output = std::move(other.output);
    written_in_place = other.written_in_place;
    element_size = other.element_size;
    is_text = other.is_text;
    is_standard = other.is_standard;
    for_output = other.for_output;
    element_read = other.element_read;
    can_seek = other.can_seek;
  }
  return *this;
}

// An output still open was not finished: it does not replace the file.
FileVar::~FileVar() { discard_file(*this); }

FileVar make_file_var(std::string_view default_name, uint16_t element_size) {
  FileVar var;
  var.element_size = std::max<uint16_t>(element_size, 1);
  var.element.assign(var.element_size, 0);
  var.name = std::string(default_name.substr(0, name_capacity - 1));
  var.given_name = var.name;
  return var;
}

FileVar make_standard_var(std::FILE* stream) {
  FileVar var = make_file_var("", 1);
  var.stream = stream;
  var.is_text = true;
  var.is_standard = true;
  return var;
}

void assign_name(FileVar& var, std::string_view name) {
  var.given_name = std::string(up_to_blank(name));
  var.name = reduce_name(name);
}

void open_for_reading(FileVar& var, bool text) {
  var.for_output = false;
  if (var.is_standard) {
    var.element[0] = '\n';
    var.element_read = false;
    return;
  }
  close_file(var);
  var.is_text = text;
  var.stream = open_stream(var.given_name, text ? "rt" : "rb");
  clear_element(var);
  var.can_seek = var.stream != nullptr && fileno(var.stream) >= 0 &&
                 ::lseek(fileno(var.stream), 0, SEEK_CUR) != -1;
  if (var.stream != nullptr) next_element(var);
}

void open_for_writing(FileVar& var, bool text) {
  var.for_output = true;
  if (var.is_standard) return;
  close_file(var);
  var.can_seek = false;
  var.is_text = text;
  clear_element(var);
  const char* mode = text ? "wt" : "wb";
  std::string_view name = up_to_blank(var.given_name);
  if (var.written_in_place || name.empty() || device_of(name) != Device::None) {
    var.stream = open_stream(name, mode);
    return;
  }
  std::optional<std::string> path = host::path_for_writing(name);
  var.stream = path && var.output.open(*path) ? var.output.stream() : nullptr;
}

bool close_file(FileVar& var) {
  if (var.stream == nullptr || var.is_standard) return true;
  std::FILE* stream = std::exchange(var.stream, nullptr);
  if (var.output.is_open()) return var.output.commit();
  return std::fclose(stream) == 0;
}

void discard_file(FileVar& var) {
  if (var.stream == nullptr || var.is_standard) return;
  if (var.output.is_open()) {
    var.stream = nullptr;
    var.output.discard();
    return;
  }
  std::fclose(std::exchange(var.stream, nullptr));
}

bool at_end(FileVar& var) {
  if (var.stream == nullptr) return true;
  if (var.is_standard && !var.for_output) {
    if (var.element_read) return false;
    std::fflush(stdout);
    int c = std::getc(var.stream);
    if (c == EOF) return true;
    std::ungetc(c, var.stream);
    return false;
  }
  return std::feof(var.stream) != 0;
}

bool open_failed(const FileVar& var) {
  return var.stream == nullptr || std::ferror(var.stream) != 0;
}

bool at_line_end(FileVar& var) {
  uint8_t c = var.look_ahead();
  if (var.stream != nullptr && (c == '\n' || c == '\r')) return true;
  return at_end(var);
}

void next_element(FileVar& var) {
  if (var.stream == nullptr) return;
  if (var.element_size == 1) {
    int c = std::getc(var.stream);
    if (c == EOF) {
      clear_element(var);
      return;
    }
    if (c == '\r' && var.is_text) {
      int after = std::getc(var.stream);
      if (after == '\n') {
        c = '\n';
      } else if (after != EOF) {
        std::ungetc(after, var.stream);
      } else if (!std::ferror(var.stream)) {
        std::clearerr(var.stream);  // the carriage return itself is still to be seen
      }
    }
    var.element[0] = static_cast<uint8_t>(c);
    var.element_read = true;
    return;
  }
  if (std::fread(var.element.data(), 1, var.element_size, var.stream) == var.element_size) {
    var.element_read = true;
  } else {
    clear_element(var);  // a partial last element is dropped; the end flag is set
  }
}

namespace {

// next_element for a text or byte file whose stream the caller has locked,
// with the character c already read from it.
void take_char_locked(FileVar& var, int c) {
  std::FILE* f = var.stream;
  if (c == EOF) {
    clear_element(var);
    return;
  }
  if (c == '\r' && var.is_text) {
    int after = getc_unlocked(f);
    if (after == '\n') {
      c = '\n';
    } else if (after != EOF) {
      std::ungetc(after, f);
    } else if (!ferror_unlocked(f)) {
      clearerr_unlocked(f);  // the carriage return itself is still to be seen
    }
  }
  var.element[0] = static_cast<uint8_t>(c);
  var.element_read = true;
}

// The rest of the line as next_element one by one finds it.
TextLine read_line_by_element(FileVar& var, uint8_t* to, std::size_t room) {
  std::size_t n = 0;
  while (!at_line_end(var) && !open_failed(var)) {
    if (n == room) return {n, false};
    to[n++] = var.look_ahead();
    next_element(var);
  }
  if (!at_end(var)) next_element(var);
  return {n, true};
}

// The same with the stream locked, the characters after the look-ahead read
// with fgets: it stops after a line feed, at the end of the file or when the
// block is full, and may read past a carriage return, which also ends a
// line. What was read past a lone one is sought back over, so that the
// stream stands just after it, as if it had been read alone.
TextLine read_line_in_blocks(FileVar& var, uint8_t* to, std::size_t room) {
  std::FILE* f = var.stream;
  auto set_look_ahead = [&var](uint8_t c) {
    var.element[0] = c;
    var.element_read = true;
  };
  std::size_t n = 0;
  for (;;) {
    const uint8_t c = var.element[0];
    if (c == '\n' || c == '\r' || feof_unlocked(f) || ferror_unlocked(f)) break;
    if (n == room) return {n, false};
    to[n++] = c;
    const std::size_t block = room - n;  // fgets reads block - 1 and ends them with 0
    if (block < 2) {
      take_char_locked(var, getc_unlocked(f));
      continue;
    }
    uint8_t* chunk = to + n;
    std::memset(chunk, 1, block);  // the zero after what was read is the last one
    if (fgets_unlocked(reinterpret_cast<char*>(chunk), static_cast<int>(block), f) == nullptr) {
      take_char_locked(var, EOF);
      continue;
    }
    const std::size_t got =
        static_cast<std::size_t>(static_cast<uint8_t*>(memrchr(chunk, 0, block)) - chunk);
    auto* cr = static_cast<uint8_t*>(std::memchr(chunk, '\r', got));
    if (cr == nullptr) {
      if (got > 0 && chunk[got - 1] == '\n') {
        n += got - 1;
        set_look_ahead('\n');
        break;
      }
      n += got;  // the block is full, or the file ended
      take_char_locked(var, getc_unlocked(f));
      continue;
    }
    n += static_cast<std::size_t>(cr - chunk);
    const std::size_t beyond = got - static_cast<std::size_t>(cr - chunk) - 1;
    if (beyond == 0) {
      // fgets may have met the end of the file just after it, which reading
      // the carriage return alone does not see yet.
      if (!ferror_unlocked(f)) clearerr_unlocked(f);
      take_char_locked(var, '\r');  // in text mode, looks at what follows
    } else if (var.is_text && cr[1] == '\n') {
      set_look_ahead('\n');  // a carriage return and line feed
    } else {
      std::fseek(f, -static_cast<long>(beyond), SEEK_CUR);
      set_look_ahead('\r');
    }
    break;
  }
  if (!feof_unlocked(f)) take_char_locked(var, getc_unlocked(f));  // the line end
  return {n, true};
}

}  // namespace

TextLine read_text_line(FileVar& var, uint8_t* to, std::size_t room) {
  // A standard stream is peeked at and never read ahead.
  if (var.stream == nullptr || var.element_size != 1 || var.is_standard || !var.can_seek)
    return read_line_by_element(var, to, room);
  flockfile(var.stream);
  const TextLine line = read_line_in_blocks(var, to, room);
  funlockfile(var.stream);
  return line;
}

void put_element(FileVar& var) {
  if (var.stream != nullptr) std::fwrite(var.element.data(), 1, var.element_size, var.stream);
}

void put_char(FileVar& var, uint8_t c) {
  var.element[0] = c;
  put_element(var);
}

void skip_line(FileVar& var) {
  if (var.is_standard && !var.element_read) next_element(var);
  skip_rest_of_line(var);
}

std::string read_line(FileVar& var, std::size_t size) {
  std::string line;
  if (var.stream == nullptr) return line;
  if (var.is_standard && !var.element_read) next_element(var);
  while (!at_line_end(var) && line.size() + 1 < size) {
    line += static_cast<char>(var.look_ahead());
    next_element(var);
  }
  if (at_line_end(var)) {
    if (!at_end(var)) pass_line_end(var);
  } else {
    skip_rest_of_line(var);
  }
  return line;
}

void seek_element(FileVar& var, long index) {
  if (var.stream == nullptr) return;
  if (var.for_output) std::fflush(var.stream);
  std::fseek(var.stream, index * static_cast<long>(var.element_size), SEEK_SET);
  if (!var.for_output) next_element(var);
}

long element_count(FileVar& var) {
  if (var.stream == nullptr) return 0;
  if (var.for_output) std::fflush(var.stream);
  struct stat st;
  if (::fstat(fileno(var.stream), &st) != 0) return 0;
  return static_cast<long>(st.st_size) / var.element_size;
}

uint32_t element_big_endian(const FileVar& var) {
  uint32_t v = 0;
  for (std::size_t i = 0; i < 4 && i < var.element.size(); ++i) v = (v << 8) | var.element[i];
  return v;
}

std::size_t read_block(std::FILE* stream, void* address, std::size_t element_size,
                       std::size_t count) {
  std::size_t done = 0;
  auto* p = static_cast<uint8_t*>(address);
  while (done < count) {
    std::size_t piece = std::min(count - done, block_piece);
    std::size_t got = std::fread(p + done * element_size, element_size, piece, stream);
    done += got;
    if (got < piece) break;
  }
  return done;
}

std::size_t write_block(std::FILE* stream, const void* address, std::size_t element_size,
                        std::size_t count) {
  std::size_t done = 0;
  auto* p = static_cast<const uint8_t*>(address);
  while (done < count) {
    std::size_t piece = std::min(count - done, block_piece);
    std::size_t put = std::fwrite(p + done * element_size, element_size, piece, stream);
    done += put;
    if (put < piece) break;
  }
  return done;
}

bool file_readable(std::string_view name) {
  name = up_to_blank(name);
  switch (device_of(name)) {
    case Device::None:
      break;
    case Device::Null:
    case Device::Console:
      return true;
    default:
      return false;
  }
  if (host::is_readable_file(name)) return true;
  std::string reduced = reduce_name(name);
  return reduced != name && host::is_readable_file(reduced);
}

std::FILE* open_stream(std::string_view name, const char* mode) {
  name = up_to_blank(name);
  switch (device_of(name)) {
    case Device::None:
      break;
    case Device::Null:
      return host::open_null(mode);
    case Device::Console:
      return host::open_console(mode[0] != 'r');
    default:
      return nullptr;  // no printer or serial line here
  }
  if (name.empty()) return nullptr;
  std::FILE* f = host::open_file(name, mode);
  if (f == nullptr && mode[0] == 'r') {
    std::string reduced = reduce_name(name);
    if (reduced != name) f = host::open_file(reduced, mode);
  }
  return f;
}

std::string copy_environment(const char* variable, std::size_t size) {
  const char* value = std::getenv(variable);
  if (value == nullptr) return {};
  return std::string(value).substr(0, size);
}

int compare_bytes(std::string_view a, std::string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
  if (c == 0) c = a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

void copy_bounded(std::string& to, std::string_view from, std::size_t capacity) {
  to.assign(from.substr(0, capacity == 0 ? 0 : capacity - 1));
}

void append_bounded(std::string& to, std::string_view from, std::size_t capacity) {
  std::size_t room = capacity == 0 || to.size() >= capacity - 1 ? 0 : capacity - 1 - to.size();
  to.append(from.substr(0, room));
}

void append_char_bounded(std::string& to, char c, std::size_t capacity) {
  append_bounded(to, std::string_view(&c, 1), capacity);
}

}  // namespace sv::dos
