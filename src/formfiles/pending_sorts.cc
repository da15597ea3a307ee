/*
 * Keeps the set of form files still to be sorted in step with the list on disk. load() fills the
 * set and notes whether the list exists and ends inside a line; write_names() relies on both notes
 * when it appends. Both record() forms and try_record() go through write_names() and differ in how
 * they treat the step that failed.
 */
#include "formfiles/pending_sorts.h"

#include <cerrno>

#include "formfiles/form_file_table.h"
#include "platform/diagnostics.h"
#include "platform/paths.h"

namespace tessera {

void PendingSorts::load() {
  names_.clear();
  auto stream = TextStream::open(platform_, kPendingList, OpenMode::read);
  if (!stream) {
    if (platform_.last_error() == ENOENT) {
      on_disk_ = false;
      return;
    }
    // This call must not return: stream is null here and is used below.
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
  // Text after the last line end is never taken as a name: "_a.frm\n_b.f" lists _a.frm and sets
  // cut_line_.
  cut_line_ = !line.empty();
  if (!stream->close()) diag_.close_failure(kPendingList);
}

void PendingSorts::record(const std::string& name) { record(std::vector<std::string_view>{name}); }

PendingSorts::Step PendingSorts::write_names(const std::vector<std::string_view>& names) {
  std::string lines;
  for (std::string_view name : names) {
    // Skips names already listed and repeats within this call, so _a.frm given twice makes one
    // line.
    if (contains(name) || lines.find(std::string(name) + "\n") != std::string::npos) continue;
    lines.append(name);
    lines.push_back('\n');
  }
  if (lines.empty()) return Step::done;
  auto stream = TextStream::open(platform_, kPendingList, OpenMode::append_read);
  if (!stream) return Step::open;
  // A line that a killed run left unfinished is ended first, so that it
  // cannot run into these names.
  if (cut_line_) lines.insert(lines.begin(), '\n');
  // Buffered: the text reaches the system with the flush below.
  stream->write(lines);
  if (!stream->sync() || !stream->close()) return Step::close;
  cut_line_ = false;
  // Done only after the sync and close succeeded; after a failure there, contains() stays false
  // and a later call writes the names again.
  for (std::string_view name : names) names_.insert(std::string(name));
  if (!on_disk_) {
    // A list just made must be found after a power cut too.
    if (!platform_.sync_directory()) return Step::directory;
    on_disk_ = true;
  }
  return Step::done;
}

void PendingSorts::record(const std::vector<std::string_view>& names) {
  switch (write_names(names)) {
    case Step::done: return;
    // The cases have no break, so each diagnostic must end the run by not returning.
    case Step::open: diag_.open_failure(kPendingList);
    case Step::close: diag_.close_failure(kPendingList);
    case Step::directory: diag_.directory_sync_failure();
  }
}

bool PendingSorts::try_record(const std::vector<std::string_view>& names) noexcept {
  try {
    return write_names(names) == Step::done;
  } catch (...) {
    return false;
  }
}

void PendingSorts::remove_list() {
  if (!on_disk_) return;
  // A list that is already gone counts as removed.
  if (!platform_.remove(kPendingList) && platform_.last_error() != ENOENT)
    diag_.delete_failure(kPendingList);
  on_disk_ = false;
  names_.clear();
}

}  // namespace tessera
