// svpmsend: drives an svpm window from a script. It starts svpm on a fresh
// segment and sends one request per line of its input (a file, or standard
// input):
//   open WIDTH HEIGHT
//   blank LEFT RIGHT TOP BOTTOM          (inclusive; rows from 1 at the top)
//   paint ROW COLOUR B0 B1 ... Bn        (columns Bk <= x < Bk+1, alternating)
//   close
//   raw CODE [ARGUMENT ...]              (any request, 16-bit arguments)
// Blank lines and lines starting with '#' are skipped. At the end of the
// input it waits until svpm ends (the user closes the window, or a close
// request has been sent). Exit status: 0 when every request was
// acknowledged and svpm ended with 0; 1 for a bad command line or script
// line; 2 when svpm could not be started, did not acknowledge a request, or
// ended with another status.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "pmclient/sender.h"

namespace {

using sv::pm::SendResult;

const char usage_text[] =
    "Usage: svpmsend [--svpm PROGRAM] [--timeout MS] [SCRIPT]\n"
    "Sends the requests of SCRIPT (or standard input) to a new svpm window,\n"
    "one a line:\n"
    "  open WIDTH HEIGHT\n"
    "  blank LEFT RIGHT TOP BOTTOM     inclusive, rows from 1 at the top\n"
    "  paint ROW COLOUR B0 B1 ... Bn   columns Bk <= x < Bk+1, alternating colours\n"
    "  close\n"
    "  raw CODE [ARGUMENT ...]         any request, 16-bit arguments\n"
    "Blank lines and lines starting with # are skipped. Without a close the\n"
    "window stays until it is closed.\n"
    "  --svpm PROGRAM  the display client to start (default: svpm beside svpmsend)\n"
    "  --timeout MS    how long to wait for each acknowledgement (default 10000)\n"
    "Exit status: 0 every request acknowledged and svpm ended normally; 1 a bad\n"
    "command line or script line; 2 svpm did not start, acknowledge or end well.\n";

// The usage goes to standard output when asked for, else to standard error.
void usage(std::FILE* to) { std::fputs(usage_text, to); }

bool read_numbers(std::istringstream& in, std::vector<long>& out) {
  long v;
  while (in >> v) {
    if (v < -32768 || v > 65535) return false;
    out.push_back(v);
  }
  return in.eof();
}

// One script line; false with a message for a line that is not understood.
bool send_line(sv::pm::DisplaySender& sender, const std::string& line, SendResult& result,
               bool& closed) {
  std::istringstream in(line);
  std::string word;
  in >> word;
  std::vector<long> n;
  if (!read_numbers(in, n)) return false;
  auto s16 = [&](std::size_t i) { return static_cast<std::int16_t>(n[i]); };
  if (word == "open" && n.size() == 2) {
    result = sender.open(static_cast<std::uint16_t>(n[0]), static_cast<std::uint16_t>(n[1]));
  } else if (word == "blank" && n.size() == 4) {
    result = sender.blank_rect(s16(0), s16(1), s16(2), s16(3));
  } else if (word == "paint" && n.size() >= 3) {
    std::vector<std::int16_t> boundaries;
    for (std::size_t i = 2; i < n.size(); ++i) boundaries.push_back(s16(i));
    result = sender.paint_row(s16(0), static_cast<std::uint16_t>(n[1]), boundaries);
  } else if (word == "close" && n.empty()) {
    result = sender.close();
    closed = true;
  } else if (word == "raw" && !n.empty()) {
    std::vector<std::uint16_t> args;
    for (std::size_t i = 1; i < n.size(); ++i) args.push_back(static_cast<std::uint16_t>(n[i]));
    result = sender.send(static_cast<std::uint16_t>(n[0]), args);
  } else {
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  sv::pm::SenderOptions options;
  std::string script;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if ((a == "--svpm" || a == "--timeout") && i + 1 < argc) {
      if (a == "--svpm")
        options.program = argv[++i];
      else
        options.timeout_ms = std::atoi(argv[++i]);
    } else if (a == "--help" || a == "-h") {
      usage(stdout);
      return 0;
    } else if (a == "--version") {
      std::printf("svpmsend (SCRIVELLE) %s\n", SV_VERSION);
      return 0;
    } else if (!a.empty() && a[0] != '-' && script.empty()) {
      script = a;
    } else {
      if (!a.empty() && a[0] == '-') std::fprintf(stderr, "svpmsend: unknown option %s\n", a.c_str());
      usage(stderr);
      return 1;
    }
  }
  if (options.timeout_ms <= 0) options.timeout_ms = 10000;
  std::ifstream file;
  if (!script.empty()) {
    file.open(script);
    if (!file) {
      std::fprintf(stderr, "svpmsend: cannot open %s\n", script.c_str());
      return 1;
    }
  }
  std::istream& in = script.empty() ? std::cin : file;

  sv::pm::DisplaySender sender;
  std::string error;
  if (!sender.start(options, &error)) {
    std::fprintf(stderr, "svpmsend: %s\n", error.c_str());
    return 2;
  }
  std::string line;
  int number = 0;
  bool closed = false;
  while (std::getline(in, line)) {
    ++number;
    std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    SendResult result = SendResult::Acknowledged;
    if (!send_line(sender, line, result, closed)) {
      std::fprintf(stderr, "svpmsend: line %d is not a request: %s\n", number, line.c_str());
      return 1;
    }
    if (result != SendResult::Acknowledged) {
      std::fprintf(stderr, "svpmsend: line %d: %s\n", number, sv::pm::send_result_text(result));
      return 2;
    }
  }
  // Without a close in the script the window stays until the user closes it.
  if (!sender.wait_end(closed ? options.timeout_ms : 0x7FFFFFFF)) {
    std::fprintf(stderr, "svpmsend: svpm did not end\n");
    return 2;
  }
  std::optional<int> status = sender.wait_exit(options.timeout_ms);
  return status && *status == 0 ? 0 : 2;
}
