// The run-time library that the interpreter and the three converters share:
// file variables with a look-ahead element (the way every input and output
// file of the programs is handled), opening of named streams, block reads and
// writes, the environment, and strings with an explicit capacity.
//
// A FileVar owns its stream: moving it hands the stream on, destroying it
// closes the stream (unless it is bound to a standard stream).
//
// An output file is written under a hidden temporary name beside its real
// name and renamed into place when it is closed (AtomicFile), so that a run
// stopped or killed while writing leaves the previous file or none, never a
// part of one. A variable marked written_in_place (the transcript, which is
// read while it grows and must keep every finished line) and the devices
// are written where they stand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/atomic_file.h"

namespace sv::dos {

// Names are kept in buffers of this many characters, the terminating 0
// included: a name holds at most 128 characters.
inline constexpr std::size_t name_capacity = 129;

struct FileVar {
  FileVar() = default;
  FileVar(FileVar&& other) noexcept;
  FileVar& operator=(FileVar&& other) noexcept;
  FileVar(const FileVar&) = delete;
  FileVar& operator=(const FileVar&) = delete;
  ~FileVar();

  // The look-ahead element: element_size bytes (for text files one
  // character). After the end of the file it holds zeros.
  std::vector<uint8_t> element = std::vector<uint8_t>(1);
  // The file's name in its 8.3-reduced form (at most 128 characters); shown
  // in messages.
  std::string name;
  // The name as it was given (cut at the first blank): the host opens this
  // one first, so that long host names work, and falls back on `name`.
  std::string given_name;
  // The open buffered stream, or nullptr.
  std::FILE* stream = nullptr;
  // An output's temporary until it is closed; `stream` is its stream.
  AtomicFile output;
  uint16_t element_size = 1;  // 1 for text and byte files, 4 for word files
  bool is_text = false;       // the file was opened in text mode
  bool is_standard = false;   // bound to a standard stream, never reopened
  bool for_output = false;    // the last open was for writing
  // The element holds a character read from the stream and not consumed yet.
  // A standard variable's initial newline is not such a character, so that
  // a line read from the terminal never starts with it.
  bool element_read = false;
  // The stream was opened for reading on something that can seek (a file,
  // not a pipe or a terminal): lines can be read from it in bulk.
  bool can_seek = false;
  // Written under its real name as it goes, not through a temporary.
  bool written_in_place = false;

  // The look-ahead as a character (text and byte files).
  uint8_t look_ahead() const { return element.empty() ? 0 : element[0]; }
};

// A file variable with no stream, not text, not standard, whose name is the
// default name (such as "pxlfile.dat", or an empty text).
FileVar make_file_var(std::string_view default_name, uint16_t element_size);
// A file variable bound to `stream` (standard input or output): element
// size 1, text, standard, empty name.
FileVar make_standard_var(std::FILE* stream);

// Stores the name after the 8.3 reduction (and the name as given).
void assign_name(FileVar& var, std::string_view name);

// Opens the variable's name for reading, in text ("rt") or binary ("rb")
// mode, closing any open stream first, and reads the first element ahead.
// A standard variable only gets a newline as its look-ahead. Never reports:
// the caller tests open_failed right after.
void open_for_reading(FileVar& var, bool text);
// Opens the variable's name for writing ("wt" or "wb"), closing any open
// stream first. A standard variable is left alone. The file is made under
// a temporary name (see above) unless it is a device or written in place.
void open_for_writing(FileVar& var, bool text);
// Closes the stream; an output written through a temporary is renamed into
// place now. False when the output could not be completed (a write or the
// rename failed): its real name is then left as it was.
bool close_file(FileVar& var);
// Closes the stream; an output written through a temporary is thrown away,
// leaving its real name as it was. A variable destroyed with its output
// still open does this.
void discard_file(FileVar& var);

// No stream, or the stream is at its end. For a standard input variable the
// stream is peeked (after flushing standard output), so that the end of the
// input is seen at a prompt before anything is read.
bool at_end(FileVar& var);
// No stream, or the stream's error flag is set.
bool open_failed(const FileVar& var);
// at_end, or the look-ahead character is a line feed or a carriage return.
bool at_line_end(FileVar& var);

// Reads the next element into the look-ahead. In text mode a carriage
// return followed by a line feed reads as one line feed.
void next_element(FileVar& var);
// Writes the element buffer (one character, or one element).
void put_element(FileVar& var);
// Writes one character through the element buffer (text and byte files).
void put_char(FileVar& var, uint8_t c);
// next_element until at_line_end, then once more (the line end itself).
void skip_line(FileVar& var);
// The rest of a text line at once: the look-ahead and the characters after
// it up to the line end (a line feed, a carriage return, the end of the
// file), at most `room` of them, into `to`; then the line end is passed and
// the next look-ahead read. The stream and the look-ahead end as next_element
// called character by character would leave them, but a stream that can
// seek is locked once for the line and read in blocks. `complete` is false
// when the line holds more than room characters: the look-ahead is then the
// first one not stored, and the line end is not passed.
struct TextLine {
  std::size_t length;
  bool complete;
};
TextLine read_text_line(FileVar& var, uint8_t* to, std::size_t room);
// One line of at most size - 1 characters, from the look-ahead on, without
// its line end; the rest of a longer line is skipped. After the line the
// next look-ahead is read (not for a standard variable, which would wait for
// the next line to be typed).
std::string read_line(FileVar& var, std::size_t size);
// Positions the stream at index * element_size; when reading, refills the
// look-ahead.
void seek_element(FileVar& var, long index);
// The size of the file divided by element_size.
long element_count(FileVar& var);

// The 32-bit big-endian value of a 4-byte look-ahead element.
uint32_t element_big_endian(const FileVar& var);

// Block transfers in pieces of at most 32767 elements; the number of whole
// elements transferred.
std::size_t read_block(std::FILE* stream, void* address, std::size_t element_size,
                       std::size_t count);
std::size_t write_block(std::FILE* stream, const void* address, std::size_t element_size,
                        std::size_t count);

// The name (8.3-reduced, with the host's lookup rules) exists and may be
// read.
bool file_readable(std::string_view name);
// Opens the name with a stdio mode ("rb", "wt", ...): device names are the
// devices (NUL discards, CON is the terminal; PRN, AUX, LPTn and COMn do not
// open), other names go to the host's file layer. nullptr when it fails.
std::FILE* open_stream(std::string_view name, const char* mode);

// The environment variable's value cut to `size` characters, or an empty
// text when it is not set.
std::string copy_environment(const char* variable, std::size_t size);

// Strings with an explicit capacity (the terminating 0 included, so a text
// holds at most capacity - 1 characters).
int compare_bytes(std::string_view a, std::string_view b);  // -1, 0, 1 by unsigned bytes
void copy_bounded(std::string& to, std::string_view from, std::size_t capacity);
void append_bounded(std::string& to, std::string_view from, std::size_t capacity);
void append_char_bounded(std::string& to, char c, std::size_t capacity);

}  // namespace sv::dos
