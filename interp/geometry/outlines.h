// Outlines beside the raster: every image keeps, next to its edge
// structure, the closed curves whose filling made it, each with its weight,
// so that a glyph can also be written as an outline font. An outline filled
// into an image records its own pieces; a curve stroked with a nib records
// the envelope the nib traced, as cubics and straight nib edges in true
// pixel coordinates. The whole-image operations carry the records along:
// sums, negation, shifts, flips, axis swaps and whole stretches transform
// them, and a sift that keeps the weights from 1 up (a union) keeps them.
// An operation the records cannot follow marks the image raster only.
//
// Owns the side table of records, keyed by the image's edge header; the
// edge structures tell it when a header is made, copied, cleared or freed,
// so that the table stays in step with the word memory. Images that the
// table does not know (those of a loaded base) count as raster only once
// they hold any pixel.
//
// The winding number of the records at a point, times their weights,
// is the image's weight there (up to the digitizing of the boundary). A
// record is kept as it was traversed: its first point, then three points
// (two controls and the end) per cubic, the last end being the first point.
// No floating point: coordinates are Scaled pixels.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "interp/geometry/octants.h"
#include "interp/types.h"

namespace sv {

class Interpreter;

struct OutlineRecord {
  int32_t weight = 1;
  std::vector<Point> points;  // 1 + 3 per cubic; closed back to points[0]
};

// How far an image's records describe its pixels.
enum class OutlineState : uint8_t {
  exact,        // the records' weighted winding is the image's weight
  united,       // every weight is 0 or more, and black where the winding is not 0
  raster_only,  // the records cannot say which pixels are black
};

// Why an image is raster only, for the message that leaves its glyph out.
enum class RasterReason : uint8_t {
  none,
  loaded,         // it came from a loaded base, whose images keep only pixels
  operation,      // a sift to some weights only, or a sum the records cannot follow
  erased_beyond,  // an erasure reached beyond the black, and a flattening cleared it
};

struct ImageOutlines {
  OutlineState state = OutlineState::exact;
  RasterReason reason = RasterReason::none;
  std::vector<OutlineRecord> records;
  // How many pixels of the image a pixel of its coarsest part stands for: a
  // stretch by s makes blocks of s by s pixels where the records run
  // smoothly, so its boundary may differ from theirs by s / 2.
  int32_t coarseness = 1;
};

// A mapping by whole numbers the records follow: the axes swapped first
// (when swap), then each scaled by a whole factor (negative: flipped),
// then moved.
struct OutlineMapping {
  bool swap = false;
  int32_t sx = 1, sy = 1;
  Scaled dx = 0, dy = 0;
};

class Outlines {
 public:
  explicit Outlines(Interpreter& in) : in_(in) {}
  Outlines(const Outlines&) = delete;
  Outlines& operator=(const Outlines&) = delete;

  // --- The images' lives (called by the edge structures) --------------------
  void image_made(WordPtr h);  // a new empty image, its records exact and none
  void image_copied(WordPtr from, WordPtr to);
  void image_cleared(WordPtr h);  // emptied: no records, exact
  void image_freed(WordPtr h);
  void image_negated(WordPtr h);
  // The records of from join those of into (as from's pixels join into's).
  void image_merged(WordPtr from, WordPtr into);
  void image_mapped(WordPtr h, const OutlineMapping& m);
  // Before a sift of h: every pixel of weight w in lo..hi becomes w_in,
  // every other one w_out. Reads h's rows (sorting those with new entries).
  void image_sifted(WordPtr h, int32_t lo, int32_t hi, int32_t w_out, int32_t w_in);
  // Start-up's initial values: no image known.
  void init_outlines() { table_.clear(); }
  // A base was loaded: the word memory is new, every record is forgotten.
  void forget_all() { table_.clear(); }

  // --- Capture (called by augment, before the spec is filled) ---------------
  // The spec about to be filled into h with weight (after the orientation
  // check): without a nib its pieces are recorded, with one the envelope the
  // nib traces along it. A stroke with a point nib records nothing: its two
  // sides cancel.
  void capture_spec(WordPtr h, WordPtr spec, WordPtr pen, int32_t weight, bool double_path);

  // --- Reading -----------------------------------------------------------------
  // The state of h's records; an image the table does not know is raster
  // only when it has rows, else exact.
  OutlineState state_of(WordPtr h);
  RasterReason reason_of(WordPtr h);
  // h's records (none for an unknown image).
  const std::vector<OutlineRecord>& records_of(WordPtr h);
  // A new image holding h's records filled again without a nib, each with
  // its weight (the caller frees it).
  WordPtr refill(WordPtr h);
  // How h's black pixels (weight above 0) and those where its refilled
  // records do not cancel (the nonzero rule of outline fonts) agree: the
  // pixels that differ, and the ends of h's black runs, a measure of its
  // boundary.
  struct Agreement {
    int64_t differing = 0, boundary = 0;
    int32_t coarseness = 1;
  };
  Agreement nonzero_agreement(WordPtr h);

 private:
  Interpreter& in_;
  std::unordered_map<WordPtr, ImageOutlines> table_;

  ImageOutlines& entry(WordPtr h);
  void add_record(WordPtr h, OutlineRecord r);
  OutlineRecord spec_pieces(WordPtr spec);
  OutlineRecord envelope_of(WordPtr spec, WordPtr pen);
  void envelope_run(WordPtr p, WordPtr pen, std::vector<Point>& out);
  struct WeightRange {
    int32_t lo, hi;
  };
  WeightRange weight_range(WordPtr h);
};

// The record traversed the other way round (the same cubics).
void reverse_record(OutlineRecord& r);

}  // namespace sv
