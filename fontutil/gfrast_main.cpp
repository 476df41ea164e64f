// gfrast: converts a GF font, as sv ships it, into a PXL raster font.
#include "fontutil/front_end.h"
#include "fontutil/gf_to_pxl.h"

int main(int argc, char** argv) {
  const sv::font::ConverterProfile profile{
      "gfrast",
      "Converts a GF font, as sv writes it, into a PXL raster font.",
      "This is Gfrast, Version 1 [1f]\n",
      "gf",
      "pxl",
      "gffile.dat",
      "pxlfile.dat",
      false,
      false,
      "The PXL font is in %s.\n"};
  return sv::font::run_converter(profile, argc, argv, sv::font::convert_gf_to_pxl);
}
