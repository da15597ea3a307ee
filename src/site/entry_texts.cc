/*
 * Reads a file afresh and pairs each wanted entry with a place in it, through a table keyed by a
 * digest of name and text. The texts handed out are views into the stored bytes, so those bytes
 * must stay unchanged once the matching is done.
 */
#include "site/entry_texts.h"

#include <deque>
#include <memory>
#include <unordered_map>

#include "language/entry_finder.h"
#include "platform/whole_file.h"
#include "site/entry_facts.h"

namespace tessera::site {
namespace {

Digest name_and_text(std::string_view name, const Digest& text) {
  return Hasher().text(name).u64(text.hi).u64(text.lo).finish();
}

}  // namespace

FileTexts::FileTexts(Platform& platform, ReadingHolds& holds, const SiteView& view,
                     std::uint32_t file, std::size_t first, std::size_t next)
    : texts_(next - first) {
  if (!read_and_match(platform, holds, view, file, first))
    read_and_match(platform, holds, view, file, first);
}

bool FileTexts::read_and_match(Platform& platform, ReadingHolds& holds, const SiteView& view,
                               std::uint32_t file, std::size_t first) {
  // A second try must drop the views of the first before the bytes beneath them are replaced.
  for (EntryText& t : texts_) t = EntryText{};
  bytes_.clear();
  const std::string& path = view.inputs[file].path;
  {
    // The hold lasts only for this block, so parsing and matching run after its release.
    std::unique_ptr<DirectoryLock> hold;
    std::string why;
    if (!holds.hold(holds.directory_of(path), hold) ||
        !read_whole_file(platform, path, bytes_, why))
      return false;
  }
  const std::vector<language::FoundEntry> found =
      language::find_entries(bytes_, language::file_kind_for(path));
  // Entries of one name and text are taken in the order of the file.
  std::unordered_map<Digest, std::deque<std::size_t>, DigestHash> by_text;
  for (std::size_t j = 0; j < found.size(); ++j)
    by_text[name_and_text(found[j].name, text_digest(bytes_, found[j]))].push_back(j);
  bool all = true;
  for (std::size_t k = 0; k < texts_.size(); ++k) {
    const SiteEntry& e = view.entries[first + k];
    auto it = by_text.find(name_and_text(e.name, e.text));
    if (it == by_text.end() || it->second.empty()) {
      all = false;
      continue;
    }
    const language::FoundEntry& f = found[it->second.front()];
    // Each match uses up one copy. With two identical entries wanted and one left in the file, the
    // first gets the text and the second stays empty.
    it->second.pop_front();
    texts_[k] = EntryText{entry_text(bytes_, f), f.line};
  }
  return all;
}

}  // namespace tessera::site
