// Running out of word memory ends the run with the capacity error, after
// the runaway text when one-word nodes run out.
#include <gtest/gtest.h>

#include "tests/memory/memory_fixture.h"
#include "tests/support/interpreter_fixture.h"

namespace sv {
namespace {

class ExhaustionTest : public test::InterpreterTest {
 protected:
  void SetUp() override {
    ready_texts();
    ready_memory();
    in.memory.high_start = WordPtr(in.memory.low_end + 2);
  }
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
