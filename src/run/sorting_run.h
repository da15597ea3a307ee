// The sorting run: every entry of every input file filed into its form file.
#pragma once

#include <string>
#include <string_view>

#include "formula/entry_scanner.h"

namespace tessera {

struct RunContext;

// The form file an entry's name belongs to, e.g. "_q.frm", "_vk7.frm".
std::string form_file_for_entry(std::string_view name);
// Its index in the form-file table (one of the first 39 records).
std::size_t form_file_index(std::string_view name);
// The _dup twin of a form file's name: "_q.frm" gives "_q_dup.frm".
std::string twin_name(std::string_view form_file_name);

// Walks the arguments (or hands the one file name to the reconstruction)
// and performs the closing steps. Ends the program.
[[noreturn]] void sorting_run(RunContext& ctx);

// Prints how long the run took, from seconds of elapsed time.
void report_elapsed_time(RunContext& ctx, double elapsed);

}  // namespace tessera
