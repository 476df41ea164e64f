// rastxt: writes a PXL raster font out as CHR text, one picture per character.
#include "fontutil/chr_writer.h"
#include "fontutil/front_end.h"

int main(int argc, char** argv) {
  const sv::font::ConverterProfile profile{
      "rastxt",
      "Writes a PXL raster font out as CHR text, one picture per character.",
      "This is Rastxt, Version 1 [1f]\n",
      "pxl",
      "chr",
      "pxlfile.dat",
      "chrfile.dat",
      false,
      true};
  return sv::font::run_converter(profile, argc, argv, sv::font::convert_pxl_to_chr);
}
