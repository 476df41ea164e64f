// The settings made by the options of the command line and of SVOPT, with
// their defaults, and the reading of option texts.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace sv {

struct Options {
  int mode_option = -1;  // -1 none, else the interaction mode to start in
  bool ini_mode = false;
  bool no_expanded_memory = false;
  bool eight_bit_input = false;
  bool eight_bit_printable = false;
  bool identify_requested = false;
  std::string edit_command_file;
  char screen_adapter = ' ';
  uint8_t context_line_width = 72;
  uint8_t context_half_width = 42;
  uint8_t max_line_length = 79;
  bool test_mode = false;
  uint32_t pool_size = 35000;
  int screen_width = 800;
  int screen_depth = 600;
  char home_drive = 0;  // 0 when none, else a lower-case letter

  // The non-option arguments, joined: the first line of input.
  std::string command_line_text;
  bool first_line_pending = false;
};

inline constexpr size_t max_option_text = 128;

// The range of the pool size (option mp): the smallest holds the pool
// file's texts with the room a run needs for its own strings; the largest
// is what the pool's 16-bit positions allow.
uint32_t smallest_pool_size();
inline constexpr uint32_t largest_pool_size = 65500;

// What an option text turned out to be.
enum class OptionText {
  AllOptions,  // every word was an option: go on with the next argument
  FirstLine,   // not an option text: it starts the first line
  Invalid,     // held an invalid option, which has been reported
};

// Reads one option text (an argument, or the value of SVOPT) into `options`.
// Reports an invalid option, and writes the identification line for option
// v, on `terminal`. In the `environment` text (SVOPT) a word that is not an
// option ends the reading without complaint.
OptionText parse_options(Options& options, std::string_view text, std::FILE* terminal,
                         bool environment = false);

// Reads SVOPT (if given) and then the arguments: the options, and the rest
// joined into the first line.
void read_command_line(Options& options, const char* svopt, int argc, char** argv,
                       std::FILE* terminal);

// The greeting on the terminal and the first line of the transcript.
inline constexpr const char* banner = "This is SCRIVELLE, Version 2.0 [3a]";

// The line the v option prints.
inline constexpr const char* identification_line =
    "SCRIVELLE 2.0 [3a], native build: paged word memory in host memory, "
    "DOS names on the host file system";

}  // namespace sv
