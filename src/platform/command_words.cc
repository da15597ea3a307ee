/*
 * Turns a raw command line into arguments. expand_command_line splits it into words, cuts each
 * unquoted pattern after the first word into directory and name parts, has the caller's function
 * list the directory, and keeps the names that wildcard_match accepts. The view from
 * pattern_directory points into its argument, which must outlive it.
 */
#include "platform/command_words.h"

#include "platform/paths.h"

namespace tessera {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool same_char(char a, char b, bool ignore_case) {
  return ignore_case ? fold_lower(a) == fold_lower(b) : a == b;
}

// Length of the character that begins at s[i]: a whole UTF-8 sequence, or
// one byte when the bytes do not form one.
std::size_t char_length(std::string_view s, std::size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  std::size_t n = c >= 0xF0 && c < 0xF8 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  // Bytes from 0xF8 up fall into the three-byte case above, but they start no UTF-8 sequence and
  // count as single bytes.
  if (c >= 0xF8) n = 1;
  if (i + n > s.size()) return 1;
  for (std::size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
  return n;
}

// On a mismatch only the latest star is retried, taking one more character. With "*ab" on "aab",
// the star first takes nothing, "b" fails against the second "a", then the star takes one "a" and
// the rest matches.
bool glob_match(std::string_view p, std::string_view s, bool ignore_case) {
  std::size_t pi = 0, si = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (si < s.size()) {
    if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      resume = si;
    } else if (pi < p.size() && p[pi] == '?') {
      ++pi;
      si += char_length(s, si);
    } else if (pi < p.size() && same_char(p[pi], s[si], ignore_case)) {
      ++pi;
      ++si;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      resume += char_length(s, resume);
      si = resume;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

}  // namespace

std::vector<CommandWord> split_command_line(std::string_view line) {
  std::vector<CommandWord> words;
  std::size_t i = 0;
  while (i < line.size()) {
    if (is_blank(line[i])) {
      ++i;
      continue;
    }
    CommandWord word;
    bool in_quotes = false;
    // Quotes may open and close inside a word, so a"b c"d becomes the one word ab cd. An empty
    // pair still yields an empty argument.
    for (; i < line.size() && (in_quotes || !is_blank(line[i])); ++i) {
      if (line[i] == '"') {
        in_quotes = !in_quotes;
        word.quoted = true;
      } else {
        word.text.push_back(line[i]);
      }
    }
    words.push_back(std::move(word));
  }
  return words;
}

bool is_wildcard_pattern(std::string_view word) {
  return word.find_first_of("*?") != std::string_view::npos;
}

std::string_view pattern_directory(std::string_view pattern) {
  std::size_t cut = pattern.find_last_of("\\/:");
  return cut == std::string_view::npos ? std::string_view() : pattern.substr(0, cut + 1);
}

// The second try serves names without a dot: "a.*" fails on "a" as a whole, then matches once ".*"
// is cut off.
bool wildcard_match(std::string_view pattern, std::string_view name, bool ignore_case) {
  if (glob_match(pattern, name, ignore_case)) return true;
  if (name.find('.') != std::string_view::npos) return false;
  if (pattern.ends_with(".*"))
    pattern.remove_suffix(2);
  else if (pattern.ends_with("."))
    pattern.remove_suffix(1);
  else
    return false;
  return glob_match(pattern, name, ignore_case);
}

std::vector<std::string> expand_command_line(std::string_view line, const ListOrdinaryFiles& list,
                                             bool ignore_case) {
  std::vector<std::string> args;
  std::vector<CommandWord> words = split_command_line(line);
  for (std::size_t w = 0; w < words.size(); ++w) {
    CommandWord& word = words[w];
    if (w == 0 || word.quoted || !is_wildcard_pattern(word.text)) {
      args.push_back(std::move(word.text));
      continue;
    }
    std::string directory(pattern_directory(word.text));
    std::string_view name_pattern = std::string_view(word.text).substr(directory.size());
    std::vector<std::string> names;
    std::size_t before = args.size();
    // Wildcards in the directory part match no directory.
    if (!is_wildcard_pattern(directory) && list(directory, names))
      for (const std::string& name : names)
        if (wildcard_match(name_pattern, name, ignore_case)) args.push_back(directory + name);
    // An unchanged count means that nothing matched. The text is moved only here because
    // name_pattern is a view into it.
    if (args.size() == before) args.push_back(std::move(word.text));
  }
  return args;
}

}  // namespace tessera
