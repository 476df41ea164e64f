// Base files through sv: the lines a dump writes, the finding of a base
// after "&" and of the default one, and every kind of damage a base file
// can have, each refused with its message and exit code 3 before anything
// of the run happens.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "tests/base/base_support.h"

namespace sv::test {
namespace {

constexpr const char* fatal_message = "(Fatal base file error; I'm stymied)";
constexpr const char* pool_message = "---! Must increase the string pool size";
constexpr const char* strings_message = "---! Must increase the max strings";

// One base made from the package for the whole suite; each test loads
// copies of it, damaged or not.
class BaseFileTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    maker = std::make_unique<TempDir>();
    made = make_base(*maker, "thebase", package_source());
    good = read_file(maker->file("thebase.bas"));
  }
  static void TearDownTestSuite() { maker.reset(); }

  // sv loads `bytes` as thebase.bas and reads a program that says "ran".
  struct LoadRun {
    int exit_code;
    std::string out;
    bool ran;  // the program was read: the transcript exists
    std::string log;
  };
  LoadRun load(const std::string& bytes, std::vector<std::string> options = {}) {
    TempDir dir;
    dir.write("thebase.bas", bytes);
    dir.write("prog.sv", "say \"ran\"; finish\n");
    options.push_back("&thebase prog");
    ProcessResult r = run_sv_in(dir.path(), options, {{"SVBAS", dir.path()}});
    return {r.exit_code, r.out, std::filesystem::exists(dir.file("prog.log")),
            dir.read("prog.log")};
  }
  void expect_refused(const LoadRun& r, const char* message, const std::string& what) {
    EXPECT_EQ(r.exit_code, 3) << what;
    EXPECT_TRUE(has(r.out, message)) << what << "\n" << r.out;
    EXPECT_FALSE(r.ran) << what;
  }

  static std::unique_ptr<TempDir> maker;
  static ProcessResult made;
  static std::string good;
};
std::unique_ptr<TempDir> BaseFileTest::maker;
ProcessResult BaseFileTest::made;
std::string BaseFileTest::good;

TEST_F(BaseFileTest, DumpWritesItsLinesAndCounts) {
  ASSERT_EQ(made.exit_code, 0) << made.out;
  const std::string log = read_file(maker->file("thebase.log"));
  const std::vector<uint32_t> w = words_of(good);
  const std::string strings =
      std::to_string(w[7]) + " strings of total length " + std::to_string(w[6]);
  EXPECT_TRUE(has(
      log, "\nStoring the base on file thebase.bas\n (base=thebase 23.11.14)\n" + strings + "\n"))
      << log;
  EXPECT_TRUE(has(log, " memory words stored; in use now: ")) << log;
  EXPECT_TRUE(has(log, " symbolic tokens\n")) << log;
  EXPECT_TRUE(has(made.out, "Storing the base on file thebase.bas")) << made.out;
  // The fixed words of the file, the closing word before the seal.
  EXPECT_EQ(w[1], 0u);
  EXPECT_EQ(w[2], 65530u);
  EXPECT_EQ(w[3], 2100u);
  EXPECT_EQ(w[4], 1777u);
  EXPECT_EQ(w[5], 6u);
  EXPECT_EQ(w[w.size() - 2], 69069u);
}

TEST_F(BaseFileTest, GoodBaseLoadsAndNamesItselfInTheTranscript) {
  LoadRun r = load(good);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(has(r.out, "ran")) << r.out;
  EXPECT_EQ(
      r.log.rfind("This is SCRIVELLE, Version 2.0 [3a] (base=thebase 23.11.14)  14 NOV 2023", 0),
      0u)
      << r.log;
}

TEST_F(BaseFileTest, TruncatedBasesAreRefused) {
  std::vector<size_t> lengths = {
      0, 1, 3, 4, 7, 8, 29, 32, good.size() - 1, good.size() - 4, good.size() - 8};
  for (size_t n = 100; n < good.size(); n += 1499) lengths.push_back(n);
  for (size_t n : lengths)
    expect_refused(load(good.substr(0, n)), fatal_message, "length " + std::to_string(n));
}

