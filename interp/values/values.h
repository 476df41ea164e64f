// Values and variables: every value of the language lives in the word memory
// as a node carrying a type code. This component owns the type and role codes,
// the layout of value nodes, the trees of nodes that stand for variables with
// their attributes and subscripts, the register that holds the current
// expression, the serial numbers of independent variables, and the routines
// that create, find, copy and release values and token lists. The arithmetic
// of dependency lists is the equations component's; this one only holds the
// lists through the nodes that point to them.
#pragma once

#include <cstdint>

#include "interp/check.h"
#include "interp/geometry/knots.h"
#include "interp/memory/word_memory.h"
#include "interp/types.h"

namespace sv {

class Interpreter;

// The type code of a value, kept in the kind byte of its node.
enum ValueTypeCode : ValueType {
  TypeUnset = 0,                // no declared type and no value yet
  VoidResult = 1,               // no value
  BooleanKnown = 2,             // true_code or false_code
  BooleanUnknown = 3,           // ring link
  StringKnown = 4,              // a string number holding one reference
  StringUnknown = 5,            // ring link
  PenKnown = 6,                 // a pen node holding one reference
  PenUnknown = 7,               // ring link
  PenFromPath = 8,              // a knot list that becomes a pen when used as one
  PathKnown = 9,                // a knot list, owned
  PathUnknown = 10,             // ring link
  PictureKnown = 11,            // an edge structure header, owned
  PictureUnknown = 12,          // ring link
  TransformTuple = 13,          // a 12-word tuple node or null
  PairTuple = 14,               // a 4-word tuple node or null
  NumericFresh = 15,            // declared numeric, in no equation yet
  NumericKnown = 16,            // the Scaled value
  NumericDependent = 17,        // a dependency list with Fraction coefficients
  NumericScaledDependent = 18,  // a dependency list with Scaled coefficients
  NumericIndependent = 19,      // the serial number
  TokenListValue = 20,          // a token list held as a value
  StructuredVar = 21,           // subscript list and attribute list
  PlainMacro = 22,              // a macro's reference-counted token list
  SuffixMacro = 23,             // the same, for a macro whose name takes a suffix
};

// What a value node is within a variable, kept in its role byte.
enum NodeRoleCode : NodeRole {
  Root = 0,           // a symbolic variable; its chain is the Symbol
  SavedRoot = 1,      // a root put aside by the save mechanism
  StructureSelf = 2,  // a structured variable's own value
  Subscript = 3,      // a subscript entry
  Attribute = 4,      // an attribute entry
  XPart = 5,          // the components of a tuple, in this order
  YPart = 6,
  XXPart = 7,
  XYPart = 8,
  YXPart = 9,
  YYPart = 10,
  Capsule = 11,  // an anonymous value
  Token = 12,    // a numeric token inside a token list
};

// A field that holds no node and must not be taken for the null pointer.
inline constexpr WordPtr void_marker = 1;
// The values of the two truths.
inline constexpr int32_t true_code = 30;
inline constexpr int32_t false_code = 31;

// Node sizes, in words.
inline constexpr uint16_t value_node_size = 2;
inline constexpr uint16_t attribute_node_size = 3;
inline constexpr uint16_t subscript_node_size = 3;
inline constexpr uint16_t pair_tuple_size = 4;
inline constexpr uint16_t transform_tuple_size = 12;
inline constexpr uint16_t term_node_size = 2;

// Whether a value of type t is a number: known, or an unknown of any kind.
inline constexpr bool is_numeric(ValueType t) { return t >= NumericKnown && t <= NumericIndependent; }

// The key of attribute_end, above every symbol; 0 is the collective
// subscript entry's key.
inline constexpr uint16_t attribute_end_key = 2370;
inline constexpr uint16_t collective_key = 0;
// Serial numbers advance by this much; the low bits record rescalings.
inline constexpr int32_t serial_step = 64;

// The unknown types, whose values are rings.
constexpr bool is_unknown_type(ValueType t) {
  return t == BooleanUnknown || t == StringUnknown || t == PenUnknown || t == PathUnknown ||
         t == PictureUnknown;
}
// The types whose current value is a node (a capsule) rather than the value.
constexpr bool current_holds_node(ValueType t) {
  return is_unknown_type(t) || t == TransformTuple || t == PairTuple || t == NumericDependent ||
         t == NumericScaledDependent || t == NumericIndependent;
}
constexpr bool is_dependent_type(ValueType t) {
  return t == NumericDependent || t == NumericScaledDependent;
}
constexpr uint16_t tuple_size(ValueType t) {
  return t == TransformTuple ? transform_tuple_size : pair_tuple_size;
}

// The fields of value nodes, attribute and subscript entries, tuples,
// dependent variables and dependency terms. Each reads or writes the word
// memory afresh: nothing keeps a location.
struct ValueNodes {
  WordMemory& m;

