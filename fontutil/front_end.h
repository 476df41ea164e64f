// The front end that the three converters share: the banner, the file names
// from one or two arguments or from prompting with defaults, the opening of
// the input and output through the run time's file variables, and the exit
// status. Each converter describes itself with a ConverterProfile and hands
// its conversion to run_converter.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fontutil/byte_io.h"
#include "platform/dos/runtime.h"

namespace sv::font {

struct ConverterProfile {
  const char* program;    // the program's name, for its usage text
  const char* purpose;    // what it does, one line for its usage text
  const char* banner;     // printed first, with its line end
  const char* input_ext;  // default extensions, without the dot
  const char* output_ext;
  const char* input_default;  // default names of the file variables
  const char* output_default;
  bool input_text;  // opened in text mode
  bool output_text;
};

struct ConverterFiles {
  dos::FileVar input;
  dos::FileVar output;
};

// Exit status when standard input ends at a prompt.
constexpr int exit_input_ended = 3;

// Decides and opens the two files from the arguments (after the program
// name) or by prompting on `terminal`; messages and prompts go to `say`.
// Nothing when standard input ends at a prompt.
std::optional<ConverterFiles> run_front_end(const ConverterProfile& profile,
                                            const std::vector<std::string>& args,
                                            dos::FileVar& terminal, ByteSink& say);

using Conversion = std::function<void(ByteSource& input, ByteSink& output, ByteSink& say)>;

// Whether the arguments ask for the usage text: "--help", "-h" or "/?".
bool asks_for_help(const std::vector<std::string>& args);
// The usage text: the command line, what the program does, the defaults.
std::string usage_text(const ConverterProfile& profile, const char* options = "");

// A whole converter program on standard input and output: the usage text
// when asked for, else the front end, then the conversion; the exit status.
// An output file that the conversion wrote nothing to (the input was
// refused) is removed. `args` are the arguments after the program name.
int run_converter(const ConverterProfile& profile, const std::vector<std::string>& args,
                  const Conversion& convert);
int run_converter(const ConverterProfile& profile, int argc, char** argv,
                  const Conversion& convert);

}  // namespace sv::font
