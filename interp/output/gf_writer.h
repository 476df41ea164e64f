// The glyph file: delivered images as bitmaps in the GF format (a preamble,
// one block per glyph of run-length paint commands from the top row down,
// and a postamble that locates every glyph), and what the statements write
// into it (the statements themselves are parsed in control/statements.cpp):
// glyphs, annotations, and titles for proof sheets.
// Owns the output buffer (two halves, written to the file a half at a
// time), the file, its name, and what the postamble needs: the extremes of
// all glyphs, the last block of each code and the count of glyphs.
//
// The file is opened by the first delivery or annotation and finished at
// the end of the run, a fatal end included, so that it always ends with a
// valid postamble for what was delivered.
#pragma once

#include <array>
#include <cstdint>

#include "interp/types.h"
#include "platform/dos/runtime.h"

namespace sv {

class Interpreter;

// The commands of the format that this writer emits.
enum GfOpcode : uint8_t {
  gf_paint_0 = 0,  // paint_0 .. paint_63: one byte
  gf_paint1 = 64,
  gf_paint2 = 65,
  gf_boc = 67,
  gf_boc1 = 68,
  gf_eoc = 69,
  gf_skip0 = 70,
  gf_skip1 = 71,
  gf_skip2 = 72,
  gf_new_row_0 = 74,  // new_row_0 .. new_row_164
  gf_xxx1 = 239,
  gf_xxx3 = 241,
  gf_yyy = 243,
  gf_char_loc = 245,
  gf_char_loc0 = 246,
  gf_pre = 247,
  gf_post = 248,
  gf_post_post = 249,
};

inline constexpr uint8_t gf_id_byte = 131;
inline constexpr uint8_t gf_fill_byte = 223;
inline constexpr int gf_max_new_row = 164;

class GfWriter {
 public:
  static constexpr int gf_half_size = 400;
  static constexpr int gf_size = 800;

  explicit GfWriter(Interpreter& in) : in_(in) {}
  GfWriter(const GfWriter&) = delete;
  GfWriter& operator=(const GfWriter&) = delete;

  // Start-up's initial values: no file yet.
  void init_gf_writer();

  // --- Bytes, most significant first -----------------------------------------
  void gf_byte(int32_t b) {
    gf_buffer[gf_pos++] = static_cast<uint8_t>(b);
    if (gf_pos == gf_buffer_end) swap_halves();
  }
  void put_gf_u16(int32_t x);
  void put_gf_u24(int32_t x);
  void put_gf_u32(int32_t x);  // two's complement
  // A paint command of d columns in the shortest form.
  void emit_paint_run(int32_t d);
  // A special made of the strings s and t (0: none).
  void gf_special(StrNumber s, StrNumber t);
  // The beginning of a glyph, in the one-byte form when everything fits.
  void gf_start_char(int32_t min_col, int32_t max_col, int32_t min_row, int32_t max_row);

  // --- The file ----------------------------------------------------------------
  // Names and opens the file (asking for another name while that fails) and
  // writes the preamble.
  void open_gf();
  // Ships the current picture as glyph ch (0-255).
  void ship_char(int ch, WordPtr picture);
  // The postamble, the fill bytes, the last bytes of the buffer, the closing
  // message; then the file is closed.
  void finish_gf();
  bool is_open() const { return gf_last_boc > 0; }
  // The offset in the file of the next byte.
  int32_t gf_offset() const { return gf_base + gf_pos; }

  // --- What statements write (the file is opened first when need be) -------
  // A title statement's string, written for proof sheets.
  void write_title(StrNumber s);
  // An annotation: the string s as a special, or the number x after one.
  void write_annotation(StrNumber s);
  void write_number_annotation(Scaled x);

  // --- State -----------------------------------------------------------------
  std::array<uint8_t, gf_size> gf_buffer{};
  int32_t gf_pos = 0;
  int32_t gf_buffer_end = gf_size;
  int32_t gf_base = 0;
  // The offset where the last glyph ended (or the preamble, or the
  // postamble once written); 0 while no file is open.
  int32_t gf_last_boc = 0;
  int32_t gf_min_col = 4096, gf_max_col = -4096;
  int32_t gf_min_row = 4096, gf_max_row = -4096;
  std::array<int32_t, 256> char_back{};
  int32_t gf_char_count = 0;
  int32_t boc_code = 0;
  int32_t boc_back = -1;
  StrNumber gf_file_name = 0;
  dos::FileVar gf_file;

 private:
  Interpreter& in_;

  void swap_halves();
  void write_bytes(int32_t from, int32_t to);
  StrNumber make_extension();
  void open_gf_file(StrNumber ext);
  void write_preamble();
  void show_progress(int ch, int32_t ext);
  void write_offsets(int32_t xo, int32_t yo);
  void write_rows(WordPtr picture, int32_t xo, int32_t yo);
  void start_black_row(WordPtr h, int32_t n, int32_t d, int32_t& prev_row, int32_t xo, int32_t yo);
  void write_char_locators();
  void show_closing_message();
};

}  // namespace sv
