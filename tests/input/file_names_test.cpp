// File names: the home drive, the three parts of a scanned name, packing,
// opening along the search path, asking for another name, the job name, the
// log and its first line.
#include "interp/input/file_names.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/dos/services.h"
#include "pool_strings.h"
#include "tests/input/input_fixture.h"

namespace sv::test {
namespace {

// The drive letter takes the place of "@" and the colon stays. With drive 0 both characters go,
// which leaves a name starting at its backslash.
TEST(HomeDrive, AtColonPrefix) {
  struct Case {
    const char* name;
    char drive;
    const char* expected;
  };
  const Case cases[] = {
      {"@:\\quorx\\svbases\\plain.bas", 'd', "d:\\quorx\\svbases\\plain.bas"},
      {"@:\\quorx\\svbases\\plain.bas", 0, "\\quorx\\svbases\\plain.bas"},
      {"@:", 'c', "c:"},
      {"@x\\y", 'd', "@x\\y"},  // no colon: an ordinary name
      {"a@:b", 'd', "a@:b"},    // only a prefix counts
  };
  for (const Case& c : cases)
    EXPECT_EQ(on_home_drive(c.name, c.drive), c.expected) << c.name << " drive " << c.drive;
}

// Sets an environment variable for one test and restores it afterwards.
class ScopedEnv {
 public:
  // Only the pointer to the name is kept, so the string passed must outlive this object, as a
  // literal does.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // The old value is copied because setenv may invalidate the pointer that getenv returned.
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::string old_;
  // Tells a variable that was unset from one that was set but empty, so that the destructor
  // removes the first and restores the second.
  bool had_ = false;
};

using FileNamesTest = InputFixture;

TEST_F(FileNamesTest, DefaultBaseNameOpensOnTheHomeDriveOrWithout) {
  // Drive letters and a leading backslash both resolve under the mount root.
  TempDir root;
  ScopedEnv mount("SVROOT", root.path());
  ASSERT_EQ(std::system(("mkdir -p " + root.path() + "/quorx/svbases").c_str()), 0);
  root.write("quorx/svbases/plain.bas", "base");
  for (char drive : {'d', '\0'}) {
    in.options.home_drive = drive;
    in.files.set_file_name("@:\\quorx\\svbases\\plain.bas");
    dos::FileVar base = dos::make_file_var("", 1);
    ASSERT_TRUE(in.files.open_binary_in(base)) << "drive " << drive;
    // The file variable keeps the DOS name that was asked for, not the host path it resolved to.
    EXPECT_EQ(base.name, drive ? "d:\\quorx\\svbases\\plain.bas" : "\\quorx\\svbases\\plain.bas");
    // The first byte of "base" shows that the file under the mount root was really opened.
    EXPECT_EQ(base.look_ahead(), 'b');
    in.files.close_stream(base);
  }
}

TEST_F(FileNamesTest, ScannedNameHasThreeParts) {
  struct Case {
    const char* line;
    const char* dir;
    const char* name;
    const char* ext;
    int stop;  // level_pos afterwards, counted from the line's start
  };
  // The extension starts at the first dot after the last separator, so "a.b.c" splits into "a" and
  // ".b.c". Leading blanks are skipped but counted in the stop: two blanks and the four letters of
  // "name" give 6. The character that ends a name is left unread.
  const Case cases[] = {
      {"a.b.c", "", "a", ".b.c", 5},
      {"dir/x.y", "dir/", "x", ".y", 7},
      {"c:\\fonts\\cmr10", "c:\\fonts\\", "cmr10", "", 14},
      {"a.b/c.d", "a.b/", "c", ".d", 7},    // a slash forgets the extension so far
      {"  name;rest", "", "name", "", 6},   // stops before ";"
      {"name%comment", "", "name", "", 4},  // and before "%"
      {"x.sv more", "", "x", ".sv", 4},     // a blank ends the name
      {"", "", "", "", 0},
  };
  for (const Case& c : cases) {
    // Each case starts from a reset input stack, so nothing of the line before it can affect the
    // scan.
    in.input.init_input();
    set_line(c.line);
    in.files.scan_file_name();
    EXPECT_EQ(text(in.files.parsed_dir), c.dir) << c.line;
    EXPECT_EQ(text(in.files.parsed_name), c.name) << c.line;
    EXPECT_EQ(text(in.files.parsed_ext), c.ext) << c.line;
    EXPECT_EQ(in.input.current.level_pos - in.input.current.level_start, c.stop) << c.line;
  }
  // Missing parts are the empty string itself, so they can be tested for.
  in.input.init_input();
  set_line("plain");
  in.files.scan_file_name();
  EXPECT_EQ(in.files.parsed_dir, PoolString::EmptyString);
  EXPECT_EQ(in.files.parsed_ext, PoolString::EmptyString);
}

TEST_F(FileNamesTest, PackedNameAndItsString) {
  set_line("Fonts/Logo.SV");
  in.files.scan_file_name();
  in.files.pack_name(in.files.parsed_name, in.files.parsed_dir, in.files.parsed_ext);
  EXPECT_EQ(in.files.file_name_text(), "Fonts/Logo.SV");
  EXPECT_EQ(in.files.file_name[in.files.file_name_length], ' ');  // blank padded
  // The string names the file as it is spelt: the host tells names apart by case.
  EXPECT_EQ(text(in.files.name_as_string()), "Fonts/Logo.SV");

  // Names are cut at 255 characters.
  in.files.set_file_name(std::string(300, 'x'));
  EXPECT_EQ(in.files.file_name_length, 255);
  EXPECT_EQ(in.files.file_name_text(), std::string(255, 'x'));

  // Without room in the pool the name becomes "?".
  in.files.set_file_name("long-enough-name");
  in.pool.pool_size = in.pool.pool_used + 3;
  EXPECT_EQ(in.files.name_as_string(), '?');
}

TEST_F(FileNamesTest, InputFileIsFoundAlongTheSearchPath) {
  TempDir library;
  library.write("shapes.sv", "first line\n");
  ScopedEnv path(input_path_variable, "/nonexistent;" + library.path());
  in.files.run_name = PoolString::DefaultJobName;  // keeps the log out of this test
  set_line("shapes");
  in.files.begin_input_file();
  EXPECT_EQ(in.input.open_files, 1);
  // The name is the path found, as it is spelt.
  const std::string found = library.path() + "/shapes.sv";
  EXPECT_EQ(text(in.input.current.level_name), found);
  EXPECT_EQ(in.input.line_number, 1);
  const InputLevel& level = in.input.current;
  EXPECT_EQ(std::string(in.input.line_buffer.begin() + level.level_start,
                        in.input.line_buffer.begin() + level.level_end),
            "first line");
  EXPECT_EQ(in.input.line_buffer[level.level_end], InputStack::end_line_char);
  EXPECT_EQ(in.input.paren_depth, 1);
  EXPECT_NE(terminal().find("(" + found), std::string::npos) << terminal();
}

TEST_F(FileNamesTest, FirstInputFileNamesTheJobAndTheLog) {
  dir.write("Story.sv", "beginning\n");
  set_line("Story.sv  % a comment");
  in.files.begin_input_file();
  EXPECT_EQ(text(in.files.run_name), "Story");
  EXPECT_TRUE(in.files.log_open);
  // Both named as they are on disk.
  EXPECT_EQ(text(in.files.log_name), "Story.log");
  EXPECT_EQ(text(in.input.current.level_name), "Story.sv");
  EXPECT_EQ(in.pool.string_refs[in.input.current.level_name], StringPool::permanent_ref);
  EXPECT_EQ(in.printer.target, to_both);
  in.files.close_log();
  EXPECT_FALSE(dir.read("Story.log").empty());
}

TEST_F(FileNamesTest, MissingFileAsksForAnotherNameWithTheInputExtension) {
  dir.write("real.sv", "x\n");
  in.files.run_name = PoolString::DefaultJobName;
  // This mode runs past errors but still asks for a missing file's name, unlike mode_no_stop in
  // the next test.
  in.errors.interaction_mode = mode_scroll;
  // The fixture hands this line to the prompt. Its leading blanks are skipped and the missing
  // extension is filled in, so "  real" opens real.sv.
  typed = {"  real"};
  set_line("imaginary");
  in.files.begin_input_file();
  EXPECT_EQ(text(in.input.current.level_name), "real.sv");
  EXPECT_EQ(in.input.open_files, 1);
  EXPECT_EQ(in.input.input_depth, 1);  // the failed level was closed again
  const std::string shown = terminal();
  EXPECT_NE(shown.find("imaginary.sv"), std::string::npos) << shown;
  EXPECT_NE(shown.find(text(PoolString::PromptFileName)), std::string::npos) << shown;
}

TEST_F(FileNamesTest, MissingFileIsFatalWhenTheModeNeverStops) {
  in.files.run_name = PoolString::DefaultJobName;
  in.errors.interaction_mode = mode_no_stop;
  set_line("imaginary");
  EXPECT_THROW(in.files.begin_input_file(), EndOfRun);
  // The fixture starts with a clean history, so the fatal mark must come from this failure.
  EXPECT_EQ(in.errors.run_history, history_fatal);
}

TEST_F(FileNamesTest, LogFirstLineHoldsBannerDateAndTheFirstLine) {
  // 5 March 1991, 07:04 UTC: one-digit day, hour and minute.
  ScopedEnv epoch("SOURCE_DATE_EPOCH", "668156640");
  const dos::DateTime now = dos::today();
  auto& internal = in.symbols.internal;
  // Internal quantities are scaled numbers, hence the factor unity. These four hold the year,
  // month, day and minutes since midnight.
  internal[14] = now.year * unity;
  internal[15] = now.month * unity;
  internal[16] = now.day * unity;
  // For 07:04 this is 7 * 60 + 4 = 424 minutes, which the log's first line must turn back into
  // hours and minutes.
  internal[17] = (now.hour * 60 + now.minute) * unity;
  in.base_ident = PoolString::BaseMakerIdent;
  set_line("first words");
  in.files.run_name = PoolString::DefaultJobName;
  in.files.open_transcript();
  EXPECT_EQ(in.printer.target, to_both);  // was to_terminal
  in.files.close_log();

  std::ifstream log(dir.file(text(in.files.log_name)));
  std::string first, second;
  std::getline(log, first);
  std::getline(log, second);
  // Hour and minute are padded to two digits, but the day is not.
  EXPECT_EQ(first, "This is SCRIVELLE, Version 2.0 [3a]" + text(in.base_ident) +
                       text(PoolString::LogDateIntro) + "5 MAR 1991 07:04");
  // The log's second line repeats the input line that was current when the log was opened.
  EXPECT_EQ(second, text(PoolString::FirstLineIntro) + "first words");
}

TEST_F(FileNamesTest, OutputNameIsTheJobNameWithTheExtension) {
  set_line("job");
  in.files.scan_file_name();
  // The output name is built from the job name, so the name just scanned has to be stored there
  // first.
  in.files.run_name = in.files.parsed_name;
  in.files.make_output_name(PoolString::LogExtension);
  EXPECT_EQ(in.files.file_name_text(), "job" + text(PoolString::LogExtension));
}

}  // namespace
}  // namespace sv::test
