// Libraries loaded at the first need: a missing library or symbol is told
// apart and explained, not a crash; the image writer and the window's calls
// bind everything they use from the system's libraries.
#include "platform/host/shared_library.h"

#include <gtest/gtest.h>

#include "platform/host/xlib_calls.h"

namespace sv::host {
namespace {

TEST(SharedLibrary, AMissingLibraryOrSymbolIsReportedNotUsed) {
  SharedLibrary none;
  EXPECT_FALSE(none.open({"libsv-no-such-library.so.9", "libsv-no-such-library.so"}));
  EXPECT_FALSE(none.is_open());
  EXPECT_NE(none.error().find("libsv-no-such-library.so"), std::string::npos) << none.error();
  void (*call)() = nullptr;
  EXPECT_FALSE(none.bind(call, "anything"));

  SharedLibrary c;
  ASSERT_TRUE(c.open({"libc.so.6"})) << c.error();
  EXPECT_FALSE(c.bind(call, "sv_no_such_call"));
  EXPECT_NE(c.error().find("sv_no_such_call"), std::string::npos) << c.error();
  size_t (*length)(const char*) = nullptr;
  ASSERT_TRUE(c.bind(length, "strlen"));
  EXPECT_EQ(length("four"), 4);
}

// Where libX11 is installed, every call of the table binds (a misspelt or
// missing name would leave the windows unable to open).
TEST(SharedLibrary, XlibBindsEveryCallTheWindowsUse) {
  SharedLibrary x;
  if (!x.open({"libX11.so.6", "libX11.so"})) GTEST_SKIP() << "no libX11 here: " << x.error();
  std::string why;
  ASSERT_TRUE(load_xlib(&why)) << why;
  EXPECT_NE(xlib().XOpenDisplay, nullptr);
  EXPECT_NE(xlib().XLookupString, nullptr);
}

}  // namespace
}  // namespace sv::host
