/*
 * Builds 256-entry palettes from two kinds of text: parse_map reads the lines of a map file, and
 * parse_colors reads a colors= list. The map reader is lenient and keeps what it read before the
 * first bad line, while the list reader rejects the whole text with a message. A list is first
 * collected in a ColourList, where gaps are only marked; fill_gaps then completes it to 256
 * entries, and only after that are the values turned into bytes. The readers move the shared
 * position `at` past what they took only when they succeed.
 */
#include "render/palette.h"

#include <cctype>
#include <cstdint>
#include <vector>

namespace tessera::render {

namespace {

bool blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Reads a decimal integer as scanf's %d does: blanks, a sign, digits.
bool read_int(std::string_view line, std::size_t& at, std::int64_t& out) {
  while (at < line.size() && blank(line[at])) ++at;
  std::size_t start = at;
  bool negative = false;
  if (at < line.size() && (line[at] == '+' || line[at] == '-')) negative = line[at++] == '-';
  std::size_t digits = at;
  std::int64_t v = 0;
  while (at < line.size() && line[at] >= '0' && line[at] <= '9') {
    // Once v has nine digits, further digits are consumed but not added, so v stays at or below
    // 999999999 and can't overflow: "1234567890" reads as 123456789.
    if (v < 100000000) v = v * 10 + (line[at] - '0');
    ++at;
  }
  if (at == digits) {
    // A sign without digits is given back, so a failed read leaves `at` on the first character
    // after the blanks.
    at = start;
    return false;
  }
  out = negative ? -v : v;
  return true;
}

// Maps 64 characters to 0..63 in the order digits, capitals, '_', '`', small letters, so 'A' is 10
// and 'z' is 63. Other characters give -1, which the caller has to check before using the value.
int colour_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c == '_') return 36;
  if (c == '`') return 37;
  if (c >= 'a' && c <= 'z') return c - 'a' + 38;
  return -1;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Palette parse_map(std::string_view bytes, int version) {
  Palette p;
  // Entries that the text doesn't reach keep this grey. As 40 is a multiple of 4, they don't upset
  // the six-bit test below.
  p.fill(Rgb{40, 40, 40});
  std::size_t pos = 0;
  for (int entry = 0; entry < 256 && pos < bytes.size(); ++entry) {
    std::size_t end = bytes.find('\n', pos);
    std::string_view line =
        bytes.substr(pos, end == std::string_view::npos ? bytes.npos : end - pos);
    pos = end == std::string_view::npos ? bytes.size() : end + 1;
    std::size_t at = 0;
    std::int64_t rgb[3];
    // The three numbers are stored only when all were read, so a bad or blank line leaves its
    // entry grey and ends the reading. Text after the third number is ignored.
    if (!read_int(line, at, rgb[0]) || !read_int(line, at, rgb[1]) || !read_int(line, at, rgb[2])) {
      break;
    }
    // Only the low eight bits are kept: 256 becomes 0 and -1 becomes 255.
    for (int k = 0; k < 3; ++k)
      p[static_cast<std::size_t>(entry)][static_cast<std::size_t>(k)] =
          static_cast<std::uint8_t>(rgb[k] & 255);
  }
  // For these versions the map counts as six-bit only if every component of all 256 entries is a
  // multiple of 4; a single 255 leaves the whole palette as read.
  bool old_style = false;
  if (version >= 1000 || (version >= 100 && version <= 103)) {
    old_style = true;
    for (const auto& c : p) {
      for (auto v : c) old_style = old_style && v % 4 == 0;
    }
  }
  if (old_style) {
    for (auto& c : p) {
      // The shift brings the multiples of 4 from 0..252 down to 0..63 before they are stretched.
      for (auto& v : c) v = stretch_six_bit(v >> 2);
    }
  }
  return p;
}

namespace {

// The colours of a colors= list as read: six-bit digits or "#" hex bytes,
// with gaps still to fill.
struct ColourList {
  struct Entry {
    int v[3];
  };
  // entries and known run in parallel, so whatever adds to or removes from one must do the same to
  // the other.
  std::vector<Entry> entries;
  std::vector<bool> known;
  // One hex colour sets the scale for the whole list: all its values are then stored as bytes
  // without stretching, those from digits included.
  bool any_hex = false;

