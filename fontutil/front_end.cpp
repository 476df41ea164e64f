// The converters' shared front end: the banner, the names from the
// arguments or the prompts, opening input and output, the usage text and
// the exit status.
#include "fontutil/front_end.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>

#ifndef SV_VERSION
#error "SV_VERSION comes from the project version in CMakeLists.txt"
#endif

#include "fontutil/file_io.h"
#include "platform/dos/file_names.h"

namespace sv::font {
namespace {

struct Side {
  const char* prompt;   // "Input file" or "Output file"
  const char* failure;  // the message when the name does not open
  const char* ext;
  bool for_output;
  bool text;
  const dos::FileVar* input = nullptr;  // for the output: the file being read
};

// Whether `name` is the very file `input` has open. Writing to it would
// empty the input before it is read, so the output is refused.
bool is_open_input(const std::string& name, const dos::FileVar* input) {
  if (input == nullptr || input->stream == nullptr) return false;
  std::FILE* probe = dos::open_stream(name, "rb");
  if (probe == nullptr) return false;
  struct stat a, b;
  bool same = fstat(fileno(probe), &a) == 0 && fstat(fileno(input->stream), &b) == 0 &&
              S_ISREG(a.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  std::fclose(probe);
  return same;
}

// Opens the var under the name with the default extension added; says why
// not when it fails.
bool try_open(dos::FileVar& var, const Side& side, const std::string& name, ByteSink& say) {
  dos::assign_name(var, dos::add_default_extension(name, side.ext));
  if (!side.for_output)
    dos::open_for_reading(var, side.text);
  else if (!is_open_input(var.given_name, side.input))
    dos::open_for_writing(var, side.text);
  if (!dos::open_failed(var)) return true;
  dos::close_file(var);
  say.write(format_text(side.failure, var.name.c_str()));
  say.write("\n");
  return false;
}

// Prompts until the name opens; false when standard input ends. `base` is the
// default base name shown in the prompt.
bool prompt_until_open(dos::FileVar& var, const Side& side, const std::string& base,
                       dos::FileVar& terminal, ByteSink& say) {
  for (;;) {
    // With no default name there is no default to show.
    say.write(base.empty() ? format_text("%s = ", side.prompt)
                           : format_text("%s [%s.%s] = ", side.prompt, base.c_str(), side.ext));
    if (dos::at_end(terminal)) {
      say.write("\n");
      return false;
    }
    std::string answer = dos::read_line(terminal, dos::name_capacity);
    if (answer == " ") answer = side.for_output ? "nul" : "";
    std::string name = answer.empty() ? base : dos::merge_with_default(answer, base);
    if (try_open(var, side, name, say)) return true;
  }
}

class FlushingSink : public ByteSink {
 public:
  using ByteSink::write;
  void write(const uint8_t* data, size_t n) override {
    std::fwrite(data, 1, n, stdout);
    std::fflush(stdout);
  }
};

// Finishes the output: a complete one is renamed into place from its
// temporary; one whose input was refused is thrown away, so that nothing is
// left that looks like a converted font and a file the name held before
// stays as it was. False when the output could not be finished.
bool finish_output(dos::FileVar& var, bool complete) {
  if (complete) return dos::close_file(var);
  dos::discard_file(var);
  return false;
}

}  // namespace

std::optional<ConverterFiles> run_front_end(const ConverterProfile& profile,
                                            const std::vector<std::string>& args,
                                            dos::FileVar& terminal, ByteSink& say) {
  const Side in{"Input file", "Cannot open input file %s\n", profile.input_ext, false,
                profile.input_text};
  ConverterFiles files{dos::make_file_var(profile.input_default, 1),
                       dos::make_file_var(profile.output_default, 1)};
  const Side out{"Output file",       "Cannot create output file %s\n",
                 profile.output_ext,  true,
                 profile.output_text, &files.input};
  say.write(profile.banner);
  if (args.size() == 1 || args.size() == 2) {
    std::string base = dos::remove_extension(args[0]);
    if (try_open(files.input, in, args[0], say)) {
      std::string name = args.size() == 2 ? dos::merge_with_default(args[1], base) : base;
      if (try_open(files.output, out, name, say)) return files;
      dos::close_file(files.input);
    }
  }
  if (!prompt_until_open(files.input, in, "", terminal, say)) return std::nullopt;
  std::string base = dos::remove_extension(files.input.given_name);
  if (!prompt_until_open(files.output, out, base, terminal, say)) return std::nullopt;
  return files;
}

std::string version_line(const char* program) {
  return format_text("%s (SCRIVELLE) %s\n", program, SV_VERSION);
}

CommandLine read_command_line(const std::vector<std::string>& args) {
  CommandLine line;
  bool options_ended = false;
  for (const std::string& a : args) {
    if (options_ended || a.size() < 2 || (a[0] != '-' && a != "/?")) {
      line.names.push_back(a);
    } else if (a == "--") {
      options_ended = true;
    } else if (line.ask == CommandLine::Ask::Convert) {
      // The first option that asks for something other than a conversion
      // decides; later ones are not looked at.
      if (asks_for_help({a})) {
        line.ask = CommandLine::Ask::Help;
      } else if (a == "--version") {
        line.ask = CommandLine::Ask::Version;
      } else {
        line.ask = CommandLine::Ask::Unknown;
        line.unknown = a;
      }
    }
  }
  return line;
}

std::string unknown_option_text(const char* program, const std::string& option) {
  return format_text("Unknown option %s (\"%s --help\" lists the options).\n", option.c_str(),
                     program);
}

std::string too_many_names_text(const char* program) {
  return format_text("Too many names: %s takes an input and an output name.\n", program);
}

bool asks_for_help(const std::vector<std::string>& args) {
  for (const std::string& a : args)
    if (a == "--help" || a == "-h" || a == "/?") return true;
  return false;
}

std::string usage_text(const ConverterProfile& p, const char* options) {
  return format_text(
      "Usage: %s %s[input[.%s] [output[.%s]]]\n"
      "%s\n"
      "The output is named after the input unless a name is given; a name that\n"
      "ends in a backslash or slash is a directory. Without names, or when a file\n"
      "cannot be opened, the names are asked for: Enter takes the default shown,\n"
      "and a single blank as the output discards it. \"--\" ends the options, for\n"
      "a name that begins with \"-\". --version prints the version.\n"
      "Exit status: 0 the output was written; 1 a bad command line (an unknown\n"
      "option, more than two names); 2 the input was refused or could not be\n"
      "read, and no output was left; 3 the input ended at a question.\n",
      p.program, options, p.input_ext, p.output_ext, p.purpose);
}

int run_conversion(const ConverterProfile& profile, const std::vector<std::string>& args,
                   const Conversion& convert) {
  FlushingSink say;
  CommandLine line = read_command_line(args);
  switch (line.ask) {
    case CommandLine::Ask::Help:
      say.write(profile.banner);
      say.write(usage_text(profile));
      return exit_written;
    case CommandLine::Ask::Version:
      say.write(version_line(profile.program));
      return exit_written;
    case CommandLine::Ask::Unknown:
      say.write(profile.banner);
      say.write(unknown_option_text(profile.program, line.unknown));
      return exit_bad_command;
    case CommandLine::Ask::Convert:
      break;
  }
  if (line.names.size() > 2) {
    say.write(profile.banner);
    say.write(too_many_names_text(profile.program));
    return exit_bad_command;
  }
  dos::FileVar terminal = dos::make_standard_var(stdin);
  std::optional<ConverterFiles> files = run_front_end(profile, line.names, terminal, say);
  if (!files) return exit_input_ended;
  FileVarSource input(files->input);
  FileVarSink output(files->output);
  bool complete = convert(input, output, say);
  std::string written = files->output.name;
  bool finished = finish_output(files->output, complete);
  dos::close_file(files->input);
  if (complete && !finished) say.write(format_text("Cannot write output file %s\n", written.c_str()));
  if (!finished) return exit_refused;
  if (profile.written_note != nullptr) say.write(format_text(profile.written_note, written.c_str()));
  return exit_written;
}

}  // namespace sv::font
