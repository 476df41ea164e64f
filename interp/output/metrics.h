// The font metrics a program gives: each glyph's width, height, depth,
// italic correction and escapement (taken from the internal quantities when
// the glyph is delivered), and the metric statements: size chains, the
// ligkern program with its labels, jumps and boundary glyph, stackable
// recipes, header bytes and font parameters. Owns every table that the
// metric file is made from; they accumulate over the whole run and the
// metric-file writer (tfm_writer.h) reads them at its end.
#pragma once

#include <array>
#include <cstdint>

#include "interp/types.h"

namespace sv {

class Interpreter;

// What a glyph's remainder means in the metric file.
enum GlyphTag : uint8_t {
  TagNone = 0,
  TagLigKern = 1,    // the remainder is the start of its ligkern program
  TagSizeChain = 2,  // the next larger glyph
  TagStackable = 3,  // the number of its recipe
};

// One instruction of the ligkern program, as the metric file holds it.
struct LigKernStep {
  uint8_t skip = 0;  // 0-127: steps to pass over; 128 and more: the last step
  uint8_t next = 0;  // the glyph that follows
  uint8_t op = 0;    // a ligature operation, or 128 + kern index div 256
  uint8_t remainder = 0;
};

// A glyph built from pieces: top, middle, bottom and the repeated piece.
struct StackRecipe {
  uint8_t top = 0, middle = 0, bottom = 0, repeater = 0;
};

class Metrics {
 public:
  static constexpr int lig_table_size = 5000;
  static constexpr int max_kerns = 500;
  static constexpr int max_recipes = 256;
  static constexpr int header_size = 100;
  static constexpr int max_font_params = 50;
  // No label, no pending jump.
  static constexpr int32_t undefined_label = 5000;
  // The code that stands for the boundary glyph's label in messages.
  static constexpr int boundary_code = 256;
  // Metric dimensions must stay below 2048pt.
  static constexpr Scaled metric_limit = 134217728;
  // A skip byte of this or more ends a program.
  static constexpr uint8_t stop_flag = 128;

  explicit Metrics(Interpreter& in) : in_(in) {}
  Metrics(const Metrics&) = delete;
  Metrics& operator=(const Metrics&) = delete;

  // Start-up's initial values: no glyphs, empty tables, header bytes unset.
  void init_metrics();

  // Internal k, cut back (with an error) to less than 2048pt.
  Scaled metric_check(Internal k);
  // Records glyph ch (0-255) as present, with its metrics from the
  // internals; called when a glyph is delivered.
  void store_char_metrics(int ch);
  // Reads the next token and an expression, which must be a glyph code: a
  // known number that rounds to 0-255, or a string of one character;
  // anything else is an error and gives 0.
  int read_char_code();
  // Gives glyph ch its tag and remainder, unless it has one (an error).
  void set_char_tag(int ch, GlyphTag tag, int32_t rem);
  // The metric statement of the given meaning (the statement's keyword is
  // current); leaves the token after the statement current.
  void metric_command(uint16_t kind);

  // Sets the skip byte of every step in the chain of pending jumps that
  // ends at step p to the stop flag.
  void cancel_skips(int32_t p);

  // --- Per glyph -------------------------------------------------------------
  std::array<bool, 256> char_present{};
  int first_char = 255;  // the range of codes present; first > last: none
  int last_char = 0;
  std::array<Scaled, 256> char_width{};
  std::array<Scaled, 256> char_height{};
  std::array<Scaled, 256> char_depth{};
  std::array<Scaled, 256> char_italic{};
  std::array<Scaled, 256> char_dx{};  // the escapement, for the glyph file
  std::array<Scaled, 256> char_dy{};
  std::array<GlyphTag, 256> char_tag_code{};
  std::array<int32_t, 256> char_link{};

  // --- Tables ------------------------------------------------------------------
  std::array<LigKernStep, lig_table_size + 1> lig_kern_steps{};
  int32_t lig_count = 0;
  std::array<Scaled, max_kerns> kern_values{};
  int32_t kern_count = 0;
  std::array<StackRecipe, max_recipes> recipe{};
  int32_t recipe_count = 0;
  std::array<int32_t, header_size + 1> header_bytes{};  // -1: not set
  std::array<Scaled, max_font_params + 1> font_params{};
  int32_t font_param_count = 0;
  // The starts of ligkern programs in the order they were made;
  // label_position[0] is -1, below every start.
  std::array<int32_t, 257> label_position{};
  std::array<uint8_t, 257> label_code{};
  int32_t label_count = 0;
  // Per glyph, the last step that jumps to its label, which is still to
  // come; undefined_label when none.
  std::array<int32_t, 256> skip_target{};
  int32_t boundary_label = undefined_label;

 private:
  Interpreter& in_;

  void read_size_chain();
  void read_lig_kern_program();
  void resolve_pending_skips(int ch);
  void finish_skip_command();
  void compile_lig_kern_step(int ch, uint16_t op);
  int32_t kern_index(Scaled k);
  void read_stackable();
  void require_recipe_sign(CommandCode c, ASCIICode sign);
  void read_location_list(uint16_t kind);
  void report_tag_conflict(int ch);
  void report_skip_too_far();
};

}  // namespace sv
