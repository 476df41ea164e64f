// Variables and value nodes: the trees of attributes and subscripts, the
// generic tree of collective subscripts, the names they print, the register,
// the release and copy of values, rings and token lists.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "interp/values/operators.h"
#include "tests/values/values_fixture.h"

namespace sv {
namespace {

class VariablesTest : public test::ValuesTest {
 protected:
  // The name of p as traces print it.
  std::string name_of(WordPtr p) {
    in.printer.target = to_new_string;
    emit_variable_name(in, p);
    StrNumber s = in.pool.finish_string();
    in.printer.target = to_both;
    std::string t = text(s);
    in.pool.drop_string(s);
    return t;
  }

  // The subscripts of structured node p, in list order.
  std::vector<Scaled> subscripts(WordPtr p) {
    std::vector<Scaled> out;
    ValueNodes& n = in.values.nodes;
    for (WordPtr q = n.subscript_list(p); n.role(q) == Subscript; q = n.link(q))
      out.push_back(n.subscript(q));
    return out;
  }
  WordPtr root(const std::string& name) { return in.symbols.sym_meaning(symbol(name)); }
  WordPtr collective(WordPtr structured) {
    return in.values.nodes.link(in.values.nodes.attribute_list(structured));
  }
};

using test::any_sub;
using test::attr;
using test::sub;

TEST_F(VariablesTest, AnUndeclaredSuffixMakesTheRootStructuredAndTheEntryNumeric) {
  WordPtr ab = var("a", {attr("b")});
  ValueNodes& n = in.values.nodes;
  WordPtr a = root("a");
  ASSERT_EQ(type(a), StructuredVar);
  EXPECT_EQ(n.role(a), Root);
  EXPECT_EQ(n.link(a), symbol("a"));
  WordPtr self = n.attribute_list(a);
  EXPECT_EQ(n.role(self), StructureSelf);
  EXPECT_EQ(type(self), TypeUnset);
  // After the structure's own value: the collective entry, then b, then the end.
  WordPtr c = n.link(self);
  EXPECT_EQ(n.attr_key(c), collective_key);
  EXPECT_EQ(n.owner(c), a);
  EXPECT_EQ(n.link(c), ab);
  EXPECT_EQ(n.link(ab), attribute_end);
  EXPECT_EQ(n.owner(ab), a);
  EXPECT_EQ(type(ab), NumericFresh);
  EXPECT_EQ(n.subscript_list(a), c);
  // Found again, not made again; the plain name finds the structure's value.
  EXPECT_EQ(var("a", {attr("b")}), ab);
  EXPECT_EQ(var("a"), self);
  EXPECT_EQ(type(self), NumericFresh);
}

TEST_F(VariablesTest, AttributesAreSortedByKeyAndSubscriptsByValue) {
  WordPtr z = var("p", {attr("zz")});
  WordPtr y = var("p", {attr("yy")});
  ValueNodes& n = in.values.nodes;
  WordPtr p = root("p");
  std::vector<WordPtr> order;
  for (WordPtr q = n.link(collective(p)); q != attribute_end; q = n.link(q)) order.push_back(q);
  std::vector<WordPtr> expected =
      symbol("zz") < symbol("yy") ? std::vector{z, y} : std::vector{y, z};
  EXPECT_EQ(order, expected);

  // The largest subscript is an entry of its own, not the collective entry
  // that ends the list.
  for (Scaled s : {2 * unity, unity, 3 * unity / 2, -unity, INT32_MAX, unity}) var("x", {sub(s)});
  EXPECT_EQ(subscripts(root("x")),
            (std::vector<Scaled>{-unity, unity, 3 * unity / 2, 2 * unity, INT32_MAX}));
  EXPECT_EQ(var("x", {sub(3 * unity / 2)}), var("x", {sub(3 * unity / 2)}));
  EXPECT_NE(var("x", {sub(INT32_MAX)}), collective(root("x")));
  // Nor is a subscript that happens to equal the collective entry's own
  // third word (its owner, with key 0).
  var("y", {sub(-unity)});
  Scaled owner = root("y");
  EXPECT_NE(var("y", {sub(owner)}), collective(root("y")));
  EXPECT_EQ(subscripts(root("y")), (std::vector<Scaled>{-unity, owner}));
}

TEST_F(VariablesTest, InstancesOfACollectivePatternTakeItsType) {
  WordPtr pattern = var("x", {any_sub()});
  ASSERT_EQ(pattern, collective(root("x")));
  in.values.nodes.set_type(pattern, PairTuple);
  WordPtr x1 = var("x", {sub(unity)});
  EXPECT_EQ(type(x1), PairTuple);
  EXPECT_EQ(value(x1), 0);
  // The first use makes the components: independents numbered from the last.
  in.values.copy_into_current(x1);
  ASSERT_NE(value(x1), 0);
  EXPECT_EQ(type(component(x1, 0)), NumericIndependent);
  EXPECT_EQ(value(component(x1, 1)), 64);
  EXPECT_EQ(value(component(x1, 0)), 128);
  EXPECT_EQ(in.memory.chain(component(x1, 0)), x1);
  EXPECT_EQ(in.memory.role(component(x1, 1)), YPart);
  // The copy is a pair capsule whose components depend on them.
  ASSERT_EQ(in.values.current_type, PairTuple);
  WordPtr copy = in.values.current_node();
  EXPECT_EQ(in.memory.role(copy), Capsule);
  EXPECT_EQ(type(component(copy, 0)), NumericDependent);
  EXPECT_EQ(terms_of(dep_list_of(component(copy, 0))),
            (std::vector<std::pair<WordPtr, int32_t>>{{component(x1, 0), fraction_one}, {0, 0}}));
  // A pattern's suffix reaches every instance through the generic tree.
  in.values.nodes.set_type(pattern, TypeUnset);
  WordPtr x2a = var("x", {sub(2 * unity), attr("a")});
  EXPECT_EQ(type(x2a), NumericFresh);
  WordPtr generic = var("x", {any_sub(), attr("a")});
  EXPECT_EQ(type(generic), NumericFresh);
  EXPECT_NE(generic, x2a);
}

TEST_F(VariablesTest, AStructuredCollectiveEntryStillEndsTheSubscriptList) {
  WordPtr x1 = var("x", {sub(unity)});
  WordPtr x2 = var("x", {sub(2 * unity)});
  var("x", {any_sub(), attr("a")});
  WordPtr x = root("x");
  WordPtr c = collective(x);
  EXPECT_EQ(type(c), StructuredVar);
  EXPECT_EQ(in.memory.chain(x2), c);
  EXPECT_EQ(var("x", {sub(unity)}), x1);
  EXPECT_EQ(subscripts(x), (std::vector<Scaled>{unity, 2 * unity}));
  // The same for the first subscript made after the pattern is structured.
  in.values.free_variable(x);
  in.symbols.set_equivalent(symbol("x"), TagSymbol, no_word);
  var("x", {any_sub(), attr("a")});
  WordPtr x5 = var("x", {sub(5 * unity)});
  EXPECT_EQ(in.memory.chain(x5), collective(root("x")));
}

TEST_F(VariablesTest, NamesPrintAsTheyAreWritten) {
  struct Case {
    std::function<WordPtr()> node;
    std::string name;
  } cases[] = {
      {[&] { return var("a", {attr("b")}); }, "a.b"},
      {[&] {
         return var("pt", {sub(3 * unity / 2), attr("left")});
       },
       "pt1.5left"},
      {[&] { return var("x", {sub(-2 * unity)}); }, "x[-2]"},
      {[&] {
         return var("x", {sub(unity), sub(2 * unity)});
       },
       "x1 2"},
      {[&] {
         return var("x", {any_sub(), attr("r")});
       },
       "x[]r"},
      {[&] {
         return var("x", {any_sub(), any_sub()});
       },
       "x[][]"},
      {[&] { return var("++", {attr("q")}); }, "++q"},
      {[&] { return var("++", {attr("+")}); }, "++ +"},
      {[&] {
         return var("x", {sub(unity), attr("r")});
       },
       "x1r"},
  };
  for (const Case& c : cases) EXPECT_EQ(name_of(c.node()), c.name);

  WordPtr z = var("z");
  in.values.nodes.set_type(z, PairTuple);
  in.values.init_tuple(z);
  EXPECT_EQ(name_of(component(z, 1)), "y" + text(PoolString::ComponentSuffix) + "z");
  WordPtr capsule = in.values.new_capsule(NumericKnown);
  EXPECT_EQ(name_of(capsule), text(PoolString::CapsulePrefix) + std::to_string(capsule));
  in.memory.give_block(capsule, value_node_size);
  WordPtr saved = var("s");
  in.memory.set_role(saved, SavedRoot);
  EXPECT_EQ(name_of(saved), text(PoolString::SavedRootMark) + "s");
  in.memory.set_role(saved, Root);
}

TEST_F(VariablesTest, NamesThatAreNotVariables) {
  // Not a variable name at all.
  Symbol plus = symbol("+");
  in.symbols.set_equivalent(plus, 43, 69);
  WordPtr t = name_list("+", {});
  EXPECT_EQ(in.values.locate_variable(t), no_word);
  in.values.free_token_list(t);
  in.symbols.set_equivalent(plus, TagSymbol, no_word);
  // A macro met as a prefix, and a macro at the end of a generic name.
  WordPtr m = var("m", {attr("k")});
  in.values.nodes.set_type(m, SuffixMacro);
  EXPECT_EQ(var("m", {attr("k"), attr("j")}), no_word);
  EXPECT_EQ(var("m", {attr("k")}), no_word);
}

TEST_F(VariablesTest, TheRegisterIsStashedAndRestored) {
  Values& v = in.values;
  StrNumber s = make_string("abc");
  in.pool.string_refs[s] = 1;
  struct Case {
    ValueType t;
    int32_t value;
  } plain[] = {
      {NumericKnown, 5 * unity}, {BooleanKnown, true_code}, {StringKnown, s}, {VoidResult, 0}};
  for (const Case& c : plain) {
    v.current_type = c.t;
    v.current_value = c.value;
    WordPtr p = v.stash_current();
    EXPECT_EQ(v.current_type, VoidResult);
    EXPECT_EQ(in.memory.chain(p), void_marker);
    EXPECT_EQ(type(p), c.t);
    EXPECT_EQ(in.memory.role(p), Capsule);
    v.unstash_current(p);
    EXPECT_EQ(v.current_type, c.t);
    EXPECT_EQ(v.current_value, c.value);
  }
  EXPECT_EQ(in.pool.string_refs[s], 1);
  // A capsule is handed over as it is.
  set_current({{var("a"), unity}});
  WordPtr capsule = v.current_node();
  EXPECT_EQ(v.stash_current(), capsule);
  v.unstash_current(capsule);
  EXPECT_EQ(v.current_type, NumericDependent);
  EXPECT_EQ(v.current_node(), capsule);
  // Replacing it takes it out of the chain of dependents.
  v.replace_current(7);
  EXPECT_EQ(v.current_type, NumericKnown);
  EXPECT_EQ(v.current_value, 7);
  EXPECT_TRUE(dependents().empty());
  // Replacing a string drops its reference.
  in.pool.add_string_ref(s);
  v.current_type = StringKnown;
  v.current_value = s;
  v.replace_current(0);
  EXPECT_EQ(in.pool.string_refs[s], 1);
}

TEST_F(VariablesTest, ReleasingValues) {
  Values& v = in.values;
  // A pair whose tuple was never made only loses its type.
  WordPtr z = var("z");
  in.values.nodes.set_type(z, PairTuple);
  uint16_t used = in.memory.low_used;
  v.release_value(z);
  EXPECT_EQ(type(z), TypeUnset);
  EXPECT_EQ(in.memory.low_used, used);
  // A permanent string survives any number of releases and copies.
  StrNumber s = make_string("forever");
  in.pool.string_refs[s] = StringPool::permanent_ref;
  WordPtr w = var("w");
  for (int k = 0; k < 200; ++k) {
    in.values.nodes.set_type(w, StringKnown);
    in.values.nodes.set_value(w, s);
    v.copy_into_current(w);
    v.release_value(w);
    clear_current();
  }
  EXPECT_EQ(in.pool.string_refs[s], StringPool::permanent_ref);
  EXPECT_EQ(in.pool.length(s), 7);
  // The point pen is never freed; another holder's reference is dropped.
  in.memory.inc_payload(empty_pen);
  in.values.nodes.set_type(w, PenKnown);
  in.values.nodes.set_value(w, empty_pen);
  v.release_value(w);
  EXPECT_EQ(in.memory.payload(empty_pen), 0);
  in.values.nodes.set_type(w, PenKnown);
  in.values.nodes.set_value(w, empty_pen);
  v.release_value(w);
  EXPECT_EQ(in.memory.payload(empty_pen), 0);
  // A transform's components are released, last first, and so are their
  // dependencies.
  WordPtr t = var("t");
  in.values.nodes.set_type(t, TransformTuple);
  in.values.init_tuple(t);
  set_current({{component(t, 0), unity}, {component(t, 5), 2 * unity}});
  WordPtr capsule = v.stash_current();
  EXPECT_EQ(dependents().size(), 1u);
  v.release_value(t);
  // The capsule took the place of the first released component that it
  // depended on: it is independent now, and nothing depends on anything.
  EXPECT_EQ(type(capsule), NumericIndependent);
  EXPECT_TRUE(dependents().empty());
  v.release_value(capsule);
  in.memory.give_block(capsule, value_node_size);
}

TEST_F(VariablesTest, CopiesOfValues) {
  Values& v = in.values;
  // A fresh numeric becomes independent; its copy depends on it.
  WordPtr a = var("a");
  v.copy_into_current(a);
  EXPECT_EQ(type(a), NumericIndependent);
  EXPECT_EQ(value(a), 64);
  ASSERT_EQ(v.current_type, NumericDependent);
  EXPECT_EQ(terms_of(dep_list_of(v.current_node())),
            (std::vector<std::pair<WordPtr, int32_t>>{{a, fraction_one}, {0, 0}}));
  clear_current();
  // An independent rescaled past what a copy can express copies as 0.
  in.values.nodes.set_value(a, 64 + 30);
  v.copy_into_current(a);
  EXPECT_EQ(v.current_type, NumericKnown);
  EXPECT_EQ(v.current_value, 0);
  in.values.nodes.set_value(a, 64 + 4);
  v.copy_into_current(a);
  EXPECT_EQ(terms_of(dep_list_of(v.current_node()))[0].second, fraction_one / 16);
  clear_current();
  // A dependent's copy has a list of its own.
  WordPtr b = var("b");
  in.values.nodes.set_type(b, NumericDependent);
  in.equations.attach_dependency(b, form_list({{a, 3 * unity}}, unity));
  v.copy_into_current(b);
  WordPtr copy = v.current_node();
  EXPECT_NE(dep_list_of(copy), dep_list_of(b));
  EXPECT_EQ(terms_of(dep_list_of(copy)), terms_of(dep_list_of(b)));
  EXPECT_EQ(dependents(), (std::vector<WordPtr>{copy, b}));
  clear_current();
  // Known numbers, truths and the identity.
  v.release_value(b);
  in.values.nodes.set_type(b, BooleanKnown);
  in.values.nodes.set_value(b, false_code);
  v.copy_into_current(b);
  EXPECT_EQ(v.current_type, BooleanKnown);
  EXPECT_EQ(v.current_value, false_code);
  WordPtr id = v.make_identity();
  std::vector<Scaled> parts;
  for (int k = 0; k < 6; ++k) parts.push_back(value(component(id, k)));
  EXPECT_EQ(parts, (std::vector<Scaled>{0, 0, unity, 0, 0, unity}));
  v.release_value(id);
  in.memory.give_block(id, value_node_size);
}

TEST_F(VariablesTest, PathsAreCopiedAndFreedKnotByKnot) {
  Values& v = in.values;
  KnotNodes knots{in.memory};
  // A cycle of three knots.
  WordPtr first = knots.new_knot(0, 0), last = first;
  for (int k = 1; k < 3; ++k) {
    WordPtr q = knots.new_knot(k * unity, -k * unity);
    knots.set_out_kind(q, fixed_controls);
    knots.set_next(last, q);
    last = q;
  }
  knots.set_next(last, first);
  WordPtr p = var("p");
  in.values.nodes.set_type(p, PathKnown);
  in.values.nodes.set_value(p, first);
  v.copy_into_current(p);
  ASSERT_EQ(v.current_type, PathKnown);
  WordPtr copy = v.current_node();
  WordPtr a = first, b = copy;
  for (int k = 0; k < 3; ++k, a = knots.next(a), b = knots.next(b)) {
    EXPECT_NE(a, b);
    for (int w = 1; w < knot_node_size; ++w)
      EXPECT_EQ(in.memory.whole(WordPtr(b + w)), in.memory.whole(WordPtr(a + w)));
    EXPECT_EQ(knots.out_kind(b), knots.out_kind(a));
  }
  EXPECT_EQ(b, copy);
  clear_current();
  // An unknown path equal to it gets a copy of its own.
  WordPtr q = var("q");
  in.values.nodes.set_type(q, PathUnknown);
  v.copy_into_current(q);
  WordPtr lhs = v.stash_current();
  v.copy_into_current(p);
  in.equations.equate_values(lhs);
  EXPECT_EQ(type(q), PathKnown);
  EXPECT_NE(value(q), first);
  EXPECT_EQ(knots.y(knots.next(knots.next(WordPtr(value(q))))), -2 * unity);
  clear_current();
}

TEST_F(VariablesTest, UnknownsEqualToEachOtherShareARing) {
  Values& v = in.values;
  WordPtr s = var("s");
  in.values.nodes.set_type(s, StringUnknown);
  // A node alone: its copy joins it.
  v.copy_into_current(s);
  WordPtr c1 = v.stash_current();
  EXPECT_EQ(type(c1), StringUnknown);
  EXPECT_EQ(value(s), c1);
  EXPECT_EQ(value(c1), s);
  v.copy_into_current(s);
  WordPtr c2 = v.current_node();
  // s -> c2 -> c1 -> s
  EXPECT_EQ(value(s), c2);
  EXPECT_EQ(value(c2), c1);
  EXPECT_EQ(value(c1), s);
  v.ring_remove(c1);
  EXPECT_EQ(value(s), c2);
  EXPECT_EQ(value(c2), s);
  in.memory.give_block(c1, value_node_size);
  clear_current();
  EXPECT_EQ(value(s), s);
}

TEST_F(VariablesTest, TokenListsAreFreedWithWhatTheyHold) {
  Values& v = in.values;
  StrNumber s = make_string("text");
  in.pool.string_refs[s] = 2;
  WordPtr list = name_list("a", {sub(unity), attr("b")});
  WordPtr string_token = in.values.new_capsule(StringKnown);
  in.memory.set_role(string_token, Token);
  in.values.nodes.set_value(string_token, s);
  set_current({{var("c"), unity}});
  WordPtr capsule = v.stash_current();
  in.memory.set_chain(string_token, capsule);
  in.memory.set_chain(capsule, no_word);
  WordPtr last = list;
  while (in.memory.chain(last) != no_word) last = in.memory.chain(last);
  in.memory.set_chain(last, string_token);
  // Shared twice: the first release only counts down.
  WordPtr head = in.memory.take_word();
  in.memory.set_payload(head, 1);
  in.memory.set_chain(head, list);
  v.release_token_list(head);
  EXPECT_EQ(in.memory.payload(head), 0);
  EXPECT_EQ(dependents().size(), 1u);
  v.release_token_list(head);
  EXPECT_EQ(in.pool.string_refs[s], 1);
  EXPECT_TRUE(dependents().empty());
}

TEST_F(VariablesTest, WhichValuesAreTraced) {
  WordPtr z = var("z");
  in.values.nodes.set_type(z, PairTuple);
  in.values.init_tuple(z);
  WordPtr capsule = in.values.new_capsule(PairTuple);
  in.values.init_tuple(capsule);
  struct Case {
    WordPtr p;
    bool traced;
  } cases[] = {{z, true},
               {var("a", {attr("b")}), true},
               {var("x", {sub(unity)}), true},
               {component(z, 1), true},
               {capsule, false},
               {component(capsule, 0), false}};
  for (const Case& c : cases) EXPECT_EQ(in.values.is_traced(c.p), c.traced) << c.p;
  in.symbols.internal[int_trace_capsules] = unity;
  for (const Case& c : cases) EXPECT_TRUE(in.values.is_traced(c.p)) << c.p;
  in.values.release_value(capsule);
  in.memory.give_block(capsule, value_node_size);
}

TEST_F(VariablesTest, InternalConfusionsAndRunningOutOfSerialNumbersEndTheRun) {
  skip_leak_check = true;
  Values& v = in.values;
  struct Case {
    std::function<void()> call;
    StrNumber what;
  } cases[] = {
      {[&] { v.make_structure(v.new_capsule(NumericKnown)); }, PoolString::ConfusionStructure},
      {[&] { v.release_value(v.new_capsule(TokenListValue)); }, PoolString::ConfusionRecycle},
      {[&] { v.copy_into_current(v.new_capsule(TypeUnset)); }, PoolString::ConfusionCopyValue},
      {[&] {
         WordPtr t = v.new_capsule(NumericFresh);
         in.memory.set_role(t, Token);
         v.free_token_list(t);
       },
       PoolString::ConfusionTokenRelease},
      // Serial numbers run out before they would wrap around.
      {[&] {
         v.serial_counter = INT32_MAX - serial_step + 1;
         v.make_independent(v.new_capsule(NumericFresh));
       },
       PoolString::TypeIndependentNumber},
  };
  for (const Case& c : cases) {
    in.errors.run_history = history_clean;
    in.errors.interaction_mode = mode_no_stop;
    size_t before = terminal.text().size();
    EXPECT_THROW(c.call(), EndOfRun);
    EXPECT_NE(terminal.text().find(text(c.what), before), std::string::npos) << text(c.what);
  }
}

}  // namespace
}  // namespace sv
