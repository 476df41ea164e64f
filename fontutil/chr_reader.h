// The CHR text to PXL conversion: tolerant reading of the labelled values, the
// header checks, the reference marks of each picture, the raster rows with
// their repairs, the recomputed metrics, and the PXL file written region by
// region (id, rasters, directory, trailer). It owns the reading of CHR text;
// the text as written belongs to chr_writer.
#pragma once

#include "fontutil/byte_io.h"

namespace sv::font {

// Converts the CHR text read from `chr` into a PXL font written to `pxl`;
// every repair and the progress go to `say`.
void convert_chr_to_pxl(ByteSource& chr, ByteSink& pxl, ByteSink& say);

}  // namespace sv::font
