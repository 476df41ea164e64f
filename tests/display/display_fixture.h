// The values fixture with what the display tests need besides: the
// primitives, lines given to the input as the terminal's current line, the
// printing of one call captured as text, and builders for dependency lists
// with exact coefficients, knots, edge structures and macros.
#pragma once

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "interp/values/display.h"
#include "interp/values/operators.h"
#include "tests/values/values_fixture.h"

namespace sv::test {

class DisplayTest : public ValuesTest {
 protected:
  void SetUp() override {
    ValuesTest::SetUp();
    in.symbols.make_primitives();
    in.input.end_input_at_terminal = true;
  }

  // What printing does while `print` runs, with the given target, as the
  // log and terminal received it. Starts on a fresh line.
  struct Output {
    std::string log;
    std::string terminal;
  };
  Output output_of(const std::function<void()>& print, OutputTarget target = to_log) {
    Printer& pr = in.printer;
    pr.target = to_both;
    if (pr.log_column > 0 || pr.terminal_column > 0) pr.end_line();
    const size_t log_mark = log.text().size();
    const size_t terminal_mark = terminal.text().size();
    pr.target = target;
    print();
    pr.target = to_both;
    return {log.text().substr(log_mark), terminal.text().substr(terminal_mark)};
  }
  std::string shown(const std::function<void()>& print) { return output_of(print).log; }
  std::string value_text(WordPtr p, int verbosity) {
    return shown([&] { in.display.emit_value(p, verbosity); });
  }

  // A symbol that the test does not own as a variable (a primitive, or a
  // name whose equivalent the test sets and clears itself).
  Symbol lookup(const std::string& name) {
    auto& buffer = in.input.line_buffer;
    for (size_t k = 0; k < name.size(); ++k) buffer[1 + k] = static_cast<ASCIICode>(name[k]);
    return in.symbols.lookup_symbol(1, static_cast<int32_t>(name.size()));
  }

  // --- Dependency lists with exact coefficients ----------------------------
  // The list sum of coef * var + constant, terms in the order given (which
  // must be by decreasing serial); the constant becomes last_term.
  WordPtr exact_list(const std::vector<std::pair<WordPtr, int32_t>>& terms, Scaled constant) {
    WordMemory& m = in.memory;
    WordPtr head = no_word;
    WordPtr last = no_word;
    auto append = [&](WordPtr var, int32_t coef) {
      WordPtr t = m.take_block(term_node_size);
      m.set_chain(t, no_word);
      m.set_payload(t, var);
      m.set_whole(WordPtr(t + 1), coef);
      if (last == no_word)
        head = t;
      else
        m.set_chain(last, t);
      last = t;
    };
    for (auto [var, coef] : terms) append(var, coef);
    append(no_word, constant);
    in.equations.last_term = last;
    return head;
  }
  // A dependent capsule of type t holding the list; it is not the
  // register's, so the test recycles it with release_capsule.
  WordPtr dependent_capsule(ValueType t, WordPtr list) {
    Values& v = in.values;
    const ValueType saved = v.current_type;
    const int32_t saved_value = v.current_value;
    v.current_type = t;
    v.wrap_dependency(list);
    WordPtr p = v.current_node();
    v.current_type = saved;
    v.current_value = saved_value;
    return p;
  }
  void release_capsule(WordPtr p) {
    in.values.release_value(p);
    in.memory.give_block(p, value_node_size);
  }
  // A numeric variable made independent, with `rescalings` recorded in its
  // serial number.
  WordPtr independent(const std::string& name, int rescalings = 0) {
    WordPtr p = var(name);
    in.values.make_independent(p);
    in.memory.set_whole(WordPtr(p + 1), value(p) + 2 * rescalings);
    return p;
  }

  // --- Knots -------------------------------------------------------------------
  struct KnotSpec {
    Scaled x, y;
    uint8_t in_kind, out_kind;
    int32_t in_x = 0, in_y = unity, out_x = 0, out_y = unity;
  };
  // A knot list in the given order, the last linked back to the first.
  WordPtr knots(const std::vector<KnotSpec>& specs) {
    KnotNodes k{in.memory};
    WordPtr first = no_word;
    WordPtr last = no_word;
    for (const KnotSpec& s : specs) {
      WordPtr q = k.new_knot(s.x, s.y);
      k.set_in_kind(q, s.in_kind);
      k.set_out_kind(q, s.out_kind);
      k.set_in_x(q, s.in_x);
      k.set_in_y(q, s.in_y);
      k.set_out_x(q, s.out_x);
      k.set_out_y(q, s.out_y);
      if (first == no_word)
        first = q;
      else
        k.set_next(last, q);
      last = q;
    }
    k.set_next(last, first);
    return first;
  }
  void free_knots(WordPtr h) { KnotNodes{in.memory}.free_knot_list(h); }

