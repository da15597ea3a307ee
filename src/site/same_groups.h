// Entries that draw the same picture although their texts differ: the same
// thumbnail, the same large picture and the same iteration counts at every
// probe point (survey.h), from formulas whose texts (layout, comments and
// letter case aside) are not all alike. A blank picture is never the same
// as another, and neither is an entry that could not be drawn.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "site/site_model.h"

namespace tessera::site {

using Group = std::vector<std::uint32_t>;  // entry indexes, in collection order

// Sets every entry's status and group; returns the groups, ordered by their
// first entry.
std::vector<Group> group_same_pictures(std::deque<SiteEntry>& entries);

}  // namespace tessera::site
