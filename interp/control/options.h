// The settings made by the options of the command line and of SVOPT, with
// their defaults.
#pragma once

#include <cstdint>
#include <string>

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
};

}  // namespace sv
