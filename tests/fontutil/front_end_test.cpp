// The three converters as built programs: the banner, file names from the
// command line or from prompting, the defaults, the null device, the options
// and the exit statuses, and the files they leave.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/fontutil/font_samples.h"
#include "tests/fontutil/pk_reader.h"
#include "tests/fontutil/programs.h"
#include "tests/support/process.h"

namespace sv::font::test {
namespace {

using sv::test::ProcessResult;
using sv::test::TempDir;

const char* bitpak_banner = "This is Bitpak, Version 2.2 [1f]\n";

struct Workspace {
  TempDir dir;
  std::string pxl = build_pxl({drawn(65, -1, 2, px(3), {".*.", "*.*", "***"})});
  Workspace() {
    dir.write("font.pxl", pxl);
    std::filesystem::create_directory(dir.file("sub"));
  }
  ProcessResult run(const std::string& program, std::vector<std::string> args,
                    const std::string& input = "") const {
    return run_in(dir, program, std::move(args), input);
  }
  bool exists(const std::string& name) const { return std::filesystem::exists(dir.file(name)); }
};

// The start of `text`, as long as `expected`.
std::string head(const std::string& text, const std::string& expected) {
  return text.substr(0, expected.size());
}

std::string bitpak_report(const Workspace& w, const std::string& pk_name) {
  return std::to_string(w.pxl.size()) + " bytes read from pixel file.\n" +
         std::to_string(w.dir.read(pk_name).size()) + " bytes written to packed file.\n";
}

TEST(FrontEnd, NamesFromTheCommandLine) {
  Workspace w;
  ProcessResult one = w.run("bitpak", {"font"});
  EXPECT_EQ(one.exit_code, 0);
  EXPECT_EQ(one.out, bitpak_banner + bitpak_report(w, "font.pk"));
  EXPECT_EQ(read_pk(w.dir.read("font.pk")).glyphs.at(65).rows,
            (std::vector<std::string>{".*.", "*.*", "***"}));
  // A second argument naming a directory gets the input's base name.
  ProcessResult into = w.run("bitpak", {"font.pxl", "sub\\"});
  EXPECT_EQ(into.exit_code, 0);
  EXPECT_TRUE(w.exists("sub/font.pk"));
  ProcessResult named = w.run("bitpak", {"font", "other"});
  EXPECT_EQ(named.exit_code, 0);
  EXPECT_TRUE(w.exists("other.pk"));
}

TEST(FrontEnd, PromptsWithDefaults) {
  Workspace w;
  ProcessResult r = w.run("bitpak", {}, "font\n\n");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, bitpak_banner + std::string("Input file = Output file [font.pk] = ") +
                       bitpak_report(w, "font.pk"));
  // A directory answer is merged with the default base name.
  ProcessResult dir = w.run("bitpak", {}, "font.pxl\nsub\\\n");
  EXPECT_EQ(dir.exit_code, 0);
  EXPECT_TRUE(w.exists("sub/font.pk"));
}

TEST(FrontEnd, BlankAnswers) {
  Workspace w;
  // A blank output answer is the null device: nothing is left behind.
  ProcessResult nul = w.run("bitpak", {}, "font\n \n");
  EXPECT_EQ(nul.exit_code, 0);
  EXPECT_NE(nul.out.find("bytes written to packed file."), std::string::npos);
  EXPECT_FALSE(w.exists("font.pk"));
  EXPECT_FALSE(w.exists("nul"));
  // A blank input answer is an empty one: the default, here nothing.
  ProcessResult blank = w.run("bitpak", {}, " \n");
  EXPECT_EQ(blank.exit_code, 3);
  EXPECT_EQ(blank.out, bitpak_banner + std::string("Input file = ") +
                           "Cannot open input file .pxl\n\nInput file = \n");
}

TEST(FrontEnd, FailuresPromptAgainAndTheEndOfInputExits) {
  Workspace w;
  ProcessResult missing = w.run("bitpak", {"missing"});
  EXPECT_EQ(missing.exit_code, 3);
  EXPECT_EQ(missing.out, bitpak_banner + std::string("Cannot open input file missing.pxl\n\n") +
                             "Input file = \n");
  ProcessResult no_dir = w.run("bitpak", {"font", "nodir\\x"}, "font\nout\n");
  EXPECT_EQ(no_dir.exit_code, 0);
  std::string expected = bitpak_banner + std::string("Cannot create output file nodir\\x.pk\n\n") +
                         "Input file = Output file [font.pk] = ";
  EXPECT_EQ(head(no_dir.out, expected), expected);
  EXPECT_TRUE(w.exists("out.pk"));
  // Standard input ending at the output prompt ends the prompt's line.
  ProcessResult at_output = w.run("bitpak", {}, "font\n");
  EXPECT_EQ(at_output.exit_code, 3);
  EXPECT_EQ(at_output.out, bitpak_banner + std::string("Input file = Output file [font.pk] = \n"));
}

TEST(FrontEnd, HelpAndExitZero) {
  Workspace w;
  for (const char* program : {"bitpak", "rastxt", "txtras", "gfrast"})
    for (const char* option : {"--help", "-h", "/?"}) {
      ProcessResult r = w.run(program, {option});
      EXPECT_EQ(r.exit_code, 0) << program << " " << option;
      EXPECT_NE(r.out.find(std::string("Usage: ") + program + " [input["), std::string::npos)
          << r.out;
      EXPECT_NE(r.out.find("Exit status: 0 the output was written; 1 a bad command line"),
                std::string::npos)
          << r.out;
      EXPECT_EQ(r.out.find("Input file"), std::string::npos) << r.out;
    }
  EXPECT_NE(w.run("txtras", {"-h"}).out.find("[input[.chr] [output[.pxl]]]"), std::string::npos);
  EXPECT_FALSE(w.exists("--help.pk"));
}

TEST(FrontEnd, VersionAndBadCommandLines) {
  Workspace w;
  for (const char* program : {"bitpak", "rastxt", "txtras", "gfrast"}) {
    ProcessResult v = w.run(program, {"--version", "font"});
    EXPECT_EQ(v.exit_code, 0) << program;
    EXPECT_EQ(v.out, std::string(program) + " (SCRIVELLE) " SV_VERSION "\n");
  }
  // An unknown option is named, never taken for a file name, and nothing
  // is asked for or written; so are more names than input and output.
  struct Case {
    std::vector<std::string> args;
    const char* said;
  } cases[] = {
      {{"-x", "font"}, "Unknown option -x (\"bitpak --help\" lists the options).\n"},
      {{"font", "--versio"}, "Unknown option --versio ("},
      {{"font", "a", "b"}, "Too many names: bitpak takes an input and an output name.\n"},
  };
  for (const Case& c : cases) {
    ProcessResult r = w.run("bitpak", c.args, "font\n\n");
    EXPECT_EQ(r.exit_code, 1) << c.said;
    EXPECT_EQ(head(r.out, bitpak_banner), bitpak_banner);
    EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Input file"), std::string::npos) << r.out;
  }
  EXPECT_FALSE(w.exists("font.pk"));
  // After "--" a name may begin with "-".
  w.dir.write("-odd.pxl", w.pxl);
  ProcessResult odd = w.run("bitpak", {"--", "-odd", "out"});
  EXPECT_EQ(odd.exit_code, 0) << odd.out;
  EXPECT_TRUE(w.exists("out.pk"));
}

TEST(FrontEnd, ARefusedInputLeavesNoOutputFile) {
  // Whether the conversion refused the input before writing anything or
  // after writing part of its output, no file is left, and the status is 2.
  Workspace w;
  std::string mismatch = build_pxl({}, FontInfo{0, 1500, 10 << 20, 1001, 1002});
  std::string raster_outside = w.pxl;  // character 65's raster pointer beyond the file
  raster_outside[raster_outside.size() - 20 - 512 * 4 + 65 * 16 + 10] = 0x10;
  w.dir.write("bad.pxl", "not a font at all");
  w.dir.write("ids.pxl", mismatch);
  w.dir.write("far.pxl", raster_outside);
  w.dir.write("junk.chr", "not a font at all\n");
  w.dir.write("junk.gf", "not a font at all\n");
  struct Case {
    const char* program;
    std::vector<std::string> args;
    const char* said;
    const char* output;
  } cases[] = {
      {"bitpak", {"bad"}, " PXL file is bad\n", "bad.pk"},
      {"bitpak", {"far", "out"}, " Raster of character 65 lies outside the pixel file!\n",
       "out.pk"},
      {"rastxt", {"bad"}, "Sorry, but I can't go on.", "bad.chr"},
      {"rastxt", {"ids", "sub/"}, "No processing done.\n", "sub/ids.chr"},
      {"txtras", {"junk", "out"}, "No font header information found.\n", "out.pxl"},
      {"gfrast", {"junk"}, "\nGF file is bad: This is not a GF file", "junk.pxl"},
  };
  for (const Case& c : cases) {
    ProcessResult r = w.run(c.program, c.args);
    EXPECT_EQ(r.exit_code, 2) << c.program;
    EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
    EXPECT_FALSE(w.exists(c.output)) << c.output;
  }
  EXPECT_TRUE(w.exists("junk.chr"));  // the input of txtras stays
  // A file the output's name held before stays as it was.
  w.dir.write("old.pk", "earlier");
  EXPECT_EQ(w.run("bitpak", {"far", "old"}).exit_code, 2);
  EXPECT_EQ(w.dir.read("old.pk"), "earlier");
  // The null device is never removed; the status still says "refused".
  EXPECT_EQ(w.run("bitpak", {"bad", "nul"}).exit_code, 2);
  ProcessResult empty_font = w.run("rastxt", {"font", "kept"});
  EXPECT_EQ(empty_font.exit_code, 0);
  EXPECT_TRUE(w.exists("kept.chr"));
  EXPECT_NE(empty_font.out.find("All done."), std::string::npos);
}

TEST(FrontEnd, TheInputIsNeverTheOutput) {
  // Naming the input file (in any spelling) as the output would empty it
  // before it is read: the output is refused and asked for again.
  Workspace w;
  for (const char* output : {"font.pxl", "FONT.PXL"}) {
    ProcessResult r = w.run("bitpak", {"font", output});
    EXPECT_EQ(r.exit_code, 3) << output;
    EXPECT_NE(r.out.find("Cannot create output file"), std::string::npos) << r.out;
    EXPECT_EQ(w.dir.read("font.pxl"), w.pxl) << output;
  }
}

TEST(FrontEnd, TextConvertersShareTheFrontEndAndRoundTrip) {
  Workspace w;
  ProcessResult out = w.run("rastxt", {}, "font\ncopy\n");
  EXPECT_EQ(out.exit_code, 0);
  std::string rastxt_head =
      "This is Rastxt, Version 1 [1f]\nInput file = Output file [font.chr] = \n";
  EXPECT_EQ(head(out.out, rastxt_head), rastxt_head);
  EXPECT_NE(out.out.find("All done.\n"), std::string::npos);
  ASSERT_TRUE(w.exists("copy.chr"));
  ProcessResult back = w.run("txtras", {}, "copy\n\n");
  EXPECT_EQ(back.exit_code, 0);
  std::string txtras_head =
      "This is Txtras, Version 1 [1f]\nInput file = Output file [copy.pxl] = [101]";
  EXPECT_EQ(head(back.out, txtras_head), txtras_head);
  EXPECT_EQ(w.dir.read("copy.pxl"), w.pxl);
  ProcessResult args = w.run("txtras", {"copy.chr", "sub\\"});
  EXPECT_EQ(args.exit_code, 0);
  EXPECT_EQ(w.dir.read("sub/copy.pxl"), w.pxl);
}

}  // namespace
}  // namespace sv::font::test
