// Reading option texts and the first line from the command line.
#include "interp/options.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace sv {
namespace {

// What one read_args call leaves behind: the options as parsed and every character the parser
// printed. Each call starts from fresh Options, so a field that no argument touches shows its
// default.
struct Captured {
  Options options;
  std::string terminal;
};

// args is taken by value because argv needs writable char pointers. They point into these strings,
// which live until the function returns.
Captured read_args(std::vector<std::string> args, const char* svopt = nullptr) {
  Captured c;
  char* buf = nullptr;
  size_t len = 0;
  std::FILE* out = open_memstream(&buf, &len);
  std::vector<char*> argv{const_cast<char*>("sv")};
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The count takes in the program name "sv" but not the closing null pointer: two arguments give
  // 3.
  read_command_line(c.options, svopt, static_cast<int>(args.size() + 1), argv.data(), out);
  // Closing the stream flushes it and settles buf and len, so neither may be read before. The
  // buffer belongs to the caller and is freed once copied.
  std::fclose(out);
  c.terminal.assign(buf, len);
  std::free(buf);
  return c;
}

// A mode_option of -1 means that no mode was chosen; the tests below get 0 to 3 from -b, -n, -s
// and -e.
TEST(Options, DefaultsHoldWithoutArguments) {
  Captured c = read_args({});
  EXPECT_EQ(c.options.mode_option, -1);
  EXPECT_FALSE(c.options.ini_mode);
  EXPECT_EQ(c.options.pool_size, 35000u);
  EXPECT_EQ(c.options.max_line_length, 79);
  EXPECT_EQ(c.options.context_line_width, 72);
  EXPECT_EQ(c.options.context_half_width, 42);
  EXPECT_FALSE(c.options.first_line_pending);
}

// A slash introduces an option just as a dash does. The first argument that is no option starts
// the first line, and the later ones join it with one space between.
TEST(Options, OptionsThenFileNameMakeTheFirstLine) {
  Captured c = read_args({"-i", "/b", "myfont", "extra"});
  EXPECT_TRUE(c.options.ini_mode);
  EXPECT_EQ(c.options.mode_option, 0);
  EXPECT_TRUE(c.options.first_line_pending);
  EXPECT_EQ(c.options.command_line_text, "myfont extra");
  EXPECT_EQ(c.terminal, "");
}

struct OptionCase {
  const char* text;
  bool valid;
  const char* reported;  // the rest of the text shown in the report
  bool pool_range = false;  // the report goes on with the range of -mp
};

// A text counts as valid when nothing at all is printed, so an option that prints by design, such
// as -v, cannot stand in this table. The report starts where reading stuck: "-b/" shows only "/",
// because -b was already accepted, while "-bx" is shown whole.
TEST(Options, ValidityOfOptionTexts) {
  const OptionCase cases[] = {
      {"-b-i", true, ""},
      {"-b -i", true, ""},
      {"-bx", false, "-bx"},
      {"-", false, "-"},
      {"-b/", false, "/"},
      {"-l", false, "-l"},
      {"-mp10000", false, "-mp10000", true},
      {"-mp70000", false, "-mp70000", true},
      {"-mp", false, "-mp", true},
      {"-mx40000", false, "-mx40000"},
      {"-mp:40000", true, ""},
      {"-mp=40000", true, ""},
      {"-mp:=40000", true, ""},
      {"-TRAP", false, "-TRAP"},
      {"-tRAP", false, "-tRAP"},
      {"-Trap", true, ""},
      {"-gh", true, ""},
      {"-gx", false, "-gx"},
      {"-gcc", false, "-gcc"},
      {"-pvQ", true, ""},
      {"-pv:d", true, ""},
      {"-pv1", false, "-pv1"},
      {"-pvab", false, "-pvab"},
      {"-a", false, "-a"},
      {"-a=edit.cmd", true, ""},
  };
  for (const OptionCase& oc : cases) {
    Captured c = read_args({oc.text});
    bool reported = !c.terminal.empty();
    EXPECT_EQ(!reported, oc.valid) << oc.text;
    if (!oc.valid) {
      std::string report = std::string("\n--- Invalid command line option: ") + oc.reported + "\n";
      // The lower bound comes from smallest_pool_size(), so the expected text follows that
      // function if its value changes.
      if (oc.pool_range)
        report += "(-mp takes a pool size from " + std::to_string(smallest_pool_size()) +
                  " to 65500.)\n";
      EXPECT_EQ(c.terminal, report) << oc.text;
    }
  }
}

TEST(Options, ArgumentsSetTheirValues) {
  // "-a:cmd.txt/8" holds two options: the file name ends at the slash. The letters after -pv and
  // -g are stored in lower case, Q as 'q' and V as 'v'.
  Captured c = read_args({"-mp:40000", "-pvQ", "-gV", "-a:cmd.txt/8", "-trap", "-o", "-d", "-n"});
  EXPECT_EQ(c.options.pool_size, 40000u);
  EXPECT_EQ(c.options.home_drive, 'q');
  EXPECT_EQ(c.options.screen_adapter, 'v');
  EXPECT_EQ(c.options.edit_command_file, "cmd.txt");
  EXPECT_TRUE(c.options.eight_bit_input);
  EXPECT_TRUE(c.options.test_mode);
  EXPECT_EQ(c.options.max_line_length, 72);
  EXPECT_EQ(c.options.context_line_width, 64);
  EXPECT_EQ(c.options.context_half_width, 32);
  EXPECT_EQ(c.options.screen_width, 100);
  EXPECT_EQ(c.options.screen_depth, 200);
  EXPECT_TRUE(c.options.eight_bit_printable);
  EXPECT_TRUE(c.options.no_expanded_memory);
  EXPECT_EQ(c.options.mode_option, 1);
}

// A refused pool size leaves the default of 35000 in place, and the arguments after it still make
// up the first line.
TEST(Options, InvalidOptionKeepsThePoolSizeAndDropsItsArgument) {
  Captured c = read_args({"-mp10000", "font", "more"});
  EXPECT_EQ(c.options.pool_size, 35000u);
  EXPECT_EQ(c.options.command_line_text, "font more");
}

TEST(Options, OverlongArgumentIsIgnoredAndOverlongLineIsCut) {
  // Both are said on the terminal, so that a long first line does not
  // vanish into a prompt for another.
  std::string huge(200, 'x');
  // Skipping the long argument does not end the options: -s after it still sets the mode.
  Captured c = read_args({huge, "-s", "a"});
  EXPECT_EQ(c.options.mode_option, 2);
  EXPECT_EQ(c.options.command_line_text, "a");
  EXPECT_EQ(c.terminal,
            "\n--- Command line argument skipped: it has 200 characters, more than 128.\n"
            "(A longer first line can be put in a file and the file named.)\n");
  std::string w60(60, 'w');
  // 60 + 1 + 60 + 1 + 6 = 128 characters fill the line, so "y" with its space no longer fits.
  c = read_args({w60, w60, "zzzzzz", "y"});  // exactly 128, then one too many
  EXPECT_EQ(c.options.command_line_text, w60 + " " + w60 + " zzzzzz");
  EXPECT_NE(c.terminal.find("--- Command line cut: the first line would pass 128 characters; "
                            "the arguments from \"y\" on are dropped.\n"),
            std::string::npos)
      << c.terminal;
  // Seven z's would make 129, so that argument is dropped whole, not cut short. "y" goes too,
  // though it would fit after the 121 characters kept.
  c = read_args({w60, w60, "zzzzzzz", "y"});
  EXPECT_EQ(c.options.command_line_text, w60 + " " + w60);
  EXPECT_NE(c.terminal.find("from \"zzzzzzz\" on"), std::string::npos) << c.terminal;
  c = read_args({w60, w60, "zzzzzz"});
  EXPECT_EQ(c.terminal, "");
}

// Text from the environment and the command line both count: ini_mode comes from the first, mode 3
// from -e. A plain word in the environment text neither enters the first line nor causes a report,
// but a bad option there is reported like any other.
TEST(Options, EnvironmentTextStopsQuietlyAtAWord) {
  Captured c = read_args({"-e"}, "-i word -b");
  EXPECT_TRUE(c.options.ini_mode);
  EXPECT_EQ(c.options.mode_option, 3);
  EXPECT_EQ(c.terminal, "");
  c = read_args({"-s"}, "-z");
  EXPECT_NE(c.terminal.find("Invalid command line option: -z"), std::string::npos);
  EXPECT_EQ(c.options.mode_option, 2);
}

TEST(Options, IdentifyPrintsTheLine) {
  Captured c = read_args({"-v"});
  EXPECT_TRUE(c.options.identify_requested);
  EXPECT_EQ(c.terminal, std::string(identification_line) + "\n");
}

}  // namespace
}  // namespace sv
