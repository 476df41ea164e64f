// Fuzz target for the PXL readers: the same bytes go through the PK and the
// CHR text conversions, whose output is counted and bounded.
#include <cstddef>
#include <cstdint>

#include "fontutil/chr_writer.h"
#include "fontutil/pk_writer.h"
#include "tests/fuzz/font_fuzz_sink.h"

using sv::font::fuzz::BoundedSink;
using sv::font::fuzz::OutputBound;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    sv::font::MemorySource in(data, size);
    BoundedSink pk, say;
    sv::font::convert_pxl_to_pk(in, pk, say);  // its output is bounded by the working memory
  }
  try {
    sv::font::MemorySource in(data, size);
    BoundedSink chr, say;
    sv::font::convert_pxl_to_chr(in, chr, say);
  } catch (const OutputBound&) {
  }
  return 0;
}
