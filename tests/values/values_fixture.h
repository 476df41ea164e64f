// A fresh interpreter for the tests of variables and equations: the pool
// loaded from the built pool file, a word memory made from scratch with every
// page resident, an empty symbol table, the register and the equations at
// their initial values, errors that never stop, and traces captured with the
// log. Variables are named by building their token lists directly; linear
// forms are built with the list routines and put in the register.
//
// The memory is checked for leaks after every test (tests/support/
// leak_checked_fixture.h).
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "interp/interpreter.h"
#include "interp/values/value_names.h"
#include "pool_strings.h"
#include "tests/support/leak_checked_fixture.h"
#include "tests/support/text_search.h"

namespace sv::test {

// One suffix of a variable's name: an attribute (a name), a subscript (a
// number), or the collective subscript [].
struct Suffix {
  enum Kind { Name, Number, Collective } kind;
  std::string name;
  Scaled number = 0;
};
inline Suffix attr(std::string name) { return {Suffix::Name, std::move(name)}; }
inline Suffix sub(Scaled n) { return {Suffix::Number, {}, n}; }
inline Suffix any_sub() { return {Suffix::Collective}; }

// A term of a linear form: a variable node and its coefficient.
struct Term {
  WordPtr var;
  Scaled coef;
};

class ValuesTest : public LeakCheckedTest {
 protected:
  void SetUp() override {
    ready_texts(to_both);
    ready_memory();
    in.errors.interaction_mode = mode_no_stop;
    in.files.log_open = true;
    in.files.run_name = make_string("job");  // so that no error opens a transcript
    start_leak_check();
  }

  // --- Names and variables -------------------------------------------------
  Symbol symbol(const std::string& name) {
    auto& buffer = in.input.line_buffer;
    for (size_t k = 0; k < name.size(); ++k) buffer[1 + k] = static_cast<ASCIICode>(name[k]);
    return in.symbols.lookup_symbol(1, static_cast<int32_t>(name.size()));
  }

  // The token list of a name: one-word symbolic nodes and numeric tokens.
  WordPtr name_list(const std::string& root, std::initializer_list<Suffix> suffixes) {
    WordMemory& m = in.memory;
    WordPtr head = m.take_word();
    m.set_payload(head, symbol(root));
    WordPtr last = head;
    for (const Suffix& s : suffixes) {
      WordPtr q;
      if (s.kind == Suffix::Number) {
        q = in.values.make_number_token(s.number);
      } else {
        q = m.take_word();
        m.set_payload(q, s.kind == Suffix::Name ? symbol(s.name) : 0);
      }
      m.set_chain(last, q);
      last = q;
    }
    return head;
  }

  // The value node of a variable (made where missing), as the scanner
  // would find it.
  WordPtr var(const std::string& root, std::initializer_list<Suffix> suffixes = {}) {
    WordPtr t = name_list(root, suffixes);
    WordPtr p = in.values.locate_variable(t);
    in.values.free_token_list(t);
    return p;
  }

  ValueType type(WordPtr p) { return in.memory.kind(p); }
  int32_t value(WordPtr p) { return in.memory.whole(WordPtr(p + 1)); }
  WordPtr component(WordPtr p, int k) { return WordPtr(value(p) + 2 * k); }

  // --- Linear forms ----------------------------------------------------------
  // The list constant + sum of coef * var, of type NumericDependent, each
  // variable taken at its current value (fresh ones become independent).
  WordPtr form_list(std::initializer_list<Term> terms, Scaled constant) {
    Equations& eq = in.equations;
    WordPtr list = eq.constant_term(constant);
    for (const Term& t : terms) {
      WordPtr part;
      switch (type(t.var)) {
        case NumericFresh:
          in.values.make_independent(t.var);
          [[fallthrough]];
        case NumericIndependent:
          part = eq.dep_of_independent(t.var);
          break;
        case NumericKnown:
          part = eq.constant_term(value(t.var));
          break;
        default:
          part = eq.dep_copy(in.memory.chain(WordPtr(t.var + 1)));
          break;
      }
      part = eq.dep_multiply(part, t.coef, NumericDependent, NumericDependent, true);
      list = eq.dep_add(list, part, NumericDependent);
      eq.free_dep_list(part);
    }
    return list;
  }

  // The register becomes the form: a known number, or a dependent capsule.
  void set_current(std::initializer_list<Term> terms, Scaled constant = 0) {
    put_in_register(form_list(terms, constant));
  }
  void put_in_register(WordPtr list) {
    Values& v = in.values;
    if (in.memory.payload(list) == no_word) {
      v.current_type = NumericKnown;
      v.current_value = in.memory.whole(WordPtr(list + 1));
      in.memory.give_block(list, term_node_size);
    } else {
      v.current_type = NumericDependent;
      v.wrap_dependency(list);
    }
  }

  // The equation left = right, solved as the equation statement does.
  void equate(std::initializer_list<Term> left, Scaled left_constant,
              std::initializer_list<Term> right, Scaled right_constant) {
    set_current(left, left_constant);
    WordPtr lhs = in.values.stash_current();
    set_current(right, right_constant);
    in.equations.equate_values(lhs);
    clear_current();
  }

  WordPtr dep_list_of(WordPtr p) { return in.memory.chain(WordPtr(p + 1)); }

  // The dependents in the chain, first first.
  std::vector<WordPtr> dependents() {
    std::vector<WordPtr> out;
    WordPtr r = in.memory.chain(dependents_head);
    while (r != dependents_head && out.size() < 10000) {
      out.push_back(r);
      r = in.memory.chain(in.equations.constant_of(dep_list_of(r)));
    }
    return out;
  }

  std::string log_since(size_t from) { return log.text().substr(from); }
};

}  // namespace sv::test
