// The glyph file writer: bytes, glyphs, specials, the postamble.
#include "interp/output/gf_writer.h"

#include <algorithm>
#include <cstdio>

#include "interp/check.h"
#include "interp/interpreter.h"
#include "interp/numbers/fixed_point.h"
#include "pool_strings.h"

namespace sv {

namespace P = PoolString;

namespace {

// 2^32 / 72.27, rounded: pixels per point divided by it give dots per inch.
constexpr int32_t points_per_inch_factor = 59429463;

// The range of the one-byte fields in the short commands. A negative value fails too, so it sends
// gf_start_char to the form with four-byte fields.
bool fits_byte(int32_t x) { return x >= 0 && x < 256; }

// The row before the first black row of a glyph: above every row.
constexpr int32_t no_black_row = 4096;

}  // namespace

// gf_file_name 0 is what makes the first delivery, annotation or title open the file, and
// gf_last_boc 0 makes finish_gf return at once when nothing was opened.
void GfWriter::init_gf_writer() {
  gf_pos = 0;
  gf_buffer_end = gf_size;
  gf_base = 0;
  gf_last_boc = 0;
  // The extremes start inverted, least above greatest, so that the first glyph replaces them
  // without a special case.
  gf_min_col = gf_min_row = 4096;
  gf_max_col = gf_max_row = -4096;
  // -1 says that no glyph with this code has been shipped yet.
  char_back.fill(-1);
  gf_char_count = 0;
  boc_code = 0;
  boc_back = -1;
  gf_file_name = 0;
}

// --- Bytes -------------------------------------------------------------------

// The buffer is two halves: when it is full the first half goes out and
// fills anew, and when that half is full the second goes out. So the bytes
// of the current half and the one before stay in memory.
void GfWriter::swap_halves() {
  // The offset stays continuous through both branches. After 800 bytes gf_base becomes 800 and
  // gf_pos 0; when the first half is full again gf_pos is 400, the offset is 1200, and bytes 400
  // to 799 go out before they are overwritten. Only the first branch moves gf_pos back, because
  // the second half follows directly on the first.
  if (gf_buffer_end == gf_size) {
    write_bytes(0, gf_half_size);
    gf_buffer_end = gf_half_size;
    gf_base += gf_size;
    gf_pos = 0;
  } else {
    write_bytes(gf_half_size, gf_size);
    gf_buffer_end = gf_size;
  }
}

// Without an open stream the bytes are dropped, but gf_pos and gf_base advance all the same. The
// range is half open: to is not written.
void GfWriter::write_bytes(int32_t from, int32_t to) {
  if (gf_file.stream != nullptr)
    dos::write_block(gf_file.stream, gf_buffer.data() + from, 1, static_cast<size_t>(to - from));
}

// No masking is needed here or in the next two methods, since gf_byte keeps only the low eight
// bits.
void GfWriter::put_gf_u16(int32_t x) {
  gf_byte(x >> 8);
  gf_byte(x);
}

void GfWriter::put_gf_u24(int32_t x) {
  gf_byte(x >> 16);
  gf_byte(x >> 8);
  gf_byte(x);
}

void GfWriter::put_gf_u32(int32_t x) {
  // Shifting the unsigned copy gives the two's complement bytes of a negative number: -1 goes out
  // as four bytes of 255.
  const uint32_t u = static_cast<uint32_t>(x);
  gf_byte(static_cast<int32_t>(u >> 24));
  gf_byte(static_cast<int32_t>(u >> 16));
  gf_byte(static_cast<int32_t>(u >> 8));
  gf_byte(static_cast<int32_t>(u));
}

// Needs d >= 0. A run of 63 takes one byte, 64 to 255 take two, and 256 takes three: the opcode, 1
// and 0. A run of 0 is still written, because each paint command also switches between white and
// black.
void GfWriter::emit_paint_run(int32_t d) {
  if (d < 64) {
    gf_byte(gf_paint_0 + d);
  } else if (d < 256) {
    gf_byte(gf_paint1);
    gf_byte(d);
  } else {
    gf_byte(gf_paint2);
    put_gf_u16(d);
  }
}

void GfWriter::gf_special(StrNumber s, StrNumber t) {
  const StringPool& pool = in_.pool;
  // The length is written ahead of the text, so it must count exactly the bytes that the loop
  // below sends; string number 0 adds nothing in either place.
  const int32_t l = (s == 0 ? 0 : pool.length(s)) + (t == 0 ? 0 : pool.length(t));
  if (l <= 255) {
    gf_byte(gf_xxx1);
    gf_byte(l);
  } else {
    gf_byte(gf_xxx3);
    put_gf_u24(l);
  }
  for (StrNumber u : {s, t})
    if (u != 0)
      for (int32_t k = pool.string_start[u]; k < pool.string_start[u + 1]; ++k)
        gf_byte(pool.pool_bytes[k]);
}

// Only the least column and the greatest row are updated here. The other two extremes come from
// the black really found, and write_rows updates them as it goes.
void GfWriter::gf_start_char(int32_t min_col, int32_t max_col, int32_t min_row, int32_t max_row) {
  if (min_col < gf_min_col) gf_min_col = min_col;
  if (max_row > gf_max_row) gf_max_row = max_row;
  // The short form has no field for the pointer to an earlier glyph of the same code, so it serves
  // only when there is none. The least column may be negative, since only its distance from
  // max_col is stored: columns -2 to 10 give the bytes 12 and 10.
  if (boc_back == -1 && fits_byte(boc_code) && fits_byte(max_col - min_col) && fits_byte(max_col) &&
      fits_byte(max_row - min_row) && fits_byte(max_row)) {
    gf_byte(gf_boc1);
    gf_byte(boc_code);
    gf_byte(max_col - min_col);
    gf_byte(max_col);
    gf_byte(max_row - min_row);
    gf_byte(max_row);
    return;
  }
  gf_byte(gf_boc);
  for (int32_t x : {boc_code, boc_back, min_col, max_col, min_row, max_row}) put_gf_u32(x);
}

// --- Opening -------------------------------------------------------------------

void GfWriter::open_gf() {
  gf_min_col = gf_min_row = 4096;
  gf_max_col = gf_max_row = -4096;
  char_back.fill(-1);
  open_gf_file(make_extension());
  write_preamble();
  // The first glyph's block begins where the preamble ends. This offset is above 0, which is what
  // is_open and finish_gf test.
  gf_last_boc = gf_offset();
}

// ".<dpi>gf" when the horizontal density is set, else ".gf".
StrNumber GfWriter::make_extension() {
  const Scaled density = in_.symbols.internal[int_x_density];
  if (density <= 0) return P::GlyphExtensionPlain;
  Printer& printer = in_.printer;
  StringPool& pool = in_.pool;
  // The number is printed into the string pool instead of to the terminal; the old target must be
  // back in place before anything else is printed. A density of about 4.1511 pixels per point,
  // which is 300 / 72.27, gives ".300gf".
  const OutputTarget old_target = printer.target;
  printer.target = to_new_string;
  printer.emit_char('.');
  printer.emit_int(in_.arith.scaled_quotient(density, points_per_inch_factor));
  printer.emit_string(P::GlyphExtensionTail);
  printer.target = old_target;
  return pool.finish_string();
}

void GfWriter::open_gf_file(StrNumber ext) {
  FileNames& files = in_.files;
  if (!files.log_open) files.open_transcript();
  files.make_output_name(ext);
  while (!files.open_binary_out(gf_file)) files.ask_for_file_name(P::WhatGlyphFileName, ext);
  // From here on the name is not 0, so later deliveries, annotations and titles go on in this file
  // and do not open another.
  gf_file_name = files.name_as_string();
}

// The preamble's comment says when the file was made; it is built in the
// pool, copied out and taken back from the pool.
void GfWriter::write_preamble() {
  gf_byte(gf_pre);
  gf_byte(gf_id_byte);
  Printer& printer = in_.printer;
  StringPool& pool = in_.pool;
  const auto& internal = in_.symbols.internal;
  const OutputTarget old_target = printer.target;
  printer.target = to_new_string;
  printer.emit_string(P::GlyphFileComment);
  printer.emit_int(round_to_int(internal[int_year]));
  printer.emit_char('.');
  printer.emit_two_digits(round_to_int(internal[int_month]));
  printer.emit_char('.');
  printer.emit_two_digits(round_to_int(internal[int_day]));
  printer.emit_char(':');
  // The time counts minutes since midnight: 830 is printed as 1350.
  const int32_t t = round_to_int(internal[int_time]);
  printer.emit_two_digits(t / 60);
  printer.emit_two_digits(t % 60);
  printer.target = old_target;
  // The comment was never made a finished string, so it lies between the start of the next string
  // and pool_used. Nothing may add to the pool before it has been copied.
  const int32_t start = pool.string_start[pool.string_count];
  // The length field is one byte, so a longer comment is cut at 255.
  const int32_t length = std::min(pool.pool_used - start, int32_t{255});
  gf_byte(length);
  for (int32_t k = start; k < start + length; ++k) gf_byte(pool.pool_bytes[k]);
  pool.pool_used = start;
}

// --- Shipping ----------------------------------------------------------------

void GfWriter::ship_char(int ch, WordPtr picture) {
  if (gf_file_name == 0) open_gf();
  const auto& internal = in_.symbols.internal;
  const int32_t f = round_to_int(internal[int_glyph_ext]);
  const int32_t xo = round_to_int(internal[int_x_shift]);
  const int32_t yo = round_to_int(internal[int_y_shift]);
  show_progress(ch, f);
  // The extension goes above the low byte: code 65 with extension 2 gives 577. Such a code no
  // longer fits a byte, so the glyph begins with the long form.
  boc_code = ch + 256 * f;
  // The old pointer must be taken before it is replaced. Thus glyphs that share a code form a
  // chain back through the file, which ends at -1.
  boc_back = char_back[ch];
  // gf_last_boc is the offset just after the previous glyph, so the pointer also takes in the
  // specials written between the two, among them the offsets below.
  char_back[ch] = gf_last_boc;
  if (internal[int_proof_marks] > 0) write_offsets(xo, yo);
  write_rows(picture, xo, yo);
  gf_byte(gf_eoc);
  // Taken after the end command, so that the next glyph's pointer, or the postamble's, starts
  // here.
  gf_last_boc = gf_offset();
  ++gf_char_count;
  in_.printer.emit_char(']');
  in_.printer.flush_terminal();
  if (internal[int_trace_output] > 0)
    in_.display.trace_picture(picture, P::JustShippedCaption, true, xo, yo);
}

void GfWriter::show_progress(int ch, int32_t ext) {
  Printer& printer = in_.printer;
  // Keeps the bracketed code from being split over two lines: with lines of 79 columns a new one
  // is started once the column is past 70. ship_char prints the closing bracket when the glyph has
  // been written.
  if (printer.terminal_column > in_.options.max_line_length - 9)
    printer.end_line();
  else if (printer.terminal_column > 0 || printer.log_column > 0)
    printer.emit_char(' ');
  printer.emit_char('[');
  printer.emit_int(ch);
  if (ext != 0) {
    printer.emit_char('.');
    printer.emit_int(ext);
  }
  printer.flush_terminal();
}

// For proof sheets the shifts go into the file, as specials named after
// the internals, each followed by its value.
void GfWriter::write_offsets(int32_t xo, int32_t yo) {
  if (xo != 0) {
    gf_special(P::InternalXShift, 0);
    gf_byte(gf_yyy);
    // The shift was rounded to whole pixels by ship_char and is turned back into a scaled number
    // here. A shift of 0 leaves out both the special and its value.
    put_gf_u32(xo * unity);
  }
  if (yo != 0) {
    gf_special(P::InternalYShift, 0);
    gf_byte(gf_yyy);
    put_gf_u32(yo * unity);
  }
}

// The rows from the top down, each as its black runs. The first black of
// the glyph begins the glyph; the first black of a later row moves down to
// it with a new-row command when the row is the next one, else with a skip
// past the blank rows. A run the row never ends is begun and not painted.
void GfWriter::write_rows(WordPtr h, int32_t xo, int32_t yo) {
  Edges& edges = in_.edges;
  EdgeNodes& nodes = edges.nodes;
  const int32_t first_col = nodes.col_min(h) - zero_offset;
  int32_t prev_row = no_black_row;
  int32_t n = nodes.row_max(h) - zero_offset;
  RowRuns runs(edges, h);
  RowRuns::Run run;
  for (WordPtr r = nodes.highest_row(h); r != h; r = nodes.row_down(r), --n) {
    runs.read_row(r);
    bool any = false;
    int32_t last_change = 0;  // the column of the row's last change of colour
    while (runs.next_black(run)) {
      if (any)
        emit_paint_run(run.start - last_change);
      else
        start_black_row(h, n, run.start - first_col, prev_row, xo, yo);
      any = true;
      last_change = run.start;
      if (run.stop != RowRuns::no_stop) {
        emit_paint_run(run.stop - run.start);
        last_change = run.stop;
      }
    }
    if (runs.final_weight() != 0) in_.printer.start_line_with(P::UnboundedBlack);
    if (any && last_change + xo > gf_max_col) gf_max_col = last_change + xo;
  }
  // Every row from the highest to the lowest, one after the other.
  SV_ASSERT(n == nodes.row_min(h) - zero_offset - 1 || nodes.has_no_rows(h));
  if (prev_row == no_black_row) {
    gf_start_char(0, 0, 0, 0);
    if (gf_max_col < 0) gf_max_col = 0;
    if (gf_min_row > 0) gf_min_row = 0;
  } else if (prev_row + yo < gf_min_row) {
    gf_min_row = prev_row + yo;
  }
}

// The first black of row n, d columns right of the glyph's left edge: the
// glyph begins here when this is its first black row; otherwise the rows
// between are skipped, or the next row is entered at its column in one byte
// when that is near enough.
void GfWriter::start_black_row(WordPtr h, int32_t n, int32_t d, int32_t& prev_row, int32_t xo,
                               int32_t yo) {
  SV_ASSERT(n < prev_row);  // rows go out from the top down
  EdgeNodes& nodes = in_.edges.nodes;
  if (prev_row == no_black_row) {
    gf_start_char(nodes.col_min(h) + xo - zero_offset, nodes.col_max(h) + xo - zero_offset,
                  nodes.row_min(h) + yo - zero_offset, n + yo);
    emit_paint_run(d);
  } else if (prev_row > n + 1) {
    const int32_t blank_rows = prev_row - n - 1;
    if (blank_rows < 256) {
      gf_byte(gf_skip1);
      gf_byte(blank_rows);
    } else {
      gf_byte(gf_skip2);
      put_gf_u16(blank_rows);
    }
    emit_paint_run(d);
  } else if (d > gf_max_new_row) {
    gf_byte(gf_skip0);
    emit_paint_run(d);
  } else {
    gf_byte(gf_new_row_0 + d);
  }
  prev_row = n;
}

// --- Finishing ---------------------------------------------------------------

void GfWriter::finish_gf() {
  if (gf_last_boc <= 0) return;
  const auto& internal = in_.symbols.internal;
  const Metrics& metrics = in_.metrics;
  gf_byte(gf_post);
  put_gf_u32(gf_last_boc);
  // Five bytes, the command and its pointer, have gone out since the postamble began, so this is
  // its own offset, which gf_post_post needs below.
  gf_last_boc = gf_offset() - 5;
  // A scaled number has 16 fraction bits and this field has 20, hence the factor 16.
  put_gf_u32(16 * internal[int_nominal_size]);
  for (int k = 1; k <= 4; ++k) gf_byte(metrics.header_bytes[k]);
  put_gf_u32(internal[int_x_density]);
  put_gf_u32(internal[int_y_density]);
  for (int32_t x : {gf_min_col, gf_max_col, gf_min_row, gf_max_row}) put_gf_u32(x);
  write_char_locators();
  gf_byte(gf_post_post);
  put_gf_u32(gf_last_boc);
  gf_byte(gf_id_byte);
  // Pads the file to a multiple of four bytes with at least four fill bytes. At gf_pos 10 the
  // count is 4 + 790 % 4 = 6, which ends at 16. The count is fixed before the loop because gf_byte
  // changes gf_pos.
  for (int k = 4 + (gf_size - gf_pos) % 4; k > 0; --k) gf_byte(gf_fill_byte);
  // While the first half is being refilled, the second still holds older bytes that have not been
  // written, so it must go out first. In the other state everything from 0 to gf_pos is waiting.
  if (gf_buffer_end == gf_half_size) write_bytes(gf_half_size, gf_size);
  if (gf_pos > 0) write_bytes(0, gf_pos);
  show_closing_message();
  in_.files.close_stream(gf_file);
}

void GfWriter::write_char_locators() {
  const Metrics& metrics = in_.metrics;
  const TfmWriter& tfm = in_.tfm;
  for (int k = 0; k < 256; ++k) {
    if (!metrics.char_present[k]) continue;
    const Scaled dx = metrics.char_dx[k], dy = metrics.char_dy[k];
    // The division drops any fraction, so the test dx == unity * x below finds out whether the
    // escapement is a whole number of pixels.
    const int32_t x = dx / unity;
    if (dy == 0 && x >= 0 && x < 256 && dx == unity * x) {
      gf_byte(gf_char_loc0);
      gf_byte(k);
      gf_byte(x);
    } else {
      gf_byte(gf_char_loc);
      gf_byte(k);
      put_gf_u32(dx);
      put_gf_u32(dy);
    }
    put_gf_u32(tfm.width_in_design_units(k));
    // Points to the last glyph shipped with this code; the earlier ones are reached through its
    // chain. A code whose metrics were stored without a delivery to the file has -1.
    put_gf_u32(char_back[k]);
  }
}

void GfWriter::show_closing_message() {
  Printer& printer = in_.printer;
  printer.start_line_with(P::OutputWrittenOn);
  printer.emit_string_safe(gf_file_name);
  printer.emit_string(P::OpenParenFragment);
  printer.emit_int(gf_char_count);
  printer.emit_string(P::GlyphCountUnit);
  if (gf_char_count != 1) printer.emit_char('s');
  printer.emit_string(P::CommaFragment);
  printer.emit_int(gf_offset());
  printer.emit_string(P::BytesTail);
  printer.flush_terminal();
}

// --- What statements write ------------------------------------------------------

void GfWriter::write_annotation(StrNumber s) {
  if (gf_file_name == 0) open_gf();
  gf_special(s, 0);
}

void GfWriter::write_number_annotation(Scaled x) {
  if (gf_file_name == 0) open_gf();
  gf_byte(gf_yyy);
  put_gf_u32(x);
}

// Unlike special_command, this does not look at int_proof_marks: a call opens the file if need be
// and writes.
void GfWriter::write_title(StrNumber s) {
  if (gf_file_name == 0) open_gf();
  gf_special(P::TitleSpecialPrefix, s);
}

}  // namespace sv
