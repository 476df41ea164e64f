// Bytes as the text of an input file, for the fuzz targets that feed an
// interpreter a program held in memory: a new file level over a memory
// stream, its first line read, and an empty terminal line below it. The
// interpreter must be readied first (tests/support/quiet_interpreter.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "interp/interpreter.h"
#include "pool_strings.h"

namespace sv::test {

// False when no stream could be made of the bytes.
inline bool open_text_level(Interpreter& in, const uint8_t* data, size_t size) {
  InputStack& input = in.input;
  input.line_buffer[input.current.level_end] = InputStack::end_line_char;
  input.buffer_first = static_cast<uint16_t>(input.current.level_end + 1);
  std::FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "r");
  if (stream == nullptr) return false;
  input.open_file_level();
  dos::FileVar& file = input.current_file();
  file = dos::make_file_var("", 1);
  file.stream = stream;
  file.is_text = true;
  dos::next_element(file);
  input.current.level_name = PoolString::DefaultJobName;
  input.line_number = 1;
  input.read_file_line(file);
  input.current.level_end = input.buffer_last;
  input.line_buffer[input.current.level_end] = InputStack::end_line_char;
  input.buffer_first = static_cast<uint16_t>(input.current.level_end + 1);
  input.current.level_pos = input.current.level_start;
  return true;
}

}  // namespace sv::test
