// The symbol table: every symbolic token of the language (a word, a run of
// special characters, a single character) is one entry, found by hashing its
// name. The table owns the names and the equivalents (command and meaning) of
// all entries, the locked entries that error recovery inserts, the making of
// the primitives, the printing of a command with its meaning, the internal
// quantities, and the save chain that restores equivalents and internals when
// a group ends.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "interp/input/commands.h"
#include "interp/types.h"

namespace sv {

class Interpreter;

// The built-in internal quantities, by index (1-41 are built in; up to 100
// may exist). Each is named after what it controls.
enum InternalIndex : Internal {
  int_trace_titles = 1,     // titles are shown on the terminal
  int_trace_equations = 2,  // equations as they are solved
  int_trace_capsules = 3,   // anonymous values in traces of equations
  int_trace_choices = 4,    // the control points chosen for paths
  int_trace_specs = 5,      // the octant pieces of filled and swept paths
  int_trace_pens = 6,       // pens as they are made
  int_trace_commands = 7,   // each command as it is executed
  int_trace_restores = 8,   // what the end of a group restores
  int_trace_macros = 9,     // macro calls and their arguments
  int_trace_edges = 10,     // changes to pictures
  int_trace_output = 11,    // each character shipped out
  int_trace_stats = 12,     // statistics at the end of the run
  int_trace_online = 13,    // traces go to the terminal as well as the log
  int_year = 14,
  int_month = 15,
  int_day = 16,
  int_time = 17,         // minutes since midnight
  int_glyph_code = 18,   // the code of the character being made
  int_glyph_ext = 19,    // its extension code
  int_glyph_width = 20,  // its metrics, in points
  int_glyph_height = 21,
  int_glyph_depth = 22,
  int_glyph_italic = 23,
  int_glyph_dx = 24,  // its escapement, in pixels
  int_glyph_dy = 25,
  int_nominal_size = 26,  // the design size of the font, in points
  int_x_density = 27,     // pixels per point, across and up
  int_y_density = 28,
  int_x_shift = 29,  // offsets added when a character is shipped
  int_y_shift = 30,
  int_pause_lines = 31,     // show each input line and let the user edit it
  int_halt_on_show = 32,    // stop after each show command
  int_write_metrics = 33,   // write the metric file at the end
  int_proof_marks = 34,     // titles and labels go to the output file
  int_even_out = 35,        // smooth the moves of digitized edges
  int_snapping = 36,        // round key points of paths to the pixel grid
  int_grain_size = 37,      // the grid for snapping
  int_ink_fill = 38,        // extra darkness at the corners of filled shapes
  int_winding_check = 39,   // check that filled outlines turn once
  int_warn_large = 40,      // warn about values that are too large
  int_boundary_glyph = 41,  // the boundary character of the ligature table
  int_write_outlines = 42,  // write the outline font at the end
};

// The regions of the table. 1-256 are the single characters (code c is
// entry c + 1), 257-2356 the hashed names, 2357-2369 the locked entries.
inline constexpr Symbol first_hashed_symbol = 257;
inline constexpr int32_t hash_prime = 1777;  // hash values are 0-1776
inline constexpr int32_t hash_size = 2100;   // entries for hashed names
inline constexpr Symbol first_locked_symbol = 2357;
inline constexpr int32_t symbol_table_size = 2370;  // entry 0 is never a symbol

// The locked entries: copies of primitives that the program cannot redefine,
// so that error recovery can always insert them.
inline constexpr Symbol forbidden_symbol = 2357;    // shown in place of a forbidden one
inline constexpr Symbol loop_repeat_symbol = 2358;  // ends every loop body (outer)
inline constexpr Symbol locked_right_delimiter = 2359;
inline constexpr Symbol locked_left_bracket = 2360;
inline constexpr Symbol locked_slash = 2361;
inline constexpr Symbol locked_colon = 2362;
inline constexpr Symbol locked_semicolon = 2363;
inline constexpr Symbol locked_end_loop = 2364;
inline constexpr Symbol locked_end_macro = 2365;
inline constexpr Symbol locked_end_when = 2366;
inline constexpr Symbol locked_end_block = 2367;
inline constexpr Symbol bad_name_symbol = 2368;  // names bad_definition_root
// Never defined: its equivalent is the one a cleared symbol gets.
inline constexpr Symbol undefined_symbol = 2369;
// A saved internal on the save chain, and an internal as the target of an
// assignment, is this plus its index: above every symbol.
inline constexpr uint16_t internal_symbol_base = undefined_symbol;

// A primitive: its spelling, command and meaning, in the order they are made.
struct Primitive {
  StrNumber name;
  CommandCode command;
  uint16_t meaning;
};

class SymbolTable {
 public:
  static constexpr int max_internals = 100;
  static constexpr int builtin_internals = 42;
  static constexpr int primitive_count = 227;

