// The name rules: 8.3 reduction, devices, default extensions, removing an
// extension, merging, upper-casing, full paths and directory-list searches.
#include "platform/dos/file_names.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/dos/scoped_env.h"
#include "tests/support/process.h"

namespace sv::dos {
namespace {

// Checks the DOS name rules first as plain text and then against real directories. The text rules
// run through tables of input and expected output, and a failing row names its input. The path and
// search tests build a temporary tree with mixed-case names, because a DOS name has to find a host
// file whatever its case. Changes to the current directory and the environment are held by scoped
// objects that live until the end of the test.
struct NamePair {
  const char* in;
  const char* out;
};

TEST(ReduceName, KeepsEightPlusThreePerComponent) {
  // The count starts again after a backslash, a slash or a drive colon: "d:abcdefghijk" keeps "d:"
  // and then eight letters.
  const NamePair cases[] = {
      {"verylongname.data", "verylong.dat"},
      {"c:\\longdirectoryname\\verylongname.data", "c:\\longdire\\verylong.dat"},
      {"d:abcdefghijk", "d:abcdefgh"},
      {"a.b.c", "a.b.c"},  // the extension runs to the separator: "b.c"
      {".\\x", ".\\x"},
      {"..\\abcdefghij.sv", "..\\abcdefgh.sv"},
      {"sub/directoryname/file", "sub/director/file"},
      {"cmr10.pxl   ", "cmr10.pxl"},  // blank padding ends the name
      {"first second", "first"},
  };
  for (const NamePair& c : cases) EXPECT_EQ(reduce_name(c.in), c.out) << c.in;
}

TEST(ReduceName, CutsAt128Characters) {
  std::string deep;
  // This makes 200 characters, with each component short enough to be kept whole, so only the
  // total limit can cut the name.
  for (int i = 0; i < 40; ++i) deep += "abcd\\";
  EXPECT_EQ(reduce_name(deep).size(), 128u);
}

TEST(DeviceNames, RecognisedAfterTheDirectories) {
  // One dot or one colon may follow a device name. A second dot or a real extension makes it an
  // ordinary file name, and so does a number out of range, such as com5.
  const std::pair<const char*, Device> cases[] = {
      {"CON", Device::Console},    {"con.", Device::Console},         {"LPT1:", Device::Printer},
      {"nul", Device::Null},       {"c:\\dev\\prn", Device::Printer}, {"aux:", Device::Auxiliary},
      {"COM4", Device::Auxiliary}, {"nul.pk", Device::None},          {"CONFIG", Device::None},
      {"com5", Device::None},      {"con..", Device::None},           {"lpt1.x", Device::None},
  };
  for (const auto& [name, device] : cases) EXPECT_EQ(device_of(name), device) << name;
}

TEST(DefaultExtension, AddedOnlyWhereNoneIsPresent) {
  const NamePair cases[] = {
      {"x", "x.pxl"},
      {"a.b\\c", "a.b\\c.pxl"},  // a backslash follows the dot
      {"dir.d/c", "dir.d/c.pxl"},
      {"x.", "x."},
      {"nul.pk", "nul.pk"},
      {"CON", "CON"},
      {"con.", "con."},
      {"LPT1:", "LPT1:"},
      {"d:\\fonts\\lpt2", "d:\\fonts\\lpt2"},
      {"CONFIG", "CONFIG.pxl"},
  };
  for (const NamePair& c : cases) EXPECT_EQ(add_default_extension(c.in, "pxl"), c.out) << c.in;
  // The extension may be given with its dot, which is then not doubled.
  EXPECT_EQ(add_default_extension("x", ".pk"), "x.pk");
}

TEST(DefaultExtension, NotAddedWhenTheResultWouldNotFit) {
  std::string fits(124, 'a');  // 124 + ".pxl" = 128 characters
  EXPECT_EQ(add_default_extension(fits, "pxl").size(), 128u);
  // 125 + 4 = 129 characters is one too many, and the name comes back unchanged instead of being
  // cut.
  std::string too_long(125, 'a');
  EXPECT_EQ(add_default_extension(too_long, "pxl"), too_long);
}

TEST(RemoveExtension, CutsAtTheLastDotOfTheLastComponent) {
  // A dot that begins a component does not start an extension, so ".profile" stays whole, and a
  // dot in a directory name is not looked at.
  const NamePair cases[] = {
      {"cmr10.pxl", "cmr10"},
      {"a.b.c", "a.b"},
      {".\\x", ".\\x"},
      {"dir.d\\x", "dir.d\\x"},
      {"c:\\f\\.profile", "c:\\f\\.profile"},
      {"noext", "noext"},
      {"d:\\fonts\\cmr10.pk", "d:\\fonts\\cmr10"},
  };
  for (const NamePair& c : cases) EXPECT_EQ(remove_extension(c.in), c.out) << c.in;
}

TEST(MergeWithDefault, DirectoryAnswersTakeTheDefaultFileName) {
  // An answer ending in a separator or a colon names a place, so it takes the default's file name
  // without the default's own directory. Any other answer stands as given.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"d:\\fonts\\", "c:\\work\\cmr10", "d:\\fonts\\cmr10"},
      {"d:", "c:\\work\\cmr10", "d:cmr10"},
      {"/tmp/out/", "cmr10", "/tmp/out/cmr10"},
      {"d:\\fonts\\x", "c:\\work\\cmr10", "d:\\fonts\\x"},
      {"out", "cmr10", "out"},
      {"", "cmr10", ""},
  };
  for (const auto& [answer, def, out] : cases)
    EXPECT_EQ(merge_with_default(answer, def), out) << answer;
}

TEST(ToUpper, LettersAndTheAccentedOnes) {
  // The high bytes have no common distance to their capitals (25, 10 and 1 places), so they must
  // be mapped one by one. The brace follows z directly and would change if the letter range were
  // one too wide.
  std::string s = "abc\x81\x84\xa4z{1";
  to_upper(s);
  EXPECT_EQ(s, "ABC\x9a\x8e\xa5Z{1");
}

TEST(FullPathName, GivesTheHostPathAsFound) {
  test::TempDir dir;
  test::make_file(dir.path(), "Work/Cmr10.sv");
  test::ScopedCwd cwd(dir.path());
  // Asked for only after the change of directory, so it has the form the system reports and not
  // the one used to create the tree.
  std::string root = std::filesystem::current_path().string();
  std::string out;
  ASSERT_TRUE(full_path_name(out, "work\\cmr10.sv", 255));
  EXPECT_EQ(out, root + "/Work/Cmr10.sv");
  ASSERT_TRUE(full_path_name(out, "work\\new.log", 255));  // not there yet: as given
  EXPECT_EQ(out, root + "/Work/new.log");
  EXPECT_FALSE(full_path_name(out, "missing\\x.sv", 255));
  EXPECT_EQ(out, "");
  // "/Work/Cmr10.sv" is 14 characters, yet a size of root + 14 fails: the size must leave one
  // place more than the name.
  EXPECT_FALSE(full_path_name(out, "work\\cmr10.sv", root.size() + 14));  // does not fit
  EXPECT_TRUE(full_path_name(out, "work\\cmr10.sv", root.size() + 15));
}

TEST(SearchDirectories, FirstDirectoryHoldingTheName) {
  test::TempDir dir;
  test::make_file(dir.path(), "b/x.sv");
  test::make_file(dir.path(), "c/x.sv");
  test::make_file(dir.path(), "root/fonts/cmr10.sv");
  const std::string a = dir.file("a"), b = dir.file("b"), c = dir.file("c");
  // The list also has entries that must do no harm: missing directories, an empty one, and one
  // that already ends in a slash, which must not be doubled.
  std::string list = "missing;" + a + ";;" + b + "/;" + c;
  EXPECT_EQ(search_directories(list, "x.sv"), b + "/x.sv");
  // The file is found whatever its case, but the name comes back as it was asked for.
  EXPECT_EQ(search_directories(a + ";" + c, "X.SV"), c + "/X.SV");
  EXPECT_EQ(search_directories(list, "y.sv"), std::nullopt);
  EXPECT_EQ(search_directories(list, ""), std::nullopt);

  test::ScopedEnv root("SVROOT", dir.file("root").c_str());
  test::ScopedEnv input("SVINPUT", "c:\\fonts");
  // The file is looked for below SVROOT, while the result keeps the DOS form of the path.
  EXPECT_EQ(search_directory_list("SVINPUT", "cmr10.sv"), "c:\\fonts\\cmr10.sv");
  test::ScopedEnv none("SVINPUT", nullptr);
  EXPECT_EQ(search_directory_list("SVINPUT", "cmr10.sv"), std::nullopt);
}

}  // namespace
}  // namespace sv::dos
