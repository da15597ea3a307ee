#include "formfiles/form_file_rescans.h"

#include <algorithm>

#include "formula/entry_lookup.h"
#include "platform/diagnostics.h"

namespace tessera {

lookup_result RescanningFormFiles::lookup(const std::string& name, TextStream& input,
                                          const entry_record& entry) {
  std::int64_t text_after = -1;
  auto stream = TextStream::open(platform_, name, OpenMode::append_read, &text_after);
  if (!stream && text_after >= 0) {
    // Text after a Ctrl-Z (files joined with copy a+b, say) would be cut
    // off by the first entry written: the file is left as it is.
    diag_.report_failure(
        format_text("\n%s holds text after a Ctrl-Z at byte %ld; remove the Ctrl-Z and run "
                    "TESSERA again.\n",
                    name, text_after),
        false);
  }
  if (!stream) diag_.open_failure(name);
  TextStream& s = *(open_[name] = std::move(stream));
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
  // sort renames any of them. (Opened for writing: some systems flush only
  // such a handle.)
  for (const std::string& name : appended_names_) {
    auto file = platform_.open(name, OpenMode::append_read);
    if (!file) diag_.open_failure(name);
    if (!file->sync() || !file->close()) diag_.close_failure(name);
  }
  while (!open_.empty()) close(open_.begin()->first);
  if (!appended_names_.empty() && !platform_.sync_directory()) diag_.directory_sync_failure();
}

}  // namespace tessera
