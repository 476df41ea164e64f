// The PXL to CHR text conversion: the id and length checks, the last 1034
// halves of the file that hold the directory and trailer, the nine-line
// header, and for every character a block of labelled values and a picture of
// its raster with the reference marks. It owns the layout of the CHR text as
// written; the reading back with its repairs belongs to chr_reader.
#pragma once

#include <cstdint>

#include "fontutil/byte_io.h"
#include "fontutil/pxl.h"

namespace sv::font {

constexpr int ring_halves = 1034;  // the directory and the trailer in 16-bit halves
// The most cells a character's picture may have: far more than any real
// font needs, far less than a damaged entry can ask for.
constexpr int64_t picture_cell_bound = 100000000;

// Converts the PXL font read from `pxl` (read twice: for its directory, then
// for its rasters) into CHR text written to `chr`; messages go to `say`.
void convert_pxl_to_chr(ByteSource& pxl, ByteSink& chr, ByteSink& say);

// The cells of the picture rastxt writes for an entry: its lines (the
// marks, the rows and the empty line after them) times its columns.
int64_t picture_cells(const PxlDirectoryEntry& e);

// A character code written as its octal digits read as a decimal number.
int32_t octal_digits_as_decimal(int code);

}  // namespace sv::font
