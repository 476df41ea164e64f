// The front end that the converters (gfrast, bitpak, rastxt, txtras) share:
// the banner, the file names from one or two arguments or from prompting
// with defaults, the opening of the input and output through the run time's
// file variables, and the exit status. Each converter describes itself with
// a ConverterProfile and hands its conversion to run_converter. The exit
// statuses and the command-line reading serve the other font programs too.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <type_traits>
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
  // Said after a conversion that wrote its output, with the output's name;
  // nothing when null.
  const char* written_note = nullptr;
};

struct ConverterFiles {
  dos::FileVar input;
  dos::FileVar output;
};

// Exit statuses of the converters (and of the other font programs).
constexpr int exit_written = 0;       // the output was written
constexpr int exit_bad_command = 1;   // an unknown option, too many names
constexpr int exit_refused = 2;       // the input was refused or unreadable; no output left
constexpr int exit_input_ended = 3;   // standard input ended at a prompt

// The line --version prints: "<program> (SCRIVELLE) <version>\n".
std::string version_line(const char* program);

// What a command line asks for, read before any file is looked at. Options
// begin with "-" ("/?" too); "--" ends them, so that a name may begin with
// "-". Anything else is a name.
struct CommandLine {
  enum class Ask { Convert, Help, Version, Unknown } ask = Ask::Convert;
  std::vector<std::string> names;
  std::string unknown;  // the first unknown option, for Ask::Unknown
};
CommandLine read_command_line(const std::vector<std::string>& args);

// The message for an unknown option, with where to read of the known ones.
std::string unknown_option_text(const char* program, const std::string& option);
// The message for more names than input and output.
std::string too_many_names_text(const char* program);

// Decides and opens the two files from the arguments (after the program
// name) or by prompting on `terminal`; messages and prompts go to `say`.
// Nothing when standard input ends at a prompt.
std::optional<ConverterFiles> run_front_end(const ConverterProfile& profile,
                                            const std::vector<std::string>& args,
                                            dos::FileVar& terminal, ByteSink& say);

// Passes bytes on and counts them.
class CountingSink : public ByteSink {
 public:
  explicit CountingSink(ByteSink& to) : to_(to) {}
  using ByteSink::write;
  void write(const uint8_t* data, size_t n) override {
    to_.write(data, n);
    written_ += n;
  }
  size_t bytes_written() const { return written_; }

 private:
  ByteSink& to_;
  size_t written_ = 0;
};

// A conversion: true when it wrote its whole output, false when it refused
// the input (after saying why).
using Conversion = std::function<bool(ByteSource& input, ByteSink& output, ByteSink& say)>;

// Whether the arguments ask for the usage text: "--help", "-h" or "/?".
bool asks_for_help(const std::vector<std::string>& args);
// The usage text: the command line, what the program does, the defaults,
// the exit statuses.
std::string usage_text(const ConverterProfile& profile, const char* options = "");

// A whole converter program on standard input and output: the usage text or
// the version when asked for, an unknown option or a third name refused,
// else the front end, then the conversion; the exit status. The output of a
// conversion that refused its input is removed, so nothing is left that
// looks like a converted font. `args` are the arguments after the program
// name.
int run_conversion(const ConverterProfile& profile, const std::vector<std::string>& args,
                   const Conversion& convert);

// The same for a conversion that returns nothing: it refused its input when
// it wrote nothing.
template <class Convert>
int run_converter(const ConverterProfile& profile, const std::vector<std::string>& args,
                  Convert convert) {
  if constexpr (std::is_same_v<std::invoke_result_t<Convert&, ByteSource&, ByteSink&, ByteSink&>,
                               void>) {
    return run_conversion(profile, args, [&](ByteSource& in, ByteSink& out, ByteSink& say) {
      CountingSink counted(out);
      convert(in, counted, say);
      return counted.bytes_written() > 0;
    });
  } else {
    return run_conversion(profile, args, convert);
  }
}
template <class Convert>
int run_converter(const ConverterProfile& profile, int argc, char** argv, Convert convert) {
  return run_converter(profile, std::vector<std::string>(argv + 1, argv + argc), convert);
}

}  // namespace sv::font
