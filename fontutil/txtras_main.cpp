// txtras: reads CHR text, possibly edited by hand, back into a PXL raster font.
#include "fontutil/chr_reader.h"
#include "fontutil/front_end.h"

int main(int argc, char** argv) {
  const sv::font::ConverterProfile profile{
      "txtras",
      "Reads CHR text, possibly edited by hand, back into a PXL raster font.",
      "This is Txtras, Version 1 [1f]\n",
      "chr",
      "pxl",
      "chrfile.dat",
      "pxlfile.dat",
      true,
      false};
  return sv::font::run_converter(profile, argc, argv, sv::font::convert_chr_to_pxl);
}
