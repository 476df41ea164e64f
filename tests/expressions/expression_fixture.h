// An interpreter ready to scan expressions from a line of text: the pool, a
// memory made from scratch, the primitives, parentheses declared as a pair
// of delimiters, errors that never stop, and the log captured. eval() reads
// an expression followed by ";" into the register.
//
// The memory is checked for leaks after every test (tests/support/
// leak_checked_fixture.h).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "interp/interpreter.h"
#include "pool_strings.h"
#include "tests/support/leak_checked_fixture.h"

namespace sv::test {

class ExpressionTest : public LeakCheckedTest {
 protected:
  void SetUp() override {
    ready_texts(to_log);
    ready_memory();
    ready_symbols();
    in.errors.interaction_mode = mode_no_stop;
    in.files.log_open = true;
    in.files.run_name = make_string("job");
    in.input.end_input_at_terminal = true;
    // ( and ) as a pair of delimiters; a one-character symbol is its code + 1.
    in.symbols.set_equivalent('(' + 1, OpenDelimiter, ')' + 1);
    in.symbols.set_equivalent(')' + 1, CloseDelimiter, '(' + 1);
    start_leak_check();
  }

  // Scans `text` as an expression into the register (see scan).
  void eval(std::string_view text, CommandCode target = 0) { scan(text, target); }
  void clear() { clear_current(); }

  ValueType type() const { return in.values.current_type; }
  int32_t value() const { return in.values.current_value; }
  ValueType type(WordPtr p) { return in.memory.kind(p); }
  int32_t value(WordPtr p) { return in.memory.whole(WordPtr(p + 1)); }
  // Component k of the register's pair or transform.
  WordPtr part(int k) { return WordPtr(value(in.values.current_node()) + 2 * k); }
  std::string str() { return string_text(value()); }

  Symbol symbol(const std::string& name) {
    auto& buffer = in.input.line_buffer;
    for (size_t k = 0; k < name.size(); ++k) buffer[400 + k] = static_cast<ASCIICode>(name[k]);
    return in.symbols.lookup_symbol(400, static_cast<int32_t>(name.size()));
  }
  // The value node of a symbolic variable without suffixes, made if new.
  WordPtr var(const std::string& name) {
    Symbol s = symbol(name);
    WordPtr t = in.memory.take_word();
    in.memory.set_payload(t, s);
    WordPtr p = in.values.locate_variable(t);
    in.values.free_token_list(t);
    return p;
  }
  // Declares name (a fresh root) to be of type t.
  void declare(const std::string& name, ValueType t) { in.memory.set_kind(var(name), t); }

  std::vector<std::pair<WordPtr, int32_t>> terms() {
    return terms_of(in.memory.chain(WordPtr(in.values.current_node() + 1)));
  }
  std::vector<std::pair<WordPtr, int32_t>> terms(WordPtr p) {
    return terms_of(in.memory.chain(WordPtr(p + 1)));
  }

  std::string log_text() { return log.text(); }
  // The log written since the last call.
  std::string new_log() {
    std::string all = log.text();
    std::string fresh = all.substr(seen_);
    seen_ = all.size();
    return fresh;
  }

 private:
  size_t seen_ = 0;
};

}  // namespace sv::test
