/*
 * Cuts an entry's text out of a file's bytes at the positions the entry finder recorded, and gets
 * tags, a digest or whole lines from it. The entry must have been found in these same bytes. The
 * tags come back as copies, but entry_text() returns a view that lasts only as long as the bytes
 * do.
 */
#include "site/entry_facts.h"

#include "platform/paths.h"

namespace tessera::site {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_line_end(char c) { return c == '\r' || c == '\n'; }

}  // namespace

std::vector<std::string> source_tags(std::string_view bytes, const language::FoundEntry& entry) {
  static constexpr std::string_view kTag = ";SOURCE:";
  std::vector<std::string> tags;
  // Stops before the closing brace, so a tag after it on the same line is not seen.
  std::string_view text = bytes.substr(entry.header_pos, entry.close_brace - entry.header_pos);
  for (std::size_t at = text.find(kTag); at != std::string_view::npos;
       at = text.find(kTag, at + kTag.size())) {
    std::size_t b = at + kTag.size();
    while (b < text.size() && is_blank(text[b])) ++b;
    std::size_t e = b;
    while (e < text.size() && !is_line_end(text[e])) ++e;
    while (e > b && is_blank(text[e - 1])) --e;
    // A tag followed by nothing but blanks adds no empty string.
    if (e > b) tags.emplace_back(text.substr(b, e - b));
  }
  return tags;
}

Digest text_digest(std::string_view bytes, const language::FoundEntry& entry) {
  std::string_view text = bytes.substr(entry.name_pos, entry.close_brace + 1 - entry.name_pos);
  std::string kept;
  kept.reserve(text.size());
  bool comment = false;
  for (char c : text) {
    if (is_line_end(c)) {
      // A comment ends with its line, so the text of the next line counts again.
      comment = false;
      continue;
    }
    if (comment || is_blank(c)) continue;
    if (c == ';') {
      comment = true;
      continue;
    }
    kept += fold_lower(c);
  }
  return Hasher().text(kept).finish();
}

std::string_view entry_text(std::string_view bytes, const language::FoundEntry& entry,
                            std::size_t* first_byte) {
  // Walks back beyond the header itself, to take in an indent or a prefix such as "frm:".
  std::size_t b = entry.header_pos;
  while (b > 0 && !is_line_end(bytes[b - 1])) --b;
  std::size_t e = entry.close_brace;
  while (e < bytes.size() && !is_line_end(bytes[e])) ++e;
  if (first_byte) *first_byte = b;
  return bytes.substr(b, e - b);
}

}  // namespace tessera::site
