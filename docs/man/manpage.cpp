// manpage: turns the source of a manual page (docs/man/*.txt) into roff for
// man(1). The sources are plain text with a few rules of their own, so that
// a page reads well as it stands:
//   line 1           NAME SECTION what the program does
//   CAPITALS ONLY    a section heading
//   | text           a line kept as it stands (a command line, an example)
//   term             a term, when the next line begins with ": "
//   : text           what the term above means; the lines after it go on
//                    until a blank line or the next term
//   blank line       a new paragraph
//   anything else    running text, filled
// In any text `code` is set in bold. Usage: manpage SOURCE OUTPUT
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool is_heading(const std::string& line) {
  bool letter = false;
  for (char c : line) {
    if (std::isupper(static_cast<unsigned char>(c)))
      letter = true;
    else if (c != ' ')
      return false;
  }
  return letter;
}

bool starts_with(const std::string& line, const char* prefix) {
  return line.rfind(prefix, 0) == 0;
}

// Text as roff reads it: backslashes and hyphens escaped, `code` in bold,
// and a leading dot or quote kept from being read as a request.
std::string roff_text(const std::string& text) {
  std::string out;
  bool bold = false;
  for (char c : text) {
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else if (c == '`') {
      out += bold ? "\\fR" : "\\fB";
      bold = !bold;
    } else
      out += c;
  }
  if (bold) out += "\\fR";
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
  return out;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "Usage: manpage SOURCE OUTPUT\n";
    return 1;
  }
  std::ifstream in(argv[1]);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  if (!in.eof() || lines.empty()) {
    std::cerr << "manpage: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::istringstream head(lines[0]);
  std::string name, section, summary;
  head >> name >> section;
  std::getline(head >> std::ws, summary);
  if (name.empty() || section.empty() || summary.empty()) {
    std::cerr << "manpage: " << argv[1] << ": the first line is not NAME SECTION summary\n";
    return 1;
  }
  std::ostringstream out;
  out << ".TH " << upper(name) << " " << section << " \"\" \"SCRIVELLE\"\n";
  out << ".SH NAME\n" << roff_text(name) << " \\- " << roff_text(summary) << "\n";
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    bool term = i + 1 < lines.size() && starts_with(lines[i + 1], ": ");
    if (line.empty())
      out << ".PP\n";
    else if (is_heading(line))
      out << ".SH " << line << "\n";
    else if (starts_with(line, "| ") || line == "|")
      out << ".nf\n" << roff_text(line.substr(line.size() > 1 ? 2 : 1)) << "\n.fi\n";
    else if (term)
      out << ".TP\n" << roff_text(line) << "\n";
    else if (starts_with(line, ": "))
      out << roff_text(line.substr(2)) << "\n";
    else
      out << roff_text(line) << "\n";
  }
  std::ofstream file(argv[2]);
  file << out.str();
  file.close();
  if (!file) {
    std::cerr << "manpage: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
