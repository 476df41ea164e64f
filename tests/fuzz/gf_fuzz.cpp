// Fuzz target for the GF reader, and beside it the proof sheet's readers of
// PK and PXL fonts: the bytes go through the GF to PXL conversion (whose
// output is counted and bounded), then through the proof sheet's font
// reading as they are and, so that the PK reader meets them too, with a PK
// preamble's first two bytes in front, and through the TFM reader and the
// typesetter.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fontutil/gf_to_pxl.h"
#include "fontutil/lig_kern.h"
#include "fontutil/proof_font.h"
#include "fontutil/tfm_reader.h"
#include "tests/fuzz/font_fuzz_sink.h"

using sv::font::fuzz::BoundedSink;
using sv::font::fuzz::OutputBound;

namespace {

void lay_out(const std::string& bytes) {
  std::string error;
  sv::font::read_proof_font(bytes, error);
}

void set_text(const std::string& bytes) {
  std::string error;
  if (std::optional<sv::font::TfmFont> tfm = sv::font::read_tfm(bytes, error))
    sv::font::set_line(*tfm, "AVATAR fin ffi", 1 << 19);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    sv::font::MemorySource in(data, size);
    BoundedSink pxl, say;
    sv::font::convert_gf_to_pxl(in, pxl, say);
  } catch (const OutputBound&) {
  }
  std::string bytes(reinterpret_cast<const char*>(data), size);
  lay_out(bytes);
  lay_out("\xf7\x59" + bytes);
  set_text(bytes);
  return 0;
}
