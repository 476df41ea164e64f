// Reading the first error's report out of a transcript.
#include "watch/run_error.h"

#include <cctype>

namespace sv::watch {
namespace {

size_t leading_blanks(const std::string& s) {
  size_t n = 0;
  while (n < s.size() && s[n] == ' ') ++n;
  return n;
}

size_t trimmed_length(const std::string& s) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return n;
}

// A context pair: a line that does not begin with a blank, and below it a
// line indented to where the first one stops.
bool context_pair(const std::string& top, const std::string& below) {
  if (top.empty() || top[0] == ' ') return false;
  size_t indent = leading_blanks(below);
  return indent >= trimmed_length(top) && indent <= top.size() + 1;
}

// "l.12 ..." gives 12.
int line_number(const std::string& top) {
  if (top.size() < 3 || top[0] != 'l' || top[1] != '.' ||
      !std::isdigit(static_cast<unsigned char>(top[2])))
    return 0;
  int n = 0;
  for (size_t i = 2; i < top.size() && std::isdigit(static_cast<unsigned char>(top[i])); ++i)
    n = n > 100000000 ? n : n * 10 + (top[i] - '0');
  return n;
}

}  // namespace

std::optional<RunError> first_error(const std::vector<std::string>& lines, const FileTrace& trace) {
  size_t at = 0;
  while (at < lines.size() && !opens_error(lines[at])) ++at;
  if (at == lines.size()) return std::nullopt;
  RunError e;
  e.message = lines[at].substr(2);
  if (at > 0 && lines[at - 1].rfind(">> ", 0) == 0) e.shown = lines[at - 1].substr(3);
  size_t i = at + 1;
  while (i + 1 < lines.size() && context_pair(lines[i], lines[i + 1])) {
    e.context.push_back(lines[i]);
    e.context.push_back(lines[i + 1]);
    if (int n = line_number(lines[i]); n > 0) e.line = n;
    i += 2;
  }
  for (; i < lines.size() && !lines[i].empty() && !opens_error(lines[i]); ++i)
    e.help.push_back(lines[i]);
  // A line number belongs to the innermost file; none means the first line.
  if (e.line > 0 && !trace.open_at_error.empty()) e.file = trace.open_at_error.back();
  return e;
}

std::vector<std::string> describe(const RunError& e) {
  std::vector<std::string> out;
  out.push_back("! " + e.message);
  if (!e.shown.empty()) out.push_back(">> " + e.shown);
  if (e.line > 0)
    out.push_back((e.file.empty() ? std::string("line ") : e.file + ", line ") +
                  std::to_string(e.line));
  else if (e.file.empty())
    out.push_back("on the first line");
  for (const std::string& c : e.context) out.push_back(c);
  for (const std::string& h : e.help) out.push_back(h);
  return out;
}

}  // namespace sv::watch