  // Every value node.
  ValueType type(WordPtr p) { return m.kind(p); }
  void set_type(WordPtr p, ValueType t) { m.set_kind(p, t); }
  NodeRole role(WordPtr p) { return m.role(p); }
  void set_role(WordPtr p, NodeRole r) { m.set_role(p, r); }
  WordPtr link(WordPtr p) { return m.chain(p); }
  void set_link(WordPtr p, WordPtr q) { m.set_chain(p, q); }
  int32_t value(WordPtr p) { return m.whole(WordPtr(p + 1)); }
  void set_value(WordPtr p, int32_t v) { m.set_whole(WordPtr(p + 1), v); }
  WordPtr value_node(WordPtr p) { return WordPtr(m.whole(WordPtr(p + 1))); }

  // A structured variable: the subscript list is a link field, so p + 1
  // serves as the head of that list.
  WordPtr subscript_head(WordPtr p) { return WordPtr(p + 1); }
  WordPtr subscript_list(WordPtr p) { return m.chain(WordPtr(p + 1)); }
  void set_subscript_list(WordPtr p, WordPtr q) { m.set_chain(WordPtr(p + 1), q); }
  WordPtr attribute_list(WordPtr p) { return m.payload(WordPtr(p + 1)); }
  void set_attribute_list(WordPtr p, WordPtr q) { m.set_payload(WordPtr(p + 1), q); }

  // Attribute entries (and attribute_end, whose third word is word 19).
  // Checked builds check the role of the node a field is read from.
  WordPtr owner(WordPtr p) {
    SV_ASSERT(role(p) == Attribute);
    return m.chain(WordPtr(p + 2));
  }
  void set_owner(WordPtr p, WordPtr q) { m.set_chain(WordPtr(p + 2), q); }
  uint16_t attr_key(WordPtr p) {
    SV_ASSERT(role(p) == Attribute || p == attribute_end);
    return m.payload(WordPtr(p + 2));
  }
  void set_attr_key(WordPtr p, uint16_t k) { m.set_payload(WordPtr(p + 2), k); }
  // Subscript entries (and the collective entry that ends a subscript list,
  // an attribute entry).
  Scaled subscript(WordPtr p) {
    SV_ASSERT(role(p) == Subscript || role(p) == Attribute);
    return m.whole(WordPtr(p + 2));
  }
  void set_subscript(WordPtr p, Scaled s) { m.set_whole(WordPtr(p + 2), s); }

  // Dependent variables: the first term of the list and the node whose
  // chain points to this variable in the chain of dependents.
  WordPtr dep_list(WordPtr p) {
    SV_ASSERT(is_dependent_type(type(p)));
    return m.chain(WordPtr(p + 1));
  }
  void set_dep_list(WordPtr p, WordPtr q) { m.set_chain(WordPtr(p + 1), q); }
  WordPtr chain_pred(WordPtr p) { return m.payload(WordPtr(p + 1)); }
  void set_chain_pred(WordPtr p, WordPtr q) { m.set_payload(WordPtr(p + 1), q); }

  // Dependency terms: the next term, the variable (null for the constant
  // term) and the coefficient.
  WordPtr next_term(WordPtr t) { return m.chain(t); }
  void set_next_term(WordPtr t, WordPtr u) { m.set_chain(t, u); }
  WordPtr term_var(WordPtr t) { return m.payload(t); }
  void set_term_var(WordPtr t, WordPtr v) { m.set_payload(t, v); }
  int32_t coef(WordPtr t) { return m.whole(WordPtr(t + 1)); }
  void set_coef(WordPtr t, int32_t v) { m.set_whole(WordPtr(t + 1), v); }
  // The serial number a term sorts by: 0 for the constant term.
  int32_t term_serial(WordPtr t) {
    WordPtr v = m.payload(t);
    return v == no_word ? 0 : m.whole(WordPtr(v + 1));
  }
};

class Values {
 public:
  explicit Values(Interpreter& in);
  Values(const Values&) = delete;
  Values& operator=(const Values&) = delete;

  // Start-up's initial values: an empty register, serial numbers from 0.
  void init_values();

