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
}  // namespace

int find_next_entry(Diagnostics& diag, TextStream& stream, entry_record& record,
                    const ShortText* wanted_name, bool par_mode) {
  ShortText& name = record.name;
  ShortText& paren = record.paren_text;
  for (;;) {
    // A. Start of a line.
    record.start_pos = stream.tell();
    bool prefix_passed = false;
    int c = read_nonblank(stream);
    if (c == kEof) return 0;
    if (c == '\n') continue;
    if (c == '(' || c == ';' || c == '{' || (par_mode && c != 'f' && c != 'F')) {
      if (skip_to_line_end(stream) == kEof) return 0;
      continue;
    }
    name.clear();
    name.push(static_cast<char>(c));
    bool ended_by_blank = false;

    // B. The name.
    bool next_line = false;
    while (!ended_by_blank) {
      c = stream.get();
      if (c == '{' || c == '(') break;
      if (c == kEof) {
        name.clear();
        return 0;
      }
      if (is_blank(c)) {
        ended_by_blank = true;
        break;
      }
      if (c == '\n') {
        name.clear();
        next_line = true;
        break;
      }
      if (c == ';') {
        name.clear();
        if (skip_to_line_end(stream) == kEof) return 0;
        next_line = true;
        break;
      }
      name.push(static_cast<char>(c));
      if (par_mode && !prefix_passed) {
        std::size_t count = name.size;
        bool bad = (count == 2 && c != 'r' && c != 'R') ||
                   (count == 3 && c != 'm' && c != 'M') || (count == 4 && c != ':');
        if (bad) {
          name.clear();
          if (skip_to_line_end(stream) == kEof) return 0;
          next_line = true;
          break;
        }
        if (count == 4) {  // the colon has passed
          record.start_pos = stream.tell();
          name.clear();
          c = stream.get();
          if (c == kEof) return 0;
          if (c == '\n') {
            next_line = true;
            break;
          }
          if (c == '{' || c == '(' || is_blank(c) || c == ';') {
            if (skip_to_line_end(stream) == kEof) return 0;
            next_line = true;
            break;
          }
          name.push(static_cast<char>(c));
          prefix_passed = true;
        }
      }
    }
    if (next_line) continue;

    // C. After the name.
    if (par_mode && !prefix_passed) {
      name.clear();
      if (skip_to_line_end(stream) == kEof) return 0;
      continue;
    }
    if (ended_by_blank) {
      do {
        c = stream.get();
        if (c == kEof) {
          name.clear();
          return 0;
        }
        if (c == '\n') {
          name.clear();
          next_line = true;
          break;
        }
        if (c == ';') {
          name.clear();
          if (skip_to_line_end(stream) == kEof) return 0;
          next_line = true;
          break;
        }
      } while (c != '(' && c != '{');
      if (next_line) continue;
    }
    if (c == '(') {
      paren.clear();
      for (;;) {
        c = stream.get();
        if (c == ')' || c == '{') break;
        if (c == kEof) {
          paren.clear();
          return 0;
        }
        if (is_blank(c)) continue;
        if (c == '\n') {
          paren.clear();
          next_line = true;
          break;
        }
        if (c == ';') {
          paren.clear();
          if (skip_to_line_end(stream) == kEof) return 0;
          next_line = true;
          break;
        }
        paren.push(static_cast<char>(c));
      }
      if (next_line) continue;
    }
    if (c == ')') {
      do {
        c = stream.get();
        if (c == kEof) return 0;
        if (c == '\n') {
          next_line = true;
          break;
        }
        if (c == ';') {
          if (skip_to_line_end(stream) == kEof) return 0;
          next_line = true;
          break;
        }
      } while (c != '{');
      if (next_line) continue;
    } else {
      paren.clear();
    }
    name.fold_lower();
    paren.fold_lower();

    // D. The body; the character in hand is the opening brace.
    std::int64_t resume = record.start_pos;
    bool rejected = false;
    while (c != '}' && c != kEof) {
      if (c == ';') {
        c = skip_to_line_end(stream);
        if (c == kEof) return 0;
      }
      if (c == '\n') resume = stream.tell();
      stream.skip_plain(kPlainInBody);
      c = stream.get();
      if (c == '{') {
        // A second opening brace: this is no entry. Examine its line afresh,
        // or the line after it when it stands on the header line.
        if (resume == record.start_pos) {
          if (skip_to_line_end(stream) == kEof) return 0;
        } else if (!stream.seek(resume)) {
          diag.read_write_failure();
        }
        rejected = true;
        break;
      }
    }
    if (rejected) continue;
    if (c == kEof) return 0;
    if (wanted_name) {
      if (name == *wanted_name) return 1;
    } else if (name.view() != kCommentName) {
      return 1;
    }
  }
}

}  // namespace tessera
