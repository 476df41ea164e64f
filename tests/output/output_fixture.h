// An interpreter ready to run the metric and delivery statements from a
// line of text, and to deliver pictures built here pixel run by pixel run.
// Files land in the test's own directory, named after the job "job". As in
// the expression tests, every test must leave the word memory as it found
// it.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "interp/interpreter.h"
#include "tests/expressions/expression_fixture.h"

namespace sv::test {

// Pixels from..to-1 of a row gain the weight (which may be negative).
struct Span {
  int32_t row, from, to, weight = 1;
};

using PixelSet = std::set<std::pair<int32_t, int32_t>>;  // (column, row)

// The black pixels of spans added together: those of positive weight.
inline PixelSet black_pixels(const std::vector<Span>& spans, int32_t dx = 0, int32_t dy = 0) {
  std::map<std::pair<int32_t, int32_t>, int32_t> weight;
  for (const Span& s : spans)
    for (int32_t m = s.from; m < s.to; ++m) weight[{m + dx, s.row + dy}] += s.weight;
  PixelSet black;
  for (const auto& [pixel, w] : weight)
    if (w > 0) black.insert(pixel);
  return black;
}

inline std::string file_contents(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class OutputTest : public ExpressionTest {
 protected:
  // Runs the statements of `text` up to the end of the line.
  void run(std::string_view text) {
    clear();
    set_line(text);
    do in.statements.run_statement();
    while (in.input.tok_cmd != FinishCmd);
    clear();
  }

  void set_internal(Internal k, Scaled v) { in.symbols.internal[k] = v; }

  // A picture holding the spans, each weight split into entries of at most
  // 3 the way the fillers store them.
  WordPtr make_picture(const std::vector<Span>& spans) {
    Edges& e = in.edges;
    const WordPtr h = e.new_picture();
    e.current_picture = h;
    for (const Span& s : spans) {
      e.extend_bounds(s.from, s.to, s.row, s.row + 1);
      const WordPtr r = e.seek_row(s.row);
      for (int32_t w = s.weight; w != 0;) {
        const int32_t part = w > 3 ? 3 : w < -3 ? -3 : w;
        e.add_edge(r, s.from, part);
        e.add_edge(r, s.to, -part);
        w -= part;
      }
    }
    return h;
  }

  // Ships the spans as glyph ch, then frees the picture.
  void ship(int ch, const std::vector<Span>& spans) {
    const WordPtr h = make_picture(spans);
    in.gf.ship_char(ch, h);
    in.edges.free_picture(h);
  }

  // The end of the run's work on the metrics and the glyph file, without
  // taking over the memory (the test's variables still live there); the
  // glyph file is read back. The nodes of the value lists are freed after.
  std::string finish_glyph_file() {
    settle_widths();
    in.gf.finish_gf();
    release_metric_nodes();
    return file_contents("job.gf");
  }
  void settle_widths() {
    in.tfm.compress_widths();
    in.tfm.settle_design_size();
    in.tfm.settle_check_sum();
  }
  // Every node of the sorted value lists is some glyph's.
  void release_metric_nodes() {
    std::set<WordPtr> nodes;
    for (int c = 0; c < 256; ++c) {
      if (!in.metrics.char_present[c]) continue;
      for (WordPtr p : {in.tfm.width_node[c], in.tfm.height_node[c], in.tfm.depth_node[c],
                        in.tfm.italic_node[c]})
        if (p != zero_node) nodes.insert(p);
    }
    for (WordPtr p : nodes) in.memory.give_block(p, value_node_size);
    in.tfm.width_node.fill(zero_node);
    in.tfm.height_node.fill(zero_node);
    in.tfm.depth_node.fill(zero_node);
    in.tfm.italic_node.fill(zero_node);
  }
};

}  // namespace sv::test