TEST_F(BaseFileTest, EveryChangedByteIsRefused) {
  // Offsets all over the file, each changed in its low and its high bit.
  std::vector<size_t> offsets;
  for (size_t at = 0; at < good.size(); at += 331) offsets.push_back(at);
  for (size_t back = 1; back <= 12; ++back) offsets.push_back(good.size() - back);
  for (size_t at : offsets) {
    for (int bit : {0, 7}) {
      std::string bytes = good;
      bytes[at] = static_cast<char>(bytes[at] ^ (1 << bit));
      LoadRun r = load(bytes);
      const std::string what = "byte " + std::to_string(at) + " bit " + std::to_string(bit);
      EXPECT_EQ(r.exit_code, 3) << what;
      EXPECT_TRUE(has(r.out, fatal_message) || has(r.out, pool_message) ||
                  has(r.out, strings_message))
          << what << "\n"
          << r.out;
      EXPECT_FALSE(r.ran) << what;
    }
  }
}

TEST_F(BaseFileTest, BaseOfAnotherBuildIsRefused) {
  std::vector<uint32_t> w = words_of(good);
  w[0] += 1;  // another pool, another check sum
  expect_refused(load(resealed(w)), fatal_message, "check sum");
}

TEST_F(BaseFileTest, SizesOutOfRangeAreRefused) {
  // A pool larger than this run allows, and more strings than any run can
  // have (a count that is negative counts as too large).
  std::vector<uint32_t> w = words_of(good);
  std::vector<uint32_t> large = w;
  large[6] = 35001;  // the default pool size is 35000
  expect_refused(load(resealed(large)), pool_message, "pool size 35001");
  for (uint32_t count : {2201u, 0xFFFFFFFFu}) {
    std::vector<uint32_t> v = w;
    v[7] = count;
    expect_refused(load(resealed(v)), strings_message, "strings " + std::to_string(count));
  }
  std::vector<uint32_t> v = w;
  v[6] = 0xFFFFFFFFu;
  expect_refused(load(resealed(v)), pool_message, "negative pool");
  // The sizes of the memory and the tables the base was made for.
  for (size_t k : {1, 2, 3, 4, 5}) {
    std::vector<uint32_t> u = w;
    u[k] += 1;
    expect_refused(load(resealed(u)), fatal_message, "size word " + std::to_string(k));
  }
}

TEST_F(BaseFileTest, StringStartsThatDoNotAscendAreRefused) {
  // The starts are checked eight at a time after the first, and the last
  // few one by one: a start below the one before, or past the pool, is
  // refused wherever it lies (the seal made right again).
  const std::vector<uint32_t> w = words_of(good);
  const size_t count = w[7] + 1, first = 8;
  ASSERT_GT(count, 40u);
  const size_t tail = 1 + (count - 1) / 8 * 8;  // the first start checked alone
  for (size_t s : {size_t{2}, size_t{8}, size_t{9}, size_t{16}, tail - 1, std::min(tail, count - 1),
                   count - 1}) {
    ASSERT_GT(w[first + s - 1], 0u) << s;
    std::vector<uint32_t> below = w, past = w;
    below[first + s] = w[first + s - 1] - 1;
    expect_refused(load(resealed(below)), fatal_message, "start " + std::to_string(s) + " below");
    past[first + s] = w[6] + 1;
    expect_refused(load(resealed(past)), fatal_message, "start " + std::to_string(s) + " past");
  }
}

TEST_F(BaseFileTest, WrongWordsNearTheEndAreRefusedEvenWhenSealed) {
  // From the end: the seal, 69069, the serial counter, the two group
  // symbols, the identification, the mode, the start symbol, then the N
  // internals with their names after N itself.
  std::vector<uint32_t> w = words_of(good);
  const size_t n = w.size();
  size_t count_at = 0;
  for (uint32_t internals = 41; internals <= 100; ++internals)
    if (n > 9 + 2 * internals && w[n - 9 - 2 * internals] == internals)
      count_at = n - 9 - 2 * internals;
  ASSERT_NE(count_at, 0u);
  struct Patch {
    size_t at;
    uint32_t value;
    const char* what;
  };
  const Patch patches[] = {
      {n - 2, 69070, "closing word"},
      {n - 4, 0, "end-group symbol 0"},
      {n - 5, 2370, "begin-group symbol 2370"},
      {n - 6, w[7], "identification past the strings"},
      {n - 7, 4, "interaction mode 4"},
      {n - 8, 2358, "start symbol 2358"},
      {count_at, 101, "101 internals"},
      {count_at, 40, "40 internals"},
      {count_at + 2, w[7], "internal name past the strings"},
  };
  for (const Patch& p : patches) {
    std::vector<uint32_t> v = w;
    v[p.at] = p.value;
    expect_refused(load(resealed(v)), fatal_message, p.what);
  }
  std::vector<uint32_t> v = w;
  v[n - 1] ^= 1;  // the seal alone
  expect_refused(load(bytes_of(v)), fatal_message, "seal");
}

