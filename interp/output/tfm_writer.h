// The metric file, written once at the end of the run from the tables of
// metrics.h: the compression of widths, heights, depths and italic
// corrections to the few distinct values the format allows (moving each as
// little as possible, with a warning when one moved by 1/16pt or more), the
// design size, the check sum, and the file itself with every table and the
// redirections that let ligkern labels lie beyond step 255. Owns the
// sorted value lists (in the word memory, at scratch_head), the node of
// each glyph's compressed values and the counts of distinct values.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "interp/types.h"
#include "platform/dos/runtime.h"

namespace sv {

class Interpreter;

class TfmWriter {
 public:
  // The format's limits on distinct values of each kind, 0 excluded.
  static constexpr int max_widths = 255;
  static constexpr int max_heights = 15;
  static constexpr int max_depths = 15;
  static constexpr int max_italics = 63;
  // A dimension too large for the file is written as plus or minus this.
  static constexpr int32_t overflow_dimension = 16777215;

  explicit TfmWriter(Interpreter& in) : in_(in) {}
  TfmWriter(const TfmWriter&) = delete;
  TfmWriter& operator=(const TfmWriter&) = delete;

  // Start-up's initial values.
  void init_tfm_writer();

  // --- Compression -------------------------------------------------------------
  // The variable-size area of the word memory becomes one free block: at
  // the end of the run no value is needed any more, and the lists below
  // are made from it.
  void take_over_memory();
  // An empty list of values at scratch_head.
  void clear_value_list();
  // The node of v in the list, made when v is not there yet.
  WordPtr sort_values(Scaled v);
  // The groups needed to cover the list with groups spanning at most d;
  // sets nudge to the smallest step from a group's first value to the
  // value that starts the next group.
  int32_t cover_count(Scaled d);
  // The least span with which the list is covered by at most m groups
  // (0 when it has at most m values).
  Scaled cover_threshold(int32_t m);
  // Merges the list into at most m groups, each value replaced by its
  // group's midpoint; every node gets its group's number (from 1) in its
  // payload. Returns the number of groups; nudge is the largest move.
  int32_t compress(int32_t m);
  // The warning when some value of internal k moved by 1/16pt or more.
  void warn_if_nudged(Internal k);

  // The end-of-run steps, in their order. The widths are needed by the
  // glyph file as well; the rest only by the metric file.
  void compress_widths();
  void settle_design_size();
  void settle_check_sum();
  void compress_heights_depths_italics();
  // Names, opens and writes the metric file, then closes it.
  void write_tfm();

  // x in units of the design size times 2^20; a dimension too large is
  // counted and written as plus or minus overflow_dimension.
  int32_t dimension_out(Scaled x);
  // Glyph k's compressed width the same way, for the glyph file (not
  // counted).
  int32_t width_in_design_units(int k) const;

  // --- State -------------------------------------------------------------------
  int32_t width_count = 0, height_count = 0, depth_count = 0, italic_count = 0;
  Scaled largest_dimension = 0;
  Scaled nudge = 0;
  int32_t surplus = 0;
  int32_t dimension_overflows = 0;
  // The node of each glyph's value in the sorted lists, once compressed.
  std::array<WordPtr, 256> width_node{};
  std::array<WordPtr, 256> height_node{};
  std::array<WordPtr, 256> depth_node{};
  std::array<WordPtr, 256> italic_node{};
  // The first node of each kind's list (widths, heights, depths, italic
  // corrections), which ends at infinity_node.
  std::array<WordPtr, 4> list_head{};
  bool widths_compressed = false;
  StrNumber tfm_file_name = 0;
  dos::FileVar tfm_file;

 private:
  Interpreter& in_;

  int32_t compress_kind(const std::array<Scaled, 256>& values, std::array<WordPtr, 256>& nodes,
                        int32_t limit, bool zero_is_first, Internal k, int kind);
  void open_tfm_file();
  int32_t place_labels(int32_t& boundary, bool& started);
  void write_sizes(int32_t lh, int32_t offset);
  void write_char_info();
  void write_dimensions();
  void write_lig_kern_program(int32_t boundary, bool started, int32_t offset);
  void write_recipes_and_params();
  void report_overflows();
  void out_byte(int32_t b) { bytes_.push_back(static_cast<uint8_t>(b)); }
  void out_u16(int32_t x);
  void out_u32(int32_t x);

  std::vector<uint8_t> bytes_;
};

}  // namespace sv
