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
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return fold(x) == fold(y); });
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
  return (file_name.size() >= 4 &&
          starts_with_folded(file_name.substr(file_name.size() - 4), ".par"))
             ? FileKind::parameter
             : FileKind::formula;
}

bool is_formula_file_name(std::string_view file_name) {
  if (file_name.size() < 4) return false;
  const std::string_view tail = file_name.substr(file_name.size() - 4);
  return starts_with_folded(tail, ".frm") || starts_with_folded(tail, ".par");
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

namespace {

// Where a body ends: at its closing brace, or, when a further '{' drops the
// entry, where the scan resumes (both n when the file ends inside it).
struct BodyEnd {
  std::size_t close;
  std::size_t resume;
};

// The body from its opening brace to the first '}' outside a comment. After
// a further '{' scanning goes on at the line after the header when that '{'
// is on the header line, else at the start of the '{'s own line.
BodyEnd scan_body(std::string_view b, std::size_t open) {
  const std::size_t n = b.size();
  bool header_line = true;
  for (std::size_t i = open + 1; i < n;) {
    char d = b[i];
    if (d == ';') {
      i = line_end_from(b, i);
    } else if (d == '}') {
      return {i, n};
    } else if (d == '{') {
      return {n, header_line ? next_line_from(b, open) : line_start_of(b, i)};
    } else {
      if (is_line_end(d)) header_line = false;
      ++i;
    }
  }
  return {n, n};
}

// The entry of a complete header and body; false for a comment block, a
// line with no name, or in a parameter file anything but a frm: entry.
bool make_entry(std::string_view b, std::size_t name_start, std::size_t name_end, std::size_t open,
                std::size_t close, FileKind kind, const LineTable& lines, FoundEntry& e) {
  std::string_view name = b.substr(name_start, name_end - name_start);
  if (name.empty() || equal_folded(name, "comment")) return false;
  e.header_pos = name_start;
  e.name_pos = name_start;
  e.open_brace = open;
  e.close_brace = close;
  e.line = lines.at(name_start).line;
  if (kind == FileKind::parameter) {
    if (!starts_with_folded(name, "frm:") || name.size() == 4) return false;
    e.name = std::string(name.substr(4));
    e.name_pos = name_start + 4;
  } else {
    e.name = std::string(name);
    e.prefixed = starts_with_folded(name, "frm:") || starts_with_folded(name, "ifs:") ||
                 starts_with_folded(name, "par:") || starts_with_folded(name, "lsys:");
  }
  return true;
}

}  // namespace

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
    const std::size_t open = i;
    const BodyEnd end = scan_body(b, open);
    if (end.close == n) {
      if (end.resume == n) break;  // the file ends inside the body
      i = end.resume;
      continue;
    }
    i = end.close + 1;  // scanning goes on right after the '}'
    FoundEntry e;
    if (make_entry(b, name_start, name_end, open, end.close, kind, lines, e))
      entries.push_back(std::move(e));
  }
  return entries;
}

std::optional<FoundEntry> find_entry(std::string_view bytes, FileKind kind, std::string_view name) {
  std::string_view key = name.substr(0, std::min(name.size(), kNameCompareLength));
  for (FoundEntry& e : find_entries(bytes, kind)) {
    std::string_view n = e.name;
    if (equal_folded(n.substr(0, std::min(n.size(), kNameCompareLength)), key)) return std::move(e);
  }
  return std::nullopt;
}

}  // namespace tessera::language
