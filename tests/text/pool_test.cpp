// The string pool: printable forms, making and dropping strings, reference
// counts, comparisons and the capacity limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "tests/support/pool_test_support.h"

namespace sv::test {
namespace {

// Checks the string pool through its public fields as well as its methods, since string_count,
// pool_used and string_refs show what a drop or release really did. Each test first fills numbers
// 0 to 255, either with make_printable_strings or with load_own_pool, so strings made afterwards
// start above the character codes. The two capacity tests end in EndOfRun, so they load the named
// message texts and call prepare_for_ending_error before they provoke the error. The expected
// numbers depend on call order, as every finished string takes the next number.
class PoolTest : public TextTest {
 protected:
  // The capacity errors end the run through the error reporting, which
  // needs the input state and (here) a transcript that stands open.
  void prepare_for_ending_error() {
    in.input.init_input();
    in.errors.init();
    in.errors.interaction_mode = mode_scroll;
    in.files.log_open = true;
    in.files.run_name = make_string("job");
  }
};

TEST_F(PoolTest, PrintableFormsOfTheCharacterCodes) {
  struct Case {
    int code;
    const char* plain;
    const char* eight_bit;  // with eight-bit printing
  };
  // Codes below 32 show as ^^ and the character 64 higher, so 9 gives I (73), while 127 goes 64
  // down to ? (63). Higher codes use two lowercase hex digits, 200 being c8. Code 255 stays ^^ff
  // even with eight-bit printing.
  const Case cases[] = {
      {0, "^^@", "^^@"},     {9, "^^I", "^^I"},     {31, "^^_", "^^_"},    {32, " ", " "},
      {65, "A", "A"},        {126, "~", "~"},       {127, "^^?", "^^?"},   {128, "^^80", "\x80"},
      {200, "^^c8", "\xc8"}, {254, "^^fe", "\xfe"}, {255, "^^ff", "^^ff"},
  };
  for (bool eight_bit : {false, true}) {
    // The option must be set before the table is built, because the stored text depends on it. The
    // second pass also shows that building starts over: the count is 256 again, not 512.
    in.options.eight_bit_printable = eight_bit;
    in.pool.make_printable_strings();
    ASSERT_EQ(in.pool.string_count, 256);
    for (const Case& c : cases) {
      EXPECT_EQ(string_text(c.code), eight_bit ? c.eight_bit : c.plain)
          << "code " << c.code << (eight_bit ? " eight-bit" : "");
      EXPECT_EQ(in.pool.string_refs[c.code], StringPool::permanent_ref);
    }
  }
}

TEST_F(PoolTest, FinishStringNumbersConsecutivelyWithOneReference) {
  in.pool.make_printable_strings();
  StrNumber a = make_string("abc");
  StrNumber b = make_string("");
  StrNumber c = make_string("de");
  EXPECT_EQ(a, 256);
  EXPECT_EQ(b, 257);
  EXPECT_EQ(c, 258);
  EXPECT_EQ(string_text(a), "abc");
  EXPECT_EQ(in.pool.length(b), 0);
  EXPECT_EQ(string_text(c), "de");
  EXPECT_EQ(in.pool.string_refs[a], 1);
  // The peak is a count, not the highest number: 256 codes and three strings make 259, though c is
  // 258.
  EXPECT_EQ(in.pool.string_peak, 259);
}

TEST_F(PoolTest, DroppingAMiddleStringOnlyMarksItUntilTheLastGoes) {
  in.pool.make_printable_strings();
  StrNumber keep = make_string("keep");
  StrNumber a = make_string("aaa");
  StrNumber b = make_string("bb");
  StrNumber last = make_string("last");
  // The start of the next string is also the end of this one, so pool_used must fall back to
  // exactly this position once everything above keep is gone.
  int32_t end_of_keep = in.pool.string_start[keep + 1];

  in.pool.drop_string(a);
  in.pool.drop_string(b);
  EXPECT_EQ(in.pool.string_count, last + 1) << "strings below the last only get marked";
  EXPECT_EQ(in.pool.string_refs[a], 0);
  EXPECT_EQ(string_text(last), "last");

  // Characters of a string being built are discarded by any drop.
  in.pool.append_pool_char('x');
  // With keep at 256, a at 257, b at 258 and last at 259, this drop walks the count down from 260
  // past the two marked strings. It stops at 257, because keep still holds a reference.
  in.pool.drop_string(last);
  EXPECT_EQ(in.pool.string_count, keep + 1) << "released strings below the last are reclaimed";
  EXPECT_EQ(in.pool.pool_used, end_of_keep);
  EXPECT_EQ(string_text(keep), "keep");
  EXPECT_EQ(make_string("new"), a) << "the room is used again";
}

TEST_F(PoolTest, DroppingANonLastStringDiscardsPartlyBuiltText) {
  in.pool.make_printable_strings();
  StrNumber a = make_string("a");
  make_string("b");
  // Taken after "b" is finished, so only the unfinished z lies above it. Dropping a cannot free
  // its own room while "b" stands, yet the z must still go.
  int32_t used = in.pool.pool_used;
  in.pool.append_pool_char('z');
  in.pool.drop_string(a);
  EXPECT_EQ(in.pool.pool_used, used);
}

TEST_F(PoolTest, DroppingANumberThatIsNoStringChangesNothing) {
  in.pool.make_printable_strings();
  make_string("a");
  StrNumber count = in.pool.string_count;
  // Valid numbers run from 0 to string_count - 1, so the count itself is the first number past the
  // end.
  in.pool.drop_string(count);
  in.pool.drop_string(-1);
  EXPECT_EQ(in.pool.string_count, count);
}

TEST_F(PoolTest, ReferenceCounts) {
  in.pool.make_printable_strings();
  StrNumber s = make_string("shared");
  in.pool.add_string_ref(s);
  in.pool.release_string_ref(s);
  EXPECT_EQ(in.pool.string_count, s + 1) << "two references: one release keeps it";
  EXPECT_EQ(in.pool.string_refs[s], 1);
  in.pool.release_string_ref(s);
  EXPECT_EQ(in.pool.string_count, s) << "the last reference drops it";

  StrNumber p = make_string("permanent");
  // A permanent count is never changed. With ordinary counting, one add and two releases would
  // take a fresh string from 1 to 0 and drop it.
  in.pool.string_refs[p] = StringPool::permanent_ref;
  in.pool.add_string_ref(p);
  in.pool.release_string_ref(p);
  in.pool.release_string_ref(p);
  EXPECT_EQ(in.pool.string_refs[p], StringPool::permanent_ref);
  EXPECT_EQ(in.pool.string_count, p + 1);
}

TEST_F(PoolTest, CompareStrings) {
  in.pool.make_printable_strings();
  struct Case {
    const char* s;
    const char* t;
    int32_t expected;
  };
  // The result is the difference of the first unequal bytes or, if one string is a prefix of the
  // other, of the lengths: "ab" against "abcd" gives 2 - 4 = -2. With signed bytes, \xc8 would
  // count as -56 and sort below A.
  const Case cases[] = {
      {"abc", "abc", 0},       {"abc", "abd", -1},
      {"abd", "abc", 1},       {"abc", "ab", 1},  // a string and its own prefix: positive
      {"ab", "abcd", -2},      {"", "", 0},
      {"", "x", -1},           {"\xc8", "A", 200 - 65},  // bytes compare unsigned
      {"za", "ab", 'z' - 'a'},
  };
  for (const Case& c : cases) {
    StrNumber s = make_string(c.s);
    StrNumber t = make_string(c.t);
    EXPECT_EQ(in.pool.compare_strings(s, t), c.expected) << c.s << " vs " << c.t;
  }
}

TEST_F(PoolTest, StringEqualsBuffer) {
  in.pool.make_printable_strings();
  StrNumber s = make_string("pen");
  StrNumber empty = make_string("");
  const ASCIICode buffer[] = {'x', 'p', 'e', 'n', 'c', 'i', 'l'};
  EXPECT_TRUE(in.pool.string_equals_buffer(s, buffer, 1)) << "only the length of s counts";
  EXPECT_FALSE(in.pool.string_equals_buffer(s, buffer, 0));
  EXPECT_TRUE(in.pool.string_equals_buffer(empty, buffer, 3));

  // The copy puts x at 10 and p at 11, so "pen" matches from 11, while position 12 starts with e.
  std::copy(std::begin(buffer), std::end(buffer), in.input.line_buffer.begin() + 10);
  EXPECT_TRUE(in.pool.string_equals_buffer(s, 11)) << "the line buffer";
  EXPECT_FALSE(in.pool.string_equals_buffer(s, 12));
}

TEST_F(PoolTest, EnsurePoolRoomRaisesThePeak) {
  in.pool.make_printable_strings();
  int32_t used = in.pool.pool_used;
  in.pool.ensure_pool_room(100);
  EXPECT_EQ(in.pool.pool_peak, used + 100);
  in.pool.ensure_pool_room(10);
  EXPECT_EQ(in.pool.pool_peak, used + 100) << "the peak never falls";
  in.pool.ensure_pool_room(in.pool.pool_size - used);
  EXPECT_EQ(in.pool.pool_peak, in.pool.pool_size) << "exactly full still fits";
}

TEST_F(PoolTest, PoolOverflowIsACapacityError) {
  // The expected message is built from a named pool text, which the printable strings alone do not
  // supply.
  load_own_pool();
  prepare_for_ending_error();
  in.pool.base_pool_used = 1000;
  // One character more than the free room is the smallest request that fails. The room is worked
  // out here, after the job name has taken its share of the pool.
  EXPECT_THROW(in.pool.ensure_pool_room(in.pool.pool_size - in.pool.pool_used + 1), EndOfRun);
  std::string expected = string_text(PoolString::PoolSizeName) + "=34000]";
  EXPECT_NE(terminal.text().find(expected), std::string::npos) << terminal.text();
  EXPECT_EQ(in.errors.run_history, history_fatal);
}

TEST_F(PoolTest, TooManyStringsIsACapacityError) {
  load_own_pool();
  prepare_for_ending_error();
  // Empty strings use up numbers but no characters, so the string limit is reached and not the
  // pool size.
  in.pool.base_string_count = 300;
  while (in.pool.string_count < StringPool::max_strings) make_string("");
  EXPECT_EQ(in.pool.string_peak, StringPool::max_strings);
  EXPECT_THROW(make_string(""), EndOfRun);
  std::string expected = string_text(PoolString::StringCountName) + "=1900]";
  EXPECT_NE(terminal.text().find(expected), std::string::npos) << terminal.text();
}

}  // namespace
}  // namespace sv::test
