// The views' records in the site's cache file, on lines of their own
// beside the formulas' (site_cache.h), which readers of those pass over:
//
//   v <key> <picture digest> <0|1 blank>   its thumbnail, drawn
//   v <key> over <ms>                       its thumbnail, given up at a budget of ms
//   l <key> over <ms>                       its full-size picture, given up at a budget of ms
//
// A picture given up is drawn again only with a larger budget than the one
// it ran out of. Later lines win, as with the formulas' records.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "site/digest.h"

namespace tessera::site {

struct CachedView {
  bool drawn = false;  // the thumbnail
  Digest picture;
  bool blank = false;
  long over_ms = 0;        // the thumbnail was given up at this budget (0: it was not)
  long large_over_ms = 0;  // the full-size picture was given up at this budget
  friend bool operator==(const CachedView&, const CachedView&) = default;
};

using ViewCacheMap = std::unordered_map<Digest, CachedView, DigestHash>;

ViewCacheMap parse_view_cache(std::string_view bytes);

// The lines of one record (none for a record that says nothing).
std::string view_cache_lines(const Digest& key, const CachedView& view);

// The lines of the records of these keys, in key order.
std::string view_cache_contents(const ViewCacheMap& cache,
                                const std::unordered_set<Digest, DigestHash>& keep);

}  // namespace tessera::site
