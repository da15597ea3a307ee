/*
 * Settles the status of every entry in two passes. The first gives error, blank or ok and gathers
 * the ok entries by picture digest; the second walks those pictures in first-seen order and turns
 * ok into same where the texts of a group differ. Errors and blanks stay out of the map, so the
 * second pass cannot change them.
 */
#include "site/same_groups.h"

#include <unordered_map>

namespace tessera::site {

std::string_view status_name(EntryStatus status) {
  switch (status) {
    case EntryStatus::ok: return "ok";
    case EntryStatus::error: return "error";
    case EntryStatus::blank: return "blank";
    case EntryStatus::same: return "same";
  }
  return "ok";
}

std::vector<Group> group_same_pictures(std::deque<SiteEntry>& entries) {
  std::unordered_map<Digest, Group, DigestHash> by_picture;
  std::vector<Digest> order;  // pictures in the order of their first entry
  for (std::uint32_t i = 0; i < entries.size(); ++i) {
    SiteEntry& e = entries[i];
    e.group = kNoGroup;
    if (!e.errors.empty() || !e.drawn()) {
      e.status = EntryStatus::error;
      continue;
    }
    if (e.blank) {
      e.status = EntryStatus::blank;
      continue;
    }
    e.status = EntryStatus::ok;
    Group& g = by_picture[e.picture];
    // Looking up a new digest inserts an empty group, so emptiness marks its first entry and each
    // picture enters the order once.
    if (g.empty()) order.push_back(e.picture);
    g.push_back(i);
  }
  std::vector<Group> groups;
  for (const Digest& d : order) {
    Group& g = by_picture[d];
    bool texts_differ = false;
    // Comparing with the first text is enough: if none differs from it, all are alike.
    for (std::uint32_t i : g) texts_differ = texts_differ || entries[i].text != entries[g[0]].text;
    if (!texts_differ) continue;
    for (std::uint32_t i : g) {
      entries[i].status = EntryStatus::same;
      // The size before the push below is the index this group will get.
      entries[i].group = std::uint32_t(groups.size());
    }
    groups.push_back(std::move(g));
  }
  return groups;
}

}  // namespace tessera::site
