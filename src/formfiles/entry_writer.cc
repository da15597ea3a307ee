#include "formfiles/entry_writer.h"

#include <cstring>
#include <string>

#include "formfiles/form_file_table.h"
#include "formfiles/tag_line.h"
#include "platform/diagnostics.h"
#include "platform/paths.h"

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
    diag.file(destination, "%s%s\n}\n", kTagLineStart, *tag);
  else
    diag.file(destination, "\n%s%s\n}\n", kTagLineStart, *tag);
}

void append_entry_copy(std::string& out, std::string_view text,
                       std::optional<std::string_view> tag) {
  // Everything but the closing brace goes out unchanged, line ends as CR LF.
  const std::string_view kept = text.substr(0, text.size() - 1);
  out.append("\r\n");
  const char* from = kept.data();
  const char* const end = from + kept.size();
  while (from < end) {
    const char* lf = static_cast<const char*>(std::memchr(from, '\n', end - from));
    const char* line_end = lf ? lf : end;
    // The line's bytes without their CRs.
    while (from < line_end) {
      const char* cr = static_cast<const char*>(std::memchr(from, '\r', line_end - from));
      const char* run_end = cr ? cr : line_end;
      out.append(from, run_end - from);
      from = cr ? cr + 1 : line_end;
    }
    if (!lf) break;
    out.append("\r\n");
    from = lf + 1;
  }
  // The closing brace stood at the start of its line when only blanks and
  // tabs stand between it and the body's last line end (a comment ends with
  // one too).
  const std::size_t body = kept.find('{') + 1;
  const std::size_t last_line_end = kept.rfind('\n');
  bool at_line_start = last_line_end != std::string_view::npos && last_line_end >= body;
  for (std::size_t i = last_line_end + 1; at_line_start && i < kept.size(); ++i)
    at_line_start = kept[i] == ' ' || kept[i] == '\t' || kept[i] == '\r';
  if (!tag) {
    out.append("}\r\n\r\n");
    return;
  }
  if (!at_line_start) out.append("\r\n");
  out.append(kTagLineStart);
  out.append(*tag);
  out.append("\r\n}\r\n");
}

bool takes_source_tag(std::string_view file_name) {
  std::string_view base = base_name(file_name);
  if (base.empty() || base.front() != '!') return true;
  std::string candidate = to_lower(base);
  candidate[0] = '_';
  return !is_form_file(candidate);
}

}  // namespace tessera