  void add(Entry e, bool is_known) {
    entries.push_back(e);
    known.push_back(is_known);
  }
};

// A gap "<n>" at `at`: n entries to fill in later. False with the error.
bool read_gap(std::string_view text, std::size_t& at, ColourList& list, std::string& error) {
  std::size_t close = text.find('>', at);
  if (close == std::string_view::npos) {
    error = "colors=: '<' without '>'";
    return false;
  }
  std::int64_t n = 0;
  std::string_view digits = text.substr(at + 1, close - at - 1);
  if (digits.empty()) {
    error = "colors=: empty '<>'";
    return false;
  }
  for (char d : digits) {
    if (d < '0' || d > '9') {
      error = "colors=: bad count in '<" + std::string(digits) + ">'";
      return false;
    }
    n = n * 10 + (d - '0');
    // Capping after each digit keeps a long count from overflowing; more than 256 entries could
    // not be used anyway.
    if (n > 256) n = 256;
  }
  // fill_gaps reads the entry before a gap, so a gap may not come first.
  if (list.entries.empty()) {
    error = "colors=: '<" + std::string(digits) + ">' before any colour";
    return false;
  }
  for (std::int64_t k = 0; k < n && list.entries.size() < 256; ++k) list.add({{0, 0, 0}}, false);
  at = close + 1;
  return true;
}

// A colour "#rrggbb" at `at`.
bool read_hex_colour(std::string_view text, std::size_t& at, ColourList& list, std::string& error) {
  // Seven characters, the '#' and six digits, must remain; the indexing below relies on this
  // check.
  if (at + 7 > text.size()) {
    error = "colors=: short '#' colour";
    return false;
  }
  ColourList::Entry e{};
  for (int k = 0; k < 3; ++k) {
    int hi = hex_digit(text[at + 1 + 2 * k]), lo = hex_digit(text[at + 2 + 2 * k]);
    if (hi < 0 || lo < 0) {
      error = "colors=: bad '#' colour";
      return false;
    }
    e.v[k] = hi * 16 + lo;
  }
  list.add(e, true);
  list.any_hex = true;
  at += 7;
  return true;
}

// A colour of three six-bit digits at `at`.
bool read_digit_colour(std::string_view text, std::size_t& at, ColourList& list,
                       std::string& error) {
  // With this check the three reads below stay inside the text.
  if (at + 3 > text.size()) {
    error = "colors=: incomplete colour at the end";
    return false;
  }
  ColourList::Entry e{};
  for (int k = 0; k < 3; ++k) {
    const char c = text[at + static_cast<std::size_t>(k)];
    int d = colour_digit(c);
    if (d < 0) {
      error = std::string("colors=: unexpected character '") + c + "'";
      return false;
    }
    e.v[k] = d;
  }
  list.add(e, true);
  at += 3;
  return true;
}

// Gaps are filled between the colours on either side; a gap at the end
// takes the grey that entries beyond the list get.
void fill_gaps(ColourList& list) {
  // These refer to the vectors themselves, not to their elements, so they stay valid while add
  // makes the vectors grow.
  auto& entries = list.entries;
  const auto& known = list.known;
  while (entries.size() < 256) list.add({{40, 40, 40}}, true);
  // A gap that runs to the end of the 256 entries blends into the grey of
  // the first entry beyond them, which stands here for the list's end.
  const bool open_end = !known.back();
  if (open_end) list.add({{40, 40, 40}}, true);
  for (std::size_t k = 0; k < entries.size();) {
    if (known[k]) {
      ++k;
      continue;
    }
    // k is at least 1 here, because a list can't begin with a gap, and the last entry is known by
    // now, so the search for `right` ends. Neighbouring gaps such as "<2><3>" form one run of
    // five.
    std::size_t left = k - 1, right = k;
    while (!known[right]) ++right;
    int s = static_cast<int>(right - left);
    for (std::size_t g = k; g < right; ++g) {
      int j = static_cast<int>(g - left);
      for (int c = 0; c < 3; ++c) {
        int l = entries[left].v[c], r = entries[right].v[c];
        // Blends by position, with s / 2 added to round to nearest. A gap of 3 between 0 and 10
        // has s = 4 and gives 12 / 4 = 3, 22 / 4 = 5 and 32 / 4 = 8.
        entries[g].v[c] = l == r ? l : (j * r + (s - j) * l + s / 2) / s;
      }
    }
    k = right;
  }
  // The extra entry served only as the right-hand end of the blend; without it the list has 256
  // entries again.
  if (open_end) {
    entries.pop_back();
    list.known.pop_back();
  }
}

}  // namespace

std::optional<Palette> parse_colors(std::string_view text, std::string* error) {
  ColourList list;
  std::string message;
  std::size_t at = 0;
  // Reading stops at 256 entries, so text after that is not even checked for errors. An empty text
  // passes and gives a palette of the fill grey alone.
  while (at < text.size() && list.entries.size() < 256) {
    const char c = text[at];
    const bool ok = c == '<'   ? read_gap(text, at, list, message)
                    : c == '#' ? read_hex_colour(text, at, list, message)
                               : read_digit_colour(text, at, list, message);
    if (!ok) {
      // The message is handed over only on failure and only if the caller asked for it; on success
      // *error is left untouched.
      if (error) *error = std::move(message);
      return std::nullopt;
    }
  }
  fill_gaps(list);
  Palette p;
  for (std::size_t k = 0; k < 256; ++k) {
    for (std::size_t c = 0; c < 3; ++c) {
      int v = list.entries[k].v[c];
      // Without hex colours every value, blends and grey included, lies in 0..63 and is stretched;
      // with one, the values are already bytes.
      p[k][c] = list.any_hex ? static_cast<std::uint8_t>(v & 255)
                             : stretch_six_bit(static_cast<unsigned>(v));
    }
  }
  return p;
}

}  // namespace tessera::render
