// Everything one run of TESSERA knows between operations: the platform, the
// console and diagnostics, the settings of the command line, the run
// counters, the form-file table and the run log's state. One object, passed
// explicitly to every operation.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formfiles/form_file_cache.h"
#include "formfiles/form_file_table.h"
#include "formfiles/pending_sorts.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "reports/run_log.h"
#include "run/diagnostics.h"

namespace tessera {

enum class LogMode { none, all, added, skipped };

struct Settings {
  LogMode log_mode = LogMode::none;
  bool summary_requested = false;
  bool alphabetize_all = false;
  bool reconstruct_requested = false;
};

struct RunCounters {
  std::int32_t files_analyzed = 0;
  std::int32_t entries_looked_at = 0;
  std::int32_t entries_added = 0;
  std::int32_t duplicates_added = 0;
};

struct RunContext {
  explicit RunContext(Platform& p, std::vector<std::string> arguments)
      : platform(p), console(p), diag(p, console), args(std::move(arguments)),
        pending(p, diag) {}
  RunContext(const RunContext&) = delete;
  RunContext& operator=(const RunContext&) = delete;

  Platform& platform;
  Console console;
  Diagnostics diag;
  // The program name, then the arguments in command-line order.
  std::vector<std::string> args;
  Settings settings;
  RunCounters counters;
  FormFileTable form_files;
  RunLogState log;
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

}  // namespace tessera
