// The layer's kernel calls on their own: segment names and sizes, the
// owner's removal of the name, and RAM semaphores that wake a waiter and
// time out.
#include "platform/os2/kernel.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace sv::os2 {
namespace {

// The process id in the name keeps two test processes that run at once from meeting in the same
// segment.
std::string unique_name(const char* what) {
  return std::string("svpm-kernel-test-") + what + "-" + std::to_string(getpid());
}

TEST(Os2Kernel, SegmentNamesAreCheckedAndSharedByName) {
  void* p = nullptr;
  // Refused alike: an empty name, one with a slash, and one of 251 characters.
  for (const std::string& bad : {std::string(""), std::string("a/b"), std::string(251, 'n')})
    EXPECT_EQ(Dos16AllocShrSeg(64, bad.c_str(), &p), api_bad_name) << '"' << bad << '"';
  EXPECT_NE(Dos16GetShrSeg(unique_name("absent").c_str(), &p), api_ok);

  std::string name = unique_name("shared");
  void* owner = nullptr;
  ASSERT_EQ(Dos16AllocShrSeg(100, name.c_str(), &owner), api_ok);
  EXPECT_NE(Dos16AllocShrSeg(100, name.c_str(), &p), api_ok) << "the name is taken";
  void* other = nullptr;
  ASSERT_EQ(Dos16GetShrSeg(name.c_str(), &other), api_ok);
  std::uint32_t size = 0;
  ASSERT_EQ(Dos16SizeSeg(other, &size), api_ok);
  EXPECT_EQ(size, 100u);
  // Byte 42 lies within the 100 allocated; reading it back through the other pointer shows that
  // both reach the same memory.
  static_cast<char*>(owner)[42] = 'x';
  EXPECT_EQ(static_cast<char*>(other)[42], 'x');
  // The second holder lets go first, so the owner's free comes last and the lookup after it must
  // fail.
  EXPECT_EQ(Dos16FreeSeg(other), api_ok);
  EXPECT_EQ(Dos16FreeSeg(owner), api_ok);
  EXPECT_NE(Dos16GetShrSeg(name.c_str(), &p), api_ok) << "the owner removed the name";
}

TEST(Os2Kernel, SemaphoresWakeWaitersAndTimeOut) {
  RamSemaphore sem = 0;
  EXPECT_EQ(Dos16SemWait(&sem, 0), api_ok);  // clear: no wait
  Dos16SemSet(&sem);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Dos16SemWait(&sem, 30), api_timeout);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
  // The semaphore is still set after the timeout, so the next wait can end well only through this
  // clear, about 20 ms on. If the clear comes first, that wait returns at once. The thread holds
  // sem by reference and must be joined before sem goes out of scope.
  std::thread clearer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Dos16SemClear(&sem);
  });
  EXPECT_EQ(Dos16SemWait(&sem, 10000), api_ok);
  clearer.join();
  EXPECT_EQ(sem, 0u);
}

TEST(Os2Kernel, PriorityAndBeepArguments) {
  EXPECT_EQ(Dos16SetPrty(priority_scope_process, priority_class_regular, 0, 0), api_ok);
  // Only the third argument differs from the accepted call, so the 5 is what gets refused.
  EXPECT_NE(Dos16SetPrty(priority_scope_process, priority_class_regular, 5, 0), api_ok);
  EXPECT_NE(Dos16Beep(20, 100), api_ok) << "below what a speaker plays";
}

}  // namespace
}  // namespace sv::os2
