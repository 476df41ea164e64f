// Reading files out of a transcript.
#include "watch/transcript_files.h"

namespace sv::watch {

// Turns transcript text into whole lines and reads file names out of them. transcript_lines goes
// first: it rejoins pieces broken at line_length, so that the other routines find a name split
// across two lines. trace_files then follows parentheses to learn which input files were opened
// and which were still open at the first error, and written_file picks the name out of a closing
// message. They share no state.
std::vector<std::string> transcript_lines(std::string_view text, int line_length) {
  std::vector<std::string> lines;
  bool continues = false;  // the last line was broken at the line length
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (continues)
      lines.back() += line;
    else
      lines.emplace_back(line);
    // Measured for each piece, without the carriage return: pieces of 79, 79 and 10 at length 79
    // give one line of 168.
    continues = static_cast<int>(line.size()) == line_length;
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool opens_error(const std::string& line) {
  return line.size() >= 2 && line[0] == '!' && line[1] == ' ';
}

FileTrace trace_files(const std::vector<std::string>& lines,
                      const std::function<bool(const std::string&)>& is_file) {
  FileTrace trace;
  std::vector<int> open;  // for each open parenthesis: the file's index, or -1
  bool in_report = false;
  for (const std::string& line : lines) {
    // A report quotes program text, whose parentheses need not pair, so it is skipped through its
    // blank line.
    if (in_report) {
      in_report = !line.empty();
      continue;
    }
    if (opens_error(line)) {
      if (!trace.error_seen) {
        trace.error_seen = true;
        for (int k : open)
          if (k >= 0) trace.open_at_error.push_back(trace.opened[static_cast<size_t>(k)]);
      }
      in_report = true;
      continue;
    }
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] == ')') {
        if (!open.empty()) open.pop_back();
      } else if (line[i] == '(') {
        size_t end = line.find_first_of(" ()", i + 1);
        std::string name = line.substr(i + 1, end == std::string::npos ? end : end - i - 1);
        int index = -1;
        if (!name.empty() && is_file(name)) {
          // A file opened again reuses its first index, so opened holds each name once.
          size_t k = 0;
          while (k < trace.opened.size() && trace.opened[k] != name) ++k;
          if (k == trace.opened.size()) trace.opened.push_back(name);
          index = static_cast<int>(k);
          i += name.size();
        }
        open.push_back(index);
      }
    }
  }
  return trace;
}

std::optional<std::string> written_file(const std::vector<std::string>& lines,
                                        std::string_view lead) {
  std::optional<std::string> found;
  for (const std::string& line : lines) {
    if (line.compare(0, lead.size(), lead) != 0) continue;
    std::string name = line.substr(lead.size());
    // "Output written on a.gf (3 glyphs)." gives "a.gf"; "Transcript written on a.log." just loses
    // its full stop.
    if (size_t paren = name.find(" ("); paren != std::string::npos)
      name.resize(paren);
    else if (!name.empty() && name.back() == '.')
      name.pop_back();
    if (!name.empty()) found = name;
  }
  return found;
}

}  // namespace sv::watch
