#include "formfiles/pending_sorts.h"

#include <cerrno>

#include "formfiles/form_file_table.h"
#include "platform/paths.h"
#include "run/diagnostics.h"

namespace tessera {

void PendingSorts::load() {
  names_.clear();
  auto stream = TextStream::open(platform_, kPendingList, OpenMode::read);
  if (!stream) {
    if (platform_.last_error() == ENOENT) {
      on_disk_ = false;
      return;
    }
    diag_.open_failure(kPendingList);
  }
  on_disk_ = true;
  std::string line;
  for (int c = stream->get();; c = stream->get()) {
    if (c == kEof) break;
    if (c != '\n') {
      line.push_back(static_cast<char>(c));
      continue;
    }
    std::string name = to_lower(line);
    if (is_form_file(name)) names_.insert(std::move(name));
    line.clear();
  }
  cut_line_ = !line.empty();
  if (!stream->close()) diag_.close_failure(kPendingList);
}

void PendingSorts::record(const std::string& name) {
  if (contains(name)) return;
  auto stream = TextStream::open(platform_, kPendingList, OpenMode::append_read);
  if (!stream) diag_.open_failure(kPendingList);
  // A line that a killed run left unfinished is ended first, so that it
  // cannot run into this name.
  diag_.file(*stream, cut_line_ ? "\n%s\n" : "%s\n", name);
  cut_line_ = false;
  if (!stream->sync() || !stream->close()) diag_.close_failure(kPendingList);
  if (!on_disk_) {
    // A list just made must be found after a power cut too.
    if (!platform_.sync_directory()) diag_.directory_sync_failure();
    on_disk_ = true;
  }
  names_.insert(name);
}

void PendingSorts::remove_list() {
  if (!on_disk_) return;
  if (!platform_.remove(kPendingList) && platform_.last_error() != ENOENT)
    diag_.delete_failure(kPendingList);
  on_disk_ = false;
  names_.clear();
}

}  // namespace tessera
