// Shared by the base-file tests: making a base with sv from a package, the
// words of a base file, and runs of sv that load one.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "interp/output/base_file.h"
#include "tests/support/process.h"
#include "tests/support/sv_run.h"

namespace sv::test {

inline constexpr const char* fixed_epoch = "1700000000";  // 14 November 2023

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const std::string& path, const std::string& contents) {
  std::ofstream(path, std::ios::binary) << contents;
}

inline std::string package_source() { return read_file(SV_SOURCE_DIR "/lib/plain.sv"); }

// Runs sv in dir with the options and the first line; SOURCE_DATE_EPOCH is
// fixed and the terminal input is empty unless given.
inline ProcessResult run_sv_in(const std::string& dir, std::vector<std::string> args,
                               std::map<std::string, std::string> env = {},
                               const std::string& typed = "") {
  env.emplace("SOURCE_DATE_EPOCH", fixed_epoch);
  return run_process({.program = "sv", .args = std::move(args), .input = typed, .cwd = dir,
                      .env = env});
}

// Makes name.bas in dir from the package text, in a base-making run that
// includes name.sv and stores the base. Returns the run.
inline ProcessResult make_base(const TempDir& dir, const std::string& name,
                               const std::string& package) {
  dir.write(name + ".sv", package);
  return run_sv_in(dir.path(), {"-i", "\\include " + name + " storebase"});
}

// The words of a base file, and back.
inline std::vector<uint32_t> words_of(const std::string& bytes) {
  std::vector<uint32_t> words(bytes.size() / 4);
  for (size_t k = 0; k < words.size(); ++k)
    for (int b = 0; b < 4; ++b)
      words[k] |= uint32_t{static_cast<uint8_t>(bytes[4 * k + b])} << (8 * b);
  return words;
}
inline std::string bytes_of(const std::vector<uint32_t>& words) {
  std::string bytes;
  for (uint32_t w : words)
    for (int b = 0; b < 4; ++b) bytes += static_cast<char>(w >> (8 * b));
  return bytes;
}
// The words with the seal (the last word) made right again.
inline std::string resealed(std::vector<uint32_t> words) {
  std::string bytes = bytes_of(words);
  words.back() = BaseFiles::seal_of(
      {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size() - 4});
  return bytes_of(words);
}

// The text after its first line.
inline std::string after_first_line(const std::string& text) {
  size_t at = text.find('\n');
  return at == std::string::npos ? std::string() : text.substr(at + 1);
}

}  // namespace sv::test
