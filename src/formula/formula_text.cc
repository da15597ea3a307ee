#include "formula/formula_text.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "formula/entry_scanner.h"
#include "platform/diagnostics.h"
#include "platform/format.h"
#include "platform/paths.h"

namespace tessera {

const char* const formula_keywords[52] = {
    "z",       "pixel", "p1",   "p2",    "p3",     "rand",  "lastsqr", "sin",     "sinh",
    "cos",     "cosh",  "sqr",  "log",   "exp",    "abs",   "conj",    "real",    "imag",
    "fn1",     "fn2",   "fn3",  "fn4",   "flip",   "tan",   "tanh",    "cotan",   "cotanh",
    "cosxx",   "srand", "asin", "asinh", "acos",   "acosh", "atan",    "atanh",   "sqrt",
    "cabs",    "pi",    "e",    "floor", "ceil",   "trunc", "round",   "whitesq", "scrnpix",
    "scrnmax", "maxit", "if",   "else",  "elseif", "endif", ""};

namespace {

// Character classes of normalisation.
struct CharClasses {
  std::array<bool, 256> starter{};  // token starters copied as they are
  std::array<bool, 256> ender{};    // characters that end an identifier
  CharClasses() {
    for (unsigned char c : std::string_view("=+-*/^()<>|,{}!:. ")) starter[c] = true;
    for (unsigned char c : std::string_view("=+-*/^()<>|,{}!: ")) ender[c] = true;
  }
};
const CharClasses kClasses;

// The keywords by length, so that a word is compared with few of them.
struct KeywordTable {
  static constexpr std::size_t kLongest = 16;
  std::array<std::vector<std::string_view>, kLongest + 1> by_length;
  std::vector<std::string_view> longer;
  KeywordTable() {
    for (const char* const* k = formula_keywords; **k; ++k) {
      std::string_view word(*k);
      (word.size() <= kLongest ? by_length[word.size()] : longer).push_back(word);
    }
  }
};
const KeywordTable kKeywords;

inline bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// The characters of a body that go into the formula text as they are.
const TextStream::CharSet kCopiedAsTheyAre = [] {
  TextStream::CharSet set;
  set.fill(true);
  for (unsigned char c : std::string_view(" \t\\;\n,:}{\r\x1a")) set[c] = false;
  return set;
}();

// Reads the rest of a body whose formula text was cut, through its closing
// brace, passing over comments as the scanner does.
void skip_rest_of_body(Diagnostics& diag, TextStream& stream) {
  for (;;) {
    int c = stream.get();
    if (c == '}') return;
    if (c == ';') c = skip_to_line_end(stream);
    if (c == kEof) diag.unexpected_eof();
  }
}

}  // namespace

bool is_keyword(std::string_view word) {
  if (word.empty()) return false;
  for (std::string_view k :
       word.size() <= KeywordTable::kLongest ? kKeywords.by_length[word.size()] : kKeywords.longer)
    if (k[0] == word[0] && k == word) return true;
  return false;
}

namespace {

// From position through the body's opening brace.
void pass_to_opening_brace(Diagnostics& diag, TextStream& stream, std::int64_t position) {
  if (!stream.seek(position)) diag.read_write_failure();
  for (;;) {
    int c = stream.get();
    if (c == kEof) diag.unexpected_eof();
    if (c == '{') break;
  }
}

void fold_all_lower(std::string& buffer) {
  for (char& ch : buffer) ch = fold_lower(ch);
}

// Adds what one character of a body that is not copied as it is makes of
// the formula text; true at the closing brace. `continued`: a backslash has
// joined the line to the next.
bool take_body_character(Diagnostics& diag, TextStream& stream, std::string& buffer, int c,
                         bool& continued) {
  auto ends_with_separator = [&] {
    return buffer.empty() || buffer.back() == ',' || buffer.back() == ':';
  };
  switch (c) {
    case ' ':
    case '\t': break;
    case '\\': continued = true; break;
    case ';':
      if (skip_to_line_end(stream) == kEof) diag.unexpected_eof();
      [[fallthrough]];
    case '\n':
      if (!ends_with_separator() && !continued) buffer.push_back(',');
      break;
    case ',':
      continued = false;
      if (!ends_with_separator()) buffer.push_back(',');
      break;
    case ':':
      if (!buffer.empty() && buffer.back() == ',') buffer.pop_back();
      buffer.push_back(':');
      continued = false;
      break;
    case '}':
      if (!buffer.empty() && buffer.back() == ',') buffer.pop_back();
      return true;
    case kEof: diag.unexpected_eof();
    default:
      buffer.push_back(static_cast<char>(c));
      continued = false;
      break;
  }
  return false;
}

}  // namespace

void read_formula_text(Diagnostics& diag, std::string& buffer, TextStream& stream,
                       std::int64_t position) {
  pass_to_opening_brace(diag, stream, position);
  buffer.clear();
  bool continued = false;
  for (;;) {
    // A run of ordinary characters, up to the length limit, at once.
    if (const std::string_view run = stream.plain_run(kCopiedAsTheyAre); !run.empty()) {
      const std::size_t n = std::min(run.size(), kFormulaTextLimit - buffer.size());
      buffer.append(run.data(), n);
      stream.skip(n);
      continued = false;
    } else if (take_body_character(diag, stream, buffer, stream.get(), continued)) {
      fold_all_lower(buffer);
      return;
    }
    if (buffer.size() >= kFormulaTextLimit) {
      // The comparison sees the first 8190 characters only; the stream still
      // ends right after the entry.
      skip_rest_of_body(diag, stream);
      fold_all_lower(buffer);
      return;
    }
  }
}

void normalize_formula(std::string& text) {
  // The identifiers numbered so far (left unset beyond them: this runs for
  // every formula text read).
  struct Identifier {
    const char* at;
    std::size_t size;
    bool operator!=(std::string_view other) const { return std::string_view(at, size) != other; }
  };
  Identifier table[kIdentifierSlots];
  int used = 0;
  std::string out;
  out.reserve(text.size() + text.size() / 2 + 16);
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (kClasses.starter[c] || is_digit(c)) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < n && j - i < kIdentifierLimit &&
           !kClasses.ender[static_cast<unsigned char>(text[j])])
      ++j;
    std::string_view ident(text.data() + i, j - i);
    if (is_keyword(ident)) {
      out.append(ident);
    } else {
      int slot = 0;
      while (slot < used && table[slot] != ident) ++slot;
      if (slot == used && used < kIdentifierSlots) table[used++] = {ident.data(), ident.size()};
      out.push_back('A');
      append_decimal(out, slot);
    }
    if (ident.size() == kIdentifierLimit && j < n) {
      out.push_back(text[j]);  // the character after a cut identifier
      ++j;
    }
    i = j;
  }
  text = std::move(out);
}

bool formulas_differ(std::string& text_a, std::string& text_b) {
  if (text_a == text_b) return false;
  normalize_formula(text_a);
  normalize_formula(text_b);
  return text_a != text_b;
}

}  // namespace tessera
