// The collection summary, tessera.sum.
#pragma once

namespace tessera {

class Diagnostics;
class FormFileTable;
class Platform;
struct RunTotals;

// Counts the entries of every form file in the current directory and sets
// both counts of its record (run at each /s during the switch scan).
void count_form_file_entries(Platform& platform, Diagnostics& diag, FormFileTable& table);
// Appends the summary table and the run block to tessera.sum.
void write_summary(Platform& platform, Diagnostics& diag, const FormFileTable& table,
                   const RunTotals& totals);

}  // namespace tessera
