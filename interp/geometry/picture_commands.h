// The two statements that change an image variable in place: augment (fill
// a closed curve as an outline, stroke a curve with a nib on both sides, or
// merge another image) and sift (keep or drop pixels by weight). This is
// where the geometry meets: the curve becomes a fill spec (octants.h), its
// orientation is checked, and the spec is filled without a nib
// (digitizer.h) or swept with one (the envelope filler), into the variable's
// edge structure (edges.h).
//
// Owns nothing beyond the statements: the fill's pen, weight and kind of
// outline are the octants' and the digitizer's working state, set here for
// the fill and read there.
#pragma once

#include <cstdint>

#include "interp/types.h"

namespace sv {

class Interpreter;
struct Fill;

class PictureCommands {
 public:
  explicit PictureCommands(Interpreter& in) : in_(in) {}
  PictureCommands(const PictureCommands&) = delete;
  PictureCommands& operator=(const PictureCommands&) = delete;

  // The statements, their keyword current; each consumes its tokens up to
  // the end of the statement.
  void add_to_command();
  void cull_command();

 private:
  Interpreter& in_;

  WordPtr scan_picture_target(CommandCode keyword);
  void add_picture(WordPtr target);
  void add_path(WordPtr target, bool double_path);
  void fill_path(WordPtr path, Fill fill);
  void fill_spec(WordPtr spec, bool check_turns, Fill& fill);
  void check_orientation(Fill& fill);
  WordPtr close_by_doubling(WordPtr path);
};

}  // namespace sv
