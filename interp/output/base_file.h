// Base files: the whole state of the interpreter after a macro package has
// been read (the string pool, the used words of both memory areas with their
// free ring, the symbol table, the internal quantities and a few single
// values), written at the end of a base-making run and read back at the
// start of every other run, so that the package need not be read again.
// Owns the base file while it is found, read or written.
//
// The file is a sequence of 32-bit words, least significant byte first, in
// one fixed order; every size and pointer read is checked before it is used,
// and anything that fails a check makes the load fail with its message,
// written to the terminal directly. After the closing word 69069 comes one
// more word, the seal: a digest of every word before it, so that a file
// damaged anywhere (a pool text, a word of memory) is refused instead of
// being loaded as if it were good.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "interp/types.h"
#include "platform/dos/runtime.h"

namespace sv {

class Interpreter;
class BaseReader;
class BaseWriter;

// The default base: its directory part is the first 17 characters.
inline constexpr std::string_view default_base_name = "@:\\quorx\\svbases\\plain.bas";
// The environment variable that lists the directories of bases (and of the
// pool file).
inline constexpr const char* base_path_variable = "SVBAS";

class BaseFiles {
 public:
  // The word after the last one of the table.
  static constexpr int32_t closing_word = 69069;
  // What a damaged base is refused with, on the terminal directly.
  static constexpr const char* damaged_message = "(Fatal base file error; I'm stymied)";

  explicit BaseFiles(Interpreter& in) : in_(in) {}

  // At start-up, with the first line's position at its first non-blank
  // character: opens the base named after "&" there (the position moves
  // past the name), else, or when that one cannot be found, the default
  // base. False after the message when no base can be opened.
  bool open_base();
  // Reads the base file that open_base opened, from its first word.
  bool load_opened_base() { return load_base(file.stream); }
  void close_base() { dos::close_file(file); }

  // Reads a base from the start of the stream into the tables: true when
  // every check passed; otherwise false after the message.
  bool load_base(std::FILE* stream);
  // After a load that failed a check (not one of the two "Must increase"
  // refusals): the line that says which file and which check, with the
  // printer's target, from the pool (which the caller has made sound
  // again). Nothing when the last load did not fail so.
  void report_refusal();

  // At the end of a base-making run: makes the base identification, writes
  // the base file named after the job, with its lines in the transcript.
  void dump_base();

  // The seal of the words given (their bytes, four per word).
  static uint32_t seal_of(std::span<const uint8_t> bytes);

  dos::FileVar file;

 private:
  enum LoadResult { Loaded, Damaged, PoolTooSmall, TooManyStrings };
  // The check that the last load failed (a pool string naming it; 0 when
  // none did), and the name of the file it read.
  StrNumber failed_check_ = 0;
  std::string refused_name_;

  void tell_terminal(const char* message) const;
  bool open_named_base(std::string_view name, bool along_path);

  LoadResult load_sizes(BaseReader& r);
  LoadResult load_strings(BaseReader& r);
  LoadResult load_memory(BaseReader& r);
  LoadResult load_symbols(BaseReader& r);
  LoadResult load_internals(BaseReader& r);
  LoadResult load_last_words(BaseReader& r);

  void make_base_ident();
  void open_base_for_writing();
  void dump_strings(BaseWriter& w);
  void dump_memory(BaseWriter& w);
  void dump_symbols(BaseWriter& w);
  void dump_last_words(BaseWriter& w);

  Interpreter& in_;
};

}  // namespace sv