TEST_F(BaseFileTest, BaseIsFoundAlongTheSearchPathAndInTheInstallation) {
  // Along SVBAS, and in the svbases directory of the mount root.
  TempDir dir, root;
  std::filesystem::create_directories(root.path() + "/quorx/svbases");
  write_file(root.path() + "/quorx/svbases/other.bas", good);
  dir.write("thebase.bas", good);
  dir.write("prog.sv", "say \"ran\"; finish\n");
  ProcessResult along =
      run_sv_in(dir.path(), {"&thebase prog"}, {{"SVBAS", dir.path()}, {"SVROOT", root.path()}});
  EXPECT_EQ(along.exit_code, 0) << along.out;
  ProcessResult installed = run_sv_in(dir.path(), {"&other prog"}, {{"SVROOT", root.path()}});
  EXPECT_EQ(installed.exit_code, 0) << installed.out;
  EXPECT_TRUE(has(installed.out, "ran")) << installed.out;
}

TEST_F(BaseFileTest, TheFirstDirectoryOfThePathWhereTheBaseOpensHasIt) {
  // A directory named like the base reads as nothing; an empty entry and a
  // missing directory are passed over; the next directory's base is loaded.
  TempDir dir, first, second;
  std::filesystem::create_directories(first.file("thebase.bas"));
  write_file(second.file("thebase.bas"), good);
  dir.write("prog.sv", "say \"ran\"; finish\n");
  const std::string path = first.path() + ";;" + dir.file("nosuch") + ";" + second.path();
  ProcessResult r = run_sv_in(dir.path(), {"&thebase prog"}, {{"SVBAS", path}});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(has(r.out, "ran")) << r.out;
  EXPECT_FALSE(has(r.out, "Sorry")) << r.out;
}

TEST_F(BaseFileTest, MissingBasesFallBackToPlainThenStop) {
  TempDir dir, root;
  std::filesystem::create_directories(root.path() + "/quorx/svbases");
  dir.write("prog.sv", "say \"ran\"; finish\n");
  // No such base: PLAIN is tried, and found in the installation.
  write_file(root.path() + "/quorx/svbases/plain.bas", good);
  ProcessResult fallback = run_sv_in(dir.path(), {"&nosuch prog"}, {{"SVROOT", root.path()}});
  EXPECT_EQ(fallback.exit_code, 0) << fallback.out;
  EXPECT_TRUE(has(fallback.out, "Sorry, I can't find that base; will try PLAIN.\n"))
      << fallback.out;
  EXPECT_TRUE(has(fallback.out, "ran")) << fallback.out;
  // No base at all.
  std::filesystem::remove(root.path() + "/quorx/svbases/plain.bas");
  std::filesystem::remove(dir.file("prog.log"));
  for (const char* line : {"&nosuch prog", "prog"}) {
    ProcessResult none =
        run_sv_in(dir.path(), {line}, {{"SVROOT", root.path()}, {"SVBAS", dir.path()}});
    EXPECT_EQ(none.exit_code, 3) << none.out;
    EXPECT_TRUE(has(none.out, "I can't find the PLAIN base file!\n")) << none.out;
    EXPECT_FALSE(std::filesystem::exists(dir.file("prog.log")));
  }
}

TEST_F(BaseFileTest, BaseMadeFromNothingLoadsBack) {
  // A base of nothing but the primitives (the job has no name, so the base
  // is svout.bas) loads back, and a base-making run can load a base too.
  TempDir dir;
  ProcessResult bare = run_sv_in(dir.path(), {"-i", "\\storebase"});
  ASSERT_EQ(bare.exit_code, 0) << bare.out;
  ASSERT_TRUE(std::filesystem::exists(dir.file("svout.bas")));
  for (std::vector<std::string> args :
       {std::vector<std::string>{"&svout \\say \"loaded\"; finish"},
        std::vector<std::string>{"-i", "&svout \\say \"loaded\"; finish"}}) {
    ProcessResult r = run_sv_in(dir.path(), args, {{"SVBAS", dir.path()}});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_TRUE(has(r.out, "loaded")) << r.out;
  }
}

}  // namespace
}  // namespace sv::test
