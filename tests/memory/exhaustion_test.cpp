// Running out of word memory ends the run with the capacity error, after
// the runaway text when one-word nodes run out.
#include <gtest/gtest.h>

#include "tests/memory/memory_fixture.h"
#include "tests/text/pool_test_support.h"

namespace sv {
namespace {

class ExhaustionTest : public test::TextTest {
 protected:
  void SetUp() override {
    load_own_pool();
    in.input.init_input();
    in.errors.init();
    in.errors.run_history = history_clean;
    in.printer.target = to_terminal;
    in.memory.reset_paging();
    in.memory.backend.configure({dos::default_dos_bytes, -1});
    in.memory.set_up_paging(false);
    in.memory.make_from_scratch();
    in.memory.high_start = WordPtr(in.memory.low_end + 2);
  }
  std::string text(StrNumber s) const { return string_text(s); }
  std::string message() {
    return text(PoolString::CapacityExceeded) + text(PoolString::MainMemorySizeName) + "=65531]";
  }
};

TEST_F(ExhaustionTest, BlocksEndTheRun) {
  EXPECT_THROW(in.memory.take_block(1000), EndOfRun);
  EXPECT_EQ(in.errors.run_history, history_fatal);
  EXPECT_NE(terminal.text().find(message()), std::string::npos) << terminal.text();
}

TEST_F(ExhaustionTest, WordsShowTheRunawayTextFirst) {
  in.input.scanner_state = scan_absorbing;
  in.memory.take_word();
  EXPECT_THROW(in.memory.take_word(), EndOfRun);
  std::string term = terminal.text();
  size_t runaway = term.find(text(PoolString::RunawayIntro) + text(PoolString::RunawayText));
  ASSERT_NE(runaway, std::string::npos) << term;
  EXPECT_GT(term.find(message()), runaway) << term;
}

}  // namespace
}  // namespace sv
