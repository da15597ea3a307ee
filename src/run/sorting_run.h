// The sorting run: every entry of every input file filed into its form file.
#pragma once

#include <string>
#include <string_view>

#include "formula/entry_scanner.h"

namespace tessera {

struct RunContext;

// Walks the arguments (or hands the one file name to the reconstruction)
// and performs the closing steps. Returns the exit code.
int sorting_run(RunContext& ctx);

// Prints how long the run took, from seconds of elapsed time.
void report_elapsed_time(RunContext& ctx, double elapsed);

}  // namespace tessera
