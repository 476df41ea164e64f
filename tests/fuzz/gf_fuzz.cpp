// Fuzz target for the GF reader: the bytes go through the GF to PXL
// conversion, whose output is counted and bounded.
#include <cstddef>
#include <cstdint>

#include "fontutil/gf_to_pxl.h"
#include "tests/fuzz/font_fuzz_sink.h"

using sv::font::fuzz::BoundedSink;
using sv::font::fuzz::OutputBound;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    sv::font::MemorySource in(data, size);
    BoundedSink pxl, say;
    sv::font::convert_gf_to_pxl(in, pxl, say);
  } catch (const OutputBound&) {
  }
  return 0;
}
