// What a run's transcript says about files: its lines as sv meant them (a
// line sv broke at its line length is joined again), the input files it
// opened ("(" and the name, ")" at the file's end) and which were open at
// the first error, the glyph and metric files it wrote, and from the
// terminal, the transcript's own name. Owns nothing; each routine reads
// what it is given.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sv::watch {

// sv's line length: 79, or 72 in its test mode.
constexpr int sv_line_length = 79;
constexpr int sv_trap_line_length = 72;

std::vector<std::string> transcript_lines(std::string_view text, int line_length);

// Whether a line opens an error's report ("! ..."); the report runs to the
// next blank line.
bool opens_error(const std::string& line);

struct FileTrace {
  std::vector<std::string> opened;         // every input file, first opened first, once each
  std::vector<std::string> open_at_error;  // the files open at the first error, innermost last
  bool error_seen = false;
};

// Follows the opening and closing of input files through the lines (error
// reports left out). A "(" begins a file's name only when is_file says the
// name is a file; other parentheses are only counted, so that they pair.
FileTrace trace_files(const std::vector<std::string>& lines,
                      const std::function<bool(const std::string&)>& is_file);

// The file named in a line that begins with lead ("Output written on "),
// up to " (" or the full stop at the end; the last such line counts.
std::optional<std::string> written_file(const std::vector<std::string>& lines,
                                        std::string_view lead);

constexpr std::string_view glyphs_written = "Output written on ";
constexpr std::string_view metrics_written = "Font metrics written on ";
constexpr std::string_view transcript_written = "Transcript written on ";

}  // namespace sv::watch