  // --- The current expression ----------------------------------------------
  // For the types of current_holds_node the value is a capsule; otherwise
  // it is the value itself (a Scaled, a string, a pen, a truth code ...).
  ValueType current_type = VoidResult;
  int32_t current_value = 0;
  WordPtr current_node() const { return WordPtr(current_value); }
  bool current_is(WordPtr p) const {
    return current_holds_node(current_type) && current_node() == p;
  }
  // The node the register holds (a token list, a path ...), taken over by
  // the caller; the register becomes void.
  WordPtr take_current_node() {
    const WordPtr p = current_node();
    current_type = VoidResult;
    current_value = 0;
    return p;
  }

  // A node holding the current expression (the capsule itself for the node
  // types); the register becomes void. The node's chain is void_marker.
  WordPtr stash_current();
  // The reverse; a capsule that held a plain value is freed.
  void unstash_current(WordPtr p);
  // Releases what the register holds; it becomes the known number v.
  void replace_current(Scaled v);
  // The register becomes a copy of the value held by node p.
  void copy_into_current(WordPtr p);
  // A new capsule of type current_type holding list p, entered in the chain
  // of dependents, becomes the current value.
  void wrap_dependency(WordPtr p);

  // --- Value nodes -----------------------------------------------------------
  // A two-word capsule of type t with value 0, chain null.
  WordPtr new_capsule(ValueType t);
  // Releases the value held by p (not p itself); p becomes TypeUnset.
  void release_value(WordPtr p);
  // A known or dependent component r set from value node q.
  void copy_component(WordPtr r, WordPtr q);
  // p becomes independent with the next serial number.
  void make_independent(WordPtr p);
  // Gives the pair or transform p a tuple of fresh independent components.
  void init_tuple(WordPtr p);
  // A transform capsule holding the identity.
  WordPtr make_identity();
  // A pair capsule holding the known point (x, y).
  WordPtr make_known_pair(Scaled x, Scaled y);
  // Whether equations on p are traced: every named variable, capsules only
  // when the capsule-tracing internal is positive.
  bool is_traced(WordPtr p);
  // The variable or capsule that tuple component p belongs to.
  WordPtr component_owner(WordPtr p);

  // --- Rings of unknowns known to be equal -------------------------------------
  void ring_remove(WordPtr p);
  // A new capsule in p's ring.
  WordPtr join_ring(WordPtr p);

  // --- Variables ---------------------------------------------------------------
  // A root of type TypeUnset for sym, which becomes the symbol's equivalent.
  WordPtr make_root(Symbol sym);
  // Replaces root, subscript or attribute node p by a structured node.
  WordPtr make_structure(WordPtr p);
  // The value node of the variable named by token list t (a symbol and its
  // suffixes), made where missing; null when t names no variable.
  WordPtr locate_variable(WordPtr t);
  // Releases every value of variable tree p (a root, subscript or attribute
  // entry) and frees its nodes. The caller clears what pointed to it.
  void free_variable(WordPtr p);

  // --- Token lists -------------------------------------------------------------
  // A numeric token for a token list.
  WordPtr make_number_token(Scaled v);
  // Frees a token list and what its two-word nodes hold.
  void free_token_list(WordPtr p);
  // Drops one reference to a shared token list; frees it at the last.
  void release_token_list(WordPtr p);

  // --- Pens, paths and pictures ---------------------------------------------------
  // Drops one reference to a pen; frees it at the last (never empty_pen).
  void drop_pen_reference(WordPtr pen);
  // The pens' own (interp/geometry/pens.h); the point pen is never freed.
  void free_pen(WordPtr p);
  // The edge structures' own (interp/geometry/edges.h).
  void free_picture(WordPtr h);
  WordPtr copy_picture(WordPtr h);

  // Serial numbers of independent variables: the last one given out.
  int32_t serial_counter = 0;

  ValueNodes nodes;

 private:
  Interpreter& in_;
  WordMemory& mem_;

  WordPtr new_tuple(WordPtr owner, ValueType t);
  void release_tuple(WordPtr p);
  void release_held(ValueType t, int32_t v);
  WordPtr fresh_node(uint16_t size, ValueType t, NodeRole r);
  uint16_t entry_size(NodeRole r) const;
  WordPtr find_attribute(WordPtr p, uint16_t key);
  WordPtr find_subscript(WordPtr p, Scaled n);
  WordPtr list_predecessor(WordPtr head, WordPtr p);
};

}  // namespace sv
