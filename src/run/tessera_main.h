// The whole program on a given platform: what main() runs, and what the
// end-to-end tests run on a virtual platform.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace tessera {

// args: the program name, then the arguments. Returns the exit code.
// use_index off runs the sorting run's straightforward lookups (the
// reference that tests and benchmarks hold the indexed run against).
// workers: threads that read input files ahead of the indexed run.
int tessera_main(Platform& platform, std::vector<std::string> args, bool use_index = true,
                 int workers = 0);

// The workers the program uses on this machine.
int default_workers();

}  // namespace tessera
