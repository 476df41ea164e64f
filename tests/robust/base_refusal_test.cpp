// A damaged base is refused with the fixed message, and the next line says
// which file failed which check; both are in a transcript too. The refusal
// ends the run with code 3 before any program is read. A base that cannot
// be written whole is not stored, and the run says so.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/base/base_support.h"
#include "tests/support/text_search.h"

namespace sv::test {
namespace {

TEST(BaseRefusal, TheNextLineNamesTheFileAndTheCheck) {
  TempDir maker;
  ASSERT_EQ(make_base(maker, "thebase", package_source()).exit_code, 0);
  const std::string good = read_file(maker.file("thebase.bas"));
  const std::vector<uint32_t> w = words_of(good);
  auto patched = [&](size_t at, uint32_t value) {
    std::vector<uint32_t> v = w;
    v[at] = value;
    return resealed(v);
  };
  std::string flipped = good;
  flipped[good.size() / 2] ^= 4;
  struct Case {
    const char* what;
    std::string bytes;
    const char* check;
  } cases[] = {
      {"another pool", patched(0, w[0] + 1), "its check sum"},
      {"another table size", patched(3, 2101), "its table sizes"},
      {"a string start past the pool", patched(9 + 1, w[6] + 1), "its string pool"},
      {"a byte changed", flipped, "its seal"},
      {"cut short", good.substr(0, good.size() / 3), "its length"},
      {"an empty file", "", "its length"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("thebase.bas", c.bytes);
    dir.write("prog.sv", "say \"ran\"; finish\n");
    ProcessResult r = run_sv_in(dir.path(), {"&thebase prog"}, {{"SVBAS", dir.path()}});
    EXPECT_EQ(r.exit_code, 3);
    const std::string said = "(Fatal base file error; I'm stymied)\n(The base file " +
                             dir.file("thebase.bas") + " failed the check of " + c.check;
    // The printer may break the long line; compare without line ends.
    auto joined = [](std::string text) {
      std::erase(text, '\n');
      return text;
    };
    EXPECT_TRUE(has(joined(r.out), joined(said))) << r.out;
    EXPECT_FALSE(has(r.out, "\nran\n")) << r.out;
    const std::string log = dir.read("svout.log");
    EXPECT_TRUE(has(joined(log), joined(said))) << log;
    EXPECT_TRUE(has(r.out, "Transcript written on svout.log.")) << r.out;
  }
}

TEST(BaseRefusal, ABaseThatCannotBeWrittenWholeIsNotStored) {
  TempDir dir;
  // Written through the link into a device that is always full.
  ASSERT_EQ(symlink("/dev/full", dir.file("thebase.bas").c_str()), 0);
  ProcessResult r = make_base(dir, "thebase", package_source());
  EXPECT_EQ(r.exit_code, 2) << r.out;
  EXPECT_TRUE(has(r.out, "! The base file could not be written completely; it was not stored."))
      << r.out;
}

}  // namespace
}  // namespace sv::test
