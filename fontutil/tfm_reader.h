// Reading a TFM file (the font metrics that sv writes at the end of a run):
// the twelve sizes, the header's check sum and design size, every
// character's width, height, depth, italic correction and tag, the
// ligature and kern program with its boundary character, the kerns and the
// font parameters, all checked against one another as they are read. It
// owns the metrics as the typesetter and the metrics table need them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sv::font {

// One instruction of the ligature and kern program: four bytes.
struct LigKernStep {
  uint8_t skip = 0, next = 0, op = 0, remainder = 0;
  bool is_kern() const { return op >= 128; }
  int kern_index() const { return 256 * (op - 128) + remainder; }
};

struct TfmChar {
  bool exists = false;
  int32_t width = 0, height = 0, depth = 0, italic = 0;  // fractions of the design size, 20 bits
  int tag = 0;        // 0 none, 1 ligature/kern program, 2 next larger, 3 extensible
  int remainder = 0;  // the program start, the next larger code or the recipe
};

struct TfmFont {
  int32_t checksum = 0;
  int32_t design_size = 0;  // points, 20 fraction bits
  int first_char = 1, last_char = 0;
  std::array<TfmChar, 256> chars;
  std::vector<LigKernStep> program;
  std::vector<int32_t> kerns;   // fractions of the design size, 20 bits
  std::vector<int32_t> params;  // params[0] is parameter 1 (the slant)
  int boundary_char = -1;       // the right boundary character, -1 for none
  int boundary_program = -1;    // where the left boundary's program starts, -1 for none
  // Faults the reader passed over: a program that runs off the end of its
  // table (as a run cut short in the middle of a table leaves it) ends there.
  std::vector<std::string> notes;

  // Where the program of character c starts, -1 when it has none (a first
  // instruction that redirects is followed).
  int program_start(int c) const;
  // The word space: parameter 2 when it is given, else a third of the
  // design size (in fractions of the design size).
  int32_t space() const;
};

// Reads the whole file; nothing, with the reason in `error`, when it is not
// a TFM file or its parts do not agree.
std::optional<TfmFont> read_tfm(std::string_view file, std::string& error);

}  // namespace sv::font
