// SV_ASSERT: in Debug and sanitizer builds a failed check names its file,
// line and condition and aborts; in release builds it is left out and its
// condition is not evaluated.
#include <gtest/gtest.h>

#include "interp/check.h"

namespace sv {
namespace {

#if SV_CHECKS_ON

TEST(CheckDeathTest, AFailedCheckNamesItsConditionAndAborts) {
  const int two = 2;
  SV_ASSERT(two + 2 == 4);
  EXPECT_DEATH(SV_ASSERT(two + 2 == 5), "check_test.cpp:[0-9]+: assertion failed: two \\+ 2 == 5");
}

#else

TEST(Check, IsLeftOutOfReleaseBuilds) {
  int evaluated = 0;
  SV_ASSERT(++evaluated == 5);
  EXPECT_EQ(evaluated, 0);
}

#endif

}  // namespace
}  // namespace sv
