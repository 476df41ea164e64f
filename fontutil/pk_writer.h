// The PXL to PK conversion: loading the PXL file into the working memory with
// its checks, the PK preamble, one packet per character (repeat detection, the
// run list, the choice of the packing parameter and of run-encoded or bitmap
// rasters, the three preamble forms) and the postamble. It owns the working
// memory and the PK byte stream; files and names belong to the front end.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "fontutil/byte_io.h"

namespace sv::font {

constexpr int32_t working_words = 50000;  // file, scratch rows and run list together
constexpr int32_t load_headroom = 10000;  // must stay free after loading
constexpr int packing_candidates = 14;    // run-encoded parameters 0..13
constexpr int bitmap_parameter = 14;

// Converts the PXL font read from `pxl` into PK bytes written to `pk`; the
// progress and error messages go to `say`. The PK file is written only when
// it is complete: a failure ends the conversion after its message and
// writes nothing.
void convert_pxl_to_pk(ByteSource& pxl, ByteSink& pk, ByteSink& say);

// The pieces below are exposed for the tests.

// Nybbles the packed number v takes with packing parameter d (0..13).
int packed_number_nybbles(int64_t v, int d);

// Exact nybble counts of a run list (run lengths >= 1, repeats as -r) for
// every packing parameter, found in one pass over the list.
std::array<int64_t, packing_candidates> run_list_nybbles(const std::vector<int32_t>& runs);

// pixels_per_point and the horizontal escapement in pixels.
int32_t pixels_per_point(int32_t magnification);
int32_t escapement_pixels(int32_t tfm_width, int32_t design_size, int32_t magnification);

}  // namespace sv::font
