// svwatch's command line, read from left to right: its own options, then
// sv's (anything else that begins with "-" or "/"), then the first line.
#include "watch/command_line.h"

#include <cstdlib>

#include "fontutil/front_end.h"

namespace sv::watch {
namespace {

// Turns the argument list into a CommandLine in two passes over one index: the first takes options
// until a word that is none, the second joins whatever is left into sv's first line. The first
// argument that settles the matter ends the reading, be it a call for help or a mistake, so
// "--limit=0 --help" is refused while "--help --limit=0" gives help. Nothing is printed here; the
// caller acts on ask and problem.
bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The number after "=" in a "--name=N" option, within low..high.
std::optional<double> number_value(const std::string& text, double low, double high) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  // The whole text must be a number, so "2.5s" is refused at the "s". The range is tested in the
  // positive and then negated so that "nan", which strtod accepts, is refused too.
  if (end == nullptr || *end != 0 || !(v >= low && v <= high)) return std::nullopt;
  return v;
}

}  // namespace

CommandLine read_command_line(const std::vector<std::string>& args) {
  CommandLine line;
  WatchOptions& o = line.options;
  // Returns a copy of the line as read so far, with options already taken still in it; only ask
  // and problem tell that it is of no use.
  auto bad = [&](std::string why) {
    line.ask = CommandLine::Ask::Bad;
    line.problem = std::move(why);
    return line;
  };
  // Declared outside the loop because the second loop goes on from where this one stops.
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h" || a == "/?") {
      line.ask = CommandLine::Ask::Help;
      return line;
    }
    if (a == "--version") {
      line.ask = CommandLine::Ask::Version;
      return line;
    }
    if (a == "--") {
      // Steps over the "--" itself, so that it does not become part of the first line.
      ++i;
      break;
    }
    // The forms of -t must be tested before the general "-" case, which would hand them to sv.
    if (a == "-t") {
      if (i + 1 == args.size()) return bad("-t needs the text to set after it");
      // The next argument is taken whatever it looks like, so "-t --once" sets the text "--once".
      o.text = args[++i];
    } else if (starts_with(a, "-t:")) {
      o.text = a.substr(3);
    } else if (starts_with(a, "--text=")) {
      o.text = a.substr(7);
    } else if (starts_with(a, "--limit=")) {
      auto v = number_value(a.substr(8), 0.1, 3600);
      if (!v) return bad(a + ": the time limit is a number of seconds from 0.1 to 3600");
      o.time_limit = *v;
    } else if (starts_with(a, "--settle=")) {
      auto v = number_value(a.substr(9), 0, 5000);
      if (!v) return bad(a + ": the settling time is a number of milliseconds from 0 to 5000");
      // The fraction is dropped: 15.9 becomes 15.
      o.settle_ms = static_cast<int>(*v);
    } else if (a == "--scratch") {
      o.scratch = true;
    } else if (starts_with(a, "--png=")) {
      o.png = a.substr(6);
      // An empty name has to be refused, since an empty png already means that no image was named.
      if (o.png.empty()) return bad("--png= needs the name of the image");
    } else if (a == "--once") {
      o.once = true;
    } else if (starts_with(a, "--")) {
      return bad("unknown option " + a);
    } else if (a.size() > 1 && (a[0] == '-' || a[0] == '/')) {
      o.sv_options.push_back(a);
      if (a == "-trap" || a == "/trap") o.trap = true;
    } else {
      break;
    }
  }
  for (; i < args.size(); ++i) {
    // Empty arguments at the front add nothing, so a command line of only such words still ends in
    // the refusal below.
    if (!o.first_line.empty()) o.first_line += ' ';
    o.first_line += args[i];
  }
  if (o.first_line.empty())
    return bad("no first line: name the font program (svwatch myfont) or give statements");
  return line;
}

// The defaults quoted here are written out by hand: 5 seconds and 15 ms from WatchOptions, ten
// glyphs from default_text_glyphs. A change there needs one here.
std::string usage_text() {
  return "Usage: svwatch [options] [sv options] FIRST-LINE\n"
         "Runs sv on a font program and again each time the program, or any file the run\n"
         "read, is saved, and shows the glyphs it made: in a window when DISPLAY is set,\n"
         "else in a PNG image written after every run. FIRST-LINE is sv's first line:\n"
         "  svwatch demo                       svwatch '\\proofmode; include demo'\n"
         "Options:\n"
         "  -t TEXT         the line of text set in the font (default: ten of its glyphs,\n"
         "                  from the one in view on)\n"
         "  --limit=S       stop a run that takes longer than S seconds (default 5)\n"
         "  --scratch       run sv in a scratch directory, not in the current one\n"
         "  --png=FILE      write the picture to FILE after every run, even with a display\n"
         "                  (without one the image is named after the job: JOB-watch.png)\n"
         "  --once          one run and one picture, then the end\n"
         "  --settle=MS     how long a burst of writes must be quiet before a run (default 15)\n"
         "  --help, --version\n"
         "sv options (-i, -8, -trap ...) go to sv, which runs in nonstop mode.\n"
         "Window keys: Right or n the next glyph, Left or p the previous one, + and -\n"
         "zoom, a all glyphs or one, q or Escape quits.\n"
         "Exit status: 0 at the end of the watch (q, closing the window, Ctrl-C), 1 for a\n"
         "bad command line, 2 when there is no sv to run or nothing to watch with, or\n"
         "when the run of --once failed.\n";
}

std::string version_text() { return font::version_line("svwatch"); }

}  // namespace sv::watch
