// The command codes of symbols and the meanings (modifiers) that the
// primitives carry with them. A symbol's equivalent is a command code, which
// tells the scanner and the statement interpreter what the symbol does, and a
// 16-bit meaning: an operation code, a pointer, an index or one of the small
// selectors below. Codes 1-10 are expanded by the scanner, 11-30 begin
// statements, 31-43 can begin an expression, and the rest are operators,
// delimiters and keywords met inside statements and expressions.
#pragma once

#include <cstdint>

#include "interp/types.h"

namespace sv {

// --- Command codes -----------------------------------------------------------
enum Command : CommandCode {
  // Expanded by the scanner.
  IfCmd = 1,              // begin a conditional
  IfBranchCmd = 2,        // continue or end a conditional (CondEnd, CondElse, CondElseIf)
  ReadFileCmd = 3,        // read a file, or stop reading the current one
  IterationCmd = 4,       // begin a loop, or end a loop text (LoopTextEnd)
  LoopEndMarker = 5,      // repeat the current loop (only the locked repeat symbol)
  ExitCheckCmd = 6,       // leave the current loop when a condition holds
  NoOpCmd = 7,            // does nothing
  StringToTokensCmd = 8,  // scan the characters of a string as tokens
  ExpandAheadCmd = 9,     // expand the token after the next one first
  UserMacro = 10,         // a macro of the program; the meaning is its token list
  // Statements.
  DisplayCmd = 11,          // show a picture in a window
  LocalSymbolsCmd = 12,     // make symbols local to the current group
  LocalInternalCmd = 13,    // give an internal a value for the current group
  AliasCmd = 14,            // give a symbol the meaning of another
  DeclareInternalCmd = 15,  // declare new internal quantities
  DefineMacroCmd = 16,      // macro definitions; MacroDefEnd ends one
  DeliverGlyphCmd = 17,     // ship a character out to the output file
  AugmentCmd = 18,          // add to a picture
  SiftCmd = 19,             // keep or drop the pixels of a picture by weight
  MetricFileCmd = 20,       // the commands of the metric file
  OuterMarkCmd = 21,        // protect or unprotect symbols
  InspectCmd = 22,          // the show commands
  InteractionModeCmd = 23,  // set the interaction mode to the meaning
  SeedCmd = 24,             // set the random seed
  SayCmd = 25,              // the message commands
  StartSymbolCmd = 26,      // set the symbol read first by every run
  DelimiterPairCmd = 27,    // declare a pair of delimiters
  OpenPaneCmd = 28,         // open a window
  AnnotateCmd = 29,         // special items of the output file
  TypeDeclarator = 30,      // type declarations; the meaning is the declared type
  // Can begin an expression.
  OpenDelimiter = 31,   // a left delimiter; the meaning is its right delimiter
  GroupOpen = 32,       // begin a group
  NullaryOp = 33,       // an operation without operands
  UnaryOp = 34,         // an operation of one operand
  SuffixToString = 35,  // the string of a suffix
  CycleWord = 36,       // closes a path; as an operator the cycle test
  OfBinaryOp = 37,      // a two-operand operation written with OfWord
  CapsuleCmd = 38,      // a value inside a token list
  StringConst = 39,     // a string constant
  InternalVar = 40,     // an internal quantity; the meaning is its index
  TagSymbol = 41,       // a variable name (every symbol starts so)
  NumericConst = 42,    // a numeric constant
  SignOp = 43,          // plus or minus
  // Operators, delimiters and keywords.
  SecondaryDefMacro = 44,  // a macro of the program used as a tertiary operator
  TertiaryOp = 45,
  OpenBrace = 46,
  JoinOp = 47,  // the path join
  ConcatSign = 48,
  TertiaryDefMacro = 49,  // a macro of the program used as an expression operator
  ExpressionOp = 50,      // the relations
  EqualsSign = 51,
  AndWord = 52,
  PrimaryDefMacro = 53,  // a macro of the program used as a secondary operator
  SlashSign = 54,
  SecondaryOp = 55,
  ParamKindWord = 56,  // the parameter kinds of macro headings
  ControlsWord = 57,
  TensionWord = 58,
  AtLeastWord = 59,
  CurlWord = 60,
  MacroBodyMark = 61,   // special tokens of macro bodies
  CloseDelimiter = 62,  // a right delimiter; the meaning is its left delimiter
  OpenBracket = 63,
  CloseBracket = 64,
  CloseBrace = 65,
  PictureOptionWord = 66,  // the options of the picture commands
  SiftOptionWord = 67,     // what a sift keeps
  AugmentKindWord = 68,    // how a picture is added to
  OfWord = 69,
  FromCornerWord = 70,
  ToCornerWord = 71,
  PlacingWord = 72,
  InPaneWord = 73,
  StepWord = 74,
  UntilWord = 75,
  LigatureOpWord = 76,  // ligature and kern operations of the metric file
  AssignSign = 77,
  LigSkipWord = 78,  // the keywords of the ligature and kern table
  LigLabelMark = 79,
  BoundaryLabelMark = 80,
  ColonSign = 81,
  CommaSign = 82,
  SemicolonSign = 83,  // ends a statement
  GroupClose = 84,
  FinishCmd = 85,  // end the run
};

inline constexpr CommandCode max_command = FinishCmd;
// Added to the command of an outer symbol: a command value of outer_mark or
// more is outer, and its code is the value less outer_mark.
inline constexpr uint16_t outer_mark = 86;

// --- Operation codes: the meanings of the operator primitives ---------------
enum Operation : uint16_t {
  // A type declarator used as a unary operator tests for its type; its code
  // is the declared type (DeclaredType below).
  OpTestBoolean = 2,
  OpTestString = 4,
  OpTestPen = 6,
  OpTestPath = 9,
  OpTestPicture = 11,
  OpTestTransform = 13,
  OpTestPair = 14,
  OpTestNumeric = 15,
  // Without operand (NullaryOp).
  OpTrue = 30,
  OpFalse = 31,
  OpEmptyPicture = 32,
  OpPointPen = 33,
  OpJobName = 34,
  OpReadString = 35,
  OpCirclePen = 36,
  OpNormalRandom = 37,
  // One operand (UnaryOp).
  OpIsOdd = 38,
  OpIsKnown = 39,
  OpIsUnknown = 40,
  OpNot = 41,
  OpToDecimal = 42,
  OpReverse = 43,
  OpPenToPath = 44,
  OpPathToPen = 45,
  OpTotalWeight = 46,
  OpFromOctal = 47,
  OpFromHex = 48,
  OpCharCode = 49,
  OpCharString = 50,
  OpLength = 51,
  OpTurning = 52,
  OpXPart = 53,
  OpYPart = 54,
  OpXXPart = 55,
  OpXYPart = 56,
  OpYXPart = 57,
  OpYYPart = 58,
  OpSqrt = 59,
  OpExp = 60,
  OpLog = 61,
  OpSinDeg = 62,
  OpCosDeg = 63,
  OpFloor = 64,
  OpUniformRandom = 65,
  OpCharExists = 66,
  OpAngle = 67,
  OpIsCycle = 68,  // CycleWord
  // Two operands, and plus and minus also with one.
  OpPlus = 69,
  OpMinus = 70,
  OpTimes = 71,
  OpOver = 72,
  OpHypotAdd = 73,
  OpHypotSub = 74,
  OpOr = 75,
  OpAnd = 76,
  OpLess = 77,
  OpLessEq = 78,
  OpGreater = 79,
  OpGreaterEq = 80,
  OpEqual = 81,
  OpNotEqual = 82,
  OpConcat = 83,
  OpRotated = 84,
  OpSlanted = 85,
  OpScaled = 86,
  OpShifted = 87,
  OpTransformed = 88,
  OpXScaled = 89,
  OpYScaled = 90,
  OpZScaled = 91,
  OpIntersectionTimes = 92,
  // Written with OfWord between the operands (OfBinaryOp).
  OpSubstring = 94,
  OpSubpath = 95,
  OpDirectionTime = 96,
  OpPointOf = 97,
  OpPreControlOf = 98,
  OpPostControlOf = 99,
  OpPenOffsetOf = 100,
};

// --- The other meanings of primitives, by command ---------------------------

// IfCmd and IfBranchCmd.
enum CondCode : uint16_t { CondBegin = 1, CondEnd = 2, CondElse = 3, CondElseIf = 4 };

// ReadFileCmd.
enum ReadFileCode : uint16_t { ReadFile = 0, LeaveFile = 1 };

// IterationCmd: how a loop runs, or the end of a loop text. A loop over
// values and one over suffixes share their codes with the parameter kinds.
enum LoopCode : uint16_t {
  LoopTextEnd = 0,
  LoopForever = 1,
  LoopOverValues = 2370,
  LoopOverSuffixes = 2520,
};

// DefineMacroCmd: the kind of definition. The three operator kinds use the
// command code that the defined symbol gets (PrimaryDefMacro and so on).
enum MacroDefCode : uint16_t { MacroDefEnd = 0, DefinePlain = 1, DefineVariable = 2 };

// ParamKindWord: the kinds of macro parameters. Delimited ones (value, tail,
// tokens) are 2370 and above; undelimited ones take an expression of a level.
enum ParamKind : uint16_t {
  PrimaryParam = 1,
  SecondaryParam = 2,
  TertiaryParam = 3,
  ValueParam = 2370,
  TailParam = 2520,
  TokensParam = 2670,
};

// MetricFileCmd.
enum MetricCode : uint16_t {
  MetricSizeChain = 0,
  MetricLigKern = 1,
  MetricStackable = 2,
  MetricHeaderBytes = 3,
  MetricFontParams = 4,
};

// OuterMarkCmd: whether the outer mark is removed or added.
enum OuterCode : uint16_t { Unprotect = 0, Protect = 1 };

// InspectCmd.
enum InspectCode : uint16_t {
  InspectTokens = 0,
  InspectStats = 1,
  InspectExpr = 2,
  InspectVariables = 3,
  InspectDependencies = 4,
};

// SayCmd.
enum SayCode : uint16_t { SayMessage = 0, SayError = 1, SayHelp = 2 };

// TypeDeclarator: the declared type, which is the type code of the values
// of that type (also the operation code of the type test).
enum DeclaredType : uint16_t {
  DeclaredBoolean = OpTestBoolean,
  DeclaredString = OpTestString,
  DeclaredPen = OpTestPen,
  DeclaredPath = OpTestPath,
  DeclaredPicture = OpTestPicture,
  DeclaredTransform = OpTestTransform,
  DeclaredPair = OpTestPair,
  DeclaredNumeric = OpTestNumeric,
};

// AnnotateCmd and PictureOptionWord: the type code of the value that must
// follow (a string or a number; a pen or a number).
enum AnnotateCode : uint16_t { AnnotateString = 4, AnnotateNumber = 16 };
enum PictureOption : uint16_t { OptionNib = 6, OptionWeight = 16 };

// SiftOptionWord and AugmentKindWord.
enum SiftOption : uint16_t { SiftDiscard = 0, SiftRetain = 1 };
enum AugmentKind : uint16_t { AddStroke = 0, AddOutline = 1, AddMerge = 2 };

// MacroBodyMark: quote the next token, or stand for a part of the name of a
// macro attached to a variable.
enum BodyMark : uint16_t { QuoteNext = 0, PrefixPart = 1, AtPart = 2, SuffixPart = 3 };

// LigatureOpWord: the operation codes of the ligature and kern table.
enum LigatureOp : uint16_t {
  LigReplaceBoth = 0,
  LigKeepRight = 1,
  LigKeepLeft = 2,
  LigKeepBoth = 3,
  LigKeepRightSkip = 5,
  LigKeepLeftSkip = 6,
  LigKeepBothSkip = 7,
  LigKeepBothSkipTwo = 11,
  KernOp = 128,
};

// FinishCmd.
enum FinishCode : uint16_t { FinishOnly = 0, FinishAndStore = 1 };

}  // namespace sv
