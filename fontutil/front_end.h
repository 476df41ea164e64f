// The front end that the three converters share: the banner, the file names
// from one or two arguments or from prompting with defaults, the opening of
// the input and output through the run time's file variables, and the exit
// status. Each converter describes itself with a ConverterProfile and hands
// its conversion to run_converter.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fontutil/byte_io.h"
#include "platform/dos/runtime.h"

namespace sv::font {

struct ConverterProfile {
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

using Conversion = void (*)(ByteSource& input, ByteSink& output, ByteSink& say);

// A whole converter program on standard input and output: the front end,
// then the conversion; the exit status.
int run_converter(const ConverterProfile& profile, int argc, char** argv, Conversion convert);

}  // namespace sv::font
