// Conditionals and loops: the state the expander keeps while tokens are read.
// A stack of open conditions matches nested conditionals with their else
// parts; a stack of loop records holds each active loop's body (a token list
// ending with the locked repeat symbol) and the values still to be taken.
// This header owns the layouts of the condition, loop and progression nodes
// in the word memory and the limits of what may end a conditional; the
// routines that use them are the expander's (conditionals.cpp).
#pragma once

#include <cstdint>

#include "interp/memory/word_memory.h"
#include "interp/types.h"

namespace sv {

// The largest branch keyword (an IfBranchCmd meaning) that may come now.
enum CondLimit : uint8_t {
  limit_none = 0,        // no conditional is open
  limit_condition = 1,   // the condition itself is being read
  limit_end_only = 2,    // after an else part: only the end
  limit_any_branch = 4,  // an else-if, an else or the end
};

// Sizes of the nodes, in words.
inline constexpr uint16_t cond_node_size = 2;
inline constexpr uint16_t loop_node_size = 2;
inline constexpr uint16_t progression_node_size = 4;

// The loop kind of a loop over a list of values, and of an endless loop; any
// other kind is a progression node.
inline constexpr WordPtr loop_over_list = 0;
inline constexpr WordPtr loop_endless = 1;

// One node per open conditional, holding the state of the one around it:
// word 0 chain the enclosing node, kind byte the saved limit, role byte the
// saved kind; word 1 the saved line.
struct CondNodes {
  WordMemory& m;

  WordPtr outer(WordPtr p) { return m.chain(p); }
  uint8_t saved_limit(WordPtr p) { return m.kind(p); }
  void set_saved_limit(WordPtr p, uint8_t l) { m.set_kind(p, l); }
  uint8_t saved_kind(WordPtr p) { return m.role(p); }
  int32_t saved_line(WordPtr p) { return m.whole(WordPtr(p + 1)); }
};

// One node per active loop: word 0 chain the enclosing loop, payload the
// body; word 1 payload the loop kind, chain the values still to be taken (a
// list of one-word nodes whose payload is a capsule or a suffix list).
// Word 1 doubles as the head of that list, since its chain is the link.
//
// A progression: word 1 the next value, word 2 the step, word 3 the final
// value; word 0 is 1 once the next value would lie outside the numbers
// (the addition overflowed), so that the loop ends there.
struct LoopNodes {
  WordMemory& m;

  WordPtr outer(WordPtr s) { return m.chain(s); }
  WordPtr body(WordPtr s) { return m.payload(s); }
  WordPtr kind(WordPtr s) { return m.payload(WordPtr(s + 1)); }
  WordPtr values_head(WordPtr s) { return WordPtr(s + 1); }
  WordPtr values(WordPtr s) { return m.chain(WordPtr(s + 1)); }

  Scaled next_value(WordPtr pp) { return m.whole(WordPtr(pp + 1)); }
  Scaled step(WordPtr pp) { return m.whole(WordPtr(pp + 2)); }
  Scaled final_value(WordPtr pp) { return m.whole(WordPtr(pp + 3)); }
  bool exhausted(WordPtr pp) { return m.whole(pp) != 0; }
};

}  // namespace sv
