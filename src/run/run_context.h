// Everything one run of TESSERA knows between operations: the platform, the
// console and diagnostics, the settings of the command line, the run
// totals, the form-file table and the run log. One object, passed explicitly
// to the run's own operations; the layers below take only the parts they use.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formfiles/form_file_cache.h"
#include "formfiles/form_file_table.h"
#include "formfiles/pending_sorts.h"
#include "maintenance/alphabetizer.h"
#include "platform/console.h"
#include "platform/diagnostics.h"
#include "platform/platform.h"
#include "reports/run_log.h"
#include "reports/run_totals.h"

namespace tessera {

struct Settings {
  LogMode log_mode = LogMode::none;
  bool summary_requested = false;
  bool alphabetize_all = false;
  bool reconstruct_requested = false;
};

struct RunContext {
  explicit RunContext(Platform& p, std::vector<std::string> arguments)
      : platform(p),
        console(p),
        diag(p, console),
        args(std::move(arguments)),
        log(p, diag),
        pending(p, diag) {}
  RunContext(const RunContext&) = delete;
  RunContext& operator=(const RunContext&) = delete;

  Platform& platform;
  Console console;
  Diagnostics diag;
  // The program name, then the arguments in command-line order.
  std::vector<std::string> args;
  Settings settings;
  RunTotals totals;
  FormFileTable form_files;
  RunLog log;
  // The form files that wait for a sort, this run's and earlier ones'.
  PendingSorts pending;
  // The one-writer hold on the collection, kept until the run ends.
  std::unique_ptr<DirectoryLock> lock;
  std::int64_t start_time = 0;
  // Form files indexed across the run (off: every lookup scans the form file
  // from its start, the straightforward design the tests compare against).
  bool use_index = true;
  // Threads that read input files ahead while the run files (0: the run
  // reads each input file in its turn).
  int workers = 0;
  // The indexes the filing leaves, by table index, for the sort to start
  // from (kept only when worker threads sort ahead).
  std::array<FiledIndex, kFormFileCount> filed_indexes;
};

// What the closing sort takes of the run.
inline SortRequest sort_request(RunContext& ctx) {
  return SortRequest{
      ctx.platform, ctx.diag,          ctx.form_files, ctx.pending, ctx.settings.alphabetize_all,
      ctx.workers,  &ctx.filed_indexes};
}

}  // namespace tessera
