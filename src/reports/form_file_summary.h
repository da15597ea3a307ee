// The collection summary, tessera.sum.
#pragma once

namespace tessera {

struct RunContext;

// Counts the entries of every form file in the current directory and sets
// both counts of its record (run at each /s during the switch scan).
void count_form_file_entries(RunContext& ctx);
// Appends the summary table and the run block to tessera.sum.
void write_summary(RunContext& ctx);

}  // namespace tessera