  explicit SymbolTable(Interpreter& in) : in_(in) {}

  // Start-up's initial values: every entry free and undefined (a variable
  // name without a value), no group open, the built-in internals 0 with
  // their names.
  void init_symbols();

  // --- Names ---------------------------------------------------------------
  // Finds or enters the name held in the line buffer at k .. k + l - 1.
  // A new hashed name becomes a permanent string; a name that exists is not
  // copied. The capacity error when the hashed entries are all taken.
  Symbol lookup_symbol(int32_t k, int32_t l);
  // The same for a name of 2 to name_sum_limit characters whose sum the
  // scanner formed while reading it: each character times 2 to the power of
  // the number of characters after it (the hash is its remainder).
  static constexpr int32_t name_sum_limit = 48;
  Symbol lookup_symbol(int32_t k, int32_t l, uint64_t sum);

  // --- Primitives (only when a base is made from nothing) -------------------
  // Enters the name s with the given equivalent and returns its entry; for
  // s of 256 and more the entry's name is s itself.
  Symbol define_primitive(StrNumber s, CommandCode cmd, uint16_t m);
  // All primitives in table order, the locked entries and the two group
  // symbols.
  void make_primitives();
  static std::span<const Primitive> primitives();

  // --- Equivalents ---------------------------------------------------------
  StrNumber sym_name(Symbol p) const { return names[p].text; }
  Symbol sym_next(Symbol p) const { return names[p].next; }
  uint16_t sym_meaning(Symbol p) const { return equivs[p].meaning; }
  // The command with the outer mark, if any.
  uint16_t sym_command(Symbol p) const { return equivs[p].command; }
  CommandCode command_code(Symbol p) const {
    return static_cast<CommandCode>(equivs[p].command % outer_mark);
  }
  bool is_outer(Symbol p) const { return equivs[p].command >= outer_mark; }
  void set_equivalent(Symbol p, uint16_t command, uint16_t meaning) {
    equivs[p] = Equivalent{meaning, command};
  }

  // --- Printing ------------------------------------------------------------
  // The name of command cmd with meaning m.
  void emit_command(int32_t cmd, int32_t m);
  // The name of operation c (an operation code, or a type code for a type
  // test).
  void emit_operator_name(int32_t c);

  // --- Groups --------------------------------------------------------------
  void open_group();
  // Restores everything saved since the innermost open group and closes it,
  // tracing each restore when int_trace_restores is positive.
  void close_group();
  // Saves q's equivalent if a group is open, then clears q.
  void save_symbol(Symbol q);
  // Saves internal i's value if a group is open.
  void stash_internal_for_group(Internal i);
  // Releases what q's equivalent owns and makes q undefined. With saving, a
  // macro keeps its reference and a variable's value becomes a saved root.
  void forget_symbol(Symbol q, bool saving);
  bool group_open() const { return save_top != no_word; }

  // A new internal quantity named s, with value 0; the capacity error when
  // there are max_internals already.
  Internal new_internal(StrNumber s);

  // --- State (kept in the base file) ----------------------------------------
  struct Name {
    uint16_t text;  // the name's string; 0 for a free entry
    uint16_t next;  // the next entry of the same hash chain; 0 at the end
  };
  struct Equivalent {
    uint16_t meaning;  // a pointer, an operation code, an index
    uint16_t command;  // a command code, plus outer_mark when outer
  };
  std::array<Name, symbol_table_size> names{};
  std::array<Equivalent, symbol_table_size> equivs{};
  // The lowest entry handed out for a collision so far.
  Symbol collision_cursor = first_locked_symbol;
  int32_t symbol_count = 0;  // names entered by lookup, for statistics

  // The values of the internal quantities (index 0 is unused) and their
  // names as pool strings.
  std::array<Scaled, max_internals + 1> internal{};
  std::array<StrNumber, max_internals + 1> internal_name{};
  int internal_count = builtin_internals;

  // The save chain, newest first; no_word when no group is open.
  WordPtr save_top = no_word;
  // Remembered when the primitives are made.
  Symbol begin_group_symbol = 0;
  Symbol end_group_symbol = 0;

 private:
  Symbol find_or_enter(int32_t k, int32_t l, int32_t h);
  Symbol take_collision_entry();
  void copy_into_locked(Symbol locked, Symbol primitive);
  void push_saved(uint16_t what, int32_t value);
  void trace_restore(uint16_t what, int32_t saved);
  void release_macro(WordPtr list);
  void release_variable(WordPtr root);

  Interpreter& in_;
};

}  // namespace sv
