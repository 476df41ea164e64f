// TFM files for the tests, written word by word from the published layout
// of the format, apart from the reader's code: each character gets a
// dimension index of its own, the ligature and kern program and the kerns
// are given as they stand in the file.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fontutil/tfm_reader.h"
#include "tests/fontutil/font_samples.h"

namespace sv::font::test {

struct TfmSample {
  struct Char {
    int32_t width = 0, height = 0, depth = 0, italic = 0;
    int tag = 0, remainder = 0;
  };
  int32_t design_size = 10 << 20;
  std::map<int, Char> chars;
  std::vector<LigKernStep> program;
  std::vector<int32_t> kerns;
  std::vector<int32_t> params;
};

inline std::string build_tfm(const TfmSample& t) {
  int bc = t.chars.empty() ? 1 : t.chars.begin()->first;
  int ec = t.chars.empty() ? 0 : t.chars.rbegin()->first;
  int n = static_cast<int>(t.chars.size()) + 1;  // a zero first, then one per character
  int lh = 2, chars = ec - bc + 1;
  int nl = static_cast<int>(t.program.size()), nk = static_cast<int>(t.kerns.size());
  int np = static_cast<int>(t.params.size());
  int lf = 6 + lh + chars + 4 * n + nl + nk + np;
  std::string out;
  for (int v : {lf, lh, bc, ec, n, n, n, n, nl, nk, 0, np}) put16(out, static_cast<uint32_t>(v));
  put32(out, 0xC0FFEE);
  put32(out, static_cast<uint32_t>(t.design_size));
  std::map<int, int> index;
  for (const auto& [code, c] : t.chars) index[code] = static_cast<int>(index.size()) + 1;
  for (int code = bc; code <= ec; ++code) {
    auto it = t.chars.find(code);
    if (it == t.chars.end()) {
      put32(out, 0);
      continue;
    }
    int i = index[code];
    // Heights and depths have four bits of index each: a font of more than
    // 15 characters shares entry 0 (zero) among the rest.
    int small = i <= 15 ? i : 0;
    out += static_cast<char>(i);
    out += static_cast<char>(small << 4 | small);
    out += static_cast<char>(small << 2 | it->second.tag);
    out += static_cast<char>(it->second.remainder);
  }
  auto table = [&](auto field) {
    put32(out, 0);
    for (const auto& [code, c] : t.chars) put32(out, static_cast<uint32_t>(field(c)));
  };
  table([](const TfmSample::Char& c) { return c.width; });
  table([](const TfmSample::Char& c) { return c.height; });
  table([](const TfmSample::Char& c) { return c.depth; });
  table([](const TfmSample::Char& c) { return c.italic; });
  for (const LigKernStep& s : t.program) {
    out += static_cast<char>(s.skip);
    out += static_cast<char>(s.next);
    out += static_cast<char>(s.op);
    out += static_cast<char>(s.remainder);
  }
  for (int32_t k : t.kerns) put32(out, static_cast<uint32_t>(k));
  for (int32_t p : t.params) put32(out, static_cast<uint32_t>(p));
  return out;
}

}  // namespace sv::font::test
