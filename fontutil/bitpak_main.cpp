// bitpak: converts a PXL raster font into a PK packed font.
#include "fontutil/front_end.h"
#include "fontutil/pk_writer.h"

// Passes the command line, a constant profile and convert_pxl_to_pk to the shared run_converter,
// whose result becomes the exit status.
int main(int argc, char** argv) {
  // The values are matched to the members by position, so their order must follow
  // ConverterProfile's declaration.
  const sv::font::ConverterProfile profile{"bitpak",
                                           "Converts a PXL raster font into a PK packed font.",
                                           "This is Bitpak, Version 2.2 [1f]\n",
                                           "pxl",
                                           "pk",
                                           "pxlfile.dat",
                                           "pkfile.dat",
                                           false,
                                           false};
  return sv::font::run_converter(profile, argc, argv, sv::font::convert_pxl_to_pk);
}
