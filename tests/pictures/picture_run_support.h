// Runs of sv on image programs: a program gets the delimiters it needs, and
// the memory statistics before and after the work are compared, so that every
// test also checks that no word-memory nodes leak. Curves are written with
// explicit handles at their knots, so each side is a straight line whatever
// the choice of control points would make of it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/sv_run.h"

namespace sv::test {

// A closed polygon through the given points, each side straight.
inline std::string polygon(const std::vector<std::pair<std::string, std::string>>& points) {
  std::string out;
  auto pt = [&](size_t k) {
    const auto& p = points[k % points.size()];
    return "(" + p.first + "," + p.second + ")";
  };
  for (size_t k = 0; k < points.size(); ++k)
    out += pt(k) + "~~handles " + pt(k) + " andalso " + pt(k + 1) + "~~";
  return out + "closed";
}

// The rectangle with corners (x0, y0) and (x1, y1), counter-clockwise.
inline std::string rectangle(const std::string& x0, const std::string& y0, const std::string& x1,
                             const std::string& y1) {
  return polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

// The memory statistics lines of a transcript, in order.
inline std::vector<std::string> memory_lines(const std::string& log) {
  std::vector<std::string> lines;
  for (size_t at = log.find("Memory usage "); at != std::string::npos;
       at = log.find("Memory usage ", at + 1))
    lines.push_back(log.substr(at, log.find(' ', at + 13) - at));
  return lines;
}

// Runs `body` between two statistics displays, after declaring `variables`
// and before declaring them again (which frees what they hold); the two
// displays must agree. Returns the run.
inline SvRun run_images(const std::string& variables, const std::string& body) {
  const std::string program = "keepgoingmode; bracketpair ( ); logonscreen := 1;\n" + variables +
                              ";\ninspectstats;\n" + body + "\n" + variables +
                              ";\ninspectstats;\nfinish\n";
  SvRun r = run_sv_program(program, {"-i"});
  std::vector<std::string> lines = memory_lines(r.log);
  EXPECT_GE(lines.size(), 2u) << r.log;
  if (lines.size() >= 2) {
    EXPECT_EQ(lines.front(), lines.back()) << "nodes leaked\n" << r.log;
  }
  return r;
}

// The transcript from the first line that starts with `from`, up to the
// next empty line.
inline std::string paragraph(const std::string& text, const std::string& from) {
  size_t start = text.find(from);
  if (start == std::string::npos) return "";
  size_t end = text.find("\n\n", start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace sv::test
