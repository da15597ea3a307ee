// The entry scanner: the one place that recognises entries in formula and
// parameter files. It reads a stream one character at a time, with no line
// buffer, and never reports a malformed line: such lines are not entries.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/text_stream.h"

namespace tessera {

class Diagnostics;

// A name or paren text: at most 18 significant characters.
struct ShortText {
  static constexpr std::size_t kCapacity = 18;
  std::array<char, kCapacity> chars{};
  std::uint8_t size = 0;

  std::string_view view() const { return {chars.data(), size}; }
  bool empty() const { return size == 0; }
  void clear() { size = 0; }
  // Stores a character while fewer than 18 are stored; later ones are dropped.
  void push(char c) {
    if (size < kCapacity) chars[size++] = c;
  }
  void fold_lower() {
    for (std::uint8_t i = 0; i < size; ++i)
      if (chars[i] >= 'A' && chars[i] <= 'Z') chars[i] = char(chars[i] - 'A' + 'a');
  }
  void assign(std::string_view s) {
    clear();
    for (char c : s) push(c);
  }
  friend bool operator==(const ShortText& a, const ShortText& b) { return a.view() == b.view(); }
};

// What the scanner records of one entry. The stream it was found in goes
// beside the record wherever it is needed.
struct entry_record {
  ShortText name;              // folded to lower case, cut after 18 characters
  ShortText paren_text;        // blanks removed, folded, cut after 18
  std::int64_t start_pos = 0;  // where the entry's text begins
};

// Reads forward from the stream's position to the next entry (or the next
// entry named wanted_name) and fills the record: 1 when one was found (the
// stream then stands right after its closing brace), 0 at the end of the
// file. Without a wanted name, blocks named "comment" are passed over. In par
// mode only frm: entries count.
int find_next_entry(Diagnostics& diag, TextStream& stream, entry_record& record,
                    const ShortText* wanted_name, bool par_mode);

// The next character that is not a space or tab.
inline int read_nonblank(TextStream& stream) {
  int c;
  do c = stream.get();
  while (c == ' ' || c == '\t');
  return c;
}

// Every character but a line end (and CR and Ctrl-Z, which get() handles).
inline const TextStream::CharSet kNotLineEnd = [] {
  TextStream::CharSet set;
  set.fill(true);
  for (unsigned char c : std::string_view("\n\r\x1a")) set[c] = false;
  return set;
}();

// Reads through the next line end; returns it, or kEof when the file ends first.
inline int skip_to_line_end(TextStream& stream) {
  int c;
  do {
    stream.skip_plain(kNotLineEnd);
    c = stream.get();
  } while (c != '\n' && c != kEof);
  return c;
}

}  // namespace tessera
