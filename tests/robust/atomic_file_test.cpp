// Output files that appear whole or not at all: the real name keeps its old
// content until commit, a discarded or destroyed file leaves nothing behind,
// a replaced file keeps its permissions, symbolic links and devices are
// written through, and the removal of open temporaries at a stop.
#include "platform/dos/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace sv::test {
namespace {

using dos::AtomicFile;

TEST(AtomicFile, RealNameChangesOnlyAtCommit) {
  TempDir dir;
  dir.write("font.tfm", "old");
  std::string path = dir.path() + "/font.tfm";
  AtomicFile file;
  ASSERT_TRUE(file.open(path));
  EXPECT_EQ(file.path(), path);
  std::fputs("new content", file.stream());
  std::fflush(file.stream());
  EXPECT_EQ(dir.read("font.tfm"), "old");
  // The temporary is hidden, beside the real name, and carries it.
  std::vector<std::string> names = directory_entries(dir.path());
  ASSERT_EQ(names.size(), 2u);
  std::string temporary = names[0] == "font.tfm" ? names[1] : names[0];
  EXPECT_EQ(temporary.rfind(".font.tfm.part-", 0), 0u) << temporary;
  ASSERT_TRUE(file.commit());
  EXPECT_EQ(dir.read("font.tfm"), "new content");
  EXPECT_EQ(directory_entries(dir.path()), std::vector<std::string>{"font.tfm"});
  EXPECT_FALSE(file.commit());  // nothing open any more
}

TEST(AtomicFile, DiscardDestroyAndExitLeaveThePreviousFile) {
  TempDir dir;
  dir.write("a.gf", "previous");
  std::string path = dir.path() + "/a.gf";
  {
    AtomicFile file;
    ASSERT_TRUE(file.open(path));
    std::fputs("half", file.stream());
    file.discard();
    file.discard();
  }
  {
    AtomicFile file;
    ASSERT_TRUE(file.open(path));
    std::fputs("half", file.stream());
  }
  // A child that calls exit() with the file still open.
  pid_t pid = fork();
  if (pid == 0) {
    static AtomicFile file;
    if (!file.open(dir.path() + "/b.gf")) _exit(2);
    std::fputs("half", file.stream());
    std::exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(dir.read("a.gf"), "previous");
  EXPECT_EQ(directory_entries(dir.path()), std::vector<std::string>{"a.gf"});
}

TEST(AtomicFile, SignalRemovalTakesEveryOpenTemporary) {
  TempDir dir;
  AtomicFile first, second;
  ASSERT_TRUE(first.open(dir.path() + "/one"));
  ASSERT_TRUE(second.open(dir.path() + "/two"));
  EXPECT_EQ(directory_entries(dir.path()).size(), 2u);
  dos::discard_temporaries_now();
  EXPECT_TRUE(directory_entries(dir.path()).empty());
  EXPECT_FALSE(first.commit());  // its temporary is gone: the rename fails
  EXPECT_TRUE(directory_entries(dir.path()).empty());
}

TEST(AtomicFile, ReplacedFileKeepsItsMode) {
  TempDir dir;
  dir.write("x.pk", "old");
  std::string path = dir.path() + "/x.pk";
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  AtomicFile file;
  ASSERT_TRUE(file.open(path));
  ASSERT_TRUE(file.commit());
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(AtomicFile, LinksAndDevicesAreWrittenThrough) {
  TempDir dir;
  dir.write("target", "old");
  ASSERT_EQ(symlink("target", (dir.path() + "/link").c_str()), 0);
  AtomicFile file;
  ASSERT_TRUE(file.open(dir.path() + "/link"));
  std::fputs("via link", file.stream());
  ASSERT_TRUE(file.commit());
  EXPECT_EQ(dir.read("target"), "via link");
  struct stat info {};
  ASSERT_EQ(lstat((dir.path() + "/link").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));

  AtomicFile device;
  ASSERT_TRUE(device.open("/dev/null"));
  EXPECT_TRUE(device.temporary().empty());
  std::fputs("gone", device.stream());
  EXPECT_TRUE(device.commit());
}

TEST(AtomicFile, OpenFailuresKeepErrno) {
  TempDir dir;
  struct Case {
    std::string path;
    int error;
  };
  for (const Case& c : {Case{dir.path() + "/missing/x.gf", ENOENT}, Case{"", ENOENT},
                        Case{dir.path() + "/", EISDIR}}) {
    AtomicFile file;
    errno = 0;
    EXPECT_FALSE(file.open(c.path)) << c.path;
    EXPECT_EQ(errno, c.error) << c.path;
    EXPECT_EQ(file.stream(), nullptr);
  }
}

}  // namespace
}  // namespace sv::test
