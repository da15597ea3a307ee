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

LineTable::LineTable(std::string_view bytes, int first_line, int first_column)
    : first_line_(first_line), first_column_(first_column) {
  starts_.push_back(0);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n')))
      starts_.push_back(i + 1);
  }
}

LineTable::Position LineTable::at(std::size_t offset) const {
  auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
  std::size_t line = std::size_t(it - starts_.begin());  // >= 1
  const int column = int(offset - starts_[line - 1]) + (line == 1 ? first_column_ : 1);
  return {int(line) + first_line_ - 1, column};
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
                std::size_t close, FileKind kind, int line, FoundEntry& e) {
  std::string_view name = b.substr(name_start, name_end - name_start);
  if (name.empty() || equal_folded(name, "comment")) return false;
  e.header_pos = name_start;
  e.name_pos = name_start;
  e.open_brace = open;
  e.close_brace = close;
  e.line = line;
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

// One step of the scan, from b[i] (i < b.size()) on: a byte or a line passed
// over, or a header and body read. `complete` says whether b ends where the
// file ends; when it does not, a step that would look past b's end asks for
// more bytes instead, so that it can be taken again with them.
struct Step {
  // skip: a comment or a line without an entry runs on past b's end; the
  // scan goes on at the next line end.
  enum Kind { passed, entry, more, skip, done } kind = passed;
  std::size_t next = 0;  // where the scan goes on (passed, entry)
  std::size_t name_start = 0, name_end = 0, open = 0, close = 0;  // entry
};

Step scan_step(std::string_view b, std::size_t i, bool complete) {
  const std::size_t n = b.size();
  const char c = b[i];
  auto passed_to = [&](std::size_t next) {
    return next == n && !complete ? Step{Step::skip} : Step{Step::passed, next};
  };
  if (is_blank(c) || is_line_end(c)) return Step{Step::passed, i + 1};
  if (c == ';') return passed_to(line_end_from(b, i));  // a comment line
  const std::size_t name_start = i;
  while (i < n && !is_blank(b[i]) && b[i] != '(' && b[i] != ';' && b[i] != '{' &&
         !is_line_end(b[i]))
    ++i;
  const std::size_t name_end = i;
  // Anything up to a '{' on the same line; a comment or the line's end
  // first means this line holds no entry.
  while (i < n && b[i] != '{' && b[i] != ';' && !is_line_end(b[i])) ++i;
  if (i >= n) return Step{complete ? Step::done : Step::more};
  if (b[i] != '{') return passed_to(line_end_from(b, i));
  const std::size_t open = i;
  const BodyEnd end = scan_body(b, open);
  if (end.close == n) {
    // The file ends inside the body, or a further '{' dropped the entry.
    if (end.resume == n) return Step{complete ? Step::done : Step::more};
    return Step{Step::passed, end.resume};
  }
  // Scanning goes on right after the '}'.
  return Step{Step::entry, end.close + 1, name_start, name_end, open, end.close};
}

}  // namespace

std::vector<FoundEntry> find_entries(std::string_view b, FileKind kind) {
  std::vector<FoundEntry> entries;
  LineTable lines(b);
  for (std::size_t i = 0; i < b.size();) {
    const Step step = scan_step(b, i, true);
    if (step.kind == Step::done) break;
    i = step.next;
    FoundEntry e;
    if (step.kind == Step::entry && make_entry(b, step.name_start, step.name_end, step.open,
                                               step.close, kind, lines.at(step.name_start).line, e))
      entries.push_back(std::move(e));
  }
  return entries;
}

bool stream_entries(FileKind kind, const ReadMore& read, const EachEntry& each, std::size_t piece) {
  std::string buf;        // the bytes of the file from where the scan must keep them on
  std::size_t pos = 0;    // where the scan is, in buf
  std::size_t known = 0;  // buf[known] is at `line` and `column` of the file
  int line = 1, column = 1;
  bool complete = false, skipping = false;
  // Counts lines up to buf[to]. A CR last in buf waits for the byte after it.
  auto count_to = [&](std::size_t to) {
    for (; known < to; ++known) {
      const char c = buf[known];
      if (c == '\r' && known + 1 == buf.size() && !complete) break;
      if (c == '\n' || (c == '\r' && (known + 1 == buf.size() || buf[known + 1] != '\n'))) {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
  };
  // Keeps only what the scan still needs and reads the next piece; pieces
  // grow with what is kept, so a long entry is not moved often.
  auto read_more = [&]() {
    count_to(pos);
    buf.erase(0, known);
    pos -= known;
    known = 0;
    const std::size_t want = std::max(piece, buf.size());
    const std::size_t had = buf.size();
    buf.resize(had + want);
    const long got = read(buf.data() + had, want);
    if (got < 0) return false;
    buf.resize(had + std::size_t(got));
    complete = got == 0;
    return true;
  };
  for (;;) {
    if (skipping) {
      while (pos < buf.size() && !is_line_end(buf[pos])) ++pos;
      skipping = pos == buf.size();
      if (skipping && complete) return true;
      if (skipping && !read_more()) return false;
      continue;
    }
    if (pos == buf.size()) {
      if (complete) return true;
      if (!read_more()) return false;
      continue;
    }
    const Step step = scan_step(buf, pos, complete);
    switch (step.kind) {
      case Step::done: return true;
      case Step::more:
        if (!read_more()) return false;
        continue;
      case Step::skip: skipping = true; continue;
      case Step::passed: pos = step.next; continue;
      case Step::entry: break;
    }
    const std::size_t at = pos;
    pos = step.next;
    count_to(at);
    const std::string_view window(buf.data() + at, step.close + 1 - at);
    FoundEntry e;
    if (make_entry(window, 0, step.name_end - at, step.open - at, step.close - at, kind, line, e))
      each(window, e, LineTable(window, line, column));
  }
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
