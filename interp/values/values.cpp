// Value nodes, variable trees, the current expression and token lists.
#include "interp/values/values.h"

#include <cstdint>

#include "interp/interpreter.h"
#include "interp/values/operators.h"
#include "pool_strings.h"

namespace sv {

namespace P = PoolString;

// Stores values as nodes in the word memory and moves them between variables, capsules and the
// register made of current_type and current_value. locate_variable follows a token list down a
// variable's tree; make_structure, find_attribute and find_subscript add the nodes it needs on the
// way. copy_into_current, stash_current and unstash_current fill and empty the register, while
// release_value undoes what a node holds and leaves the node itself to its caller. The type code
// decides how the value word is read, so it has to stay correct until the value is released.
Values::Values(Interpreter& in) : nodes{in.memory}, in_(in), mem_(in.memory) {}

// Overwrites the register without releasing what it held, so this suits start-up and not a later
// reset.
void Values::init_values() {
  current_type = VoidResult;
  current_value = 0;
  serial_counter = 0;
}

// --- Value nodes --------------------------------------------------------------

WordPtr Values::fresh_node(uint16_t size, ValueType t, NodeRole r) {
  // The third word of a subscript or attribute entry is not set here: the caller must fill in the
  // subscript, or the key and owner.
  WordPtr p = mem_.take_block(size);
  mem_.set_payload(p, 0);
  nodes.set_type(p, t);
  nodes.set_role(p, r);
  nodes.set_value(p, 0);
  return p;
}

uint16_t Values::entry_size(NodeRole r) const {
  return r == Subscript || r == Attribute ? attribute_node_size : value_node_size;
}

WordPtr Values::new_capsule(ValueType t) { return fresh_node(value_node_size, t, Capsule); }

void Values::make_independent(WordPtr p) {
  // The counter is a signed 32-bit number: running out of serial numbers is
  // a capacity limit, never a wrap-around.
  if (serial_counter > INT32_MAX - serial_step)
    in_.errors.capacity_error(P::TypeIndependentNumber, serial_counter / serial_step);
  // The step comes before the use, so the first serial number is 64 and 0 stays reserved for the
  // constant term. Multiples of 64 leave the low bits free for rescalings, two per mark: serial
  // 196 is 3 * 64 + 4 and prints two marks.
  serial_counter += serial_step;
  nodes.set_type(p, NumericIndependent);
  nodes.set_value(p, serial_counter);
}

// A tuple of TypeUnset components for owner, which comes to point at it.
WordPtr Values::new_tuple(WordPtr owner, ValueType t) {
  uint16_t size = tuple_size(t);
  WordPtr q = mem_.take_block(size);
  for (uint16_t k = 0; k < size; k += 2) {
    WordPtr r = WordPtr(q + k);
    // Clearing the whole word gives a null link and type TypeUnset; the role must be written
    // afterwards or it would be wiped.
    mem_.set_whole(r, 0);
    nodes.set_role(r, NodeRole(XPart + k / 2));
    nodes.set_value(r, 0);
  }
  // Just the first component links to the owner. component_owner finds the others' owner by
  // stepping back to this one.
  nodes.set_link(q, owner);
  nodes.set_value(owner, q);
  return q;
}

// The old value of p is overwritten, so p must not have a tuple yet. With the counter at 0, a
// pair's y part gets serial 64 and its x part 128.
void Values::init_tuple(WordPtr p) {
  ValueType t = nodes.type(p);
  WordPtr q = new_tuple(p, t);
  // The last component takes the first serial number.
  for (int k = tuple_size(t) - 2; k >= 0; k -= 2) make_independent(WordPtr(q + k));
}

WordPtr Values::make_identity() {
  // In component order x, y, xx, xy, yx, yy: no shift, and unity on the diagonal.
  static constexpr Scaled identity[6] = {0, 0, unity, 0, 0, unity};
  WordPtr p = new_capsule(TransformTuple);
  WordPtr q = new_tuple(p, TransformTuple);
  for (int k = 0; k < 6; ++k) {
    nodes.set_type(WordPtr(q + 2 * k), NumericKnown);
    nodes.set_value(WordPtr(q + 2 * k), identity[k]);
  }
  return p;
}

WordPtr Values::make_known_pair(Scaled x, Scaled y) {
  WordPtr p = new_capsule(PairTuple);
  WordPtr q = new_tuple(p, PairTuple);
  nodes.set_type(q, NumericKnown);
  nodes.set_value(q, x);
  nodes.set_type(WordPtr(q + 2), NumericKnown);
  nodes.set_value(WordPtr(q + 2), y);
  return p;
}

WordPtr Values::component_owner(WordPtr p) {
  // Components are two words apart and their roles are consecutive, so the role gives the distance
  // to the first one. For XXPart (7) it is 2 * (7 - 5) = 4 words back, where the link to the owner
  // is.
  return nodes.link(WordPtr(p - 2 * (nodes.role(p) - XPart)));
}

bool Values::is_traced(WordPtr p) {
  if (in_.symbols.internal[int_trace_capsules] > 0) return true;
  // Roles below XPart belong to named variables. A tuple component follows its owner, so the parts
  // of a capsule count as capsules.
  NodeRole r = nodes.role(p);
  if (r < XPart) return true;
  if (r <= YYPart) return nodes.role(component_owner(p)) != Capsule;
  return false;
}

// --- Releasing ---------------------------------------------------------------

void Values::drop_pen_reference(WordPtr pen) { in_.pens.drop_pen_reference(pen); }

// What a plain value of type t (one that is not a node of its own) holds.
void Values::release_held(ValueType t, int32_t v) {
  // Strings and pens are shared and lose one reference; knot lists and pictures have a single
  // owner and are freed. The remaining plain types hold nothing beyond the number itself.
  switch (t) {
    case StringKnown:
      in_.pool.release_string_ref(v);
      break;
    case PenKnown:
      drop_pen_reference(WordPtr(v));
      break;
    case PenFromPath:
    case PathKnown:
      KnotNodes{mem_}.free_knot_list(WordPtr(v));
      break;
    case PictureKnown:
      free_picture(WordPtr(v));
      break;
    default:
      break;
  }
}

void Values::release_tuple(WordPtr p) {
  WordPtr q = nodes.value_node(p);
  // A tuple that was declared but not yet used has no components to free.
  if (q == no_word) return;
  // The size comes from p's type, which is why release_value resets the type only after this call.
  uint16_t size = tuple_size(nodes.type(p));
  for (int k = size - 2; k >= 0; k -= 2) release_value(WordPtr(q + k));
  mem_.give_block(q, size);
  nodes.set_value(p, 0);
}

// Structured nodes must not come here, since free_variable takes their trees apart. The value word
// may keep its old contents; TypeUnset is what marks the node as empty.
void Values::release_value(WordPtr p) {
  ValueType t = nodes.type(p);
  switch (t) {
    case StringKnown:
    case PenKnown:
    case PenFromPath:
    case PathKnown:
    case PictureKnown:
      release_held(t, nodes.value(p));
      break;
    case TransformTuple:
    case PairTuple:
      release_tuple(p);
      break;
    case NumericDependent:
    case NumericScaledDependent:
      in_.equations.release_dependent(p);
      break;
    case NumericIndependent:
      in_.equations.eliminate_independent(p);
      break;
    case TokenListValue:
    case StructuredVar:
      in_.errors.internal_error(P::ConfusionRecycle);
    case PlainMacro:
    case SuffixMacro:
      release_token_list(nodes.value_node(p));
      break;
    default:
      // An unknown must leave its ring before its node is freed, or its neighbour would point to a
      // freed block. Numbers, booleans and empty nodes need no work.
      if (is_unknown_type(t)) ring_remove(p);
      break;
  }
  nodes.set_type(p, TypeUnset);
}

void Values::replace_current(Scaled v) {
  // Node types own a capsule, so both its contents and its two words go; a plain value has no node
  // to free.
  if (current_holds_node(current_type)) {
    WordPtr p = current_node();
    release_value(p);
    mem_.give_block(p, value_node_size);
  } else {
    release_held(current_type, current_value);
  }
  current_type = NumericKnown;
  current_value = v;
}

// --- The register -------------------------------------------------------------

WordPtr Values::stash_current() {
  WordPtr p;
  if (current_holds_node(current_type)) {
    p = current_node();
  } else {
    // The value moves into the capsule together with its reference or ownership, so no count
    // changes and nothing is copied.
    p = new_capsule(current_type);
    nodes.set_value(p, current_value);
  }
  current_type = VoidResult;
  nodes.set_link(p, void_marker);
  return p;
}

void Values::unstash_current(WordPtr p) {
  current_type = nodes.type(p);
  if (current_holds_node(current_type)) {
    current_value = p;
  } else {
    current_value = nodes.value(p);
    // The type and value have been read by now; the block must not be freed before that.
    mem_.give_block(p, value_node_size);
  }
}

// The capsule takes its type from the register, so the caller must set current_type to the list's
// type first.
void Values::wrap_dependency(WordPtr p) {
  WordPtr q = new_capsule(current_type);
  in_.equations.attach_dependency(q, p);
  current_value = q;
}

// The register's old value is overwritten, not released, so it must hold nothing that still needs
// releasing. Strings and pens are shared by adding a reference, paths and pictures are duplicated,
// and an unknown is copied as a new member of its ring.
void Values::copy_into_current(WordPtr p) {
  ValueType t = nodes.type(p);
  switch (t) {
    case VoidResult:
    case BooleanKnown:
    case NumericKnown:
      current_value = nodes.value(p);
      break;
    case StringKnown:
      current_value = nodes.value(p);
      in_.pool.add_string_ref(current_value);
      break;
    case PenKnown:
      current_value = nodes.value(p);
      // A pen's reference count is the payload of its first word.
      mem_.inc_payload(WordPtr(current_value));
      break;
    case PenFromPath:
    case PathKnown:
      current_value = KnotNodes{mem_}.duplicate_path(nodes.value_node(p));
      break;
    case PictureKnown:
      current_value = copy_picture(nodes.value_node(p));
      break;
    case TransformTuple:
    case PairTuple: {
      // An unused tuple gets its independent components in the source node itself, so that the
      // copy depends on the same unknowns as the original.
      if (nodes.value(p) == 0) init_tuple(p);
      WordPtr q = new_capsule(t);
      WordPtr to = new_tuple(q, t);
      WordPtr from = nodes.value_node(p);
      for (int k = tuple_size(t) - 2; k >= 0; k -= 2)
        copy_component(WordPtr(to + k), WordPtr(from + k));
      current_value = q;
      break;
    }
    case NumericDependent:
    case NumericScaledDependent:
      // Set before the call because wrap_dependency reads it; the return skips the common
      // assignment at the end.
      current_type = t;
      wrap_dependency(in_.equations.dep_copy(nodes.dep_list(p)));
      return;
    case NumericFresh:
    case NumericIndependent: {
      // The source variable itself becomes independent; the register then receives an expression
      // that depends on it, not a second independent variable.
      if (t == NumericFresh) make_independent(p);
      WordPtr list = in_.equations.dep_of_independent(p);
      // A list that starts with its constant term has no variables left, so the copy collapses to
      // the known number 0 and the single term is freed.
      if (nodes.term_var(list) == no_word) {
        mem_.give_block(list, term_node_size);
        current_type = NumericKnown;
        current_value = 0;
      } else {
        current_type = NumericDependent;
        wrap_dependency(list);
      }
      return;
    }
    default:
      if (!is_unknown_type(t)) in_.errors.internal_error(P::ConfusionCopyValue);
      current_value = join_ring(p);
      break;
  }
  current_type = t;
}

// r should be a fresh component, as its old value is not released. It never becomes independent: a
// copy of an independent q is a dependency on q.
void Values::copy_component(WordPtr r, WordPtr q) {
  Equations& eq = in_.equations;
  switch (nodes.type(q)) {
    case NumericKnown:
      nodes.set_type(r, NumericKnown);
      nodes.set_value(r, nodes.value(q));
      break;
    case NumericIndependent: {
      WordPtr list = eq.dep_of_independent(q);
      if (nodes.term_var(list) == no_word) {
        mem_.give_block(list, term_node_size);
        nodes.set_type(r, NumericKnown);
        nodes.set_value(r, 0);
      } else {
        nodes.set_type(r, NumericDependent);
        eq.attach_dependency(r, list);
      }
      break;
    }
    case NumericDependent:
    case NumericScaledDependent:
      nodes.set_type(r, nodes.type(q));
      eq.attach_dependency(r, eq.dep_copy(nodes.dep_list(q)));
      break;
    default:
      in_.errors.internal_error(P::ConfusionCopyValue);
  }
}

// --- Rings -----------------------------------------------------------------------

void Values::ring_remove(WordPtr p) {
  // The value words link the ring in a circle, so p's predecessor is found by going all the way
  // round. In a ring a, p, b the walk starts at b, stops at a, and a is linked to b. With two
  // members the one left points to itself, which the next line treats as being alone.
  WordPtr q = nodes.value_node(p);
  if (q == no_word || q == p) return;
  WordPtr r = q;
  while (nodes.value_node(r) != p) r = nodes.value_node(r);
  nodes.set_value(r, nodes.value(p));
}

WordPtr Values::join_ring(WordPtr p) {
  WordPtr q = new_capsule(nodes.type(p));
  WordPtr next = nodes.value_node(p);
  // The new capsule goes in directly after p. If p had no ring, the two nodes form one, each
  // pointing to the other.
  nodes.set_value(q, next == no_word ? p : next);
  nodes.set_value(p, q);
  return q;
}

// --- Variable trees ----------------------------------------------------------

WordPtr Values::make_root(Symbol sym) {
  WordPtr p = fresh_node(value_node_size, TypeUnset, Root);
  nodes.set_link(p, sym);
  // The symbol keeps its command code; only its meaning changes to the new node.
  in_.symbols.set_equivalent(sym, in_.symbols.sym_command(sym), p);
  return p;
}

// p must be on the list, since the walk has no other end. The result may be head itself.
WordPtr Values::list_predecessor(WordPtr head, WordPtr p) {
  WordPtr r = head;
  while (nodes.link(r) != p) r = nodes.link(r);
  return r;
}

// The new node takes over p's place in the tree, and p stays on as the structure's own value with
// its type and value intact. Callers must go on with the returned node, because p no longer stands
// for the variable.
WordPtr Values::make_structure(WordPtr p) {
  WordPtr q;
  switch (nodes.role(p)) {
    case Root: {
      Symbol sym = nodes.link(p);
      q = fresh_node(value_node_size, StructuredVar, Root);
      nodes.set_link(q, sym);
      in_.symbols.set_equivalent(sym, in_.symbols.sym_command(sym), q);
      break;
    }
    case Subscript: {
      // The subscript list ends at the owner's collective entry.
      WordPtr r = p;
      do r = nodes.link(r);
      while (nodes.role(r) != Attribute);
      WordPtr owner = nodes.owner(r);
      q = fresh_node(subscript_node_size, StructuredVar, Subscript);
      nodes.set_subscript(q, nodes.subscript(p));
      // p's link is copied before p is relinked further down, otherwise the rest of the list would
      // be lost.
      nodes.set_link(q, nodes.link(p));
      nodes.set_link(list_predecessor(nodes.subscript_head(owner), p), q);
      break;
    }
    case Attribute: {
      WordPtr owner = nodes.owner(p);
      q = fresh_node(attribute_node_size, StructuredVar, Attribute);
      nodes.set_attr_key(q, nodes.attr_key(p));
      nodes.set_owner(q, owner);
      nodes.set_link(q, nodes.link(p));
      // The new node must replace p in each list that p is on, or one of them would still lead to
      // the old node.
      nodes.set_link(list_predecessor(nodes.attribute_list(owner), p), q);
      // The collective entry also ends the owner's subscript list.
      if (nodes.attr_key(p) == collective_key)
        nodes.set_link(list_predecessor(nodes.subscript_head(owner), p), q);
      break;
    }
    default:
      in_.errors.internal_error(P::ConfusionStructure);
  }
  WordPtr r = fresh_node(attribute_node_size, TypeUnset, Attribute);
  nodes.set_attr_key(r, collective_key);
  nodes.set_owner(r, q);
  nodes.set_link(r, attribute_end);
  // With no subscripts yet, the subscript list is just the collective entry. The attribute list
  // runs from p to the collective entry to attribute_end.
  nodes.set_subscript_list(q, r);
  nodes.set_attribute_list(q, p);
  nodes.set_link(p, r);
  // p keeps the block size of its former role, which free_variable later works out from the role
  // of the structure node.
  nodes.set_role(p, StructureSelf);
  return q;
}

// The entry with the given key in structured p's attribute list, made if
// missing. The list is sorted by key and ends at attribute_end, whose key is
// above every symbol.
WordPtr Values::find_attribute(WordPtr p, uint16_t key) {
  // The search starts behind the structure's own value, which may be a two-word node without a
  // key. r trails s so that a new entry can be linked in between.
  WordPtr r = nodes.attribute_list(p);
  WordPtr s = nodes.link(r);
  while (nodes.attr_key(s) < key) {
    r = s;
    s = nodes.link(s);
  }
  if (nodes.attr_key(s) == key) return s;
  WordPtr q = fresh_node(attribute_node_size, TypeUnset, Attribute);
  nodes.set_attr_key(q, key);
  nodes.set_owner(q, p);
  nodes.set_link(q, s);
  nodes.set_link(r, q);
  return q;
}

// The entry for subscript n in structured p's subscript list, made if
// missing. The largest subscript stands in the collective entry while the
// list is walked, so the walk needs no end test; the entry itself is never
// taken for a subscript, not even for the largest one.
WordPtr Values::find_subscript(WordPtr p, Scaled n) {
  WordPtr collective = nodes.link(nodes.attribute_list(p));
  WordPtr key_word = WordPtr(collective + 2);
  // In the collective entry this word holds the key and owner, so it must be restored before the
  // entry is used again.
  int32_t saved = mem_.whole(key_word);
  mem_.set_whole(key_word, INT32_MAX);
  WordPtr r = nodes.subscript_head(p);
  WordPtr s = nodes.link(r);
  // With subscripts 1 and 3 and n = 2, the walk stops with r at 1 and s at 3, and the new entry
  // goes between them. An n above all entries stops at the collective entry and goes in just
  // before it.
  while (nodes.subscript(s) < n) {
    r = s;
    s = nodes.link(s);
  }
  mem_.set_whole(key_word, saved);
  if (s != collective && nodes.subscript(s) == n) return s;
  WordPtr q = fresh_node(subscript_node_size, TypeUnset, Subscript);
  nodes.set_subscript(q, n);
  nodes.set_link(q, s);
  nodes.set_link(r, q);
  return q;
}

// For a name a, subscript 3, suffix b, both pointers start at the root of a. The subscript sends
// pp to the collective entry and p to entry 3, then each goes to its own attribute b. Nodes made
// along the way stay in the tree even when the result is null.
WordPtr Values::locate_variable(WordPtr t) {
  // Symbols are one-word nodes at or above high_start; a name cannot begin with a two-word token.
  if (t == no_word || t < mem_.high_start) return no_word;
  Symbol sym = mem_.payload(t);
  SymbolTable& symbols = in_.symbols;
  if (symbols.command_code(sym) != TagSymbol) return no_word;
  if (symbols.sym_meaning(sym) == no_word) make_root(sym);
  // pp follows the generic tree, p the specific one.
  WordPtr p = symbols.sym_meaning(sym);
  WordPtr pp = p;
  for (t = mem_.chain(t); t != no_word; t = mem_.chain(t)) {
    if (nodes.type(pp) != StructuredVar) {
      // The types above StructuredVar are macros, which cannot take further suffixes as variables.
      if (nodes.type(pp) > StructuredVar) return no_word;
      bool same = p == pp;
      pp = make_structure(pp);
      // While the two paths coincide, both must move to the new structure, since the old node is
      // now just its own value.
      if (same) p = pp;
    }
    if (nodes.type(p) != StructuredVar) p = make_structure(p);
    if (t < mem_.high_start) {
      // A numeric token: a subscript, whose generic form is the collective
      // entry.
      pp = nodes.link(nodes.attribute_list(pp));
      p = find_subscript(p, nodes.value(t));
    } else {
      uint16_t key = mem_.payload(t);
      WordPtr generic = find_attribute(pp, key);
      p = p == pp ? generic : find_attribute(p, key);
      pp = generic;
    }
  }
  // A macro in the generic tree means the name is no variable. A structured node is replaced by
  // the first entry of its attribute list, which holds its own value.
  if (nodes.type(pp) > TokenListValue) {
    if (nodes.type(pp) != StructuredVar) return no_word;
    pp = nodes.attribute_list(pp);
  }
  if (nodes.type(p) == StructuredVar) p = nodes.attribute_list(p);
  if (nodes.type(p) == TypeUnset) {
    // An undeclared variable defaults to numeric. The specific node then takes the generic type
    // but not its value, so an entry of a declared pair array starts as a pair without a tuple.
    if (nodes.type(pp) == TypeUnset) {
      nodes.set_type(pp, NumericFresh);
      nodes.set_value(pp, 0);
    }
    nodes.set_type(p, nodes.type(pp));
    nodes.set_value(p, 0);
  }
  return p;
}

void Values::free_variable(WordPtr p) {
  if (nodes.type(p) == StructuredVar) {
    WordPtr self = nodes.attribute_list(p);
    WordPtr q = nodes.subscript_list(p);
    // The loop stops at the collective entry, which is also on the attribute list and is freed
    // once, by the second loop. The next link is read before each call because the call frees the
    // node.
    while (nodes.role(q) == Subscript) {
      WordPtr next = nodes.link(q);
      free_variable(q);
      q = next;
    }
    q = nodes.link(self);
    while (q != attribute_end) {
      WordPtr next = nodes.link(q);
      free_variable(q);
      q = next;
    }
    // The entry that became the structure's own value kept its size.
    release_value(self);
    mem_.give_block(self, entry_size(nodes.role(p)));
  } else {
    release_value(p);
  }
  // Releasing the value resets the type but not the role, so the size can still be worked out
  // here.
  mem_.give_block(p, entry_size(nodes.role(p)));
}

// --- Token lists -----------------------------------------------------------------

WordPtr Values::make_number_token(Scaled v) {
  WordPtr p = fresh_node(value_node_size, NumericKnown, Token);
  nodes.set_value(p, v);
  return p;
}

void Values::free_token_list(WordPtr p) {
  while (p != no_word) {
    WordPtr q = p;
    // The link is read before the node is given back.
    p = mem_.chain(q);
    // One-word nodes are symbols and own nothing; the two-word nodes below high_start may hold a
    // value to release first.
    if (q >= mem_.high_start) {
      mem_.give_word(q);
      continue;
    }
    ValueType t = nodes.type(q);
    switch (t) {
      case VoidResult:
      case BooleanKnown:
      case NumericKnown:
        break;
      case StringKnown:
        in_.pool.release_string_ref(nodes.value(q));
        break;
      case BooleanUnknown:
      case StringUnknown:
      case PenKnown:
      case PenUnknown:
      case PenFromPath:
      case PathKnown:
      case PathUnknown:
      case PictureKnown:
      case PictureUnknown:
      case TransformTuple:
      case PairTuple:
      case NumericDependent:
      case NumericScaledDependent:
      case NumericIndependent:
        release_value(q);
        break;
      default:
        in_.errors.internal_error(P::ConfusionTokenRelease);
    }
    mem_.give_block(q, value_node_size);
  }
}

void Values::release_token_list(WordPtr p) {
  if (p == no_word) return;
  // The first word's payload counts the references beyond the first. With a payload of 2, two
  // calls bring it to 0 and the third frees the list.
  if (mem_.payload(p) != 0)
    mem_.dec_payload(p);
  else
    free_token_list(p);
}

// --- Pens, paths and pictures --------------------------------------------------

// Pens are freed by the pens' own routine, pictures by the edge structures'.

void Values::free_pen(WordPtr p) { in_.pens.free_pen(p); }

void Values::free_picture(WordPtr h) { in_.edges.free_picture(h); }

WordPtr Values::copy_picture(WordPtr h) { return in_.edges.copy_picture(h); }

}  // namespace sv
