#include "language/entry_finder.h"

#include <algorithm>

namespace tessera::language {
namespace {

constexpr std::size_t kNameCompareLength = 18;

bool is_line_end(char c) { return c == '\r' || c == '\n'; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }
char fold(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool starts_with_folded(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (fold(s[i]) != prefix[i]) return false;
  return true;
}

bool equal_folded(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return fold(x) == fold(y);
         });
}

// Offset of the next line end at or after i (or the end of the bytes).
std::size_t line_end_from(std::string_view b, std::size_t i) {
  while (i < b.size() && !is_line_end(b[i])) ++i;
  return i;
}

// Offset of the start of the line after the one holding i.
std::size_t next_line_from(std::string_view b, std::size_t i) {
  i = line_end_from(b, i);
  if (i < b.size() && b[i] == '\r') ++i;
  if (i < b.size() && b[i] == '\n') ++i;
  return i;
}

// Offset of the start of the line that holds i.
std::size_t line_start_of(std::string_view b, std::size_t i) {
  while (i > 0 && !is_line_end(b[i - 1])) --i;
  return i;
}

}  // namespace

FileKind file_kind_for(std::string_view file_name) {
  return (file_name.size() >= 4 && starts_with_folded(file_name.substr(file_name.size() - 4), ".par"))
             ? FileKind::parameter
             : FileKind::formula;
}

LineTable::LineTable(std::string_view bytes) {
  starts_.push_back(0);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n')))
      starts_.push_back(i + 1);
  }
}

LineTable::Position LineTable::at(std::size_t offset) const {
  auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
  std::size_t line = std::size_t(it - starts_.begin());  // >= 1
  return {int(line), int(offset - starts_[line - 1]) + 1};
}

std::vector<FoundEntry> find_entries(std::string_view b, FileKind kind) {
  std::vector<FoundEntry> entries;
  std::size_t i = 0;
  const std::size_t n = b.size();
  LineTable lines(b);
  while (i < n) {
    char c = b[i];
    if (is_blank(c) || is_line_end(c)) {
      ++i;
      continue;
    }
    if (c == ';') {  // a comment line
      i = line_end_from(b, i);
      continue;
    }
    std::size_t name_start = i;
    while (i < n && !is_blank(b[i]) && b[i] != '(' && b[i] != ';' && b[i] != '{' &&
           !is_line_end(b[i]))
      ++i;
    std::size_t name_end = i;
    // Anything up to a '{' on the same line; a comment or the line's end
    // first means this line holds no entry.
    while (i < n && b[i] != '{' && b[i] != ';' && !is_line_end(b[i])) ++i;
    if (i >= n) break;
    if (b[i] != '{') {
      i = line_end_from(b, i);
      continue;
    }
    std::size_t open = i++;
    // The body: to the first '}' outside a comment. A further '{' drops the
    // entry; scanning then goes on at the line after the header when that
    // '{' is on the header line, else at the start of the '{'s own line.
    bool header_line = true;
    std::size_t close = n;
    std::size_t resume = n;
    while (i < n) {
      char d = b[i];
      if (d == ';') {
        i = line_end_from(b, i);
      } else if (d == '}') {
        close = i;
        break;
      } else if (d == '{') {
        resume = header_line ? next_line_from(b, open) : line_start_of(b, i);
        break;
      } else {
        if (is_line_end(d)) header_line = false;
        ++i;
      }
    }
    if (close == n) {
      if (resume == n) break;  // the file ends inside the body
      i = resume;
      continue;
    }
    i = close + 1;  // scanning goes on right after the '}'
    std::string_view name = b.substr(name_start, name_end - name_start);
    if (name.empty() || equal_folded(name, "comment")) continue;
    FoundEntry e;
    e.header_pos = name_start;
    e.name_pos = name_start;
    e.open_brace = open;
    e.close_brace = close;
    e.line = lines.at(name_start).line;
    if (kind == FileKind::parameter) {
      if (!starts_with_folded(name, "frm:") || name.size() == 4) continue;
      e.name = std::string(name.substr(4));
      e.name_pos = name_start + 4;
    } else {
      e.name = std::string(name);
      e.prefixed = starts_with_folded(name, "frm:") || starts_with_folded(name, "ifs:") ||
                   starts_with_folded(name, "par:") || starts_with_folded(name, "lsys:");
    }
    entries.push_back(std::move(e));
  }
  return entries;
}

std::optional<FoundEntry> find_entry(std::string_view bytes, FileKind kind,
                                     std::string_view name) {
  std::string_view key = name.substr(0, std::min(name.size(), kNameCompareLength));
  for (FoundEntry& e : find_entries(bytes, kind)) {
    std::string_view n = e.name;
    if (equal_folded(n.substr(0, std::min(n.size(), kNameCompareLength)), key)) return std::move(e);
  }
  return std::nullopt;
}

}  // namespace tessera::language
