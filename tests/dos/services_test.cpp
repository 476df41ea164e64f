// The services: the editor hand-off, dynamic arrays, the processor check,
// the break handler, console lines and the date.
#include "platform/dos/services.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "tests/dos/scoped_env.h"
#include "tests/support/process.h"

namespace sv::dos {
namespace {

// Checks the services by what they leave behind: returned text, files in a temporary directory,
// exit codes and signal state. Calls that end the process run inside EXPECT_EXIT, which executes
// them in a child, so the test itself goes on. The environment and the current directory belong to
// the whole process, so scoped objects change them and put them back.
TEST(EditTemplate, Escapes) {
  const std::tuple<const char*, const char*> cases[] = {
      {"%2(%1)%x%%", "c:\\work\\a.sv(17)%"},
      {"quorxed %1 %2 %3", "quorxed 17 c:\\work\\a.sv c:\\work\\a.log"},
      {"ed %", "ed "},  // a lone percent at the end writes nothing
      {"100%%%3", "100%c:\\work\\a.log"},
      {"", ""},
  };
  for (const auto& [templ, out] : cases)
    EXPECT_EQ(expand_edit_template(templ, 17, "c:\\work\\a.sv", "c:\\work\\a.log"), out) << templ;
}

class EditHandOff : public ::testing::Test {
 protected:
  EditHandOff() : cwd_(dir_.path()), root_(std::filesystem::current_path().string()) {
    request_.requested = true;
    request_.command_file = "edit.cmd";
    request_.input_name = "Fonts/a";
    request_.line_number = 17;
    test::make_file(dir_.path(), "Fonts/a.sv");
  }
  test::TempDir dir_;
  // Must follow dir_: members are destroyed in reverse, so the process leaves the directory before
  // dir_ is destroyed.
  test::ScopedCwd cwd_;
  // Read after cwd_ has switched, so it holds the directory as the system itself spells it.
  std::string root_;
  EditRequest request_;
};

TEST_F(EditHandOff, DefaultTemplateWithFullNames) {
  test::ScopedEnv editor("QUORXED", "");  // empty: the default template
  request_.log_name = "a.log";
  ASSERT_TRUE(write_edit_command(request_));
  EXPECT_EQ(dir_.read("edit.cmd"), "quorxed 17 " + root_ + "/Fonts/a.sv " + root_ + "/a.log\n");
}

TEST_F(EditHandOff, TemplateFromTheEnvironmentAndNoLog) {
  test::ScopedEnv editor("QUORXED", "vi +%1 %2%3");
  ASSERT_TRUE(write_edit_command(request_));
  EXPECT_EQ(dir_.read("edit.cmd"), "vi +17 " + root_ + "/Fonts/a.sv\n");
}

TEST_F(EditHandOff, NothingWrittenWhenAnythingIsMissing) {
  EditRequest not_asked = request_;
  not_asked.requested = false;
  EditRequest no_file = request_;
  no_file.command_file = "";
  EditRequest too_long = request_;
  // With the added ".sv" the name has 256 characters.
  too_long.input_name = std::string(253, 'a');
  EditRequest no_directory = request_;
  no_directory.input_name = "missing/a";
  EditRequest unwritable = request_;
  unwritable.command_file = "missing/edit.cmd";
  for (const EditRequest& r : {not_asked, no_file, too_long, no_directory, unwritable})
    EXPECT_FALSE(write_edit_command(r));
  EXPECT_FALSE(std::filesystem::exists("edit.cmd"));
}

TEST_F(EditHandOff, EndsWithTheRunHistory) {
  EXPECT_EXIT(edit_hand_off(request_, 2), ::testing::ExitedWithCode(2), "");
  // The child wrote the file, but both processes share the directory.
  EXPECT_TRUE(std::filesystem::exists("edit.cmd"));
  request_.requested = false;
  EXPECT_EXIT(edit_hand_off(request_, 1), ::testing::ExitedWithCode(1), "");
}

// The largest size accepted is 65535 bytes: 16383 elements of 4 bytes take 65532, while 16384 take
// 65536 and fail, as do 256 times 256.
TEST(DynamicArray, ZeroedBelowTheLimitFatalAtIt) {
  std::unique_ptr<std::byte[]> a = new_dynamic_array(65535, 1);
  EXPECT_EQ(a[0], std::byte{0});
  EXPECT_EQ(a[65534], std::byte{0});
  std::unique_ptr<int32_t[]> w = new_dynamic_array_of<int32_t>(16383);
  EXPECT_EQ(w[16382], 0);
  EXPECT_EXIT(new_dynamic_array(256, 256), ::testing::ExitedWithCode(254),
              "\nDYN: array too big\n");
  EXPECT_EXIT(new_dynamic_array_of<int32_t>(16384), ::testing::ExitedWithCode(254),
              "DYN: array too big");
  // 0x10000001 * 16 is 0x100000010, which would look like 16 if cut to 32 bits.
  EXPECT_EXIT(new_dynamic_array(0x10000001, 16), ::testing::ExitedWithCode(254),
              "DYN: array too big");  // the product does not wrap
}

TEST(ProcessorCheck, PassesOnTheHostAndEndsWith88OtherWise) {
  check_processor();
  EXPECT_EXIT(processor_too_old(), ::testing::ExitedWithCode(88), "");
}

TEST(BreakHandler, StoresTheValueAndTheProgramGoesOn) {
  volatile std::sig_atomic_t flag = 0, other = 0;
  install_break_handler(&flag, 1);
  // raise returns only after the handler has run, so the flag can be read at once.
  std::raise(SIGINT);
  EXPECT_EQ(flag, 1);
  install_break_handler(&other, 5);
  std::raise(SIGINT);
  EXPECT_EQ(other, 5);
  EXPECT_EQ(flag, 1);
  // The flags are locals, so the handler must be gone before they are.
  install_break_handler(nullptr, 0);
  struct sigaction now;
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

// Reads three lines with standard input from `keys`; exits 0 when they are
// "abcde", "xy" and the end of the input.
void read_three_console_lines(const std::string& keys) {
  std::freopen(keys.c_str(), "r", stdin);
  std::string a, b, c;
  // The rest of the long line, "fgh", is dropped, or the second read would return it; "xy" counts
  // although no line end follows.
  bool ok = read_console_line(a, 5) && read_console_line(b, 5) && !read_console_line(c, 5);
  std::exit(ok && a == "abcde" && b == "xy" ? 0 : 1);
}

TEST(ConsoleLine, CutAtMaxWithoutItsLineEnd) {
  test::TempDir dir;
  dir.write("keys", "abcdefgh\r\nxy");
  EXPECT_EXIT(read_three_console_lines(dir.file("keys")), ::testing::ExitedWithCode(0), "");
}

TEST(Today, SourceDateEpochInUtcElseTheHostClock) {
  {
    // This second is 2023-11-14 22:13:20 in UTC.
    test::ScopedEnv epoch("SOURCE_DATE_EPOCH", "1700000000");
    DateTime d = today();
    EXPECT_EQ(d.year, 2023);
    EXPECT_EQ(d.month, 11);
    EXPECT_EQ(d.day, 14);
    EXPECT_EQ(d.hour, 22);
    EXPECT_EQ(d.minute, 13);
  }
  // Text that is not a number falls back to the host clock, in local time.
  test::ScopedEnv bad("SOURCE_DATE_EPOCH", "soon");
  std::time_t now = std::time(nullptr);
  std::tm local;
  localtime_r(&now, &local);
  EXPECT_EQ(today().year, local.tm_year + 1900);
}

}  // namespace
}  // namespace sv::dos
