// Fuzz target for the CHR text reader: any text, converted to PXL in memory.
// What it writes must be a whole PXL file, which the PXL readers then take.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fontutil/chr_reader.h"
#include "fontutil/chr_writer.h"
#include "fontutil/pk_writer.h"
#include "fontutil/pxl.h"
#include "tests/fuzz/font_fuzz_sink.h"

using sv::font::fuzz::BoundedSink;
using sv::font::fuzz::OutputBound;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sv::font::MemorySource in(data, size);
  sv::font::MemorySink pxl;
  BoundedSink say;
  sv::font::convert_chr_to_pxl(in, pxl, say);
  const std::string& f = pxl.text;
  if (f.empty()) return 0;  // refused at the header
  size_t words = f.size() / 4;
  const auto* bytes = reinterpret_cast<const uint8_t*>(f.data());
  if (f.size() % 4 != 0 || words < 518 ||
      sv::font::word_from_bytes(bytes) != sv::font::word_from_bytes(bytes + f.size() - 4) ||
      sv::font::word_from_bytes(bytes + f.size() - 8) != static_cast<int32_t>(words - 517))
    std::abort();
  try {
    sv::font::MemorySource again(f);
    BoundedSink out, said;
    sv::font::convert_pxl_to_pk(again, out, said);
    again.rewind();
    sv::font::convert_pxl_to_chr(again, out, said);
  } catch (const OutputBound&) {
  }
  return 0;
}
