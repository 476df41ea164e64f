// Printing: targets, columns and line breaking, the character maps, strings,
// numbers, traces and type names.
#include <gtest/gtest.h>

#include <climits>

#include "tests/support/pool_test_support.h"

namespace sv::test {
namespace {

// Checks the printer by giving it captured streams for the terminal and the log and comparing the
// exact text, along with the column counters it keeps. A character goes where the current target
// points, and the target, columns and options persist between calls, so tests set them before
// printing. Most value formatting goes through printed(), which isolates one piece of output,
// while tests of lines and traces read the shared terminal and log captures, whose text builds up
// during a test. The texts for types, bad strings and traces come from the loaded pool.
class PrinterTest : public TextTest {
 protected:
  PrinterTest() { load_own_pool(); }

  void emit_text(const std::string& text) {
    // Bytes are taken as unsigned, so \xc8 arrives as 200 and not as a negative number where char
    // is signed.
    for (unsigned char c : text) in.printer.emit_char(c);
  }
  // What a print routine sends to the terminal alone.
  template <typename F>
  std::string printed(F&& print) {
    // The column is zeroed so that line breaks do not depend on earlier output. The terminal must
    // be set back before the local capture goes out of scope. Target and column are left as the
    // call made them, which lets the line-break test read terminal_column afterwards.
    CapturedStream out;
    in.printer.set_terminal(out.file());
    in.printer.target = to_terminal;
    in.printer.terminal_column = 0;
    print();
    in.printer.set_terminal(terminal.file());
    return out.text();
  }
  std::string pool_text(StrNumber s) { return string_text(s); }
};

// --- Character maps --------------------------------------------------------

TEST_F(PrinterTest, CharacterMapsFollowTheEightBitOptions) {
  struct Case {
    bool eight_bit_input, eight_bit_printable;
    bool high_passes;
  };
  // Either option alone is enough to let code 200 through in both directions. Code 255 maps to 127
  // in all three cases.
  for (Case c : {Case{false, false, false}, Case{true, false, true}, Case{false, true, true}}) {
    in.options.eight_bit_input = c.eight_bit_input;
    in.options.eight_bit_printable = c.eight_bit_printable;
    // The maps are built from the options, so the printer is set up again after each change.
    reinit_printer();
    const auto& ext = in.printer.to_external;
    const auto& inter = in.printer.to_internal;
    EXPECT_EQ(ext['A'], 'A');
    EXPECT_EQ(ext[' '], ' ');
    EXPECT_EQ(ext[9], 127);
    EXPECT_EQ(ext[127], 127);
    EXPECT_EQ(ext[255], 127);
    EXPECT_EQ(ext[200], c.high_passes ? 200 : 127);
    EXPECT_EQ(inter['~'], '~');
    // The two maps are not inverses of each other: 9 goes out as 127 but comes in as 9, and an
    // incoming 127 becomes 31.
    EXPECT_EQ(inter[9], 9);
    EXPECT_EQ(inter[12], 12);
    EXPECT_EQ(inter[0], 0);
    EXPECT_EQ(inter[127], 31);
    EXPECT_EQ(inter[10], 127);
    EXPECT_EQ(inter[255], 127);
    EXPECT_EQ(inter[200], c.high_passes ? 200 : 127);
  }
}

// --- Targets, columns and lines --------------------------------------------

TEST_F(PrinterTest, TerminalLineBreaksAfterMaxLineLength) {
  // Of 84 characters, 79 fill the first line and 5 start the next, which leaves the column at 5.
  std::string out = printed([&] { emit_text(std::string(79 + 5, 'x')); });
  EXPECT_EQ(out, std::string(79, 'x') + "\n" + "xxxxx");
  EXPECT_EQ(in.printer.terminal_column, 5);

  in.options.max_line_length = 72;
  // The break comes with the character that fills the line, not with the one after it. Exactly 72
  // characters therefore already end in a newline and leave the column at 0.
  out = printed([&] { emit_text(std::string(72, 'y')); });
  EXPECT_EQ(out, std::string(72, 'y') + "\n");
  EXPECT_EQ(in.printer.terminal_column, 0);
}

TEST_F(PrinterTest, BothTargetsBreakTheirLinesIndependently) {
  in.printer.target = to_both;
  // One more character takes the terminal from 78 to its limit of 79 and ends that line, while the
  // log only moves from 10 to 11.
  in.printer.terminal_column = 78;
  in.printer.log_column = 10;
  in.printer.emit_char('z');
  EXPECT_EQ(terminal.text(), "z\n");
  EXPECT_EQ(log.text(), "z");
  EXPECT_EQ(in.printer.terminal_column, 0);
  EXPECT_EQ(in.printer.log_column, 11);

  in.printer.terminal_column = 78;
  in.printer.log_column = 78;
  in.printer.emit_char('w');
  EXPECT_EQ(log.text(), "zw\n") << "at the same column both lines end";
  EXPECT_EQ(in.printer.log_column, 0);
}

TEST_F(PrinterTest, EachTargetGetsOnlyItsOwnCharacters) {
  in.printer.target = to_log;
  emit_text("L");
  in.printer.end_line();
  in.printer.target = to_terminal;
  emit_text("T");
  in.printer.target = to_nothing;
  emit_text("N");
  // Ending a line with no target ends none, so the T still stands on an open terminal line and B
  // follows it directly.
  in.printer.end_line();
  in.printer.target = to_both;
  emit_text("B\x01");  // unprintable codes leave as 127
  in.printer.end_line();
  EXPECT_EQ(terminal.text(), "TB\x7f\n");
  EXPECT_EQ(log.text(), "L\nB\x7f\n");
  EXPECT_EQ(in.printer.terminal_column, 0);
  EXPECT_EQ(in.printer.log_column, 0);
}

TEST_F(PrinterTest, CharsPrintedCountsEveryTarget) {
  // The count rises by 3 even for to_nothing, so it measures characters sent to the printer and
  // not characters written.
  for (OutputTarget t :
       {to_nothing, to_terminal, to_log, to_both, to_scratch_line, to_new_string}) {
    in.printer.target = t;
    int32_t before = in.printer.chars_printed;
    emit_text("abc");
    EXPECT_EQ(in.printer.chars_printed, before + 3) << int{t};
  }
}

TEST_F(PrinterTest, ScratchLineIsARingUpToTheLimit) {
  in.printer.target = to_scratch_line;
  // For this target the running count is also the write position, so it must start at 0. The dots
  // fill 0 to 71, a, b and c at 72 to 74 wrap to 0 to 2, and d at 75 is not below the limit, which
  // leaves the dot in slot 3.
  in.printer.chars_printed = 0;
  in.printer.scratch_limit = 75;
  emit_text(std::string(72, '.') + "abcd");
  // Positions wrap at the context line width (72); the fourth character past
  // it is beyond the limit and not stored.
  EXPECT_EQ(in.printer.scratch_line[0], 'a');
  EXPECT_EQ(in.printer.scratch_line[2], 'c');
  EXPECT_EQ(in.printer.scratch_line[3], '.');
  EXPECT_EQ(in.printer.scratch_line[71], '.');
  EXPECT_EQ(terminal.text(), "");

  // The wrap follows the option: with a width of 64, position 64 lands in slot 0.
  in.options.context_line_width = 64;
  in.printer.chars_printed = 64;
  in.printer.scratch_limit = 1000000;
  emit_text("Z");
  EXPECT_EQ(in.printer.scratch_line[0], 'Z');
}

TEST_F(PrinterTest, NewStringTargetAppendsToThePoolWhileThereIsRoom) {
  in.printer.target = to_new_string;
  // The source string is finished before emit_string runs, so its characters are appended to a
  // new, still open string. The finish_string call below closes that one.
  in.printer.emit_string(make_string("pen"));
  in.printer.emit_char('!');
  EXPECT_EQ(string_text(in.pool.finish_string()), "pen!") << "internal codes, unmapped";

  // This leaves room for a single character: a fills the pool and b must not push pool_used past
  // its end.
  in.pool.pool_used = in.pool.pool_size - 1;
  in.printer.emit_char('a');
  in.printer.emit_char('b');
  EXPECT_EQ(in.pool.pool_used, in.pool.pool_size) << "characters for a full pool are dropped";
}

TEST_F(PrinterTest, StartLineWithBeginsAFreshLineOnlyWhereNeeded) {
  StrNumber s = make_string("msg");
  struct Case {
    OutputTarget target;
    uint8_t terminal_column, log_column;
    const char* terminal_text;
    const char* log_text;
  };
  // With both targets active, one column away from 0 is enough to end the line on both, so the log
  // gets a newline even at column 0. With one target, only its own column decides.
  const Case cases[] = {
      {to_both, 0, 0, "msg", "msg"},  // both at column 0: no empty line
      {to_both, 5, 0, "\nmsg", "\nmsg"}, {to_both, 0, 5, "\nmsg", "\nmsg"},
      {to_terminal, 0, 5, "msg", ""},  // the log column only counts with the log
      {to_log, 5, 0, "", "msg"},         {to_log, 0, 5, "", "\nmsg"},
  };
  for (const Case& c : cases) {
    // New captures in each round let every case compare the whole output, not just what was added.
    CapturedStream t, l;
    in.printer.set_terminal(t.file());
    in.printer.set_log(l.file());
    in.printer.target = c.target;
    in.printer.terminal_column = c.terminal_column;
    in.printer.log_column = c.log_column;
    in.printer.start_line_with(s);
    EXPECT_EQ(t.text(), c.terminal_text) << int{c.target} << " " << int{c.terminal_column};
    EXPECT_EQ(l.text(), c.log_text) << int{c.target} << " " << int{c.log_column};
  }
}

TEST_F(PrinterTest, MissingStreamsSwallowOutputButKeepColumns) {
  in.printer.set_terminal(nullptr);
  in.printer.set_log(nullptr);
  in.printer.target = to_both;
  // Columns move with the target, not with the stream, so line breaking stays in step when no
  // stream is attached.
  emit_text("abc");
  EXPECT_EQ(in.printer.terminal_column, 3);
  EXPECT_EQ(in.printer.log_column, 3);
  in.printer.end_line();
  EXPECT_EQ(in.printer.terminal_column, 0);
}

// --- Strings ---------------------------------------------------------------

TEST_F(PrinterTest, BadStringNumbersPrintTheBadStringText) {
  std::string bad = pool_text(PoolString::BadStringText);
  ASSERT_FALSE(bad.empty());
  // Numbers on both sides of the valid range are tried: -1 lies just below it and string_count
  // just above.
  EXPECT_EQ(printed([&] { in.printer.emit_string(-1); }), bad);
  EXPECT_EQ(printed([&] { in.printer.emit_string(in.pool.string_count); }), bad);
  EXPECT_EQ(printed([&] { in.printer.emit_string_safe(in.pool.string_count + 7); }), bad);
}

TEST_F(PrinterTest, StringsShowRawOrPrintableCharacters) {
  // The raw form sends each code through the output map, where 1 and 200 both become 127. The safe
  // form prints each character by its printable string, so 1 gives ^^A and 200 gives ^^c8. Numbers
  // below 256 name those same strings, which is why emit_string(200) shows ^^c8 too.
  StrNumber s = make_string("a\x01\xc8");
  EXPECT_EQ(printed([&] { in.printer.emit_string(s); }), "a\x7f\x7f");
  EXPECT_EQ(printed([&] { in.printer.emit_string_safe(s); }), "a^^A^^c8");
  EXPECT_EQ(printed([&] { in.printer.emit_string(200); }), "^^c8");
}

TEST_F(PrinterTest, EightBitPrintingShowsString200AsItself) {
  // The constructor loaded the pool with the option off, so both the maps and the strings must be
  // made again. String 200 has to hold the raw byte, and the map has to let that byte out.
  in.options.eight_bit_printable = true;
  reinit_printer();
  load_own_pool();
  EXPECT_EQ(printed([&] { in.printer.emit_string(200); }), "\xc8");
  EXPECT_EQ(printed([&] { in.printer.emit_string(255); }), "^^ff");
}

// --- Numbers ---------------------------------------------------------------

TEST_F(PrinterTest, EmitInt) {
  // INT32_MIN has no positive counterpart in 32 bits, so its digits cannot come from a plain
  // negation.
  const std::pair<int32_t, const char*> cases[] = {
      {0, "0"},
      {7, "7"},
      {-5, "-5"},
      {1234567890, "1234567890"},
      {INT32_MAX, "2147483647"},
      {-99999999, "-99999999"},
      {-100000000, "-100000000"},  // the last digit carries
      {-100000001, "-100000001"},
      {-1000000000, "-1000000000"},
      {INT32_MIN, "-2147483648"},
  };
  for (auto [n, text] : cases) EXPECT_EQ(printed([&] { in.printer.emit_int(n); }), text) << n;
}

TEST_F(PrinterTest, EmitScaled) {
  // A Scaled is the value times 65536, so 98304 is 1.5. Printing stops once the digits identify
  // the number: 6554 / 65536 is 0.100006..., but 0.1 * 65536 = 6553.6 already rounds to 6554.
  const std::pair<Scaled, const char*> cases[] = {
      {0, "0"},
      {65536, "1"},
      {98304, "1.5"},
      {1, "0.00002"},
      {-1, "-0.00002"},
      {65535, "0.99998"},
      {-32768, "-0.5"},
      {6554, "0.1"},
      {-65536 * 100, "-100"},
      {INT32_MAX, "32767.99998"},
      {-INT32_MAX, "-32767.99998"},
      {INT32_MIN, "-32768"},
  };
  for (auto [s, text] : cases) EXPECT_EQ(printed([&] { in.printer.emit_scaled(s); }), text) << s;
}

// The digits printed are the fewest that determine the value: reading them
// back and rounding gives the same fraction, and no shorter decimal does, for
// every fraction.
TEST_F(PrinterTest, EmitScaledReadsBackExactly) {
  for (Scaled f = 0; f < unity; ++f) {
    std::string text = printed([&] { in.printer.emit_scaled(f); });
    int64_t numerator = 0, denominator = 1;
    size_t point = text.find('.');
    if (point != std::string::npos) {
      for (char c : text.substr(point + 1)) {
        numerator = numerator * 10 + (c - '0');
        denominator *= 10;
      }
    }
    // The longest form is "0." and five digits, seven characters.
    ASSERT_LE(text.size(), 7u) << f;
    // Multiplies the decimal by unity and rounds to nearest in integers. For f = 1 the text is
    // 0.00002, so (2 * 131072 + 100000) / 200000 gives 1.
    int64_t back = (numerator * 2 * unity + denominator) / (2 * denominator);
    ASSERT_EQ(back, f) << text;
    // No decimal with one digit fewer lies in [f - 1/2, f + 1/2).
    if (denominator > 1) {
      // Finds the first decimal with one digit fewer that is at or above the lower bound, and
      // requires it to miss the open upper bound. For f = 1, shorter is 10000, the bounds are
      // 10000 and 30000, and first is 1, which scales to 131072 and lies outside. Whole numbers
      // have no digit to lose and are skipped.
      int64_t shorter = denominator / 10;
      int64_t low = (2 * f - 1) * shorter, high = (2 * f + 1) * shorter;  // times 2 * unity
      int64_t first = (low + 2 * unity - 1) / (2 * unity);
      ASSERT_GE(first * 2 * unity, high) << text << " is longer than needed";
    }
  }
}

TEST_F(PrinterTest, PairsAndTwoDigits) {
  EXPECT_EQ(printed([&] { in.printer.emit_pair(98304, -65536); }), "(1.5,-1)");
  // Only the last two digits of the magnitude are printed: 2026 gives 26 and -7 gives 07. INT_MIN
  // has the magnitude 2147483648, hence 48.
  const std::pair<int, const char*> cases[] = {
      {0, "00"}, {7, "07"}, {59, "59"}, {123, "23"}, {2026, "26"}, {-7, "07"}, {INT_MIN, "48"}};
  for (auto [n, text] : cases)
    EXPECT_EQ(printed([&] { in.printer.emit_two_digits(n); }), text) << n;
}

// --- Traces ----------------------------------------------------------------

TEST_F(PrinterTest, TracesGoToTheLogAndWarn) {
  in.errors.run_history = history_clean;
  in.printer.target = to_both;
  in.printer.begin_trace();
  EXPECT_EQ(in.printer.target, to_log) << "terminal tracing is off";
  EXPECT_EQ(in.errors.run_history, history_warned);
  emit_text("{trace}");
  // The first newline ends the trace line and the second is the blank line asked for by true. Both
  // must be written before the target goes back to both, or the terminal would not stay empty.
  in.printer.end_trace(true);
  EXPECT_EQ(in.printer.target, to_both);
  EXPECT_EQ(terminal.text(), "");
  EXPECT_EQ(log.text(), "{trace}\n\n");

  // A trace raises a clean history to warned but must not lower one that already records errors.
  in.errors.run_history = history_errors;
  in.printer.target = to_terminal;
  in.printer.begin_trace();
  EXPECT_EQ(in.printer.target, to_terminal) << "only both-targets drop the terminal";
  EXPECT_EQ(in.errors.run_history, history_errors);
  in.printer.end_trace(false);
  EXPECT_EQ(terminal.text(), "") << "no empty line at column 0";

  // A positive value of this internal quantity keeps the terminal in the trace, so begin_trace
  // leaves the target alone.
  in.symbols.internal[int_trace_online] = unity;
  in.printer.target = to_both;
  in.printer.begin_trace();
  EXPECT_EQ(in.printer.target, to_both) << "terminal tracing is on";
  in.printer.end_trace(false);
}

TEST_F(PrinterTest, TraceHeaderNamesTheLine) {
  StrNumber s = make_string("{path");
  StrNumber t = make_string("}");
  in.input.line_number = 17;
  std::string expected = "{path" + pool_text(PoolString::AtLineFragment) + "17}:";
  in.printer.target = to_log;
  // A column other than 0 makes the header end the line first. Nothing was really written, so the
  // log begins with that newline.
  in.printer.log_column = 3;
  in.printer.emit_trace_header(s, t, true);
  EXPECT_EQ(log.text(), "\n" + expected);
  // The first header left the log column above 0, so a fresh line would show up here as a second
  // newline.
  in.printer.emit_trace_header(s, t, false);
  EXPECT_EQ(log.text(), "\n" + expected + expected) << "no fresh line asked for";
}

// --- Type names ------------------------------------------------------------

TEST_F(PrinterTest, TypeNames) {
  // Named types run from 1 to 23. Zero, 24 and 255 lie outside and must give the undefined text
  // instead of reading past the names.
  const std::pair<ValueType, StrNumber> cases[] = {
      {1, PoolString::TypeVoid},
      {14, PoolString::TypeCoord},
      {15, PoolString::TypeNumber},
      {16, PoolString::TypeKnownNumber},
      {18, PoolString::TypeScaledDependentNumber},
      {19, PoolString::TypeIndependentNumber},
      {23, PoolString::TypeSuffixMacro},
      {0, PoolString::TypeUndefined},
      {24, PoolString::TypeUndefined},
      {255, PoolString::TypeUndefined},
  };
  for (auto [t, s] : cases)
    EXPECT_EQ(printed([&] { in.printer.emit_type_name(t); }), pool_text(s)) << int{t};
}

}  // namespace
}  // namespace sv::test
