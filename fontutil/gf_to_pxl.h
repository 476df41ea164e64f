// The GF to PXL conversion of gfrast: the GF file read and checked whole,
// then for each code from 0 to 127 its last shipped character cut to the box
// of its black pixels, with its offsets and the TFM width of its locator,
// and the design size, check sum and magnification (from the resolution) in
// the trailer. A faulty GF file gives its message and no PXL data at all.
#pragma once

#include <cstdint>

#include "fontutil/byte_io.h"

namespace sv::font {

// The most raster words a PXL font written here may hold (64 megabytes).
constexpr int64_t pxl_raster_word_bound = int64_t{1} << 24;

// Converts the GF font read from `gf` into a PXL font written to `pxl`;
// progress and every fault or omission go to `say`.
void convert_gf_to_pxl(ByteSource& gf, ByteSink& pxl, ByteSink& say);

// The PXL magnification (five times the resolution in pixels per inch) of
// a GF resolution in pixels per point with 16 fraction bits, rounded.
int32_t magnification_of(int32_t pixels_per_point);

}  // namespace sv::font
