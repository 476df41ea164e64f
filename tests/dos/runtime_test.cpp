// File variables: the look-ahead on text and binary files, line reading,
// element access, writing, devices, and the small string helpers.
#include "platform/dos/runtime.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "tests/dos/scoped_env.h"
#include "tests/support/process.h"

namespace sv::dos {
namespace {

// Takes file variables through their life: made with an element size, named, opened, read or
// written element by element or by line, and closed. A reading variable holds the next element
// ahead, so at_end, at_line_end and look_ahead can answer before that element is consumed. A
// failed open is a state to ask about with open_failed, and such a variable simply reads as ended.
// The last tests leave the variables aside and check plain streams, block transfers, environment
// values and bounded strings.
FileVar open_text(const test::TempDir& dir, const std::string& contents) {
  dir.write("in.txt", contents);
  FileVar var = make_file_var("", 1);
  assign_name(var, dir.file("in.txt"));
  open_for_reading(var, true);
  EXPECT_FALSE(open_failed(var));
  return var;
}

// The size counts one place more than the characters kept, so 129 allows lines of 128. The end is
// tested before each read because read_line gives an empty line at the end of a file, which would
// look like a real one.
std::vector<std::string> all_lines(FileVar& var, std::size_t size = 129) {
  std::vector<std::string> lines;
  while (!at_end(var)) lines.push_back(read_line(var, size));
  return lines;
}

TEST(TextFile, LinesEndingInLineFeedsCrLfOrNothing) {
  test::TempDir dir;
  // One ending of each sort, and a last line with none. The empty line between two line feeds must
  // be kept, but no extra one may appear after "last".
  FileVar var = open_text(dir, "ab\r\ncd\n\nlast");
  EXPECT_EQ(all_lines(var), (std::vector<std::string>{"ab", "cd", "", "last"}));
  EXPECT_TRUE(at_line_end(var));
}

TEST(TextFile, AVariableMovedFromCanBeOpenedAgain) {
  test::TempDir dir;
  FileVar first = open_text(dir, "one\n");
  FileVar second = std::move(first);
  EXPECT_EQ(all_lines(second), (std::vector<std::string>{"one"}));
  dir.write("again.txt", "two\n");
  // After the move the stream belongs to second, so first must hold nothing of it and accept a new
  // name and a new open.
  assign_name(first, dir.file("again.txt"));
  open_for_reading(first, true);
  ASSERT_FALSE(open_failed(first));
  EXPECT_EQ(all_lines(first), (std::vector<std::string>{"two"}));
}

TEST(TextFile, LookAheadSeesOneLineFeedForCrLf) {
  test::TempDir dir;
  // Six bytes come out as five elements, because the carriage return and the line feed after it
  // count as one.
  FileVar var = open_text(dir, "a\r\nb\rc");
  std::string seen;
  while (!at_end(var)) {
    seen += at_line_end(var) ? '|' : static_cast<char>(var.look_ahead());
    next_element(var);
  }
  EXPECT_EQ(seen, "a|b|c");  // a lone carriage return is a line end too
}

TEST(TextFile, LongLinesAreCutAndTheRestSkipped) {
  test::TempDir dir;
  FileVar var = open_text(dir, "abcdef\nxy\nabc\n");
  // With size 4 three characters are kept. "def" is skipped with its line end, so the next read
  // starts at "xy"; the last line fits exactly and must not leave an empty line behind.
  EXPECT_EQ(all_lines(var, 4), (std::vector<std::string>{"abc", "xy", "abc"}));
}

TEST(TextFile, SkipLineLeavesTheLookAheadOnTheNextLine) {
  test::TempDir dir;
  FileVar var = open_text(dir, "skip me\r\nkeep\n");
  // Moves into the line first, so the skip is tested from the middle and not only from the start.
  next_element(var);
  skip_line(var);
  EXPECT_EQ(var.look_ahead(), 'k');
  EXPECT_EQ(read_line(var, 129), "keep");
  EXPECT_TRUE(at_end(var));
}

TEST(TextFile, EmptyAndMissingFiles) {
  test::TempDir dir;
  FileVar empty = open_text(dir, "");
  EXPECT_TRUE(at_end(empty));
  EXPECT_TRUE(at_line_end(empty));

  FileVar missing = make_file_var("pxlfile.dat", 1);
  assign_name(missing, dir.file("nothing.txt"));
  open_for_reading(missing, true);
  EXPECT_TRUE(open_failed(missing));
  // A file that did not open counts as ended, so a reading loop stops at once even where nobody
  // asked about the failure.
  EXPECT_TRUE(at_end(missing));
  EXPECT_EQ(read_line(missing, 129), "");
}

TEST(BinaryFile, FourByteElementsBigEndianAndAPartialLastOneDropped) {
  test::TempDir dir;
  // The length is given because the data begins with zero bytes, which would otherwise end the
  // string at once. Ten bytes are two elements of four and two bytes over.
  dir.write("w.pxl", std::string("\x00\x00\x03\xe9\x12\x34\x56\x78\xff\xfe", 10));
  FileVar var = make_file_var("pxlfile.dat", 4);
  assign_name(var, dir.file("w.pxl"));
  open_for_reading(var, false);
  ASSERT_FALSE(open_failed(var));
  EXPECT_EQ(element_count(var), 2);
  std::vector<uint32_t> words;
  while (!at_end(var)) {
    words.push_back(element_big_endian(var));
    next_element(var);
  }
  // The first word is 3 * 256 + 233 = 1001, which holds only if the high byte comes first.
  EXPECT_EQ(words, (std::vector<uint32_t>{1001, 0x12345678}));
  // Elements are numbered from 0, so this is the second one. Seeking back must also undo the end
  // reached by the loop.
  seek_element(var, 1);
  EXPECT_FALSE(at_end(var));
  EXPECT_EQ(element_big_endian(var), 0x12345678u);
}

TEST(BinaryFile, ByteFilesKeepCarriageReturns) {
  test::TempDir dir;
  dir.write("b", "\r\n");
  FileVar var = make_file_var("", 1);
  assign_name(var, dir.file("b"));
  // Opened as binary: the text form would give a single line feed for these two bytes.
  open_for_reading(var, false);
  EXPECT_EQ(var.look_ahead(), '\r');
  next_element(var);
  EXPECT_EQ(var.look_ahead(), '\n');
}

TEST(Writing, ElementsAndCharactersReadBack) {
  test::TempDir dir;
  FileVar out = make_file_var("", 4);
  assign_name(out, dir.file("out.bin"));
  open_for_writing(out, false);
  ASSERT_FALSE(open_failed(out));
  out.element = {0, 0, 3, 0xe9};
  // Writing leaves the element in place, so the same four bytes can be written twice without being
  // set again.
  put_element(out);
  put_element(out);
  EXPECT_EQ(element_count(out), 2);
  // Closed before the file is read back, since written data may still be in the stream's buffer.
  close_file(out);
  EXPECT_EQ(dir.read("out.bin"), std::string("\0\0\3\xe9\0\0\3\xe9", 8));

  FileVar text = make_file_var("", 1);
  assign_name(text, dir.file("out.txt"));
  open_for_writing(text, true);
  for (char c : std::string("hi\n")) put_char(text, c);
  close_file(text);
  EXPECT_EQ(dir.read("out.txt"), "hi\n");
}

TEST(Names, ReducedForShowingLongOnesStillOpen) {
  test::TempDir dir;
  dir.write("verylongname.data", "long\n");
  dir.write("shortnam.dat", "short\n");
  test::ScopedCwd cwd(dir.path());
  FileVar var = make_file_var("", 1);
  assign_name(var, "verylongname.data   ");
  // Only the shown name is reduced. No file called verylong.dat exists here, so reading "long"
  // proves that the open used the name as it was given, without its blanks.
  EXPECT_EQ(var.name, "verylong.dat");
  open_for_reading(var, true);
  EXPECT_EQ(read_line(var, 129), "long");

  assign_name(var, "shortname.data");  // only its 8.3 form is there
  open_for_reading(var, true);
  EXPECT_EQ(read_line(var, 129), "short");
}

TEST(StandardInput, LinesWithoutTheInitialNewlineAndTheEndSeenAtAPrompt) {
  std::FILE* in = std::tmpfile();
  std::fputs("one\ntwo\n", in);
  // A stream used for both writing and reading must be repositioned in between, and the lines have
  // to be read from the start.
  std::rewind(in);
  FileVar var = make_standard_var(in);
  open_for_reading(var, true);
  // Nothing has been read yet, and the variable stands at a line end. The first read_line has to
  // pass over this state without returning an empty line.
  EXPECT_TRUE(at_line_end(var));
  EXPECT_FALSE(at_end(var));
  EXPECT_EQ(read_line(var, 129), "one");
  EXPECT_FALSE(at_end(var));
  EXPECT_EQ(read_line(var, 129), "two");
  EXPECT_TRUE(at_end(var));     // seen before anything more is read
  open_for_writing(var, true);  // left alone
  EXPECT_EQ(var.stream, in);
  close_file(var);
  EXPECT_EQ(var.stream, in);  // never closed by the variable
  std::fclose(in);
}

TEST(Devices, NulDiscardsPrintersDoNotOpen) {
  test::TempDir dir;
  test::ScopedCwd cwd(dir.path());  // a printer name must not become a file here
  std::FILE* nul = open_stream("NUL", "wb");
  ASSERT_NE(nul, nullptr);
  EXPECT_EQ(std::fputs("gone", nul) >= 0, true);
  std::fclose(nul);
  std::FILE* nul_in = open_stream("c:\\nul.", "rb");
  ASSERT_NE(nul_in, nullptr);
  EXPECT_EQ(std::getc(nul_in), EOF);
  std::fclose(nul_in);
  for (const char* name : {"PRN", "lpt1:", "AUX", "com2"})
    EXPECT_EQ(open_stream(name, "wb"), nullptr) << name;
  EXPECT_TRUE(file_readable("nul"));
  EXPECT_FALSE(file_readable("prn"));
  // Still empty after all the opens, so neither NUL nor a printer name has become a file.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(FileReadable, FilesButNotDirectoriesOrMissingNames) {
  test::TempDir dir;
  test::make_file(dir.path(), "sub/File.SV");
  EXPECT_TRUE(file_readable(dir.file("sub/file.sv")));
  EXPECT_FALSE(file_readable(dir.file("sub")));
  EXPECT_FALSE(file_readable(dir.file("sub/other.sv")));
}

TEST(Blocks, TransferredInPiecesBeyond32767Elements) {
  test::TempDir dir;
  // More than twice 32767, so the transfer takes at least three pieces.
  std::vector<uint8_t> data(70001);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  std::FILE* f = open_stream(dir.file("block"), "wb");
  EXPECT_EQ(write_block(f, data.data(), 1, data.size()), data.size());
  std::fclose(f);
  std::vector<uint8_t> back(data.size() + 8);
  f = open_stream(dir.file("block"), "rb");
  // 70001 bytes hold 35000 elements of two bytes and one byte over. That byte is not counted, but
  // the comparison below expects it in the buffer. The 8 spare bytes make room for all 35004
  // elements asked for.
  EXPECT_EQ(read_block(f, back.data(), 2, 35004), 35000u);  // whole elements only
  std::fclose(f);
  back.resize(data.size());
  EXPECT_EQ(back, data);
}

TEST(Environment, ValueCutToSize) {
  test::ScopedEnv set("SV_TEST_VALUE", "abcdef");
  // The size here is the number of characters kept, unlike the capacity of the bounded strings
  // below.
  EXPECT_EQ(copy_environment("SV_TEST_VALUE", 4), "abcd");
  EXPECT_EQ(copy_environment("SV_TEST_VALUE", 100), "abcdef");
  test::ScopedEnv unset("SV_TEST_VALUE", nullptr);
  EXPECT_EQ(copy_environment("SV_TEST_VALUE", 100), "");
}

TEST(BoundedStrings, CompareByUnsignedBytesAndCutAtCapacity) {
  EXPECT_EQ(compare_bytes("abc", "abd"), -1);
  EXPECT_EQ(compare_bytes("ab", "a"), 1);
  EXPECT_EQ(compare_bytes("", ""), 0);
  // 0x80 is above the letter a only as an unsigned byte; compared as signed it would be negative
  // and come first.
  EXPECT_EQ(compare_bytes("\x80", "a"), 1);
  std::string s;
  // A capacity includes one place that is never filled: 4 keeps three characters, and 6 keeps
  // five, so "ab" and "cdefg" join to "abcde" and the z finds no room.
  copy_bounded(s, "abcdef", 4);
  EXPECT_EQ(s, "abc");
  copy_bounded(s, "ab", 6);
  append_bounded(s, "cdefg", 6);
  EXPECT_EQ(s, "abcde");
  append_char_bounded(s, 'z', 6);
  EXPECT_EQ(s, "abcde");
}

}  // namespace
}  // namespace sv::dos
