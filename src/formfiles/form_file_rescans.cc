/*
 * Keeps no index: lookup() opens a form file and scans it, stream() lends that stream for writing,
 * and appended() or release() closes it, so the next lookup() starts from the file itself. The
 * names written to are gathered for one sync each in close_all().
 */
#include "formfiles/form_file_rescans.h"

#include <algorithm>

#include "formfiles/form_file_access.h"
#include "formula/entry_lookup.h"
#include "platform/diagnostics.h"

namespace tessera {

lookup_result RescanningFormFiles::lookup(const std::string& name, TextStream& input,
                                          const entry_record& entry) {
  // The right side is evaluated first, so open_ gains no entry before the open returns; a stream
  // still held under this name is replaced.
  TextStream& s = *(open_[name] = open_form_file_for_filing(platform_, diag_, name));
  return lookup_entry(diag_, s, input, entry.name, entry.paren_text, entry.start_pos);
}

TextStream& RescanningFormFiles::stream(const std::string& name) { return *open_.at(name); }

void RescanningFormFiles::close(const std::string& name) {
  auto it = open_.find(name);
  if (it == open_.end()) return;
  std::unique_ptr<TextStream> stream = std::move(it->second);
  open_.erase(it);
  if (!stream->close()) diag_.close_failure(name);
}

void RescanningFormFiles::release(const std::string& name) { close(name); }

void RescanningFormFiles::appended(const std::string& name) {
  if (std::find(appended_names_.begin(), appended_names_.end(), name) == appended_names_.end())
    appended_names_.push_back(name);
  close(name);
}

void RescanningFormFiles::close_all() {
  // Every form file written to is put on stable storage, once, before the
  // sort renames any of them.
  for (const std::string& name : appended_names_) sync_form_file(platform_, diag_, name);
  while (!open_.empty()) close(open_.begin()->first);
  // Needed only when something was written; a run without appends leaves the directory alone.
  if (!appended_names_.empty() && !platform_.sync_directory()) diag_.directory_sync_failure();
}

}  // namespace tessera
