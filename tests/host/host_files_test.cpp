// DOS names on the host's file system: lookup without regard to case, long
// names found from their 8.3 form, the mount root, host paths, and where new
// files are created.
#include "platform/host/host_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/dos/scoped_env.h"
#include "tests/support/process.h"

namespace sv::host {
namespace {

namespace fs = std::filesystem;

// Every test works in a fresh directory of its own, made current.
class HostFiles : public ::testing::Test {
 protected:
  // Members are built in declaration order, so dir_ must stay ahead of cwd_: the directory has to
  // exist before its path is made current. They are destroyed in reverse, so cwd_ goes before the
  // directory it names.
  HostFiles() : cwd_(dir_.path()) {}
  void make(const std::string& relative) { test::make_file(dir_.path(), relative); }
  test::TempDir dir_;
  test::ScopedCwd cwd_;
};

// The part before the dot is cut to eight characters and the part after it to three. Names with
// two dots or none, and the parent directory, come back unchanged.
TEST(ShortComponent, EightPlusThree) {
  EXPECT_EQ(short_component("myfontfamily.sv"), "myfontfa.sv");
  EXPECT_EQ(short_component("verylongname.data"), "verylong.dat");
  EXPECT_EQ(short_component("a.b.c"), "a.b.c");
  EXPECT_EQ(short_component("README"), "README");
  EXPECT_EQ(short_component(".."), "..");
}

TEST_F(HostFiles, ComponentsMatchWithoutRegardToCase) {
  make("Sub/MyFile.SV");
  EXPECT_EQ(find_existing("sub\\myfile.sv"), "Sub/MyFile.SV");
  EXPECT_EQ(find_existing("SUB/MYFILE.SV"), "Sub/MyFile.SV");
  // Each component takes its spelling from the disk, while "." and ".." stay in the result instead
  // of being folded away.
  EXPECT_EQ(find_existing(".\\sub\\..\\Sub\\myfile.sv"), "./Sub/../Sub/MyFile.SV");
  EXPECT_EQ(find_existing("sub\\other.sv"), std::nullopt);
  std::FILE* f = open_file("SUB\\myfile.sv", "rt");
  ASSERT_NE(f, nullptr);
  // The byte read ties the stream to the file that make() created, which a non-null pointer alone
  // would not show.
  EXPECT_EQ(std::getc(f), 'x');
  std::fclose(f);
}

TEST_F(HostFiles, ExactSpellingWinsOverOtherCases) {
  make("a.sv");
  make("A.sv");
  EXPECT_EQ(find_existing("A.sv"), "A.sv");
  // Neither file has this exact spelling and both match without case, so "A" (65) comes before "a"
  // (97). The test needs a file system that tells the two names apart.
  EXPECT_EQ(find_existing("a.SV"), "A.sv");  // the first in byte order
}

// "myfontfamily" cut to eight letters is "myfontfa". The same rule holds for directories, so
// "verylong" leads into "verylongdirectory".
TEST_F(HostFiles, LongNamesFoundFromTheirUniqueShortForm) {
  make("myfontfamily.sv");
  make("verylongdirectory/Inner.sv");
  EXPECT_EQ(find_existing("myfontfa.sv"), "myfontfamily.sv");
  EXPECT_EQ(find_existing("MYFONTFA.SV"), "myfontfamily.sv");
  EXPECT_EQ(find_existing("verylong\\inner.sv"), "verylongdirectory/Inner.sv");
  // A long name is not taken for its short form: it finds only itself.
  EXPECT_EQ(find_existing("myfontfamous.sv"), std::nullopt);
}

TEST_F(HostFiles, AmbiguousShortFormsFindNothing) {
  make("myfontfamily.sv");
  make("myfontfamous.sv");
  EXPECT_EQ(find_existing("myfontfa.sv"), std::nullopt);
  EXPECT_EQ(find_existing("myfontfamily.sv"), "myfontfamily.sv");
  make("myfontfa.sv");  // an entry of that very name decides
  EXPECT_EQ(find_existing("myfontfa.sv"), "myfontfa.sv");
}

TEST_F(HostFiles, DriveLettersAndLeadingSeparatorsResolveUnderTheMountRoot) {
  make("root/quorx/SVBASES/sv.poo");
  std::string root = fs::current_path().string() + "/root";
  test::ScopedEnv env("SVROOT", root.c_str());
  EXPECT_EQ(mount_root(), root);
  const std::string pool = root + "/quorx/SVBASES/sv.poo";
  // The drive letter is dropped whichever it is, and a name without a separator after the colon
  // also starts at the root, since drives have no current directory of their own here.
  for (const char* name :
       {"\\quorx\\svbases\\sv.poo", "c:\\QUORX\\svbases\\SV.POO", "D:\\quorx\\svbases\\sv.poo",
        "/quorx/svbases/sv.poo", "c:quorx/svbases/sv.poo"})
    EXPECT_EQ(find_existing(name), pool) << name;
  EXPECT_TRUE(is_readable_file("c:\\quorx\\svbases\\sv.poo"));
  EXPECT_EQ(find_existing("c:"), root);
}

TEST(MountRoot, BesideTheProgramByDefault) {
  // Both sides are made canonical, so the test compares directories and not the spelling of their
  // paths. An empty SVROOT must count as none.
  test::ScopedEnv env("SVROOT", nullptr);
  // The test program lives in the build tree's tests/, beside bin/.
  EXPECT_EQ(fs::weakly_canonical(mount_root()), fs::weakly_canonical(SV_DATA_DIR));
  test::ScopedEnv empty("SVROOT", "");
  EXPECT_EQ(fs::weakly_canonical(mount_root()), fs::weakly_canonical(SV_DATA_DIR));
}

TEST_F(HostFiles, HostAbsolutePathsWhoseDirectoryExists) {
  make("Fonts/cmr10.sv");
  std::string here = fs::current_path().string();
  // A leading slash usually means the mount root, but a path whose directory exists on the host is
  // taken as it stands, still with case ignored.
  EXPECT_EQ(find_existing(here + "/fonts/CMR10.sv"), here + "/Fonts/cmr10.sv");
  EXPECT_EQ(find_existing(here + "\\Fonts\\cmr10.sv"), here + "/Fonts/cmr10.sv");
  EXPECT_EQ(absolute_path("fonts/cmr10.sv"), here + "/Fonts/cmr10.sv");
}

TEST_F(HostFiles, NewFilesKeepTheSpellingGiven) {
  make("Out/existing.TXT");
  // The directory takes its spelling from the disk, and only the new last component keeps the one
  // given.
  EXPECT_EQ(path_for_writing("out\\NewFile.Log"), "Out/NewFile.Log");
  // An existing file is matched without case, so writing reuses it and no second file appears that
  // differs only in case.
  EXPECT_EQ(path_for_writing("OUT\\EXISTING.txt"), "Out/existing.TXT");
  EXPECT_EQ(path_for_writing("missing\\x.log"), std::nullopt);
  std::FILE* f = open_file("out\\NewFile.Log", "wt");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_TRUE(fs::exists("Out/NewFile.Log"));
  EXPECT_EQ(open_file("missing\\x.log", "wb"), nullptr);
}

TEST_F(HostFiles, DirectoriesAreNotFilesToRead) {
  make("dir/x");
  // On Linux fopen can open a directory for reading and fail only at the first read, so the
  // refusal has to come from open_file itself.
  EXPECT_EQ(open_file("dir", "rb"), nullptr);
  EXPECT_FALSE(is_readable_file("DIR"));
  EXPECT_TRUE(is_readable_file("DIR/X"));
}

// A name spelt as on disk opens at once, any other is looked up; which file
// opened is told by what it holds. A directory reads as nothing either way.
TEST_F(HostFiles, FilesToReadOpenAsTheyAreFound) {
  const std::string here = fs::current_path().string();
  test::make_file(here, "Fonts/Sub/a.sv", "exact");
  test::make_file(here, "root/quorx/b.sv", "mounted");
  test::make_file(here, "Fonts/Dir.sv/x");
  test::ScopedEnv env("SVROOT", (here + "/root").c_str());
  struct Case {
    std::string name;
    const char* holds;  // nullptr: nothing opens
  } cases[] = {
      {here + "/Fonts/Sub/a.sv", "exact"},
      {here + "\\fonts\\SUB\\A.SV", "exact"},
      {"Fonts/Sub/a.sv", "exact"},
      {"FONTS\\sub\\a.sv", "exact"},
      {"/quorx/b.sv", "mounted"},
      {"c:\\QUORX\\B.sv", "mounted"},
      {here + "/Fonts/Dir.sv", nullptr},
      {"fonts/dir.sv", nullptr},
      {here + "/Fonts/Sub/none.sv", nullptr},
      {"Fonts/a.sv/none", nullptr},
  };
  for (const Case& c : cases) {
    std::FILE* f = open_file(c.name, "rb");
    if (c.holds == nullptr) {
      EXPECT_EQ(f, nullptr) << c.name;
      if (f != nullptr) std::fclose(f);
      continue;
    }
    ASSERT_NE(f, nullptr) << c.name;
    char text[16] = {};
    EXPECT_EQ(std::string(text, std::fread(text, 1, sizeof text, f)), c.holds) << c.name;
    std::fclose(f);
  }
}

}  // namespace
}  // namespace sv::host
