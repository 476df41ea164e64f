// svpm's main: the program is run_svpm; its status leaves through exit, so
// the exit routine runs. A person who runs it by hand gets --help and
// --version answered here, before the window system is touched. The
// module's description is kept in the program file, as the system's
// programs carry theirs.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pmclient/svpm.h"

#ifndef SV_VERSION
#error "SV_VERSION comes from the project version in CMakeLists.txt"
#endif

[[gnu::used]] static const char description[] =
    "svpm: Presentation Manager Interface for SCRIVELLE";

namespace {

const char usage_text[] =
    "Usage: svpm -pNAME\n"
    "Shows, in a scrollable window, the pictures that a sender draws through the\n"
    "shared segment NAME: blank rectangles and painted rows of pixels. svpm is\n"
    "started by its sender (sv with SV_SCREEN=svpm, or svpmsend), not by hand.\n"
    "Without a display (no DISPLAY, or SVPM_HEADLESS=1) the window is kept off\n"
    "screen; SVPM_PNG=FILE writes its contents as an image whenever they change.\n"
    "Exit status: 0 after a normal close; 1 a bad command line or no such\n"
    "segment; 2 the first request was not an open.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(usage_text, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("svpm (SCRIVELLE) %s\n", SV_VERSION);
    return 0;
  }
  std::exit(sv::pm::run_svpm(argc, argv));
}
