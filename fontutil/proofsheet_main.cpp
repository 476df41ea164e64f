// proofsheet: renders a GF, PK or PXL font as a PNG proof sheet.
#include <cstdio>
#include <string>
#include <vector>

#include "fontutil/front_end.h"
#include "fontutil/proof_sheet.h"

namespace {

// Command line front end: main takes out the -e and -c options, passes the remaining arguments as
// names to run_converter and supplies the step that draws the sheet. Options may stand anywhere
// among the names. A bad value ends the program before a request for help is considered.
const sv::font::ConverterProfile profile{
    "proofsheet",
    "Draws every character of a GF, PK or PXL font, labelled with its code, at its real\n"
    "size and enlarged, with its reference point and escapement marked, as a PNG image.\n"
    "  -e:N  the enlargement, 1 to 64 (chosen from the size of the characters if not given)\n"
    "  -c:N  the number of columns, 1 to 256 (default 8)\n"
    "A bad option value ends the program with exit status 1.",
    "This is Proofsheet, Version 1 [1f]\n",
    "gf",
    "png",
    "fontfile.dat",
    "sheet.dat",
    false,
    false};

// The value of an option "-x:N" or "/x:N" for letter x, when it is one.
bool option_value(const std::string& arg, char letter, int low, int high, int& value, bool& bad) {
  if (arg.size() < 3 || (arg[0] != '-' && arg[0] != '/') || arg[1] != letter || arg[2] != ':')
    return false;
  // stoi throws when there is no number or it overflows, and stops at the first foreign character,
  // so the count used must match the length: "-e:4x" reads 4 but uses 1 of 2 characters. The
  // result is true even for a bad value, which lets main report it instead of taking the argument
  // for a name.
  try {
    size_t used = 0;
    int v = std::stoi(arg.substr(3), &used);
    bad = used != arg.size() - 3 || v < low || v > high;
    value = v;
  } catch (...) {
    bad = true;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  sv::font::SheetOptions options;
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool bad = false;
    if (option_value(arg, 'e', 1, sv::font::max_enlargement, options.enlargement, bad) ||
        option_value(arg, 'c', 1, sv::font::max_columns, options.columns, bad)) {
      if (bad) {
        std::printf("%s%s is not a valid option value.\n%s", profile.banner, arg.c_str(),
                    sv::font::usage_text(profile, "[-e:N] [-c:N] ").c_str());
        return 1;
      }
      continue;
    }
    names.push_back(arg);
  }
  if (sv::font::asks_for_help(names)) {
    std::printf("%s%s", profile.banner, sv::font::usage_text(profile, "[-e:N] [-c:N] ").c_str());
    return 0;
  }
  return sv::font::run_converter(
      profile, names,
      [&](sv::font::ByteSource& font, sv::font::ByteSink& png, sv::font::ByteSink& say) {
        sv::font::make_proof_sheet(font, png, say, options);
      });
}