  // --- Edge structures --------------------------------------------------------------
  // One row of a picture: its number and its unsorted and sorted entries as
  // (column, weight change).
  struct RowSpec {
    int32_t row;
    std::vector<std::pair<int32_t, int>> unsorted, sorted;
  };
  // A header with contiguous rows (given from the lowest up) and the
  // column offset 4096.
  WordPtr picture(const std::vector<RowSpec>& rows) {
    WordMemory& m = in.memory;
    WordPtr h = m.take_block(edge_header_size);
    for (int w = 0; w < edge_header_size; ++w) m.set_whole(WordPtr(h + w), 0);
    m.set_payload(WordPtr(h + 3), 4096);
    WordPtr below = h;
    for (const RowSpec& r : rows) {
      WordPtr row = m.take_block(2);
      m.set_payload(row, below);  // row_down
      m.set_chain(below, row);    // row_up (lowest_row for the header)
      m.set_chain(WordPtr(row + 1), entry_list(r.sorted, list_sentinel));
      m.set_payload(WordPtr(row + 1), entry_list(r.unsorted, 0));
      below = row;
    }
    m.set_chain(below, h);
    m.set_payload(h, below);  // highest_row
    if (rows.empty()) {
      m.set_chain(WordPtr(h + 1), 1);       // row_max
      m.set_payload(WordPtr(h + 1), 8191);  // row_min
    } else {
      m.set_chain(WordPtr(h + 1), WordPtr(rows.back().row + 4096));
      m.set_payload(WordPtr(h + 1), WordPtr(rows.front().row + 4096));
    }
    return h;
  }
  void free_picture(WordPtr h) {
    WordMemory& m = in.memory;
    for (WordPtr row = m.chain(h); row != h;) {
      WordPtr up = m.chain(row);
      for (WordPtr e = m.chain(WordPtr(row + 1)); e != list_sentinel;) {
        WordPtr n = m.chain(e);
        m.give_word(e);
        e = n;
      }
      for (WordPtr e = m.payload(WordPtr(row + 1)); e > void_marker;) {
        WordPtr n = m.chain(e);
        m.give_word(e);
        e = n;
      }
      m.give_block(row, 2);
      row = up;
    }
    m.give_block(h, edge_header_size);
  }

  // --- Macros ----------------------------------------------------------------------------
  // A macro's token list: the reference count, the parameter references,
  // the kind, and a body of symbolic tokens (names or parameter references
  // given as numbers of 2370 and above).
  WordPtr macro(const std::vector<uint16_t>& params, uint16_t kind,
                const std::vector<uint16_t>& body) {
    WordMemory& m = in.memory;
    WordPtr head = one_word(0);
    WordPtr last = head;
    auto append = [&](uint16_t payload) {
      WordPtr q = one_word(payload);
      m.set_chain(last, q);
      last = q;
    };
    for (uint16_t p : params) append(p);
    append(kind);
    for (uint16_t b : body) append(b);
    return head;
  }
  // A token list of one-word symbolic nodes.
  WordPtr symbol_list(const std::vector<uint16_t>& payloads) {
    WordPtr head = no_word;
    for (auto it = payloads.rbegin(); it != payloads.rend(); ++it) {
      WordPtr q = one_word(*it);
      in.memory.set_chain(q, head);
      head = q;
    }
    return head;
  }
  // Gives back every node of a list of one-word nodes (a macro too).
  void free_macro(WordPtr p) {
    while (p != no_word) {
      WordPtr n = in.memory.chain(p);
      in.memory.give_word(p);
      p = n;
    }
  }

 private:
  WordPtr one_word(uint16_t payload) {
    WordPtr q = in.memory.take_word();
    in.memory.set_chain(q, no_word);
    in.memory.set_payload(q, payload);
    return q;
  }
  WordPtr entry_list(const std::vector<std::pair<int32_t, int>>& entries, WordPtr end) {
    WordMemory& m = in.memory;
    WordPtr head = end;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
      WordPtr e = m.take_word();
      m.set_chain(e, head);
      m.set_payload(e, uint16_t(8 * (it->first + 4096) + it->second + 4));
      head = e;
    }
    return head;
  }
};

}  // namespace sv::test
