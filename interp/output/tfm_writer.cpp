// The compression of the metric values, the design size, the check sum and
// the metric file.
#include "interp/output/tfm_writer.h"

#include <cstdio>
#include <cstdlib>

#include "interp/interpreter.h"
#include "interp/numbers/fixed_point.h"
#include "pool_strings.h"

namespace sv {

namespace P = PoolString;

namespace {

enum ValueKind { WidthKind = 0, HeightKind = 1, DepthKind = 2, ItalicKind = 3 };

// A move of this much or more is worth a warning: 1/16pt.
constexpr Scaled nudge_worth_warning = 4096;
constexpr Scaled default_design_size = 8388608;  // 128pt
constexpr int32_t largest_slant = 134217728;     // the slant is written times 16

// A kern or ligature that names a glyph the run never made is written as
// it stands, but said once, with every such glyph: a typesetter would find
// nothing there. The boundary glyph need not exist.
void warn_of_missing_glyphs(Interpreter& in_) {
  const Metrics& m = in_.metrics;
  const int32_t boundary = round_to_int(in_.symbols.internal[int_boundary_glyph]);
  std::array<bool, 256> named{};
  bool any = false;
  auto check = [&](int code) {
    if (code != boundary && !m.char_present[code] && !named[code]) named[code] = any = true;
  };
  for (int32_t k = 0; k < m.lig_count; ++k) {
    const LigKernStep& s = m.lig_kern_steps[k];
    if (s.skip > 128) continue;  // a stop put in for a faulty step
    check(s.next);
    if (s.op < 128) check(s.remainder);
  }
  if (!any) return;
  Printer& printer = in_.printer;
  printer.start_line_with(P::MissingGlyphPairsIntro);
  bool first = true;
  for (int code = 0; code < 256; ++code) {
    if (!named[code]) continue;
    if (!first) printer.emit_char(',');
    if (!first) printer.emit_char(' ');
    first = false;
    if (code > 32 && code < 127) {
      printer.emit_char(static_cast<ASCIICode>(code));
    } else {
      printer.emit_char('#');
      printer.emit_int(code);
    }
  }
  printer.emit_char('.');
}

}  // namespace

void TfmWriter::init_tfm_writer() {
  width_count = height_count = depth_count = italic_count = 0;
  largest_dimension = 0;
  nudge = 0;
  surplus = 0;
  dimension_overflows = 0;
  width_node.fill(zero_node);
  height_node.fill(zero_node);
  depth_node.fill(zero_node);
  italic_node.fill(zero_node);
  list_head.fill(infinity_node);
  widths_compressed = false;
  tfm_file_name = 0;
}

// --- Compression ---------------------------------------------------------------

void TfmWriter::take_over_memory() {
  WordMemory& m = in_.memory;
  // The layout of a free block: size and mark in its first word, the ring
  // links in its second; a ring of one block points to itself.
  m.free_ring_cursor = first_free_block;
  m.set_chain(first_free_block, free_mark);
  m.set_payload(first_free_block, static_cast<uint16_t>(m.low_end - first_free_block));
  m.set_chain(first_free_block + 1, first_free_block);
  m.set_payload(first_free_block + 1, first_free_block);
  m.low_used = first_free_block;
}

void TfmWriter::clear_value_list() { in_.memory.set_chain(scratch_head, infinity_node); }

WordPtr TfmWriter::sort_values(Scaled v) {
  WordMemory& m = in_.memory;
  ValueNodes nodes{m};
  WordPtr p = scratch_head;
  WordPtr q = m.chain(p);
  while (v > nodes.value(q)) {
    p = q;
    q = m.chain(p);
  }
  if (v == nodes.value(q)) return q;
  const WordPtr r = m.take_block(value_node_size);
  m.set_payload(r, 0);
  nodes.set_value(r, v);
  m.set_chain(r, q);
  m.set_chain(p, r);
  return r;
}

int32_t TfmWriter::cover_count(Scaled d) {
  WordMemory& m = in_.memory;
  ValueNodes nodes{m};
  int32_t groups = 0;
  nudge = max_magnitude;
  WordPtr p = m.chain(scratch_head);
  while (p != infinity_node) {
    ++groups;
    const Scaled l = nodes.value(p);
    do p = m.chain(p);
    while (nodes.value(p) <= l + d);
    if (nodes.value(p) - l < nudge) nudge = nodes.value(p) - l;
  }
  return groups;
}

// d doubles (roughly: it becomes the next step nudge reports) until 2d is
// enough. Stepping on from d one nudge at a time would then reach the least
// enough span; since every span below the next nudge groups the values as d
// does, and a longer span never needs more groups, that least span is found
// by halving the interval from d to 2d instead, in few passes even over
// thousands of values.
Scaled TfmWriter::cover_threshold(int32_t m) {
  surplus = cover_count(0) - m;
  if (surplus <= 0) return 0;
  Scaled d;
  do d = nudge;
  while (cover_count(d + d) > m);
  if (cover_count(d) <= m) return d;
  Scaled too_short = d, enough = d + d;
  while (enough - too_short > 1) {
    const Scaled mid = too_short + (enough - too_short) / 2;
    if (cover_count(mid) > m)
      too_short = mid;
    else
      enough = mid;
  }
  return enough;
}

int32_t TfmWriter::compress(int32_t m) {
  WordMemory& mem = in_.memory;
  ValueNodes nodes{mem};
  Scaled d = cover_threshold(m);
  nudge = 0;
  WordPtr q = scratch_head;
  int32_t k = 0;
  WordPtr p = mem.chain(scratch_head);
  while (p != infinity_node) {
    ++k;
    const Scaled l = nodes.value(p);
    mem.set_payload(p, static_cast<uint16_t>(k));
    if (nodes.value(mem.chain(p)) <= l + d) {
      // The group's values all become its midpoint; the nodes after the
      // first stay (glyphs point to them) but leave the list.
      do {
        p = mem.chain(p);
        mem.set_payload(p, static_cast<uint16_t>(k));
        if (--surplus == 0) d = 0;
      } while (nodes.value(mem.chain(p)) <= l + d);
      const Scaled last = nodes.value(p);
      const Scaled v = l + (last - l) / 2;
      if (last - v > nudge) nudge = last - v;
      WordPtr r = q;
      do {
        r = mem.chain(r);
        nodes.set_value(r, v);
      } while (r != p);
      mem.set_chain(q, p);
    }
    q = p;
    p = mem.chain(p);
  }
  return k;
}

void TfmWriter::warn_if_nudged(Internal k) {
  if (nudge < nudge_worth_warning) return;
  Printer& printer = in_.printer;
  printer.start_line_with(P::NudgeIntro);
  printer.emit_string(in_.symbols.internal_name[k]);
  printer.emit_string(P::NudgeMiddle);
  printer.emit_scaled(nudge);
  printer.emit_string(P::NudgeTail);
}

// One kind of value: the glyphs' values sorted into a fresh list (a zero
// goes to the fixed zero node, index 0, when zero_is_first), compressed,
// and the warning. Returns the number of distinct values, index 0 included.
int32_t TfmWriter::compress_kind(const std::array<Scaled, 256>& values,
                                 std::array<WordPtr, 256>& nodes, int32_t limit, bool zero_is_first,
                                 Internal k, int kind) {
  const Metrics& metrics = in_.metrics;
  clear_value_list();
  for (int ch = metrics.first_char; ch <= metrics.last_char; ++ch) {
    if (!metrics.char_present[ch]) continue;
    nodes[ch] = zero_is_first && values[ch] == 0 ? zero_node : sort_values(values[ch]);
  }
  const int32_t count = compress(limit) + 1;
  list_head[kind] = in_.memory.chain(scratch_head);
  warn_if_nudged(k);
  return count;
}

void TfmWriter::compress_widths() {
  if (widths_compressed) return;
  width_count = compress_kind(in_.metrics.char_width, width_node, max_widths, false,
                              int_glyph_width, WidthKind);
  widths_compressed = true;
}

void TfmWriter::compress_heights_depths_italics() {
  const Metrics& metrics = in_.metrics;
  height_count = compress_kind(metrics.char_height, height_node, max_heights, true,
                               int_glyph_height, HeightKind);
  depth_count =
      compress_kind(metrics.char_depth, depth_node, max_depths, true, int_glyph_depth, DepthKind);
  italic_count = compress_kind(metrics.char_italic, italic_node, max_italics, true,
                               int_glyph_italic, ItalicKind);
}

// --- Design size and check sum -----------------------------------------------------

void TfmWriter::settle_design_size() {
  Scaled& size = in_.symbols.internal[int_nominal_size];
  Scaled d = size;
  if (d < unity || d >= Metrics::metric_limit) {
    if (d != 0) in_.printer.start_line_with(P::BadNominalSize);
    d = default_design_size;
    size = d;
  }
  auto& header = in_.metrics.header_bytes;
  if (header[5] < 0 && header[6] < 0 && header[7] < 0 && header[8] < 0) {
    header[5] = d / 1048576;
    header[6] = (d / 4096) % 256;
    header[7] = (d / 16) % 256;
    header[8] = (d % 16) * 16;
  }
  largest_dimension = 16 * d - d / 2097152;
  if (largest_dimension >= Metrics::metric_limit) largest_dimension = Metrics::metric_limit - 1;
}

int32_t TfmWriter::dimension_out(Scaled x) {
  if (x > largest_dimension || x < -largest_dimension) {
    ++dimension_overflows;
    return x > 0 ? overflow_dimension : -overflow_dimension;
  }
  bool overflow = false;
  return sv::scaled_quotient(16 * x, in_.symbols.internal[int_nominal_size], overflow);
}

int32_t TfmWriter::width_in_design_units(int k) const {
  const Scaled w = ValueNodes{in_.memory}.value(width_node[k]);
  if (w > largest_dimension || w < -largest_dimension)
    return w > 0 ? overflow_dimension : -overflow_dimension;
  bool overflow = false;
  return sv::scaled_quotient(16 * w, in_.symbols.internal[int_nominal_size], overflow);
}

// A check sum the program did not give is made from the code range and the
// compressed widths. (Every x is positive: the width part is more than
// -2^24 and the code part at least 2^24.)
void TfmWriter::settle_check_sum() {
  Metrics& metrics = in_.metrics;
  auto& header = metrics.header_bytes;
  if (header[1] >= 0 || header[2] >= 0 || header[3] >= 0 || header[4] >= 0) {
    for (int k = 1; k <= 4; ++k)
      if (header[k] < 0) header[k] = 0;
    return;
  }
  int32_t b1 = metrics.first_char, b2 = metrics.last_char;
  int32_t b3 = metrics.first_char, b4 = metrics.last_char;
  ValueNodes nodes{in_.memory};
  const int32_t overflows = dimension_overflows;
  for (int ch = metrics.first_char; ch <= metrics.last_char; ++ch) {
    if (!metrics.char_present[ch]) continue;
    const int32_t x = dimension_out(nodes.value(width_node[ch])) + (ch + 4) * 4194304;
    b1 = (b1 + b1 + x) % 255;
    b2 = (b2 + b2 + x) % 253;
    b3 = (b3 + b3 + x) % 251;
    b4 = (b4 + b4 + x) % 247;
  }
  dimension_overflows = overflows;  // counted when the widths are written
  header[1] = b1;
  header[2] = b2;
  header[3] = b3;
  header[4] = b4;
}

// --- The file ----------------------------------------------------------------------

void TfmWriter::out_u16(int32_t x) {
  out_byte(x >> 8);
  out_byte(x);
}

void TfmWriter::out_u32(int32_t x) {
  const uint32_t u = static_cast<uint32_t>(x);
  for (int shift = 24; shift >= 0; shift -= 8) out_byte(static_cast<int32_t>(u >> shift));
}

void TfmWriter::open_tfm_file() {
  FileNames& files = in_.files;
  files.make_output_name(P::MetricsExtension);
  while (!files.open_binary_out(tfm_file))
    files.ask_for_file_name(P::WhatMetricsName, P::MetricsExtension);
  tfm_file_name = files.name_as_string();
}

void TfmWriter::write_tfm() {
  Metrics& metrics = in_.metrics;
  open_tfm_file();
  bytes_.clear();
  int32_t k = Metrics::header_size;
  while (k > 0 && metrics.header_bytes[k] < 0) --k;
  const int32_t lh = (k + 3) / 4;
  if (metrics.first_char > metrics.last_char) metrics.first_char = 1;
  warn_of_missing_glyphs(in_);
  int32_t boundary = 0;
  bool started = false;
  const int32_t offset = place_labels(boundary, started);
  dimension_overflows = 0;
  write_sizes(lh, offset);
  for (int32_t j = 1; j <= 4 * lh; ++j)
    out_byte(metrics.header_bytes[j] < 0 ? 0 : metrics.header_bytes[j]);
  write_char_info();
  write_dimensions();
  write_lig_kern_program(boundary, started, offset);
  write_recipes_and_params();
  report_overflows();
  if (tfm_file.stream != nullptr)
    dos::write_block(tfm_file.stream, bytes_.data(), 1, bytes_.size());
}

// Ligkern programs can start only at steps 0-255, so when the last label
// lies beyond, the first steps of the file become redirections to the
// labels at the end, and the glyphs there start at those steps. Every
// other start moves by the number of steps put in front. Returns that
// number; boundary is the boundary glyph (-1: none) and started whether
// the first step names it.
int32_t TfmWriter::place_labels(int32_t& boundary, bool& started) {
  Metrics& metrics = in_.metrics;
  boundary = round_to_int(in_.symbols.internal[int_boundary_glyph]);
  int32_t offset;
  if (boundary < 0 || boundary > 255) {
    boundary = -1;
    started = false;
    offset = 0;
  } else {
    started = true;
    offset = 1;
  }
  int32_t k = metrics.label_count;
  const auto& position = metrics.label_position;
  if (position[k] + offset > 255) {
    offset = 0;
    started = false;
    do {
      metrics.char_link[metrics.label_code[k]] = offset;
      while (position[k - 1] == position[k]) {
        --k;
        metrics.char_link[metrics.label_code[k]] = offset;
      }
      ++offset;
      --k;
    } while (offset + position[k] >= 256);
  }
  if (offset > 0)
    for (; k > 0; --k) metrics.char_link[metrics.label_code[k]] += offset;
  if (metrics.boundary_label < Metrics::undefined_label) {
    const int32_t start = metrics.boundary_label + offset;
    metrics.lig_kern_steps[metrics.lig_count] =
        LigKernStep{255, 0, static_cast<uint8_t>(start / 256), static_cast<uint8_t>(start % 256)};
    ++metrics.lig_count;
  }
  return offset;
}

void TfmWriter::write_sizes(int32_t lh, int32_t offset) {
  const Metrics& m = in_.metrics;
  const int32_t glyphs = m.last_char - m.first_char + 1;
  const int32_t steps = m.lig_count + offset;
  out_u16(6 + lh + glyphs + width_count + height_count + depth_count + italic_count + steps +
          m.kern_count + m.recipe_count + m.font_param_count);
  for (int32_t x : {lh, m.first_char, m.last_char, width_count, height_count, depth_count,
                    italic_count, steps, m.kern_count, m.recipe_count, m.font_param_count})
    out_u16(x);
}

void TfmWriter::write_char_info() {
  const Metrics& m = in_.metrics;
  WordMemory& mem = in_.memory;
  for (int ch = m.first_char; ch <= m.last_char; ++ch) {
    if (!m.char_present[ch]) {
      out_u32(0);
      continue;
    }
    out_byte(mem.payload(width_node[ch]));
    out_byte(16 * mem.payload(height_node[ch]) + mem.payload(depth_node[ch]));
    out_byte(4 * mem.payload(italic_node[ch]) + m.char_tag_code[ch]);
    out_byte(m.char_link[ch]);
  }
}

void TfmWriter::write_dimensions() {
  WordMemory& mem = in_.memory;
  ValueNodes nodes{mem};
  for (WordPtr head : list_head) {
    out_u32(0);
    for (WordPtr p = head; p != infinity_node; p = mem.chain(p))
      out_u32(dimension_out(nodes.value(p)));
  }
}

void TfmWriter::write_lig_kern_program(int32_t boundary, bool started, int32_t offset) {
  Metrics& m = in_.metrics;
  Printer& printer = in_.printer;
  for (int ch = 0; ch < 256; ++ch) {
    if (m.skip_target[ch] >= Metrics::undefined_label) continue;
    printer.start_line_with(P::MissingLabelIntro);
    printer.emit_int(ch);
    printer.emit_string(P::MissingLabelTail);
    m.cancel_skips(m.skip_target[ch]);
    m.skip_target[ch] = Metrics::undefined_label;
  }
  if (started) {
    out_byte(255);
    out_byte(boundary);
    out_u16(0);
  } else {
    int32_t k = m.label_count;
    for (int32_t j = 1; j <= offset; ++j) {
      const int32_t ll = m.label_position[k];
      out_byte(boundary < 0 ? 254 : 255);
      out_byte(boundary < 0 ? 0 : boundary);
      out_u16(ll + offset);
      do --k;
      while (m.label_position[k] >= ll);
    }
  }
  for (int32_t k = 0; k < m.lig_count; ++k) {
    const LigKernStep& s = m.lig_kern_steps[k];
    for (uint8_t b : {s.skip, s.next, s.op, s.remainder}) out_byte(b);
  }
  for (int32_t k = 0; k < m.kern_count; ++k) out_u32(dimension_out(m.kern_values[k]));
}

void TfmWriter::write_recipes_and_params() {
  const Metrics& m = in_.metrics;
  for (int32_t k = 0; k < m.recipe_count; ++k) {
    const StackRecipe& r = m.recipe[k];
    for (uint8_t b : {r.top, r.middle, r.bottom, r.repeater}) out_byte(b);
  }
  for (int32_t k = 1; k <= m.font_param_count; ++k) {
    const Scaled v = m.font_params[k];
    if (k != 1) {
      out_u32(dimension_out(v));
    } else if (v > -largest_slant && v < largest_slant) {
      out_u32(16 * v);
    } else {
      ++dimension_overflows;
      out_u32(v > 0 ? max_magnitude : -max_magnitude);
    }
  }
}

void TfmWriter::report_overflows() {
  if (dimension_overflows <= 0) return;
  Printer& printer = in_.printer;
  if (dimension_overflows == 1) {
    printer.start_line_with(P::OneDimensionTooBig);
  } else {
    printer.start_line_with('(');
    printer.emit_int(dimension_overflows);
    printer.emit_string(P::DimensionsTooBig);
  }
  printer.emit_string(P::DimensionsDecreased);
}

}  // namespace sv
