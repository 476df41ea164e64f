// proofsheet: draws proof pages of GF, PK and PXL fonts as PNG images (lines
// of text set with the fonts' metrics, and the grid of every glyph), or
// prints their metrics as a table. It owns the command line; the page comes
// from the proof page library.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "fontutil/byte_io.h"
#include "fontutil/front_end.h"
#include "fontutil/proof_metrics.h"
#include "fontutil/proof_page.h"

namespace {

using sv::font::format_text;

// These values are the exit statuses listed at the end of the usage text; the two must change
// together.
constexpr int exit_written = 0, exit_bad_command = 1, exit_refused = 2, exit_input_ended = 3;

const char* const banner = "This is Proofsheet, Version 1 [1f]\n";

// The ranges for -e and -c are written out here and again in the messages of read_options, while
// the checks use the library's constants; a changed limit has to be changed in all of these
// places.
const char* const usage =
    "Usage: proofsheet [options] font... [-o sheet.png]\n"
    "Draws a proof page of GF, PK or PXL fonts as a PNG image: lines of text set\n"
    "in each font with the widths, kerns and ligatures of its TFM file (the one\n"
    "beside it, of the same name with .tfm), at the real size and enlarged, and\n"
    "every glyph labelled with its code and title, at its real size and enlarged,\n"
    "its reference point, baseline, escapement and labelled points marked and\n"
    "its metrics written under it. Several fonts are set line under line.\n"
    "  -t TEXT    a line of text to set in every font (may be given again)\n"
    "  -e:N       the enlargement, 1 to 64 (chosen from the design size and\n"
    "             the resolution if not given; -e N and -eN alike)\n"
    "  -c:N       the number of columns of the grid, 1 to 256 (default 8)\n"
    "  -f:FILE    the TFM file of the next font named (instead of the one beside it)\n"
    "  -o FILE    the image to write (default: the first font's name and .png,\n"
    "             such as demo.600gf.png); a name ending in .png needs no -o\n"
    "  --no-grid  the lines of text only\n"
    "  -m         print the metrics table of each font on standard output instead\n"
    "  --csv      the same table as CSV\n"
    "  --version  the version; --help, -h: this text\n"
    "Without a font named, the font file is asked for.\n"
    "Exit status: 0 the page (or the table) was written; 1 a bad command line (an\n"
    "unknown option or a bad value: nothing is read); 2 a font was refused or could\n"
    "not be read, or the image could not be written, and nothing was written;\n"
    "3 the input ended at the question.\n";

// request.fonts and request.tfms run in parallel: entry i of one belongs to entry i of the other,
// so whatever adds a font must add a TFM name too, empty when none was given.
struct Options {
  sv::font::PageRequest request;
  std::string output;
  bool table = false, csv = false, help = false, version = false;
  std::vector<std::string> pending_tfms;  // -f before the font it belongs to
};

// Case does not matter, so "A.PNG" counts. The length test comes first because size() - 4 would
// wrap round for a shorter name and substr would throw.
bool ends_with_png(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".png";
}

// An integer option value within its range; false when it is not one.
bool int_value(const std::string& text, int low, int high, int& value) {
  // stoi throws on text without a number and on one too large for an int; both end as false. It
  // also stops quietly at the first character that is no digit, so "12x" gives 12 with used at 2
  // of 3, which the next test refuses. The caller's value changes only on success.
  try {
    size_t used = 0;
    int v = std::stoi(text, &used);
    if (used != text.size() || v < low || v > high) return false;
    value = v;
    return true;
  } catch (...) {
    return false;
  }
}

// Reads the command line; false, after saying why, when it is bad.
bool read_options(const std::vector<std::string>& args, Options& o) {
  // What is wrong, and where the options are listed; nothing is read.
  auto say = [](const std::string& text) {
    // Returning false here lets a caller print the message and refuse the command line in one
    // return statement.
    std::fputs(banner, stdout);
    std::fputs(text.c_str(), stdout);
    return false;
  };
  auto bad = [&](const std::string& what) {
    return say(what + " (\"proofsheet --help\" lists the options).\n");
  };

  // Set by "--": every later argument is a name, even one that begins with "-" or "/".
  bool names_only = false;
  auto valued = [](char letter) { return std::string("ecfto").find(letter) != std::string::npos; };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "/?" && !names_only) {
      o.help = true;
      continue;
    }
    // Options begin with "-"; the valued ones also in the DOS form "/e:4".
    bool dash = !names_only && a.size() > 1 && a[0] == '-';
    // The colon and a known letter are both required, so that a path such as "/etc/x" is still
    // taken as a font name.
    bool slash = !names_only && a.size() > 2 && a[0] == '/' && a[2] == ':' && valued(a[1]);
    if (!dash && !slash) {
      // Only the first .png name becomes the output, and only while none is set; after that, or
      // after -o, such a name is taken as a font.
      if (ends_with_png(a) && o.output.empty()) {
        o.output = a;
      } else {
        o.request.fonts.push_back(a);
        // Of several -f before one font the last wins. The list is then cleared, so that the next
        // font does not inherit the file.
        o.request.tfms.push_back(o.pending_tfms.empty() ? "" : o.pending_tfms.back());
        o.pending_tfms.clear();
      }
      continue;
    }
    if (a == "--") {
      names_only = true;
      continue;
    }
    if (a == "--help" || a == "-h") {
      o.help = true;
      continue;
    }
    if (a == "--version") {
      o.version = true;
      continue;
    }
    if (a == "-m") {
      o.table = true;
      continue;
    }
    if (a == "--csv") {
      o.table = o.csv = true;
      continue;
    }
    if (a == "--no-grid") {
      o.request.glyph_grid = false;
      continue;
    }
    char letter = a[1];
    // The slash form has had its letter checked already, so only the dash form is tested; a second
    // "-" here is a long option that matched none of those above.
    if (a[0] == '-' && (letter == '-' || !valued(letter)))
      return say(sv::font::unknown_option_text("proofsheet", a));
    // A value: "-e:4", "-e4" or "-e 4".
    std::string value;
    if (a.size() > 2) {
      // "-e:4" and "-e=4" are cut after three characters and "-e4" after two, each leaving "4". A
      // bare "-e:" leaves an empty value, which int_value refuses.
      value = a.substr(a[2] == ':' || a[2] == '=' ? 3 : 2);
    } else if (i + 1 < args.size()) {
      // The next argument is taken whatever it looks like, even with a leading "-", and the step
      // of i keeps the loop from reading it again.
      value = args[++i];
    } else {
      return bad(a + " needs a value");
    }
    switch (letter) {
      case 'e':
        if (!int_value(value, 1, sv::font::max_page_enlargement, o.request.enlargement))
          return bad(a + " is not a valid option value: the enlargement is 1 to 64");
        break;
      case 'c':
        if (!int_value(value, 1, sv::font::max_page_columns, o.request.columns))
          return bad(a + " is not a valid option value: the columns are 1 to 256");
        break;
      case 't':
        o.request.texts.push_back(value);
        break;
      case 'f':
        o.pending_tfms.push_back(value);
        break;
      case 'o':
        o.output = value;
        break;
    }
  }
  // Each font empties the list, so anything left was given after the last font. This also refuses
  // -f when no font is named at all, before the question is asked.
  if (!o.pending_tfms.empty()) return bad("-f names a TFM file, but no font follows it");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!read_options(args, o)) return exit_bad_command;
  // Both requests wait until the whole line has been read, so a bad option beside --help still
  // gives status 1. The version wins when both are given.
  if (o.version) {
    std::fputs(sv::font::version_line("proofsheet").c_str(), stdout);
    return exit_written;
  }
  if (o.help) {
    std::printf("%s%s", banner, usage);
    return exit_written;
  }
  // The table alone on standard output, so that it can be read as it is.
  if (!o.table) std::fputs(banner, stdout);
  if (o.request.fonts.empty()) {
    std::fputs("Font file = ", stdout);
    std::fflush(stdout);
    std::string name;
    if (!std::getline(std::cin, name) || name.empty()) {
      std::fputs("\n", stdout);
      return exit_input_ended;
    }
    o.request.fonts.push_back(name);
    // Keeps the two lists the same length, since both are indexed by font below.
    o.request.tfms.push_back("");
  }
  // A name without its extension: the GF file of that name.
  for (std::string& f : o.request.fonts) {
    // The bytes are read only to learn whether the name works as it stands. The dot is looked for
    // after the last slash, so "fonts.d/demo" becomes "fonts.d/demo.gf"; without a slash, npos + 1
    // wraps to 0 and the whole name is searched.
    std::string bytes;
    if (!sv::font::read_file(f, bytes) &&
        f.find('.', f.find_last_of("/\\") + 1) == std::string::npos)
      f += ".gf";
  }
  if (o.table) {
    // The tables are gathered here and printed only after the last font has loaded, so a refused
    // font leaves no partial table on the output.
    std::string out;
    for (size_t i = 0; i < o.request.fonts.size(); ++i) {
      sv::font::SetFont font;
      std::string why;
      if (!sv::font::load_set_font(o.request.fonts[i], o.request.tfms[i], font, why)) {
        std::printf("%s: %s\nNo table written.\n", o.request.fonts[i].c_str(), why.c_str());
        return exit_refused;
      }
      // Notes are free text and would break the rows of a CSV table, so they are left out there.
      if (!o.csv)
        for (const std::string& note : font.raster.notes) out += note + "\n";
      out += sv::font::metrics_table(font, o.csv);
      if (i + 1 < o.request.fonts.size()) out += "\n";
    }
    std::fputs(out.c_str(), stdout);
    return exit_written;
  }
  sv::font::RgbImage page;
  sv::font::PageReport report;
  std::string error;
  bool drawn = sv::font::render_proof_page(o.request, &page, &error, &report);
  // Printed before the result is tested, so that the notes also appear when the page is refused.
  for (const std::string& note : report.notes) std::printf("%s\n", note.c_str());
  if (!drawn) {
    std::printf("%s No proof sheet written.\n", error.c_str());
    return exit_refused;
  }
  for (const std::string& m : report.missing) std::printf("%s.\n", m.c_str());
  // The font name may have gained ".gf" above, so "demo" can lead to "demo.gf.png". A name given
  // by -o gets ".png" only when it has no extension: "sheet" becomes "sheet.png", while
  // "sheet.bmp" stays.
  std::string output = o.output.empty() ? o.request.fonts[0] + ".png" : o.output;
  if (!ends_with_png(output) &&
      output.find('.', output.find_last_of("/\\") + 1) == std::string::npos)
    output += ".png";
  if (!sv::font::write_png(page, output, &error)) {
    std::printf("No proof sheet written: %s.\n", error.c_str());
    return exit_refused;
  }
  // The report's enlargement is used, not the request's, which may not have been set by an option.
  std::string enlarged =
      report.enlargement == 1 ? "once" : format_text("%d times", report.enlargement);
  std::string columns =
      o.request.glyph_grid
          ? format_text("%d %s, ", report.columns, report.columns == 1 ? "column" : "columns")
          : "";
  std::printf("A sheet of %d by %d pixels: %senlarged %s.\n", page.width, page.height,
              columns.c_str(), enlarged.c_str());
  std::printf("Proof sheet written on %s.\n", output.c_str());
  return exit_written;
}
