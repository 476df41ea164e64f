// svpm's main: the program is run_svpm; its status leaves through exit, so
// the exit routine runs.
#include <cstdlib>

#include "pmclient/svpm.h"

int main(int argc, char** argv) { std::exit(sv::pm::run_svpm(argc, argv)); }
