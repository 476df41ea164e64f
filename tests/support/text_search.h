// The two questions tests ask of a transcript or a terminal: whether a text
// occurs in it, and how often (overlapping occurrences counted).
#pragma once

#include <cstddef>
#include <string>

namespace sv::test {

inline bool has(const std::string& hay, const std::string& needle) {
  return hay.find(needle) != std::string::npos;
}

inline std::size_t count(const std::string& hay, const std::string& needle) {
  std::size_t n = 0;
  for (std::size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1))
    ++n;
  return n;
}

}  // namespace sv::test
