// The symbol table: lookup by hashing, the primitives and the locked
// entries, the printing of commands, and the save chain of groups.
#include "interp/input/symbols.h"

#include <algorithm>

#include "interp/interpreter.h"
#include "pool_strings.h"

namespace sv {

namespace {

namespace P = PoolString;

// --- The primitives, in the order they are made ------------------------------
//
// A row with a count stands for that many primitives whose spellings are
// consecutive pool strings and whose meanings are consecutive.
struct PrimitiveRow {
  StrNumber name;
  CommandCode command;
  uint16_t meaning;
  // A row without a count makes one primitive. The row for PrimYes with count 8 makes eight,
  // pairing the strings PrimYes to PrimYes + 7 with the meanings OpTrue to OpTrue + 7.
  int count = 1;
};

// The order of the rows matters beyond reading: colliding names get their table entries in order
// of arrival, so moving a row can change which symbol number a primitive receives.
constexpr PrimitiveRow primitive_rows[] = {
    {P::PrimWhen, IfCmd, CondBegin},
    {P::PrimEndWhen, IfBranchCmd, CondEnd},
    {P::PrimOtherwise, IfBranchCmd, CondElse},
    {P::PrimOrWhen, IfBranchCmd, CondElseIf},
    {P::PrimInclude, ReadFileCmd, ReadFile},
    {P::PrimLeaveFile, ReadFileCmd, LeaveFile},
    {P::PrimLoop, IterationCmd, LoopOverValues},
    {P::PrimLoopSuffix, IterationCmd, LoopOverSuffixes},
    {P::PrimLoopAlways, IterationCmd, LoopForever},
    {P::PrimEndLoop, IterationCmd, LoopTextEnd},
    {P::PrimLeaveIf, ExitCheckCmd, 0},
    {'\\', NoOpCmd, 0},
    {P::PrimTokenize, StringToTokensCmd, 0},
    {P::PrimExpandAhead, ExpandAheadCmd, 0},
    {P::PrimView, DisplayCmd, 0},
    {P::PrimLocal, LocalSymbolsCmd, 0},
    {P::PrimScoped, LocalInternalCmd, 0},
    {P::PrimAlias, AliasCmd, 0},
    {P::PrimNewQuantity, DeclareInternalCmd, 0},
    {P::PrimMacro, DefineMacroCmd, DefinePlain},
    {P::PrimVarMacro, DefineMacroCmd, DefineVariable},
    {P::PrimPrimaryOp, DefineMacroCmd, PrimaryDefMacro},
    {P::PrimSecondaryOp, DefineMacroCmd, SecondaryDefMacro},
    {P::PrimTertiaryOp, DefineMacroCmd, TertiaryDefMacro},
    {P::PrimEndMacro, DefineMacroCmd, MacroDefEnd},
    {P::PrimDeliver, DeliverGlyphCmd, 0},
    {P::PrimAugment, AugmentCmd, 0},
    {P::PrimSift, SiftCmd, 0},
    {P::PrimSizeChain, MetricFileCmd, MetricSizeChain},
    {P::PrimLigKern, MetricFileCmd, MetricLigKern},
    {P::PrimStackable, MetricFileCmd, MetricStackable},
    {P::PrimHeaderBytes, MetricFileCmd, MetricHeaderBytes},
    {P::PrimFontParam, MetricFileCmd, MetricFontParams},
    {P::PrimUnprotect, OuterMarkCmd, Unprotect},
    {P::PrimProtect, OuterMarkCmd, Protect},
    {P::PrimInspectToken, InspectCmd, InspectTokens},
    {P::PrimInspectStats, InspectCmd, InspectStats},
    {P::PrimInspect, InspectCmd, InspectExpr},
    {P::PrimInspectVar, InspectCmd, InspectVariables},
    {P::PrimInspectDeps, InspectCmd, InspectDependencies},
    {P::PrimSilentMode, InteractionModeCmd, mode_silent},
    {P::PrimKeepGoingMode, InteractionModeCmd, mode_no_stop},
    {P::PrimRollMode, InteractionModeCmd, mode_scroll},
    {P::PrimAskMode, InteractionModeCmd, mode_ask},
    {P::PrimReseed, SeedCmd, 0},
    {P::PrimSay, SayCmd, SayMessage},
    {P::PrimSayError, SayCmd, SayError},
    {P::PrimErrorHelp, SayCmd, SayHelp},
    {P::PrimOnStart, StartSymbolCmd, 0},
    {P::PrimBracketPair, DelimiterPairCmd, 0},
    {P::PrimOpenPane, OpenPaneCmd, 0},
    {P::PrimAnnotate, AnnotateCmd, AnnotateString},
    {P::PrimAnnotateNum, AnnotateCmd, AnnotateNumber},
    {P::TypeNumber, TypeDeclarator, DeclaredNumeric},
    {P::TypeChars, TypeDeclarator, DeclaredString},
    {P::TypeTruth, TypeDeclarator, DeclaredBoolean},
    {P::TypeCurve, TypeDeclarator, DeclaredPath},
    {P::TypeNib, TypeDeclarator, DeclaredPen},
    {P::TypeImage, TypeDeclarator, DeclaredPicture},
    {P::TypeAffine, TypeDeclarator, DeclaredTransform},
    {P::TypeCoord, TypeDeclarator, DeclaredPair},
    {P::PrimBlock, GroupOpen, 0},
    {P::PrimYes, NullaryOp, OpTrue, 8},
    {P::PrimIsOdd, UnaryOp, OpIsOdd, 30},
    {P::PrimNameOf, SuffixToString, 0},
    {P::PrimClosed, CycleWord, OpIsCycle},
    {P::PrimSlice, OfBinaryOp, OpSubstring, 7},
    {P::InternalLogTitles, InternalVar, int_trace_titles, int_boundary_glyph},
    {P::InternalWriteOutlines, InternalVar, int_write_outlines},
    {'+', SignOp, OpPlus},
    {'-', SignOp, OpMinus},
    {P::PrimPythAdd, TertiaryOp, OpHypotAdd},
    {P::PrimPythSub, TertiaryOp, OpHypotSub},
    {P::PrimOrElse, TertiaryOp, OpOr},
    {P::PrimMeetTimes, TertiaryOp, OpIntersectionTimes},
    {'{', OpenBrace, 0},
    {P::PrimJoin, JoinOp, 0},
    {'&', ConcatSign, OpConcat},
    {'<', ExpressionOp, OpLess},
    {P::PrimLessEq, ExpressionOp, OpLessEq},
    {'>', ExpressionOp, OpGreater},
    {P::PrimGreaterEq, ExpressionOp, OpGreaterEq},
    {P::PrimNotEqual, ExpressionOp, OpNotEqual},
    {'=', EqualsSign, OpEqual},
    {P::PrimAndAlso, AndWord, OpAnd},
    {'/', SlashSign, OpOver},
    {'*', SecondaryOp, OpTimes},
    {P::PrimTurned, SecondaryOp, OpRotated, 8},
    {P::PrimValueParam, ParamKindWord, ValueParam},
    {P::PrimTailParam, ParamKindWord, TailParam},
    {P::PrimTokensParam, ParamKindWord, TokensParam},
    {P::PrimPrimaryArg, ParamKindWord, PrimaryParam},
    {P::PrimSecondaryArg, ParamKindWord, SecondaryParam},
    {P::PrimTertiaryArg, ParamKindWord, TertiaryParam},
    {P::PrimHandles, ControlsWord, 0},
    {P::PrimTaut, TensionWord, 0},
    {P::PrimNoLess, AtLeastWord, 0},
    {P::PrimBend, CurlWord, 0},
    {P::PrimVerbatim, MacroBodyMark, QuoteNext},
    {P::PrimPrefixPart, MacroBodyMark, PrefixPart},
    {'@', MacroBodyMark, AtPart},
    {P::PrimSuffixPart, MacroBodyMark, SuffixPart},
    {'[', OpenBracket, 0},
    {']', CloseBracket, 0},
    {'}', CloseBrace, 0},
    {P::PrimUsingNib, PictureOptionWord, OptionNib},
    {P::PrimUsingWeight, PictureOptionWord, OptionWeight},
    {P::PrimDiscarding, SiftOptionWord, SiftDiscard},
    {P::PrimRetaining, SiftOptionWord, SiftRetain},
    {P::PrimOutline, AugmentKindWord, AddOutline},
    {P::PrimStroke, AugmentKindWord, AddStroke},
    {P::PrimMerge, AugmentKindWord, AddMerge},
    {P::PrimOn, OfWord, 0},
    {P::PrimFromCorner, FromCornerWord, 0},
    {P::PrimToCorner, ToCornerWord, 0},
    {P::PrimPlacing, PlacingWord, 0},
    {P::PrimInPane, InPaneWord, 0},
    {P::PrimBy, StepWord, 0},
    {P::PrimThrough, UntilWord, 0},
    {P::PrimLigReplaceBoth, LigatureOpWord, LigReplaceBoth},
    {P::PrimLigKeepRight, LigatureOpWord, LigKeepRight},
    {P::PrimLigKeepRightSkip, LigatureOpWord, LigKeepRightSkip},
    {P::PrimLigKeepLeft, LigatureOpWord, LigKeepLeft},
    {P::PrimLigKeepLeftSkip, LigatureOpWord, LigKeepLeftSkip},
    {P::PrimLigKeepBoth, LigatureOpWord, LigKeepBoth},
    {P::PrimLigKeepBothSkip, LigatureOpWord, LigKeepBothSkip},
    {P::PrimLigKeepBothSkipTwo, LigatureOpWord, LigKeepBothSkipTwo},
    {P::PrimKerning, LigatureOpWord, KernOp},
    {P::PrimAssign, AssignSign, 0},
    {P::PrimJumpTo, LigSkipWord, 0},
    {P::PrimSkipLabel, LigLabelMark, 0},
    {P::PrimBoundaryLabel, BoundaryLabelMark, 0},
    {':', ColonSign, 0},
    {',', CommaSign, 0},
    {';', SemicolonSign, 0},
    {P::PrimEndBlock, GroupClose, 0},
    {P::PrimFinish, FinishCmd, FinishOnly},
    {P::PrimStoreBase, FinishCmd, FinishAndStore},
};

// The rows with a count rely on consecutive pool strings and operation codes.
static_assert(P::PrimNormalRandom == P::PrimYes + 7 && OpNormalRandom == OpTrue + 7);
static_assert(P::PrimAngleOf == P::PrimIsOdd + 29 && OpAngle == OpIsOdd + 29);
static_assert(P::PrimNibOffset == P::PrimSlice + 6 && OpPenOffsetOf == OpSubstring + 6);
static_assert(P::PrimComplexMul == P::PrimTurned + 7 && OpZScaled == OpRotated + 7);
// init_symbols leans on the same run of strings when it computes the name of internal k as
// InternalLogTitles + k - 1.
static_assert(P::InternalBoundaryGlyph == P::InternalLogTitles + 40);
// emit_operator_name reads the names of codes 30-68 from one run of strings.
static_assert(P::PrimClosed == P::PrimYes + (OpIsCycle - OpTrue));

// Writes out the counted rows one primitive at a time. Both the string number and the meaning grow
// by j, while the command stays the same for the whole row.
constexpr std::array<Primitive, SymbolTable::primitive_count> expand_primitive_rows() {
  std::array<Primitive, SymbolTable::primitive_count> list{};
  std::size_t n = 0;
  for (const PrimitiveRow& row : primitive_rows)
    for (int j = 0; j < row.count; ++j)
      list.at(n++) = Primitive{row.name + j, row.command, static_cast<uint16_t>(row.meaning + j)};
  // The function runs during compilation, where a throw that is reached is a compile error. Too
  // few primitives stop the build here, too many stop it in list.at, so adding or removing a row
  // means changing primitive_count as well.
  if (n != list.size()) throw "the rows do not make primitive_count primitives";
  return list;
}

constexpr std::array<Primitive, SymbolTable::primitive_count> primitive_list =
    expand_primitive_rows();

// The locked entries that copy a primitive, by the primitive's spelling.
struct LockedCopy {
  // Compared with Primitive::name by string number, not by spelling, so it must be the same
  // constant that the row uses.
  StrNumber name;
  Symbol locked;
};

constexpr LockedCopy locked_copies[] = {
    {'[', locked_left_bracket},
    {'/', locked_slash},
    {':', locked_colon},
    {';', locked_semicolon},
    {P::PrimEndLoop, locked_end_loop},
    {P::PrimEndMacro, locked_end_macro},
    {P::PrimEndWhen, locked_end_when},
    {P::PrimEndBlock, locked_end_block},
};

// The meaning goes into the low 16 bits and the command into the high 16, so meaning 5 with
// command 3 gives 3 * 65536 + 5 = 196613. close_group takes the two halves apart again and must
// keep to this layout.
int32_t pack_equivalent(uint16_t meaning, uint16_t command) {
  return static_cast<int32_t>(uint32_t{meaning} | uint32_t{command} << 16);
}

}  // namespace

// --- Start-up ------------------------------------------------------------------

void SymbolTable::init_symbols() {
  // Entry 0 is left out because symbol 0 means "no symbol" and a next of 0 ends a hash chain.
  // Every other entry starts nameless and as a TagSymbol with meaning 0, which is the undefined
  // state.
  for (Symbol p = 1; p < symbol_table_size; ++p) {
    names[p] = Name{0, 0};
    equivs[p] = Equivalent{0, TagSymbol};
  }
  // take_collision_entry lowers the cursor before it looks, so the first entry it tries is the one
  // just below the locked symbols.
  collision_cursor = first_locked_symbol;
  symbol_count = 0;
  save_top = no_word;
  begin_group_symbol = end_group_symbol = 0;
  internal.fill(0);
  internal_name.fill(0);
  // Internals are numbered from 1: k = 1 gets the string InternalLogTitles itself, k = 2 the one
  // after it.
  for (int k = 1; k <= int_boundary_glyph; ++k) internal_name[k] = P::InternalLogTitles + k - 1;
  internal_name[int_write_outlines] = P::InternalWriteOutlines;
  // new_internal raises the count before using it, so the first internal it adds gets the index
  // builtin_internals + 1.
  internal_count = builtin_internals;
}

// --- Lookup --------------------------------------------------------------------

namespace {

// The hash of a name: h = (2h + ch) mod hash_prime, character by character.
// Reduced once per name_sum_limit characters instead, the sum cannot
// overflow (it stays below 2^11 * 2^48 + 2^56) and leaves the same remainder.
int32_t hash_of(const ASCIICode* name, int32_t l) {
  // The name must have at least one character. For the bytes 97, 98, 99 the sum goes 97, then 2 *
  // 97 + 98 = 292, then 2 * 292 + 99 = 683, and the remainder is taken at the end of the block.
  uint64_t h = name[0];
  for (int32_t j = 1; j < l;) {
    // A block ends after name_sum_limit characters or at the end of the name, whichever comes
    // first. The remainder taken there is the starting value of the next block.
    const int32_t end = std::min(l, j + SymbolTable::name_sum_limit);
    for (; j < end; ++j) h = 2 * h + name[j];
    h %= hash_prime;
  }
  return static_cast<int32_t>(h);
}

// Names are short: a plain loop beats a call.
bool same_text(const ASCIICode* a, const ASCIICode* b, int32_t l) {
  // Only the first l characters are compared, so the caller has to check that the lengths agree
  // first, as find_or_enter does.
  for (int32_t j = 0; j < l; ++j)
    if (a[j] != b[j]) return false;
  return true;
}

}  // namespace

// Finds the name of l characters at position k of the line buffer, entering it when it is new. A
// single character needs no hashing: its entry is its code plus 1, so code 65 has entry 66 and
// code 0 does not land on the reserved entry 0.
Symbol SymbolTable::lookup_symbol(int32_t k, int32_t l) {
  const ASCIICode* name = in_.input.line_buffer.data() + k;
  if (l == 1) {
    const Symbol p = static_cast<Symbol>(name[0] + 1);
    // A one-character string has its character code as its number, so the name can be set without
    // touching the pool. Setting it again on later lookups changes nothing, and these symbols are
    // not counted in symbol_count.
    names[p].text = name[0];
    return p;
  }
  return find_or_enter(k, l, hash_of(name, l));
}

// For a caller that has already added up the name. The sum must follow the same rule as hash_of, h
// = 2h + ch without overflow, or the same name would get two entries. Names of one character
// belong to the other overload, since this one goes straight to the hashed region.
Symbol SymbolTable::lookup_symbol(int32_t k, int32_t l, uint64_t sum) {
  return find_or_enter(k, l, static_cast<int32_t>(sum % hash_prime));
}

// The chain of hash value h: the name's entry, or a new one.
Symbol SymbolTable::find_or_enter(int32_t k, int32_t l, int32_t h) {
  const ASCIICode* name = in_.input.line_buffer.data() + k;
  StringPool& pool = in_.pool;
  // The home entry may already hold a name from another chain, because collision entries come from
  // the same region. The two chains then simply run together, which does no harm as every
  // candidate is compared by its text.
  Symbol p = static_cast<Symbol>(first_hashed_symbol + h);
  for (;;) {
    // A name of 0 marks an entry that is still free. Comparing the length before the text rules
    // out most candidates cheaply and keeps same_text within the stored string.
    const StrNumber s = sym_name(p);
    if (s != 0 && pool.length(s) == l &&
        same_text(pool.pool_bytes.data() + pool.string_start[s], name, l))
      return p;
    if (sym_next(p) == 0) break;
    p = sym_next(p);
  }
  // Here p is the last entry of the chain. If it has a name, the new name needs another entry
  // linked behind it; if not, p is the unused home entry and takes the name itself.
  if (sym_name(p) != 0) {
    const Symbol q = take_collision_entry();
    names[p].next = q;
    p = q;
  }
  // Room for the whole name is requested before the first character is appended, so the loop below
  // needs no check of its own.
  pool.ensure_pool_room(l);
  for (int32_t j = 0; j < l; ++j) pool.append_pool_char(name[j]);
  const StrNumber s = pool.finish_string();
  // The table refers to the string by number without counting a reference, so the string gets the
  // permanent mark in place of a count.
  pool.string_refs[s] = StringPool::permanent_ref;
  names[p].text = static_cast<uint16_t>(s);
  // Counts names entered through hashing only; finding an existing name returns earlier and leaves
  // the count alone.
  ++symbol_count;
  return p;
}

// Collision entries are handed out from the top of the hashed region down.
Symbol SymbolTable::take_collision_entry() {
  // The cursor only moves down, so entries already passed are not looked at again. Entries in use
  // as the home of some name are skipped.
  do {
    // The test stands before the decrement, so first_hashed_symbol itself can still be handed out,
    // while the entries below it, which belong to single characters, cannot.
    if (collision_cursor == first_hashed_symbol)
      in_.errors.capacity_error(P::HashSizeName, hash_size);
    --collision_cursor;
  } while (sym_name(collision_cursor) != 0);
  return collision_cursor;
}

// --- Primitives ----------------------------------------------------------------

Symbol SymbolTable::define_primitive(StrNumber s, CommandCode cmd, uint16_t m) {
  // lookup_symbol reads names from the line buffer, so the spelling is first copied there from
  // position 0. This overwrites whatever the start of the buffer held, so primitives must be made
  // before input lines are stored in it.
  StringPool& pool = in_.pool;
  auto& buffer = in_.input.line_buffer;
  const int32_t l = pool.length(s);
  for (int32_t j = 0; j < l; ++j) buffer[j] = pool.pool_bytes[pool.string_start[s] + j];
  // Comparing the count afterwards tells whether the lookup added a string. It does not for a
  // single character or for a name that was already in the table.
  const StrNumber strings_before = pool.string_count;
  const Symbol p = lookup_symbol(0, l);
  // The name need not be kept twice: the entry takes the pool file's string.
  if (s >= 256 && pool.string_count > strings_before) {
    // The copy is the newest string in the pool, so it can be dropped from the end. The entry must
    // then be pointed at s at once, as its old string number no longer stands for this name.
    pool.drop_string(pool.string_count - 1);
    names[p].text = static_cast<uint16_t>(s);
  }
  set_equivalent(p, cmd, m);
  return p;
}

// Needs the cleared table that init_symbols leaves. Each primitive is defined first and only then
// copied into its locked entry, because the copy takes the name and meaning as they are at that
// moment.
void SymbolTable::make_primitives() {
  for (const Primitive& prim : primitive_list) {
    const Symbol p = define_primitive(prim.name, prim.command, prim.meaning);
    for (const LockedCopy& copy : locked_copies)
      if (copy.name == prim.name) copy_into_locked(copy.locked, p);
    // The symbols that open and close a group are recognised by their string numbers and
    // remembered, since their table positions come from hashing and are not known beforehand.
    if (prim.name == P::PrimBlock) begin_group_symbol = p;
    if (prim.name == P::PrimEndBlock) end_group_symbol = p;
  }
  names[forbidden_symbol].text = P::ForbiddenSymbolName;
  names[loop_repeat_symbol].text = P::LoopRepeatSymbol;
  // The added outer_mark makes the stored command differ from the plain LoopEndMarker. Code that
  // wants the bare command has to go through command_code, as forget_symbol does.
  set_equivalent(loop_repeat_symbol, LoopEndMarker + outer_mark, 0);
  names[locked_right_delimiter].text = ')';
  set_equivalent(locked_right_delimiter, CloseDelimiter, 0);
  names[bad_name_symbol].text = P::BrokenNameSymbol;
  // The entry is a variable with a root of its own, bad_definition_root, so it does not count as
  // undefined, which would need the meaning 0.
  set_equivalent(bad_name_symbol, TagSymbol, bad_definition_root);
}

std::span<const Primitive> SymbolTable::primitives() { return primitive_list; }

// The next field is not copied, so the locked entry joins no hash chain and a lookup by spelling
// does not reach it. A later redefinition of the primitive therefore leaves the locked copy with
// its first meaning.
void SymbolTable::copy_into_locked(Symbol locked, Symbol primitive) {
  names[locked].text = names[primitive].text;
  equivs[locked] = equivs[primitive];
}

// --- Printing ------------------------------------------------------------------

namespace {

// The names of the commands whose name does not depend on their meaning;
// 0 for the others. Single characters are their own strings.
constexpr auto fixed_command_names = [] {
  // The braces set every name to 0, and 0 tells command_name to choose by meaning. A new command
  // whose name is fixed needs a line here, otherwise it ends in the switch.
  std::array<StrNumber, max_command + 1> names{};
  names[LoopEndMarker] = P::LoopRepeatName;
  names[ExitCheckCmd] = P::PrimLeaveIf;
  names[NoOpCmd] = '\\';
  names[StringToTokensCmd] = P::PrimTokenize;
  names[ExpandAheadCmd] = P::PrimExpandAhead;
  names[UserMacro] = P::MacroColon;
  names[DisplayCmd] = P::PrimView;
  names[LocalSymbolsCmd] = P::PrimLocal;
  names[LocalInternalCmd] = P::PrimScoped;
  names[AliasCmd] = P::PrimAlias;
  names[DeclareInternalCmd] = P::PrimNewQuantity;
  names[DeliverGlyphCmd] = P::PrimDeliver;
  names[AugmentCmd] = P::PrimAugment;
  names[SiftCmd] = P::PrimSift;
  names[SeedCmd] = P::PrimReseed;
  names[StartSymbolCmd] = P::PrimOnStart;
  names[DelimiterPairCmd] = P::PrimBracketPair;
  names[OpenPaneCmd] = P::PrimOpenPane;
  names[GroupOpen] = P::PrimBlock;
  names[SuffixToString] = P::PrimNameOf;
  names[OpenBrace] = '{';
  names[JoinOp] = P::PrimJoin;
  names[ControlsWord] = P::PrimHandles;
  names[TensionWord] = P::PrimTaut;
  names[AtLeastWord] = P::PrimNoLess;
  names[CurlWord] = P::PrimBend;
  names[OpenBracket] = '[';
  names[CloseBracket] = ']';
  names[CloseBrace] = '}';
  names[OfWord] = P::PrimOn;
  names[FromCornerWord] = P::PrimFromCorner;
  names[ToCornerWord] = P::PrimToCorner;
  names[PlacingWord] = P::PrimPlacing;
  names[InPaneWord] = P::PrimInPane;
  names[StepWord] = P::PrimBy;
  names[UntilWord] = P::PrimThrough;
  names[AssignSign] = P::PrimAssign;
  names[LigSkipWord] = P::PrimJumpTo;
  names[LigLabelMark] = P::PrimSkipLabel;
  names[BoundaryLabelMark] = P::PrimBoundaryLabel;
  names[ColonSign] = ':';
  names[CommaSign] = ',';
  names[SemicolonSign] = ';';
  names[GroupClose] = P::PrimEndBlock;
  return names;
}();

constexpr struct {
  uint16_t code;
  StrNumber name;
} ligature_names[] = {
    {LigReplaceBoth, P::PrimLigReplaceBoth},     {LigKeepRight, P::PrimLigKeepRight},
    {LigKeepLeft, P::PrimLigKeepLeft},           {LigKeepBoth, P::PrimLigKeepBoth},
    {LigKeepRightSkip, P::PrimLigKeepRightSkip}, {LigKeepLeftSkip, P::PrimLigKeepLeftSkip},
    {LigKeepBothSkip, P::PrimLigKeepBothSkip},   {LigKeepBothSkipTwo, P::PrimLigKeepBothSkipTwo},
};

// The name of a command whose name is a string chosen by its meaning.
StrNumber command_name(int32_t cmd, int32_t m) {
  // The range test comes first because cmd is used as an index; a code outside 1 to max_command
  // goes on to the switch and ends at its default unless a case lists it.
  if (cmd >= 1 && cmd <= max_command && fixed_command_names[cmd] != 0)
    return fixed_command_names[cmd];
  switch (cmd) {
    case IfCmd:
    case IfBranchCmd:
      // In these chains the last choice also takes every meaning not named before it, so an
      // unexpected m still prints some name instead of failing.
      return m == CondBegin  ? P::PrimWhen
             : m == CondEnd  ? P::PrimEndWhen
             : m == CondElse ? P::PrimOtherwise
                             : P::PrimOrWhen;
    case ReadFileCmd:
      return m == ReadFile ? P::PrimInclude : P::PrimLeaveFile;
    case IterationCmd:
      return m == LoopTextEnd      ? P::PrimEndLoop
             : m == LoopForever    ? P::PrimLoopAlways
             : m == LoopOverValues ? P::PrimLoop
                                   : P::PrimLoopSuffix;
    case DefineMacroCmd:
      return m == MacroDefEnd         ? P::PrimEndMacro
             : m == DefinePlain       ? P::PrimMacro
             : m == DefineVariable    ? P::PrimVarMacro
             : m == PrimaryDefMacro   ? P::PrimPrimaryOp
             : m == SecondaryDefMacro ? P::PrimSecondaryOp
                                      : P::PrimTertiaryOp;
    case MetricFileCmd:
      // m is added directly, not its distance from MetricSizeChain. This holds only while
      // MetricSizeChain is 0 and the strings stand in the order of the codes; InspectCmd and
      // InteractionModeCmd below depend on the same arrangement.
      return m >= MetricSizeChain && m <= MetricHeaderBytes ? P::PrimSizeChain + m
                                                            : P::PrimFontParam;
    case OuterMarkCmd:
      return m == Unprotect ? P::PrimUnprotect : P::PrimProtect;
    case InspectCmd:
      return m >= InspectTokens && m <= InspectVariables ? P::PrimInspectToken + m
                                                         : P::PrimInspectDeps;
    case InteractionModeCmd:
      return m >= mode_silent && m <= mode_scroll ? P::PrimSilentMode + m : P::PrimAskMode;
    case SayCmd:
      return m == SayMessage ? P::PrimSay : m == SayError ? P::PrimSayError : P::PrimErrorHelp;
    case AnnotateCmd:
      return m == AnnotateNumber ? P::PrimAnnotateNum : P::PrimAnnotate;
    case TagSymbol:
      return m == 0 ? P::UndefinedName : P::VariableName;
    case ParamKindWord:
      // The order of the tests matters. Once ValueParam and TailParam have been taken out, any
      // larger code means TokensParam, and what is left below ValueParam is split among the three
      // operand kinds.
      return m == ValueParam       ? P::PrimValueParam
             : m == TailParam      ? P::PrimTailParam
             : m >= ValueParam     ? P::PrimTokensParam
             : m <= PrimaryParam   ? P::PrimPrimaryArg
             : m == SecondaryParam ? P::PrimSecondaryArg
                                   : P::PrimTertiaryArg;
    case MacroBodyMark:
      return m == PrefixPart   ? P::PrimPrefixPart
             : m == AtPart     ? '@'
             : m == SuffixPart ? P::PrimSuffixPart
                               : P::PrimVerbatim;
    case PictureOptionWord:
      return m == OptionNib ? P::PrimUsingNib : P::PrimUsingWeight;
    case SiftOptionWord:
      return m == SiftDiscard ? P::PrimDiscarding : P::PrimRetaining;
    case AugmentKindWord:
      return m == AddOutline ? P::PrimOutline : m == AddStroke ? P::PrimStroke : P::PrimMerge;
    case LigatureOpWord:
      for (const auto& lig : ligature_names)
        if (m == lig.code) return lig.name;
      // KernOp has no row in ligature_names and arrives here, as does any other code not listed
      // there.
      return P::PrimKerning;
    case FinishCmd:
      return m == FinishOnly ? P::PrimFinish : P::PrimStoreBase;
    default:
      return P::UndefinedCommandName;
  }
}

// The names of the operations 69-92, which do not follow the order of
// their strings.
constexpr StrNumber binary_operator_names[] = {
    '+',
    '-',
    '*',
    '/',
    P::PrimPythAdd,
    P::PrimPythSub,
    P::PrimOrElse,
    P::PrimAndAlso,
    '<',
    P::PrimLessEq,
    '>',
    P::PrimGreaterEq,
    '=',
    P::PrimNotEqual,
    '&',
    P::PrimTurned,
    P::PrimSheared,
    P::PrimResized,
    P::PrimMoved,
    P::PrimMapped,
    P::PrimXResized,
    P::PrimYResized,
    P::PrimComplexMul,
    P::PrimMeetTimes,
};
// Checks the number of names but not their order. With the codes 69 to 92 there must be 92 - 69 +
// 1 = 24 names, and code 84 reads the one at index 15, PrimTurned.
static_assert(std::size(binary_operator_names) == OpIntersectionTimes - OpPlus + 1);

// Three separate runs of codes have names here. Any code outside them is printed as PrimJoin, so a
// new operation needs a place in one of the runs.
StrNumber operator_name(int32_t c) {
  if (c >= OpTrue && c <= OpIsCycle) return P::PrimYes + (c - OpTrue);
  if (c >= OpPlus && c <= OpIntersectionTimes) return binary_operator_names[c - OpPlus];
  if (c >= OpSubstring && c <= OpPenOffsetOf) return P::PrimSlice + (c - OpSubstring);
  return P::PrimJoin;
}

}  // namespace

void SymbolTable::emit_command(int32_t cmd, int32_t m) {
  Printer& pr = in_.printer;
  switch (cmd) {
    case TypeDeclarator:
      // A meaning outside 0 to 255 becomes 255 before the cast, so that a value such as 300 is not
      // narrowed to the code of some other type.
      pr.emit_type_name(static_cast<ValueType>(m < 0 || m > 255 ? 255 : m));
      break;
    case OpenDelimiter:
    case CloseDelimiter:
      pr.emit_string(cmd == OpenDelimiter ? P::LeftDelimiterName : P::RightDelimiterName);
      pr.emit_string(P::ThatMatches);
      // m is the symbol of the matching delimiter. It is checked before it indexes the table, and
      // -1 goes to the printer when it is out of range.
      pr.emit_string(m > 0 && m < symbol_table_size ? sym_name(static_cast<Symbol>(m)) : -1);
      break;
    case NullaryOp:
    case UnaryOp:
    case CycleWord:
    case OfBinaryOp:
    case SignOp:
    case TertiaryOp:
    case ConcatSign:
    case ExpressionOp:
    case EqualsSign:
    case AndWord:
    case SlashSign:
    case SecondaryOp:
      emit_operator_name(m);
      break;
    case InternalVar:
      pr.emit_string(m > 0 && m <= max_internals ? internal_name[m] : -1);
      break;
    case SecondaryDefMacro:
    case TertiaryDefMacro:
    case PrimaryDefMacro:
      // The command of a defined operator is also the meaning that DefineMacroCmd has for the word
      // defining it. Calling again with the two exchanged prints that word, and it goes only one
      // level deep because DefineMacroCmd ends in the default case.
      emit_command(DefineMacroCmd, cmd);
      pr.emit_string(P::OperatorMacroColon);
      pr.end_line();
      // For these commands m is the macro's token list, and 1000 bounds how much of it is shown.
      in_.display.emit_macro_text(static_cast<WordPtr>(m), 1000);
      break;
    default:
      pr.emit_string(command_name(cmd, m));
      break;
  }
}

void SymbolTable::emit_operator_name(int32_t c) {
  // Low codes up to DeclaredNumeric stand for types and share the type names; operators start
  // above them.
  if (c >= 0 && c <= DeclaredNumeric)
    in_.printer.emit_type_name(static_cast<ValueType>(c));
  else
    in_.printer.emit_string(operator_name(c));
}

// --- Groups --------------------------------------------------------------------
//
// The save chain holds, newest first: a one-word boundary (payload 0) for
// each open group; for a saved symbol two words, the symbol in the payload
// and its old equivalent in the second word; for a saved internal two
// words, internal_symbol_base plus its index and its old value.

void SymbolTable::open_group() {
  // Payload 0 cannot be mistaken for a saved item, as symbols start at 1 and saved internals have
  // internal_symbol_base added. close_group stops at this word.
  WordMemory& mem = in_.memory;
  const WordPtr p = mem.take_word();
  mem.set_chain(p, save_top);
  mem.set_payload(p, 0);
  save_top = p;
}

// Both callers first check that a group is open. Without a boundary below it, the item would be
// restored by whichever group closes next.
void SymbolTable::push_saved(uint16_t what, int32_t value) {
  WordMemory& mem = in_.memory;
  const WordPtr p = mem.take_block(2);
  mem.set_chain(p, save_top);
  mem.set_payload(p, what);
  mem.set_whole(static_cast<WordPtr>(p + 1), value);
  save_top = p;
}

// Inside a group the old meaning is put on the save chain and kept alive; outside any group it is
// released for good. Either way the symbol ends up undefined, so the saving has to come before
// forget_symbol.
void SymbolTable::save_symbol(Symbol q) {
  if (group_open()) push_saved(q, pack_equivalent(sym_meaning(q), sym_command(q)));
  forget_symbol(q, group_open());
}

// Unlike save_symbol, this leaves the current value in place; the caller may then change it. With
// no group open it does nothing, and the change is permanent.
void SymbolTable::stash_internal_for_group(Internal i) {
  if (group_open()) push_saved(static_cast<uint16_t>(internal_symbol_base + i), internal[i]);
}

void SymbolTable::close_group() {
  WordMemory& mem = in_.memory;
  // Items are undone newest first. If a symbol was saved twice in one group, the older meaning is
  // put back last and is the one that stays.
  while (save_top != no_word && mem.payload(save_top) != 0) {
    const uint16_t what = mem.payload(save_top);
    const int32_t saved = mem.whole(static_cast<WordPtr>(save_top + 1));
    if (internal[int_trace_restores] > 0) trace_restore(what, saved);
    // One number range serves both kinds: values up to undefined_symbol are symbols, anything
    // above is an internal. internal_symbol_base must not be lowered into the symbol range.
    if (what <= undefined_symbol) {
      const Symbol q = what;
      // The meaning given inside the group is released before the old one is written over it; in
      // the other order its macro or variable tree would be lost without being freed.
      forget_symbol(q, false);
      // The shift is done on an unsigned value so that a set top bit is not spread downwards. A
      // saved 196613 gives command 3 and meaning 5, in the argument order of set_equivalent.
      set_equivalent(q, static_cast<uint16_t>(static_cast<uint32_t>(saved) >> 16),
                     static_cast<uint16_t>(saved & 0xFFFF));
      // forget_symbol marked the root as SavedRoot when the variable was put aside. Now that the
      // symbol owns the tree again, the mark goes back to Root.
      if (command_code(q) == TagSymbol && sym_meaning(q) != no_word)
        mem.set_role(sym_meaning(q), Root);
    } else {
      internal[what - internal_symbol_base] = saved;
    }
    // The link is read before the block is given back, because the freed words may no longer hold
    // it.
    const WordPtr below = mem.chain(save_top);
    mem.give_block(save_top, 2);
    save_top = below;
  }
  // What remains on top is the group's boundary, one word instead of two. The test covers a chain
  // that ran out without one.
  if (save_top != no_word) {
    const WordPtr below = mem.chain(save_top);
    mem.give_word(save_top);
    save_top = below;
  }
}

// Called before the restoring takes place, so the value shown for an internal comes from the saved
// word and not from the table. For a symbol only the name is printed.
void SymbolTable::trace_restore(uint16_t what, int32_t saved) {
  Printer& pr = in_.printer;
  pr.begin_trace();
  pr.start_line_with(P::RestoringPrefix);
  if (what <= undefined_symbol) {
    pr.emit_string(sym_name(what));
  } else {
    pr.emit_string(internal_name[what - internal_symbol_base]);
    pr.emit_char('=');
    pr.emit_scaled(saved);
  }
  pr.emit_char('}');
  pr.end_trace(false);
}

// Makes q undefined. With saving true, what it owned now belongs to the save chain and is left
// intact; with saving false it is freed here.
void SymbolTable::forget_symbol(Symbol q, bool saving) {
  const WordPtr v = sym_meaning(q);
  switch (command_code(q)) {
    case UserMacro:
    case SecondaryDefMacro:
    case TertiaryDefMacro:
    case PrimaryDefMacro:
      if (!saving) release_macro(v);
      break;
    case TagSymbol:
      if (v != no_word) {
        // The tree stays in memory but no symbol refers to it for now, and the role SavedRoot
        // records that until close_group restores it.
        if (saving)
          in_.memory.set_role(v, SavedRoot);
        else
          release_variable(v);
      }
      break;
    default:
      break;
  }
  // Only the equivalent is replaced. The name and the chain link stay, so the symbol keeps its
  // number and is still found by lookup.
  equivs[q] = equivs[undefined_symbol];
}

// A macro's token list counts its extra references in the payload of its
// first node; the last reference frees it.
void SymbolTable::release_macro(WordPtr list) {
  if (list != no_word) in_.values.release_token_list(list);
}

// A variable's tree goes with every value it holds.
void SymbolTable::release_variable(WordPtr root) { in_.values.free_variable(root); }

// --- Internal quantities -------------------------------------------------------

Internal SymbolTable::new_internal(StrNumber s) {
  // The test precedes the increment, so max_internals itself is the last index given out. The
  // arrays for values and names must therefore reach that index.
  if (internal_count >= max_internals)
    in_.errors.capacity_error(P::InternalCountName, max_internals);
  ++internal_count;
  internal[internal_count] = 0;
  internal_name[internal_count] = s;
  return static_cast<Internal>(internal_count);
}

}  // namespace sv
