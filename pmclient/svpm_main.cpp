// svpm's main: the program is run_svpm; its status leaves through exit, so
// the exit routine runs. The module's description is kept in the program
// file, as the system's programs carry theirs.
#include <cstdlib>

#include "pmclient/svpm.h"

[[gnu::used]] static const char description[] =
    "svpm: Presentation Manager Interface for SCRIVELLE";

int main(int argc, char** argv) { std::exit(sv::pm::run_svpm(argc, argv)); }
