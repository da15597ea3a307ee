#include "formula/entry_scanner.h"

#include "platform/diagnostics.h"

namespace tessera {
namespace {
constexpr std::string_view kCommentName = "comment";
inline bool is_blank(int c) { return c == ' ' || c == '\t'; }
// What a body holds between the characters the scan must look at.
const TextStream::CharSet kPlainInBody = [] {
  TextStream::CharSet set;
  set.fill(true);
  for (unsigned char c : std::string_view("}{;\n\r\x1a")) set[c] = false;
  return set;
}();

// Where a step of the scan leaves it: the entry goes on, its line is no
// entry (the stream then stands at the start of a line to examine), or the
// file has ended.
enum class Scan { go_on, next_line, file_ended };

// A comment ends the line: the next line is examined, unless the file ends.
Scan skip_comment_line(TextStream& stream) {
  return skip_to_line_end(stream) == kEof ? Scan::file_ended : Scan::next_line;
}

// The first character of a line. Blank lines and lines that cannot start an
// entry are passed over; so, in par mode, is every line but one starting "f".
Scan read_line_start(TextStream& stream, entry_record& record, bool par_mode, int& c) {
  record.start_pos = stream.tell();
  c = read_nonblank(stream);
  if (c == kEof) return Scan::file_ended;
  if (c == '\n') return Scan::next_line;
  if (c == '(' || c == ';' || c == '{' || (par_mode && c != 'f' && c != 'F'))
    return skip_comment_line(stream);
  record.name.clear();
  record.name.push(static_cast<char>(c));
  return Scan::go_on;
}

// A header cut short by the file's end, a line end or a comment: the text
// read so far is dropped. go_on for any other character.
Scan cut_short(TextStream& stream, ShortText& text, int c) {
  if (c != kEof && c != '\n' && c != ';') return Scan::go_on;
  text.clear();
  if (c == kEof) return Scan::file_ended;
  return c == '\n' ? Scan::next_line : skip_comment_line(stream);
}

// In par mode a name starts with "frm:"; c is the prefix's latest character,
// just stored. After the colon the entry starts afresh with the character
// that follows it, which must begin a name.
Scan pass_par_prefix(TextStream& stream, entry_record& record, int c, bool& prefix_passed) {
  ShortText& name = record.name;
  const std::size_t count = name.size;
  const bool bad = (count == 2 && c != 'r' && c != 'R') || (count == 3 && c != 'm' && c != 'M') ||
                   (count == 4 && c != ':');
  if (bad) {
    name.clear();
    return skip_comment_line(stream);
  }
  if (count < 4) return Scan::go_on;
  record.start_pos = stream.tell();
  name.clear();
  c = stream.get();
  if (c == kEof) return Scan::file_ended;
  if (c == '\n') return Scan::next_line;
  if (c == '{' || c == '(' || is_blank(c) || c == ';') return skip_comment_line(stream);
  name.push(static_cast<char>(c));
  prefix_passed = true;
  return Scan::go_on;
}

// The rest of the name, up to a blank, "(" or "{" (left in c).
Scan read_name(TextStream& stream, entry_record& record, bool par_mode, int& c,
               bool& ended_by_blank) {
  ShortText& name = record.name;
  bool prefix_passed = false;
  for (;;) {
    c = stream.get();
    if (c == '{' || c == '(') break;
    if (is_blank(c)) {
      ended_by_blank = true;
      break;
    }
    if (const Scan cut = cut_short(stream, name, c); cut != Scan::go_on) return cut;
    name.push(static_cast<char>(c));
    if (par_mode && !prefix_passed) {
      const Scan s = pass_par_prefix(stream, record, c, prefix_passed);
      if (s != Scan::go_on) return s;
    }
  }
  if (par_mode && !prefix_passed) {  // a name too short for "frm:"
    name.clear();
    return skip_comment_line(stream);
  }
  return Scan::go_on;
}

// Blanks between the name and the "(" or "{" that must follow on its line.
Scan pass_blanks_after_name(TextStream& stream, ShortText& name, int& c) {
  do {
    c = stream.get();
    if (const Scan cut = cut_short(stream, name, c); cut != Scan::go_on) return cut;
  } while (c != '(' && c != '{');
  return Scan::go_on;
}

// The paren text after "(", without blanks, up to ")" or "{" (left in c).
Scan read_paren_text(TextStream& stream, ShortText& paren, int& c) {
  paren.clear();
  for (;;) {
    c = stream.get();
    if (c == ')' || c == '{') return Scan::go_on;
    if (is_blank(c)) continue;
    if (const Scan cut = cut_short(stream, paren, c); cut != Scan::go_on) return cut;
    paren.push(static_cast<char>(c));
  }
}

// From ")" to the opening brace, which must stand on the same line.
Scan find_opening_brace(TextStream& stream, int& c) {
  do {
    c = stream.get();
    if (c == kEof) return Scan::file_ended;
    if (c == '\n') return Scan::next_line;
    if (c == ';') return skip_comment_line(stream);
  } while (c != '{');
  return Scan::go_on;
}

// The header: name, paren text and the opening brace, which is left in c.
// A paren text not closed by ")" does not count.
Scan read_header(TextStream& stream, entry_record& record, bool par_mode, int& c) {
  bool ended_by_blank = false;
  Scan s = read_line_start(stream, record, par_mode, c);
  if (s == Scan::go_on) s = read_name(stream, record, par_mode, c, ended_by_blank);
  if (s == Scan::go_on && ended_by_blank) s = pass_blanks_after_name(stream, record.name, c);
  if (s == Scan::go_on && c == '(') s = read_paren_text(stream, record.paren_text, c);
  if (s != Scan::go_on) return s;
  if (c == ')') {
    s = find_opening_brace(stream, c);
    if (s != Scan::go_on) return s;
  } else {
    record.paren_text.clear();
  }
  record.name.fold_lower();
  record.paren_text.fold_lower();
  return Scan::go_on;
}

// A second opening brace in a body: this is no entry. Its line is examined
// afresh (resume is where it starts), or the line after it when it stands on
// the header line.
Scan recover_from_stray_brace(Diagnostics& diag, TextStream& stream, std::int64_t header_pos,
                              std::int64_t resume) {
  if (resume == header_pos) return skip_comment_line(stream);
  if (!stream.seek(resume)) diag.read_write_failure();
  return Scan::next_line;
}

// The body, from the opening brace in c through the closing one.
Scan read_body(Diagnostics& diag, TextStream& stream, const entry_record& record, int c) {
  std::int64_t resume = record.start_pos;
  while (c != '}' && c != kEof) {
    if (c == ';') {
      c = skip_to_line_end(stream);
      if (c == kEof) return Scan::file_ended;
    }
    if (c == '\n') resume = stream.tell();
    stream.skip_plain(kPlainInBody);
    c = stream.get();
    if (c == '{') return recover_from_stray_brace(diag, stream, record.start_pos, resume);
  }
  return c == kEof ? Scan::file_ended : Scan::go_on;
}

bool is_wanted(const ShortText& name, const ShortText* wanted_name) {
  if (wanted_name) return name == *wanted_name;
  return name.view() != kCommentName;
}

}  // namespace

int find_next_entry(Diagnostics& diag, TextStream& stream, entry_record& record,
                    const ShortText* wanted_name, bool par_mode) {
  for (;;) {
    int c = 0;
    Scan s = read_header(stream, record, par_mode, c);
    if (s == Scan::go_on) s = read_body(diag, stream, record, c);
    if (s == Scan::file_ended) return 0;
    if (s == Scan::go_on && is_wanted(record.name, wanted_name)) return 1;
  }
}

}  // namespace tessera
