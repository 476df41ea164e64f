// The host stand-ins under the paging backend: DOS memory blocks, the
// expanded-memory manager, the temporary file, and the environment
// variables that size the emulated memories.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/dos/paging.h"
#include "platform/host/dos_memory.h"
#include "platform/host/ems.h"
#include "platform/host/temp_file.h"
#include "tests/support/process.h"

namespace sv::host {
namespace {

TEST(DosMemory, FirstFitFreeAndMerge) {
  DosMemory dos(10 * 1024);  // 640 paragraphs
  EXPECT_EQ(dos.largest_free_block(), 640);
  // Sizes are in paragraphs of 16 bytes, and so are segment numbers. 64 paragraphs make the 1024
  // bytes between the addresses of a and b, and the three blocks together take 192.
  uint16_t a = dos.allocate(64), b = dos.allocate(64), c = dos.allocate(64);
  EXPECT_EQ(a, DosMemory::first_segment);
  EXPECT_EQ(b, a + 64);
  EXPECT_EQ(c, b + 64);
  EXPECT_EQ(dos.address(b) - dos.address(a), 1024);
  EXPECT_EQ(dos.largest_free_block(), 640 - 192);
  // One paragraph more than the whole memory, and then none at all: both are refused with segment
  // 0.
  EXPECT_EQ(dos.allocate(641), 0);
  EXPECT_EQ(dos.allocate(0), 0);

  EXPECT_TRUE(dos.free(a));
  EXPECT_FALSE(dos.free(a));       // not allocated any more
  EXPECT_FALSE(dos.free(a + 1));   // does not start a block
  EXPECT_EQ(dos.allocate(32), a);  // first fit reuses the hole
  // Gives back the 32 paragraphs, so that the hole at a has its full 64 again. Freeing c then
  // joins 64 to the 448 at the end, which makes 512, and freeing b closes the gap between 64 and
  // 512.
  EXPECT_TRUE(dos.free(a));
  EXPECT_TRUE(dos.free(c));  // merges with the free rest
  EXPECT_EQ(dos.largest_free_block(), 640 - 128);
  EXPECT_TRUE(dos.free(b));  // joins both neighbours
  EXPECT_EQ(dos.largest_free_block(), 640);
}

TEST(DosMemory, SizeIsCappedAtConventionalMemory) {
  // Four megabytes would be 262144 paragraphs, far more than lie between the two segments.
  DosMemory dos(4u << 20);
  EXPECT_EQ(dos.total_paragraphs(), DosMemory::end_segment - DosMemory::first_segment);
}

// The status comes back in ah, where the function number was, so the registers must be filled anew
// before each call. Other results stay in `r` for the caller.
uint8_t call(ExpandedMemory& ems, EmsRegisters& r) {
  ems.interrupt_67h(r);
  return r.ah;
}

TEST(ExpandedMemory, DeviceTest) {
  // A page count of -1 stands for a machine without the manager, where even the right device name
  // can't be opened.
  ExpandedMemory present(4), absent(-1);
  int h = present.open_device("emmxxxx0");  // device names ignore case
  ASSERT_GE(h, 0);
  // Bit 7 tells a character device from a disk file that happens to have the same name.
  EXPECT_TRUE(present.device_information(h) & 0x80);
  EXPECT_EQ(present.output_status(h), 0xFF);
  present.close_device(h);
  EXPECT_EQ(present.output_status(h), 0);
  EXPECT_LT(present.open_device("EMMXXXX1"), 0);
  EXPECT_LT(absent.open_device("EMMXXXX0"), 0);
}

TEST(ExpandedMemory, FunctionsAndTheirStatus) {
  ExpandedMemory ems(4);
  // The registers are listed in the order ah, al, bx, dx, and those left out are zero.
  EmsRegisters r{0x40};
  EXPECT_EQ(call(ems, r), ems_ok);
  r = {0x41};
  EXPECT_EQ(call(ems, r), ems_ok);
  EXPECT_EQ(r.bx, 0xD000);
  r = {0x46};
  EXPECT_EQ(call(ems, r), ems_ok);
  EXPECT_EQ(r.al, 0x40);
  r = {0x47};
  EXPECT_EQ(call(ems, r), ems_bad_function);

  struct Alloc {
    uint16_t pages;
    uint8_t status;
  };
  // Five pages are more than the four that exist. Further down, two pages are refused with a
  // different status, because they exist but only one is still free.
  for (Alloc a : {Alloc{0, ems_zero_pages}, Alloc{5, ems_too_many_pages}}) {
    r = {0x43, 0, a.pages};
    EXPECT_EQ(call(ems, r), a.status) << a.pages;
  }
  r = {0x43, 0, 3};
  ASSERT_EQ(call(ems, r), ems_ok);
  uint16_t handle = r.dx;
  r = {0x43, 0, 2};
  EXPECT_EQ(call(ems, r), ems_not_enough_pages);
  r = {0x42};
  call(ems, r);
  EXPECT_EQ(r.bx, 1);
  EXPECT_EQ(r.dx, 4);

  struct Map {
    uint8_t physical;
    uint16_t logical, handle;
    uint8_t status;
  };
  // Each entry has one wrong field. The handle owns logical pages 0 to 2 and the frame has windows
  // 0 to 3, so 3 and 4 are the first numbers out of range.
  for (Map m : {Map{0, 3, handle, ems_bad_logical_page}, Map{4, 0, handle, ems_bad_physical_page},
                Map{0, 0, uint16_t(handle + 1), ems_bad_handle}, Map{0, 0, 0, ems_bad_handle}}) {
    r = {0x44, m.physical, m.logical, m.handle};
    EXPECT_EQ(call(ems, r), m.status);
  }

  // Two logical pages seen through the same window keep their own bytes;
  // the frame's four windows are independent.
  r = {0x44, 0, 0, handle};
  ASSERT_EQ(call(ems, r), ems_ok);
  std::memset(ems.page_frame(1024), 'a', 1024);
  r = {0x44, 0, 1, handle};
  ASSERT_EQ(call(ems, r), ems_ok);
  std::memset(ems.page_frame(1024), 'b', 1024);
  // Logical page 0 got its 'a' through window 0, which now shows page 1. Mapped to window 3, it
  // must show the same byte at 3 * 16384 + 1024.
  r = {0x44, 3, 0, handle};
  ASSERT_EQ(call(ems, r), ems_ok);
  EXPECT_EQ(*ems.page_frame(3 * 16384 + 1024), 'a');
  EXPECT_EQ(*ems.page_frame(1024), 'b');

  // A handle can be released once. Afterwards all four pages are free again.
  r = {0x45, 0, 0, handle};
  EXPECT_EQ(call(ems, r), ems_ok);
  r = {0x45, 0, 0, handle};
  EXPECT_EQ(call(ems, r), ems_bad_handle);
  r = {0x42};
  call(ems, r);
  EXPECT_EQ(r.bx, 4);
}

// Sets or clears an environment variable for the life of the object.
class ScopedEnv {
 public:
  // Only the pointer to the name is kept, so the name must outlive the object. The old value is
  // copied, since setenv may invalidate what getenv returned. A null `value` clears the variable.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  // Empty if the variable was not set, which differs from being set to an empty string.
  std::optional<std::string> old_;
};

TEST(EmulatedMemorySizes, FromTheEnvironment) {
  struct DosCase {
    const char* text;
    uint32_t bytes;
  };
  // 777 is the fallback for an unset or unreadable value. K multiplies by 1024, so 100K gives
  // 102400, while 2000K is 2048000 and is cut to the maximum.
  for (DosCase c : {DosCase{nullptr, 777}, DosCase{"5000", 5000}, DosCase{"100K", 102400},
                    DosCase{"100k", 102400}, DosCase{"2000K", DosMemory::max_bytes},
                    DosCase{"12M", 777}, DosCase{"", 777}, DosCase{"-5", 777}}) {
    ScopedEnv env("SV_DOS_MEMORY", c.text);
    EXPECT_EQ(dos_memory_from_environment(777), c.bytes) << (c.text ? c.text : "unset");
  }
  struct EmsCase {
    const char* text;
    int pages;
  };
  // Both "0" and "none" turn expanded memory off, with the same -1 that ExpandedMemory takes for
  // an absent manager. Large numbers are cut to 2048 pages, or 32 megabytes.
  for (EmsCase c : {EmsCase{nullptr, 9}, EmsCase{"8", 8}, EmsCase{"0", -1}, EmsCase{"none", -1},
                    EmsCase{"99999", 2048}, EmsCase{"many", 9}}) {
    ScopedEnv env("SV_EMS", c.text);
    EXPECT_EQ(ems_pages_from_environment(9), c.pages) << (c.text ? c.text : "unset");
  }
  // Clears both variables, so that settings in the environment of the test run can't change the
  // defaults.
  ScopedEnv dos_unset("SV_DOS_MEMORY", nullptr), ems_unset("SV_EMS", nullptr);
  dos::EmulatedMemory defaults = dos::EmulatedMemory::from_environment();
  EXPECT_EQ(defaults.dos_bytes, 256u * 1024 + 6144);
  EXPECT_EQ(defaults.ems_pages, dos::default_ems_pages);
}

TEST(TempFile, NamedInTmpAndNeverLeftBehind) {
  sv::test::TempDir dir;
  ScopedEnv tmp("TMP", dir.path().c_str());
  EXPECT_EQ(temp_directory(), dir.path());
  TempFile file;
  ASSERT_TRUE(file.create("vm"));
  EXPECT_EQ(file.name().rfind(dir.path() + "/vm", 0), 0u) << file.name();
  struct stat st;
  // The name is removed while the stream stays open, so the file goes away even if the run breaks
  // off. Writing and reading below still work through the stream.
  EXPECT_NE(::stat(file.name().c_str(), &st), 0);  // already gone from the directory
  ASSERT_EQ(std::fwrite("page", 1, 4, file.stream()), 4u);
  // C requires a repositioning between writing and reading on the same stream.
  std::rewind(file.stream());
  char back[4];
  ASSERT_EQ(std::fread(back, 1, 4, file.stream()), 4u);
  EXPECT_EQ(std::memcmp(back, "page", 4), 0);
  file.close();
  // A second close must do no harm.
  file.close();
  EXPECT_EQ(file.stream(), nullptr);
}

TEST(TempFile, DirectoryFallsBackWhenTmpIsNoDirectory) {
  // The cast gives all three elements one type; a bare nullptr would keep the list from being
  // deduced.
  for (const char* value : {"/no/such/directory", "", static_cast<const char*>(nullptr)}) {
    ScopedEnv tmp("TMP", value);
    EXPECT_EQ(temp_directory(), "/tmp");
  }
}

}  // namespace
}  // namespace sv::host
