// The pool-string table and its generator: poolgen must refuse tables that
// would give a broken pool file, the shipped pool file must agree with the
// generated header, and the spellings of the language in the table must be
// usable as symbols.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pool_strings.h"
#include "tests/support/process.h"

namespace {

using sv::test::ProcessResult;
using sv::test::run_process;
using sv::test::TempDir;

// The generator is looked up relative to the program directory, in the tools directory beside it.
std::string poolgen_path() { return std::string(SV_BIN_DIR) + "/../tools/poolgen"; }

// Writes the table into `dir` and runs the generator on it. The outputs out.poo and out.h land in
// the same directory, so the caller's TempDir must live until they have been read.
ProcessResult run_poolgen(const TempDir& dir, const std::string& table) {
  dir.write("table.tsv", table);
  return run_process({.program = poolgen_path(),
                      .args = {dir.file("table.tsv"), dir.file("out.poo"), dir.file("out.h")}});
}

// Splits at line feeds and drops them. A line feed at the very end adds no empty line, so a pool
// of three strings and its check sum gives four lines; an empty line in the middle is kept.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// One faulty table with the words that must occur in the generator's error output; `what` names
// the case when a check fails.
struct BadTable {
  const char* what;
  std::string table;
  const char* complaint;
};

TEST(PoolGenerator, RefusesTablesThatWouldBreakThePoolFile) {
  // Each table has one fault, so the complaint tells which check refused it. In the gap case, 256
  // is followed by 258 and the message must name 257, the number that was due, not the one found.
  const std::vector<BadTable> cases = {
      {"gap", "256\tA\ta\n258\tB\tb\n", "expected string number 257"},
      {"not from 256", "257\tA\ta\n", "expected string number 256"},
      {"duplicate name", "256\tA\ta\n257\tA\tb\n", "duplicate name 'A'"},
      {"bad name", "256\t9lives\ta\n", "bad C++ name"},
      {"number with junk", "256x\tA\ta\n", "bad number"},
      {"one tab only", "256\tA\n", "expected number<TAB>name<TAB>text"},
      {"too long", "256\tA\t" + std::string(100, 'x') + "\n", "longer than 99"},
      {"tab in text", "256\tA\ta\tb\n", "outside 32-126"},
      {"eight-bit text", "256\tA\t\xe9t\xe9\n", "outside 32-126"},
      {"only comments", "# nothing\n\n", "no strings"},
  };
  for (const BadTable& c : cases) {
    // Every case gets a new directory, so nothing written for an earlier table can influence the
    // next run.
    TempDir dir;
    ProcessResult r = run_poolgen(dir, c.table);
    EXPECT_EQ(r.exit_code, 1) << c.what;
    EXPECT_NE(r.err.find(c.complaint), std::string::npos) << c.what << ": " << r.err;
  }
}

TEST(PoolGenerator, WritesLengthsBlanksAndTheSameCheckSumToBothOutputs) {
  TempDir dir;
  // Three edge cases of the text field: a blank at the end that must survive, an empty text, and
  // 99 characters, the most that a two-digit length can state.
  ProcessResult r = run_poolgen(dir, "# comment\n256\tErrorHead\t! \n257\tNothing\t\n258\tLong\t" +
                                         std::string(99, 'q') + "\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> pool = lines_of(dir.read("out.poo"));
  // Three strings and the check sum line. This and the later size check are assertions because the
  // lines are indexed right after them.
  ASSERT_EQ(pool.size(), 4u);
  EXPECT_EQ(pool[0], "02! ");
  EXPECT_EQ(pool[1], "00");
  EXPECT_EQ(pool[2], "99" + std::string(99, 'q'));
  // The check sum line is an asterisk and nine digits.
  ASSERT_EQ(pool[3].size(), 10u);
  EXPECT_EQ(pool[3][0], '*');
  std::string header = dir.read("out.h");
  EXPECT_NE(header.find("ErrorHead = 256;"), std::string::npos);
  EXPECT_NE(header.find("last = 258;"), std::string::npos);
  // The pool pads the check sum with zeros and the header does not. Going through a number removes
  // the padding: "*000012345" would have to appear as "check_sum = 12345;".
  EXPECT_NE(header.find("check_sum = " + std::to_string(std::stoul(pool[3].substr(1))) + ";"),
            std::string::npos);

  // Any change of a text changes the check sum.
  TempDir other;
  // Only the first text differs, by one more blank at its end; names, numbers and the other texts
  // are the same as before.
  ASSERT_EQ(run_poolgen(other, "256\tErrorHead\t!  \n257\tNothing\t\n258\tLong\t" +
                                   std::string(99, 'q') + "\n")
                .exit_code,
            0);
  EXPECT_NE(lines_of(other.read("out.poo")).back(), pool[3]);
}

TEST(PoolGenerator, AreaTablesContinueTheNumberingAndShareTheNameSpace) {
  TempDir dir;
  // A dash takes the next free number. The main table ends at 256, so FromA becomes 257; Numbered
  // states the 258 that is due anyway, and FromB in the second area file goes on with 259.
  dir.write("a.tsv", "# area a\n-\tFromA\taa\n258\tNumbered\tn\n");
  dir.write("b.tsv", "-\tFromB\tbb\n");
  dir.write("table.tsv", "256\tMain\tm\n");
  ProcessResult r =
      run_process({.program = poolgen_path(),
                   .args = {dir.file("table.tsv"), dir.file("out.poo"), dir.file("out.h"),
                            dir.file("a.tsv"), dir.file("b.tsv")}});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string header = dir.read("out.h");
  EXPECT_NE(header.find("FromA = 257;"), std::string::npos) << header;
  EXPECT_NE(header.find("FromB = 259;"), std::string::npos) << header;
  EXPECT_NE(header.find("last = 259;"), std::string::npos) << header;

  // A name an area repeats is refused, and the main table must be numbered.
  dir.write("c.tsv", "-\tMain\tagain\n");
  // The main table from the first run is still in the directory, so Main is already taken when the
  // area file is read.
  r = run_process({.program = poolgen_path(),
                   .args = {dir.file("table.tsv"), dir.file("out.poo"), dir.file("out.h"),
                            dir.file("c.tsv")}});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("duplicate name 'Main'"), std::string::npos) << r.err;
  dir.write("table.tsv", "-\tMain\tm\n");
  EXPECT_EQ(run_poolgen(dir, "-\tMain\tm\n").exit_code, 1);
}

// Reads the installed pool file byte for byte. If it can't be opened the result is an empty list,
// which the size assertion in the test below catches.
std::vector<std::string> shipped_pool_lines() {
  std::ifstream in(std::string(SV_DATA_DIR) + "/quorx/svbases/sv.poo", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return lines_of(text.str());
}

// String 256 is on the first line, hence the offset, and the two length digits in front are cut
// off. A number outside the pool makes `at` throw instead of reading past the lines.
std::string shipped_text(const std::vector<std::string>& lines, int s) {
  return lines.at(s - 256).substr(2);
}

TEST(ShippedPool, MatchesTheHeaderTheProgramIsBuiltWith) {
  std::vector<std::string> lines = shipped_pool_lines();
  // Strings run from 256 to `last`, which makes last - 255 of them, and one line more holds the
  // check sum. With last = 258 that is 3 + 1 = 4 lines.
  ASSERT_EQ(lines.size(), static_cast<size_t>(PoolString::last - 255 + 1));
  char sum[16];
  // The same form as the generator writes: an asterisk, then the sum padded with zeros to nine
  // digits.
  std::snprintf(sum, sizeof sum, "*%09u", static_cast<unsigned>(PoolString::check_sum));
  EXPECT_EQ(lines.back(), sum);
  // Texts whose exact form the printing and error routines rely on.
  EXPECT_EQ(shipped_text(lines, PoolString::ErrorPrefix), "! ");
  EXPECT_EQ(shipped_text(lines, PoolString::EmptyString), "");
  EXPECT_EQ(shipped_text(lines, PoolString::ContextEllipsis).size(), 3u);
  for (int ext : {PoolString::InputExtension, PoolString::LogExtension, PoolString::BaseExtension,
                  PoolString::MetricsExtension, PoolString::GlyphExtensionPlain})
    EXPECT_EQ(shipped_text(lines, ext)[0], '.');
}

// Character classes of the scanner: a spelling must be a run of one class to
// be read back as one symbol.
int char_class(char c) {
  // The cast matters: a negative char passed to isalpha is undefined behaviour.
  if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') return 9;
  const std::map<int, std::string> runs = {{10, "<=>:|"}, {11, "`'"},   {12, "+-"}, {13, "/*\\"},
                                           {14, "!?"},    {15, "#&@$"}, {16, "^~"}, {17, "["},
                                           {18, "]"},     {19, "{}"}};
  // No character stands in two of the runs, so the order of the search does not affect the answer.
  for (const auto& [k, chars] : runs)
    if (chars.find(c) != std::string::npos) return k;
  return -1;  // digits, period, blanks, quotes and the one-character classes
}

TEST(Vocabulary, EverySpellingIsOneDistinctSymbolOfTwoOrMoreCharacters) {
  // The source table is read rather than the pool file because the choice of lines below needs the
  // names, which the pool does not hold.
  std::ifstream in(std::string(SV_SOURCE_DIR) + "/lib/pool_strings.tsv");
  const std::set<int> declarators = {
      PoolString::TypeTruth, PoolString::TypeChars,  PoolString::TypeNib,   PoolString::TypeCurve,
      PoolString::TypeImage, PoolString::TypeAffine, PoolString::TypeCoord, PoolString::TypeNumber};
  std::map<std::string, int> seen;
  // Counts the lines that were chosen. The total at the end fails if the selection misses some, or
  // if the table could not be opened and the loop never ran.
  int spellings = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
    // This needs a written number on every entry; stoi would throw on the dash that area tables
    // may use.
    int number = std::stoi(line.substr(0, t1));
    std::string name = line.substr(t1 + 1, t2 - t1 - 1), text = line.substr(t2 + 1);
    // Relies on the internal names being numbered without a break between these two, both
    // included.
    bool internal =
        number >= PoolString::InternalLogTitles && number <= PoolString::InternalBoundaryGlyph;
    // A line holds a spelling if its name begins with Prim, its number is in the internal range,
    // or it is one of the declarators. Everything else in the table is message text.
    if (name.rfind("Prim", 0) != 0 && !internal && !declarators.count(number)) continue;
    ++spellings;
    EXPECT_GE(text.size(), 2u) << name;
    for (char c : text)
      EXPECT_EQ(char_class(c), char_class(text[0])) << name << " '" << text << "'";
    // Not covered by the loop above: a text such as "12" has the same class throughout, but that
    // class is -1.
    EXPECT_NE(char_class(text[0]), -1) << name;
    if (internal) {
      EXPECT_EQ(char_class(text[0]), 9) << name;
    }
    // If the text is already there, emplace leaves the first entry alone, so `it` gives the number
    // of the earlier spelling for the message.
    auto [it, fresh] = seen.emplace(text, number);
    EXPECT_TRUE(fresh) << "'" << text << "' is both " << it->second << " and " << number;
  }
  // 226 primitives, of which 17 are single characters that need no pool string.
  EXPECT_EQ(spellings, 226 - 17);
}

}  // namespace
