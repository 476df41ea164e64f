// File names and input files: turning a name written in the input into its
// three parts (directory, name, extension), packing parts into the name of
// the file to open, opening files (along a search path too), asking the user
// for another name, the log file and its first line, and starting to read a
// new input file. Owns the name buffer, the parsed parts, the job name and
// the log file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "interp/types.h"
#include "platform/dos/runtime.h"

namespace sv {

class Interpreter;

// A name that begins with "@:" is on the home drive: the "@" becomes the
// drive letter when one is set (home_drive != 0), otherwise both characters
// go, leaving a name on the current drive. Other names are unchanged.
std::string on_home_drive(std::string_view name, char home_drive);

// The environment variable that lists the directories of input files.
inline constexpr const char* input_path_variable = "SVINPUT";

class FileNames {
 public:
  static constexpr int file_name_size = 255;

  explicit FileNames(Interpreter& in) : in_(in) {}

  // No job name, no log, an empty name.
  void init_file_names();

  // --- The name buffer -----------------------------------------------------
  // file_name = area, name, ext (each character through to_external), cut
  // at file_name_size characters and padded with blanks.
  void pack_name(StrNumber name, StrNumber area, StrNumber ext);
  // file_name = name, ext; then search_path.
  bool pack_name_and_search(StrNumber name, StrNumber ext, const char* variable);
  // Looks file_name up in the directories listed in the environment
  // variable; when found, file_name becomes the path found.
  bool search_path(const char* variable);
  // The name being packed, without its padding.
  std::string file_name_text() const { return std::string(file_name.data(), file_name_length); }
  // Sets file_name from a host text (cut and padded like pack_name).
  void set_file_name(std::string_view text);
  // file_name as a new string, its letters as they stand (the host's names
  // are told apart by case, so a name folded to lower case could name
  // another file, or none); "?" when the pool has no room for it.
  StrNumber name_as_string();

  // --- Opening (the "@:" rule is applied to file_name first) ---------------
  bool open_text_in(dos::FileVar& file);
  bool open_text_out(dos::FileVar& file);
  bool open_binary_in(dos::FileVar& file);
  bool open_binary_out(dos::FileVar& file);
  void close_stream(dos::FileVar& file);

  // --- Names from the input ------------------------------------------------
  // The characters of a name go into the pool one by one (more_name is
  // false at a character that ends names); end_name makes the three parts.
  void begin_name();
  bool more_name(ASCIICode c);
  void end_name();
  // Reads a name from the current line at level_pos; it stops before ";",
  // "%" or a blank.
  void scan_file_name();
  // The job name with the extension ext, packed into file_name.
  void make_output_name(StrNumber ext);
  // After a file could not be opened: the message, and (in the modes that
  // stop) a new name typed by the user, with ext when it has none.
  void ask_for_file_name(StrNumber what, StrNumber ext);
  void emit_file_name(StrNumber name, StrNumber area, StrNumber ext);

  // --- The log and input files ---------------------------------------------
  // Opens the log file (named after the job) and writes its first line; the
  // printer's target gains the log.
  void open_transcript();
  // Closes the log file at the end of the run; the caller adjusts the target.
  void close_log();
  // The command that reads a file: its name from the line, the file found,
  // opened on a new file level and its first line read.
  void begin_input_file();

  // --- State ---------------------------------------------------------------
  std::array<char, file_name_size + 1> file_name{};  // external characters
  int file_name_length = 0;
  StrNumber parsed_dir = 0;
  StrNumber parsed_name = 0;
  StrNumber parsed_ext = 0;
  StrNumber run_name = 0;  // the job name; 0 until known
  StrNumber log_name = 0;
  bool log_open = false;
  dos::FileVar log_file;

 private:
  bool open_named(dos::FileVar& file, bool for_output, bool text);
  void append_to_name(StrNumber s, int& k);
  void pad_file_name(int k);
  void write_log_first_line();
  void take_input_file_name();
  void open_input_file();
  void show_input_file_name();

  // Pool positions while a name is scanned: just after the last area
  // delimiter, and of the period that starts the extension (-1: none).
  int32_t area_end_ = -1;
  int32_t ext_start_ = -1;

  Interpreter& in_;
};

}  // namespace sv
