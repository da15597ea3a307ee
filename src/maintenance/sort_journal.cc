/*
 * Keeps the sort journal and the temporary file in step on disk. Writing the journal and renaming
 * the temporary file both end with a directory flush, so that the new name itself survives a
 * crash. A missing file is an ordinary answer when reading or removing, while other failures go to
 * diag, whose failure calls are relied on not to return.
 */
#include "maintenance/sort_journal.h"

#include <cerrno>

#include "formfiles/form_file_table.h"
#include "platform/diagnostics.h"
#include "platform/format.h"
#include "platform/paths.h"

namespace tessera {

void write_sort_journal(Platform& platform, Diagnostics& diag, const std::string& form_file) {
  auto stream = TextStream::open(platform, kSortJournal, OpenMode::write);
  if (!stream) diag.open_failure(kSortJournal);
  diag.file(*stream, "%s\n", form_file);
  // Contents first, then the directory entry: once both are flushed, the journal can be found and
  // holds its whole line.
  if (!stream->sync() || !stream->close()) diag.close_failure(kSortJournal);
  if (!platform.sync_directory()) diag.directory_sync_failure();
}

void remove_sort_journal(Platform& platform, Diagnostics& diag) {
  if (!platform.remove(kSortJournal) && platform.last_error() != ENOENT)
    diag.delete_failure(kSortJournal);
}

std::optional<std::string> read_sort_journal(Platform& platform, Diagnostics& diag) {
  auto stream = TextStream::open(platform, kSortJournal, OpenMode::read);
  if (!stream) {
    if (platform.last_error() == ENOENT) return std::nullopt;
    diag.open_failure(kSortJournal);
  }
  std::string line;
  bool ended = false;
  for (int c = stream->get(); c != kEof; c = stream->get()) {
    if (c == '\n') {
      ended = true;
      break;
    }
    line.push_back(static_cast<char>(c));
  }
  if (!stream->close()) diag.close_failure(kSortJournal);
  std::string name = to_lower(line);
  // A line without its line end counts as cut short even if it reads well: "_a.frm" with no "\n"
  // gives "", not a name.
  if (!ended || !is_form_file(name)) return std::string();
  return name;
}

bool sort_temp_status(Platform& platform, Diagnostics& diag, FileStatus& status) {
  if (!platform.file_status(kSortTemp, status)) {
    if (platform.last_error() == ENOENT) return false;
    diag.open_failure(kSortTemp);
  }
  if (status.is_link)
    diag.report_failure("\norderfrm.tmp is a link; remove it and run TESSERA again.\n", false);
  return true;
}

void put_sort_temp_back(Platform& platform, Diagnostics& diag, const std::string& form_file) {
  if (!platform.rename(kSortTemp, form_file))
    diag.report_failure(format_text("\nError renaming file \"orderfrm.tmp\" to %s\n", form_file),
                        false, Site(),
                        "Program exited - rename the file using DOS rename command.\n");
  // The caller may drop the journal next, so the rename has to reach stable storage first.
  if (!platform.sync_directory()) diag.directory_sync_failure();
}

}  // namespace tessera
