#include "formfiles/entry_writer.h"

#include <string>

#include "formfiles/form_file_table.h"
#include "platform/paths.h"
#include "run/diagnostics.h"

namespace tessera {

void copy_entry(Diagnostics& diag, TextStream& destination, TextStream& source,
                std::int64_t start_pos, std::optional<std::string_view> tag) {
  if (!source.seek(start_pos)) diag.read_write_failure();
  if (!destination.seek_end()) diag.read_write_failure();
  if (!destination.put('\n')) diag.write_failure(destination);
  // Header: everything up to and including the opening brace.
  for (;;) {
    int c = source.get();
    if (c == kEof) diag.unexpected_eof();
    if (!destination.put(static_cast<char>(c))) diag.write_failure(destination);
    if (c == '{') break;
  }
  // Body, up to the closing brace, which is written anew below.
  bool at_line_start = false;
  for (;;) {
    int c = source.get();
    if (c == kEof) diag.unexpected_eof();
    if (c == '}') break;
    if (!destination.put(static_cast<char>(c))) diag.write_failure(destination);
    if (c == ';') {
      do {
        c = source.get();
        if (c == kEof) diag.unexpected_eof();
        if (!destination.put(static_cast<char>(c))) diag.write_failure(destination);
      } while (c != '\n');
      at_line_start = true;
    } else if (c == '\n') {
      at_line_start = true;
    } else if (c != ' ' && c != '\t') {
      at_line_start = false;
    }
  }
  if (!tag)
    diag.file(destination, "}\n\n");
  else if (at_line_start)
    diag.file(destination, "  ;SOURCE: %s\n}\n", *tag);
  else
    diag.file(destination, "\n  ;SOURCE: %s\n}\n", *tag);
}

int needs_source_tag(std::string_view file_name) {
  std::string_view base = base_name(file_name);
  if (base.empty() || base.front() != '!') return 1;
  std::string candidate = to_lower(base);
  candidate[0] = '_';
  return is_form_file(candidate) ? 0 : 1;
}

}  // namespace tessera
