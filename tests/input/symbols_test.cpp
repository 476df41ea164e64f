// The symbol table: hashing and collisions, the primitives and the locked
// entries, the printing of commands, groups with their restore trace, and
// the clearing of symbols.
#include "interp/input/symbols.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <string>

#include "interp/memory/word_memory.h"
#include "pool_strings.h"
#include "tests/support/interpreter_fixture.h"

namespace sv {
namespace {

namespace P = PoolString;

// Runs the interpreter's symbol table against fixed expectations, from empty table to full. Each
// test starts from a freshly initialised table and puts names in through the line buffer, so
// lookup works on characters in place and returns an entry number. Commands and meanings are then
// read or set by that number, and printed text is taken from the captured terminal. Tests that
// need the built-in vocabulary call make_primitives first, since SetUp leaves it out. Group tests
// also compare the memory usage counts before and after, so a lost or doubly released word shows
// up as a difference.
class SymbolsTest : public test::InterpreterTest {
 protected:
  void SetUp() override {
    ready_texts();
    ready_memory();
    in.symbols.init_symbols();
  }

  // Looks the name up from a position inside the line buffer, as the
  // tokenizer does.
  Symbol look(const std::string& name) {
    // The offset 7 leaves the name in the buffer at a known place.
    // LongNamesHashAsCharacterByCharacter relies on it when it calls lookup_symbol(7, ...) again
    // on the name that look has just stored, so the two must change together.
    constexpr int32_t k = 7;
    for (std::size_t j = 0; j < name.size(); ++j)
      in.input.line_buffer[k + j] = static_cast<ASCIICode>(name[j]);
    return in.symbols.lookup_symbol(k, static_cast<int32_t>(name.size()));
  }

  // What emit_command prints, on a fresh line so that nothing is broken.
  std::string printed(int32_t cmd, int32_t m) {
    in.printer.terminal_column = 0;
    // The captured terminal text only grows, so its length before the call marks where this
    // command's output starts.
    const std::size_t before = terminal.text().size();
    in.symbols.emit_command(cmd, m);
    return terminal.text().substr(before);
  }

  std::string name_of(Symbol p) { return string_text(in.symbols.sym_name(p)); }

  // A two-word value node of the given type, as a variable's root.
  WordPtr value_node(ValueType type) {
    // The first word carries kind and role, the second the value, here zero. Role 0 marks a plain
    // root; save_symbol turns it into 1 while a group keeps the variable aside. The chain is left
    // unset, so a test that needs it calls set_chain itself.
    const WordPtr p = in.memory.take_block(2);
    in.memory.set_kind(p, type);
    in.memory.set_role(p, 0);
    in.memory.set_whole(WordPtr(p + 1), 0);
    return p;
  }

