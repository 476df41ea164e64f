// Programs that nest without end, or very deeply, end as every run that
// exhausts a resource does: "Capacity exceeded" naming the word memory or
// the nesting depth, the context and help in the closed transcript, exit
// code 3, and never a signal. Deep nesting within the limits still works.
// The same programs run in the sanitizer build, whose frames are larger.
#include <gtest/gtest.h>
#include <pthread.h>

#include <string>

#include "tests/support/interpreter_fixture.h"
#include "tests/support/process.h"
#include "tests/support/sv_run.h"
#include "tests/support/text_search.h"

namespace sv::test {
namespace {

std::string repeated(const std::string& text, int count, int per_line) {
  std::string out;
  for (int k = 1; k <= count; ++k) out += text + (k % per_line == 0 ? "\n" : "");
  return out + "\n";
}

struct EndlessCase {
  std::string what;
  std::string program;
  std::string resource;  // as the message names it, with its size
};

TEST(Nesting, EndlessNestingEndsWithACapacityError) {
  const EndlessCase cases[] = {
      {"a loop that opens groups", "loopalways: block endloop\n", "main memory size=65531"},
      {"a loop that opens delimiters", "bracketpair ( ); loopalways: ( endloop\n",
       "nesting depth=100000"},
      {"a loop that calls a macro that opens a group",
       "macro m = block endmacro; loopalways: m endloop\n", "main memory size=65531"},
      {"a loop that is only its exit test", "loopalways: leaveif endloop\n",
       "main memory size=65531"},
      {"a loop of signs", "loopalways: - endloop\n", "nesting depth=100000"},
      {"a loop of conditions", "loopalways: when endloop\n", "main memory size=65531"},
      {"150,000 parentheses in a file",
       "bracketpair ( ); inspect\n" + repeated("(", 150000, 100), "nesting depth=100000"},
  };
  for (const EndlessCase& c : cases) {
    SvRun r = run_sv_program(c.program, {"-i", "-n"});
    EXPECT_EQ(r.exit_code, 3) << c.what << "\n" << r.out << r.err;
    EXPECT_TRUE(has(r.log, "! Capacity exceeded [" + c.resource + "].\n")) << c.what << r.log;
    EXPECT_TRUE(has(r.log, "If the program is right, split the work into smaller runs.\n"))
        << c.what;
    EXPECT_TRUE(has(r.out, "Transcript written on prog.log.")) << c.what << r.out;
  }
}

// 20,000 levels of parentheses or groups, 100 (or 80) a line: within the
// limits, closed or not.
TEST(Nesting, DeepNestingWithinTheLimitsRuns) {
  SvRun parens = run_sv_program("bracketpair ( ); inspect\n" + repeated("(", 20000, 100) + "7" +
                                    repeated(")", 20000, 100) + ";\nfinish\n",
                                {"-i", "-n"});
  EXPECT_EQ(parens.exit_code, 0) << parens.log;
  EXPECT_TRUE(has(parens.log, ">> 7")) << parens.log;
  SvRun groups = run_sv_program(
      "inspect\n" + repeated("block ", 20000, 80) + "7" + repeated(" endblock", 20000, 50) +
          ";\nfinish\n",
      {"-i", "-n"});
  EXPECT_EQ(groups.exit_code, 0) << groups.log;
  EXPECT_TRUE(has(groups.log, ">> 7")) << groups.log;
  // Left open, the file ends inside them: the run stops there, as any run
  // whose input ends without its end command.
  for (const std::string& opener : {std::string("("), std::string("block ")}) {
    SvRun open = run_sv_program("bracketpair ( );\n" + repeated(opener, 20000, 80), {"-i", "-n"});
    EXPECT_EQ(open.exit_code, 3) << opener << open.out << open.err;
    EXPECT_TRUE(has(open.log, "! The run cannot go on.\n")) << opener << open.log;
  }
}

// On a stack much smaller than sv's, the nesting stops short of its end:
// the message names the depth reached, and every level is left again.
class SmallStackTest : public InterpreterTest {
 protected:
  static void* run_statements(void* test) {
    auto* self = static_cast<SmallStackTest*>(test);
    try {
      self->in.statements.main_loop();
    } catch (const EndOfRun&) {
      self->ended = true;
    }
    return nullptr;
  }
  bool ended = false;
};

TEST_F(SmallStackTest, NestingStopsBeforeTheStackEnds) {
  ready_all();
  set_line("bracketpair ( ); loopalways: ( endloop");
  pthread_attr_t attributes;
  pthread_t thread;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, std::size_t{2} << 20), 0);
  ASSERT_EQ(pthread_create(&thread, &attributes, run_statements, this), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  EXPECT_TRUE(ended);
  EXPECT_EQ(in.nesting.depth(), 0);
  const std::string out = terminal.text();
  const size_t at = out.find("! Capacity exceeded [nesting depth=");
  ASSERT_NE(at, std::string::npos) << out;
  const int depth = std::stoi(out.substr(at + 35));
  EXPECT_GT(depth, 500);
  EXPECT_LT(depth, Nesting::max_depth);
}

}  // namespace
}  // namespace sv::test
