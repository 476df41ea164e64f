// The pool size option's range is the one that works: the smallest size
// holds the program's own pool file with the room a run needs, one less is
// refused as an option (saying the range) and, as a pool, with a message
// that names the option and the smallest size.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "interp/interpreter.h"
#include "tests/support/pool_test_support.h"
#include "tests/support/process.h"
#include "tests/support/sv_run.h"
#include "tests/support/text_search.h"

namespace sv::test {
namespace {

TEST(PoolRange, ThePrintableFormsTakeWhatTheBoundCounts) {
  for (bool eight_bit : {false, true}) {
    Interpreter in;
    in.options.eight_bit_printable = eight_bit;
    in.printer.set_terminal(nullptr);
    in.printer.init();
    in.pool.reserve(35000);
    in.pool.make_printable_strings();
    if (eight_bit)
      EXPECT_LT(in.pool.pool_used, StringPool::printable_forms_size);
    else
      EXPECT_EQ(in.pool.pool_used, StringPool::printable_forms_size);
  }
}

// The program's own pool file in a pool of the given size; what the
// terminal was told.
bool own_pool_file_fits(int32_t size, std::string& told) {
  Interpreter in;
  CapturedStream terminal;
  in.printer.set_terminal(terminal.file());
  in.printer.init();
  in.pool.reserve(size);
  in.pool.make_printable_strings();
  std::FILE* f = std::fopen(SV_DATA_DIR "/quorx/svbases/sv.poo", "r");
  if (f == nullptr) return false;
  const bool ok = in.pool.read_pool_lines(f);
  std::fclose(f);
  told = terminal.text();
  return ok;
}

TEST(PoolRange, TheSmallestSizeHoldsThePoolFile) {
  const auto smallest = static_cast<int32_t>(smallest_pool_size());
  std::string told;
  EXPECT_TRUE(own_pool_file_fits(smallest, told)) << told;
  EXPECT_FALSE(own_pool_file_fits(smallest - 1, told));
  EXPECT_EQ(told, "! You have to increase POOLSIZE.\n(Give the option -mp with at least " +
                      std::to_string(smallest) + ".)\n");
}

TEST(PoolRange, TheOptionTakesTheRangeThatWorks) {
  const std::string smallest = std::to_string(smallest_pool_size());
  SvRun least = run_sv_program("say \"ran\"; finish\n", {"-i", "-mp:" + smallest});
  EXPECT_EQ(least.exit_code, 0) << least.out;
  EXPECT_TRUE(has(least.log, "\nran")) << least.log;
  const std::string below = std::to_string(smallest_pool_size() - 1);
  SvRun refused = run_sv_program("say \"ran\"; finish\n", {"-i", "-mp:" + below});
  EXPECT_TRUE(has(refused.out, "--- Invalid command line option: -mp:" + below + "\n(-mp takes a "
                               "pool size from " + smallest + " to 65500.)\n"))
      << refused.out;
  // The run goes on with the default size.
  EXPECT_EQ(refused.exit_code, 0) << refused.out;
  SvRun largest = run_sv_program("say \"ran\"; finish\n", {"-i", "-mp:65500"});
  EXPECT_EQ(largest.exit_code, 0) << largest.out;
  ProcessResult help = run_process({.program = "sv", .args = {"--help"}});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_TRUE(has(help.out, "-mp:N     the string pool's size, N from " + smallest + " to 65500\n"))
      << help.out;
}

}  // namespace
}  // namespace sv::test