  // A reference to the fixture's own table, bound when the test object is built. SetUp runs later
  // and initialises that same object, so sym and in.symbols can be mixed freely.
  SymbolTable& sym = in.symbols;
};

// --- Hashing -------------------------------------------------------------------

TEST_F(SymbolsTest, NamesGoToTheHeadOfTheirHashChain) {
  // The hash of a name: its first code, then h = (2h + code) mod 1777 for
  // each further character; the chain starts at entry 257 + h.
  const struct {
    const char* name;
    // Worked through for "ab": the codes are 97 and 98, so h = 2*97 + 98 = 292 and the entry is
    // 257 + 292 = 549. For "zz", h = 3*122 = 366 gives 623. The four names have different hashes,
    // so each lands on the head of its own chain.
    Symbol entry;
  } cases[] = {{"ab", 549}, {"zz", 623}, {"endblock", 1728}, {"xyzzy_plugh", 929}};
  for (const auto& c : cases) {
    const Symbol p = look(c.name);
    EXPECT_EQ(p, c.entry) << c.name;
    EXPECT_EQ(name_of(p), c.name);
    EXPECT_EQ(in.pool.string_refs[sym.sym_name(p)], StringPool::permanent_ref);
  }
  EXPECT_EQ(sym.symbol_count, 4);

  // A second lookup finds the entry and copies nothing.
  const StrNumber strings = in.pool.string_count;
  const int32_t pool_used = in.pool.pool_used;
  for (const auto& c : cases) EXPECT_EQ(look(c.name), c.entry) << c.name;
  EXPECT_EQ(in.pool.string_count, strings);
  EXPECT_EQ(in.pool.pool_used, pool_used);
  EXPECT_EQ(sym.symbol_count, 4);
  // The cursor moves only when a chain head is already taken, so four names on four chains leave
  // it at its starting value.
  EXPECT_EQ(sym.collision_cursor, first_locked_symbol);
}

TEST_F(SymbolsTest, LongNamesHashAsCharacterByCharacter) {
  // The remainder is taken once in a while, not at every character; the
  // scanner's sum of a name (up to name_sum_limit characters) finds the
  // same entry.
  std::mt19937 random(3);
  for (int length : {2, 3, 47, 48, 49, 50, 96, 97, 200}) {
    // Emptying the table for each length keeps every chain free. Otherwise a name left from an
    // earlier length could hold the head, and the new one would go to a collision entry instead of
    // 257 + h.
    in.symbols.init_symbols();
    std::string name;
    for (int j = 0; j < length; ++j) name += static_cast<char>('a' + random() % 26);
    int32_t h = name[0];
    // The same recurrence as h but without the remainder, so sum mod 1777 equals h as long as sum
    // has not wrapped. For "abc" it is 2*(2*97 + 98) + 99 = 683.
    uint64_t sum = static_cast<uint8_t>(name[0]);
    for (int j = 1; j < length; ++j) {
      h = (2 * h + name[j]) % hash_prime;
      sum = 2 * sum + static_cast<uint8_t>(name[j]);
    }
    const Symbol p = look(name);
    EXPECT_EQ(p, first_hashed_symbol + h) << length;
    // The sum roughly doubles with each character, so a long name such as the one of 200 letters
    // overflows 64 bits and its remainder no longer matches h. Only lengths up to the limit may be
    // looked up by their sum.
    if (length <= SymbolTable::name_sum_limit) {
      EXPECT_EQ(sym.lookup_symbol(7, length, sum), p) << length;
    }
  }
}

TEST_F(SymbolsTest, SingleCharactersAreTheirCodePlusOne) {
  const StrNumber strings = in.pool.string_count;
  // Both ends of the code range are tried: code 0 gives entry 1 and code 255 gives entry 256, just
  // below the first hashed entry, 257. The string number of such a name is the code itself, so
  // neither the pool nor the symbol count grows.
  for (int c : {0, int{'a'}, int{'('}, 255}) {
    const std::string name(1, static_cast<char>(c));
    const Symbol p = look(name);
    EXPECT_EQ(p, c + 1);
    EXPECT_EQ(sym.sym_name(p), c);
  }
  EXPECT_EQ(in.pool.string_count, strings);
  EXPECT_EQ(sym.symbol_count, 0);
  EXPECT_EQ(sym.collision_cursor, first_locked_symbol);
}

TEST_F(SymbolsTest, CollisionsTakeEntriesFromTheTopDown) {
  // "abc", "aca" and "aae" all hash to 683.
  EXPECT_EQ(look("abc"), 940);
  // The head 940 holds "abc", so the cursor steps down from 2357 to 2356 and that entry is linked
  // behind the head. "aae" then takes 2355 in the same way, which makes the chain 940, 2356, 2355,
  // with 0 as its end.
  EXPECT_EQ(look("aca"), 2356);
  EXPECT_EQ(look("aae"), 2355);
  EXPECT_EQ(sym.sym_next(940), 2356);
  EXPECT_EQ(sym.sym_next(2356), 2355);
  EXPECT_EQ(sym.sym_next(2355), 0);
  EXPECT_EQ(sym.collision_cursor, 2355);
  // Each is found along the chain, and a name of another length on the same
  // chain is not taken for them.
  EXPECT_EQ(look("aae"), 2355);
  EXPECT_EQ(look("aca"), 2356);
  EXPECT_EQ(name_of(2355), "aae");
}

TEST_F(SymbolsTest, TheLastCollisionEntryThenTheCapacityError) {
  // Every hashed entry but 257 holds a one-character name, which no longer
  // name can match.
  for (Symbol p = 258; p < first_locked_symbol; ++p) sym.names[p].text = 'z';
  EXPECT_EQ(look("ab"), 257);
  EXPECT_EQ(sym.sym_next(549), 257);
  // The head of "zz", 623, is taken too and the cursor has nothing left below it. The error
  // arrives as an exception, so the history and the message can still be examined afterwards.
  EXPECT_THROW(look("zz"), EndOfRun);
  EXPECT_EQ(in.errors.run_history, history_fatal);
  const std::string message =
      string_text(P::CapacityExceeded) + string_text(P::HashSizeName) + "=2100]";
  EXPECT_NE(terminal.text().find(message), std::string::npos) << terminal.text();
}

// --- Primitives ----------------------------------------------------------------

TEST_F(SymbolsTest, EveryPrimitiveIsEnteredAndPrintsItsSpelling) {
  const StrNumber strings = in.pool.string_count;
  sym.make_primitives();
  // The names are the pool file's own strings: nothing is kept twice.
  EXPECT_EQ(in.pool.string_count, strings);

  ASSERT_EQ(SymbolTable::primitives().size(), 227u);
  // Entry numbers are collected, not spellings, so two primitives that landed on one entry would
  // leave the set smaller than the table.
  std::set<Symbol> entries;
  for (const Primitive& prim : SymbolTable::primitives()) {
    const std::string spelling = string_text(prim.name);
    const Symbol p = look(spelling);
    entries.insert(p);
    EXPECT_EQ(sym.sym_command(p), prim.command) << spelling;
    EXPECT_EQ(sym.sym_meaning(p), prim.meaning) << spelling;
    EXPECT_EQ(name_of(p), spelling);
    // String numbers below 256 are single characters and need no check here. For the others the
    // entry must hold the very string number of the primitive, not that of an equal string,
    // although look spelled the name out afresh in the buffer.
    if (prim.name >= 256) {
      EXPECT_EQ(sym.sym_name(p), prim.name) << spelling;
    }
    // The reverse direction: the command and meaning alone must lead back to the spelling, so each
    // pair has to be distinct for printing purposes.
    EXPECT_EQ(printed(prim.command, prim.meaning), spelling);
  }
  // No two primitives share a spelling, and the lookups made no new names.
  EXPECT_EQ(entries.size(), 227u);
  EXPECT_EQ(in.pool.string_count, strings);
}

// The language reference lists each primitive as a row "| `spelling` | code
// | modifier |", and each internal quantity as "| index | `name` |" in its
// own section, which the primitives give command 40 and their index.
TEST_F(SymbolsTest, TheLanguageReferenceSpellsEveryPrimitive) {
  sym.make_primitives();
  std::ifstream doc(SV_SOURCE_DIR "/docs/language.md");
  ASSERT_TRUE(doc) << "docs/language.md";
  const std::regex primitive_row(R"(^\| `(.+?)` \| (\d+) \| (\d+) \|)");
  const std::regex internal_row(R"(^\| (\d+) \| `(.+?)` \|)");
  bool in_internals = false;
  std::set<Symbol> documented;
  std::string line;
  std::smatch m;
  while (std::getline(doc, line)) {
    // Only a second-level heading changes the flag; a line starting with "###" does not match and
    // stays within the current section. The flag is needed because a table with an index and a
    // name could also appear under another heading.
    if (line.starts_with("## ")) in_internals = line == "## Internal quantities";
    std::string spelling;
    int command = 0, meaning = 0;
    if (std::regex_search(line, m, primitive_row)) {
      spelling = m[1];
      command = std::stoi(m[2]);
      meaning = std::stoi(m[3]);
    } else if (in_internals && std::regex_search(line, m, internal_row)) {
      spelling = m[2];
      command = InternalVar;
      meaning = std::stoi(m[1]);
    } else {
      continue;
    }
    // A vertical bar inside a table cell is written with a backslash before it, which has to go
    // before the name is looked up.
    spelling = std::regex_replace(spelling, std::regex(R"(\\\|)"), "|");
    const Symbol p = look(spelling);
    documented.insert(p);
    EXPECT_EQ(sym.sym_command(p), command) << spelling;
    EXPECT_EQ(sym.sym_meaning(p), meaning) << spelling;
  }
  // Repeated rows for one primitive count once, so the total falls short if any primitive has no
  // row. An extra row for an unknown name would already fail the command check above, or raise
  // this count.
  EXPECT_EQ(documented.size(), 227u);
}

TEST_F(SymbolsTest, PrimitivesCarryTheirCommandAndMeaning) {
  sym.make_primitives();
  // The expected numbers are written out instead of being taken from SymbolTable::primitives(), so
  // a change to that table's own codes is noticed here. The test that walks the table could not
  // see it, as it compares the table with itself.
  const struct {
    StrNumber name;
    int command;
    int meaning;
  } cases[] = {
      {P::PrimWhen, 1, 1},
      {P::PrimOrWhen, 2, 4},
      {P::PrimLeaveFile, 3, 1},
      {P::PrimLoop, 4, 2370},
      {P::PrimLoopSuffix, 4, 2520},
      {P::PrimEndLoop, 4, 0},
      {'\\', 7, 0},
      {P::PrimTertiaryOp, 16, 49},
      {P::PrimEndMacro, 16, 0},
      {P::PrimFontParam, 20, 4},
      {P::PrimAskMode, 23, 3},
      {P::PrimAnnotateNum, 29, 16},
      {P::TypeNumber, 30, 15},
      {P::TypeCoord, 30, 14},
      {P::PrimBlock, 32, 0},
      {P::PrimNormalRandom, 33, 37},
      {P::PrimIsOdd, 34, 38},
      {P::PrimAngleOf, 34, 67},
      {P::PrimClosed, 36, 68},
      {P::PrimNibOffset, 37, 100},
      {P::InternalLogTitles, 40, 1},
      {P::InternalBoundaryGlyph, 40, 41},
      {'-', 43, 70},
      {P::PrimMeetTimes, 45, 92},
      {P::PrimPythSub, 45, 74},
      {'*', 55, 71},
      {P::PrimComplexMul, 55, 91},
      {P::PrimTokensParam, 56, 2670},
      {'@', 61, 2},
      {P::PrimStroke, 68, 0},
      {P::PrimKerning, 76, 128},
      {P::PrimLigKeepBothSkipTwo, 76, 11},
      {';', 83, 0},
      {P::PrimEndBlock, 84, 0},
      {P::PrimStoreBase, 85, 1},
  };
  for (const auto& c : cases) {
    const Symbol p = look(string_text(c.name));
    EXPECT_EQ(sym.sym_command(p), c.command) << string_text(c.name);
    EXPECT_EQ(sym.sym_meaning(p), c.meaning) << string_text(c.name);
  }
}

TEST_F(SymbolsTest, LockedEntriesHoldCopiesThatRedefinitionLeavesAlone) {
  sym.make_primitives();
  const struct {
    Symbol locked;
    StrNumber name;
  } copies[] = {{2360, '['},
                {2361, '/'},
                {2362, ':'},
                {2363, ';'},
                {2364, P::PrimEndLoop},
                {2365, P::PrimEndMacro},
                {2366, P::PrimEndWhen},
                {2367, P::PrimEndBlock}};
  for (const auto& c : copies) {
    const Symbol p = look(string_text(c.name));
    EXPECT_EQ(name_of(c.locked), string_text(c.name));
    EXPECT_EQ(sym.sym_command(c.locked), sym.sym_command(p)) << c.locked;
    EXPECT_EQ(sym.sym_meaning(c.locked), sym.sym_meaning(p)) << c.locked;
    // Only the ordinary entry changes. The copy has its own command and meaning, so it must still
    // give the original ones, as the checks after the loop confirm with plain numbers.
    sym.set_equivalent(p, TagSymbol, 0);  // the program redefines it
    EXPECT_NE(sym.sym_command(c.locked), TagSymbol) << c.locked;
  }
  EXPECT_EQ(sym.sym_command(2366), 2);
  EXPECT_EQ(sym.sym_meaning(2366), 2);
  EXPECT_EQ(sym.sym_command(2367), 84);

  const struct {
    Symbol entry;
    StrNumber name;
    int command;
    // The command 5 + 86 is code 5 with the outer mark added: is_outer sees the mark, and
    // command_code takes it off again and gives LoopEndMarker.
    int meaning;
  } others[] = {{2357, P::ForbiddenSymbolName, 41, 0},
                {2358, P::LoopRepeatSymbol, 5 + 86, 0},
                {2359, ')', 62, 0},
                {2368, P::BrokenNameSymbol, 41, bad_definition_root},
                {2369, 0, 41, 0}};
  for (const auto& o : others) {
    EXPECT_EQ(sym.sym_name(o.entry), o.name) << o.entry;
    EXPECT_EQ(sym.sym_command(o.entry), o.command) << o.entry;
    EXPECT_EQ(sym.sym_meaning(o.entry), o.meaning) << o.entry;
  }
  EXPECT_TRUE(sym.is_outer(loop_repeat_symbol));
  EXPECT_EQ(sym.command_code(loop_repeat_symbol), LoopEndMarker);

  // The redefinitions above changed commands and meanings but not names, so looking up the
  // spelling still leads to the entries recorded by make_primitives.
  EXPECT_EQ(sym.begin_group_symbol, look(string_text(P::PrimBlock)));
  EXPECT_EQ(sym.end_group_symbol, look(string_text(P::PrimEndBlock)));
}

// --- Printing of commands that no primitive carries --------------------------

TEST_F(SymbolsTest, CommandsPrintByTheirMeaning) {
  // The meaning of a delimiter is the entry of its partner, so real symbols are needed here for
  // their names to be printed: command 31 with the entry of "rr" prints as the left delimiter that
  // matches rr.
  const Symbol close = look("rr");
  const Symbol open = look("ll");
  const struct {
    int cmd;
    int m;
    std::string text;
  } cases[] = {
      {5, 0, string_text(P::LoopRepeatName)},
      {10, 500, string_text(P::MacroColon)},
      {41, 0, string_text(P::UndefinedName)},
      {41, 500, string_text(P::VariableName)},
      {31, close, string_text(P::LeftDelimiterName) + string_text(P::ThatMatches) + "rr"},
      {62, open, string_text(P::RightDelimiterName) + string_text(P::ThatMatches) + "ll"},
      {1, 9, string_text(P::PrimOrWhen)},
      {4, 7, string_text(P::PrimLoopSuffix)},
      {56, 2600, string_text(P::PrimTokensParam)},
      {56, 0, string_text(P::PrimPrimaryArg)},
      {30, 16, string_text(P::TypeKnownNumber)},
      {34, 93, string_text(P::PrimJoin)},
      {50, 11, string_text(P::TypeImage)},
      {76, 4, string_text(P::PrimKerning)},
      {44, 0, string_text(P::PrimSecondaryOp) + string_text(P::OperatorMacroColon) + "\n"},
      {38, 0, string_text(P::UndefinedCommandName)},
      {0, 0, string_text(P::UndefinedCommandName)},
      {86 + 41, 0, string_text(P::UndefinedCommandName)},
  };
  // Several rows use a meaning that has no name of its own, such as 9 for command 1, and expect
  // the command's fallback spelling. The last row shows that emit_command does not strip the outer
  // mark: 86 + 41 is an undefined command, though 41 alone is not.
  for (const auto& c : cases) EXPECT_EQ(printed(c.cmd, c.m), c.text) << c.cmd << " " << c.m;
}

// --- Groups --------------------------------------------------------------------

TEST_F(SymbolsTest, GroupsRestoreSymbolsAndInternalsAndGiveTheirWordsBack) {
  sym.make_primitives();
  const Symbol when = look(string_text(P::PrimWhen));
  const Symbol x = look("x");
  // Taken after the symbols are looked up and before any group opens, so both counts must come
  // back exactly once the save records are released.
  const uint16_t low = in.memory.low_used, high = in.memory.high_used;
  sym.internal[int_glyph_code] = 5 * unity;

  sym.open_group();
  // Saving also resets the symbol to an undefined tag with meaning 0, so a new definition inside
  // the group starts clean.
  sym.save_symbol(when);
  EXPECT_EQ(sym.sym_command(when), TagSymbol);
  EXPECT_EQ(sym.sym_meaning(when), 0);
  sym.set_equivalent(when, NumericConst, 3);  // redefined inside the group
  sym.stash_internal_for_group(int_glyph_code);
  sym.internal[int_glyph_code] = 7 * unity;

  sym.open_group();
  sym.save_symbol(when);  // the inner group saves the redefinition
  sym.save_symbol(x);
  sym.set_equivalent(x, SignOp, OpPlus);
  sym.stash_internal_for_group(int_glyph_code);
  sym.internal[int_glyph_code] = 9 * unity;
  // The glyph code went 5, 7, 9 and now returns to 7, the value at the time of the inner save and
  // not the outermost one. The second close brings back 5.
  sym.close_group();
  EXPECT_EQ(sym.sym_command(when), NumericConst);
  EXPECT_EQ(sym.sym_meaning(when), 3);
  EXPECT_EQ(sym.sym_command(x), TagSymbol);
  EXPECT_EQ(sym.internal[int_glyph_code], 7 * unity);
  EXPECT_TRUE(sym.group_open());

  sym.close_group();
  EXPECT_EQ(sym.sym_command(when), IfCmd);
  EXPECT_EQ(sym.sym_meaning(when), CondBegin);
  EXPECT_EQ(sym.internal[int_glyph_code], 5 * unity);
  EXPECT_FALSE(sym.group_open());
  EXPECT_EQ(in.memory.low_used, low);
  EXPECT_EQ(in.memory.high_used, high);
  // Nothing was traced.
  EXPECT_EQ(terminal.text().find(string_text(P::RestoringPrefix)), std::string::npos);
}

TEST_F(SymbolsTest, WithoutAGroupNothingIsSaved) {
  sym.make_primitives();
  const Symbol when = look(string_text(P::PrimWhen));
  sym.internal[int_glyph_code] = unity;
  sym.save_symbol(when);
  sym.stash_internal_for_group(int_glyph_code);
  // The symbol is still reset when no group is open; only the save record is left out, so its old
  // meaning cannot come back.
  EXPECT_EQ(sym.sym_command(when), TagSymbol);
  EXPECT_EQ(sym.save_top, no_word);
  EXPECT_EQ(sym.internal[int_glyph_code], unity);
}

TEST_F(SymbolsTest, RestoresAreTracedNewestFirst) {
  sym.make_primitives();
  const Symbol when = look(string_text(P::PrimWhen));
  sym.internal[int_trace_restores] = 1;  // any positive value
  sym.internal[int_glyph_code] = 5 * unity + unity / 2;
  sym.open_group();
  sym.save_symbol(when);
  sym.stash_internal_for_group(int_glyph_code);
  // The internal was stashed last, so it is restored and traced first, with its value: 5 * unity +
  // unity / 2 prints as 5.5. A symbol's trace line carries only its name.
  sym.close_group();
  const std::string prefix = string_text(P::RestoringPrefix);
  const std::string expected = prefix + string_text(P::InternalGlyphCode) + "=5.5}\n" + prefix +
                               string_text(P::PrimWhen) + "}\n";
  EXPECT_NE(terminal.text().find(expected), std::string::npos) << terminal.text();
  EXPECT_EQ(in.errors.run_history, history_warned);
}

TEST_F(SymbolsTest, ARestoredVariableIsAPlainRootAgain) {
  const Symbol v = look("v");
  const WordPtr node = value_node(16);
  in.memory.set_chain(node, v);
  sym.set_equivalent(v, TagSymbol, node);
  // Counted once the outer node exists, so equality at the end means that both the inner node and
  // the save record are gone while the outer node remains.
  const uint16_t low = in.memory.low_used;

  sym.open_group();
  sym.save_symbol(v);
  EXPECT_EQ(in.memory.role(node), 1);  // put aside, not released
  EXPECT_EQ(sym.sym_meaning(v), 0);
  const WordPtr inner = value_node(16);  // a new variable of the same name
  sym.set_equivalent(v, TagSymbol, inner);
  sym.close_group();

  EXPECT_EQ(sym.sym_meaning(v), node);
  EXPECT_EQ(in.memory.role(node), 0);
  EXPECT_EQ(in.memory.kind(node), 16);
  EXPECT_EQ(in.memory.low_used, low);  // the inner variable was given back
}

TEST_F(SymbolsTest, ForgettingReleasesWhatTheEquivalentOwns) {
  WordMemory& mem = in.memory;
  // A macro with one extra reference loses it, unless the symbol is saved.
  const Symbol mac = look("mac");
  const WordPtr list = mem.take_word();
  mem.set_payload(list, 1);
  sym.set_equivalent(mac, UserMacro, list);
  // With true, the equivalent is regarded as kept by a save record, so the reference count must
  // stay at 1. With false the same list drops to 0, which means no extra references, and its word
  // can still be read.
  sym.forget_symbol(mac, true);
  EXPECT_EQ(mem.payload(list), 1);
  // The outer mark is added to the command here and for the variable below to check that
  // forgetting looks at the code beneath it. Without that, neither the macro's reference nor the
  // variable's node would be given back.
  sym.set_equivalent(mac, PrimaryDefMacro + outer_mark, list);
  sym.forget_symbol(mac, false);
  EXPECT_EQ(mem.payload(list), 0);
  EXPECT_EQ(sym.sym_command(mac), TagSymbol);
  EXPECT_EQ(sym.sym_meaning(mac), 0);

  // A variable whose value owns nothing is given back.
  const Symbol v = look("v");
  // Recorded before value_node takes its two words, so the count returns to this figure only if
  // forgetting releases the whole node.
  const uint16_t low = mem.low_used;
  sym.set_equivalent(v, TagSymbol + outer_mark, value_node(16));
  sym.forget_symbol(v, false);
  EXPECT_EQ(mem.low_used, low);
  EXPECT_EQ(sym.sym_command(v), TagSymbol);

  // Other equivalents own nothing.
  const Symbol n = look("n");
  sym.set_equivalent(n, InternalVar, int_glyph_code);
  sym.forget_symbol(n, false);
  EXPECT_EQ(sym.sym_command(n), TagSymbol);
  EXPECT_EQ(sym.sym_meaning(n), 0);
}

// --- Internal quantities -------------------------------------------------------

TEST_F(SymbolsTest, InternalsGrowToOneHundred) {
  const StrNumber name = P::InternalLogTitles;
  for (int k = SymbolTable::builtin_internals + 1; k <= 100; ++k) {
    sym.internal[k] = unity;  // left over from an earlier use of the slot
    // The same name serves for every slot, as new_internal does not require names to differ. Slots
    // are handed out in order and set to zero, whatever was stored there before.
    EXPECT_EQ(sym.new_internal(name), k);
    EXPECT_EQ(sym.internal[k], 0);
  }
  EXPECT_EQ(sym.internal_count, 100);
  EXPECT_THROW(sym.new_internal(name), EndOfRun);
  const std::string message =
      string_text(P::CapacityExceeded) + string_text(P::InternalCountName) + "=100]";
  EXPECT_NE(terminal.text().find(message), std::string::npos) << terminal.text();
}

}  // namespace
}  // namespace sv
