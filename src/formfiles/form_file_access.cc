/*
 * Opens a form file as a stream that reads and appends, and separately flushes one to stable
 * storage; failures go to the diagnostics.
 */
#include "formfiles/form_file_access.h"

#include <cstdint>

#include "platform/format.h"

namespace tessera {

std::unique_ptr<TextStream> open_form_file_for_filing(Platform& platform, Diagnostics& diag,
                                                      const std::string& name) {
  // Stays negative unless the open finds text after a Ctrl-Z, which 0 or more reports.
  std::int64_t text_after = -1;
  auto stream = TextStream::open(platform, name, OpenMode::append_read, &text_after);
  if (!stream && text_after >= 0) {
    // Files joined with copy a+b, say.
    diag.report_failure(
        format_text("\n%s holds text after a Ctrl-Z at byte %ld; remove the Ctrl-Z and run "
                    "TESSERA again.\n",
                    name, text_after),
        false);
  }
  if (!stream) diag.open_failure(name);
  return stream;
}

void sync_form_file(Platform& platform, Diagnostics& diag, const std::string& name) {
  auto file = platform.open(name, OpenMode::append_read);
  if (!file) diag.open_failure(name);
  // A failed sync skips the close; either failure gives the same report.
  if (!file->sync() || !file->close()) diag.close_failure(name);
}

}  // namespace tessera
