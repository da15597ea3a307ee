// The cache of a site directory: what drawing each formula key gave (the
// digest of its pictures and whether it is blank), kept in the file
// tessera-site.cache, whose first line marks the directory as a site this
// program made. Results are appended as they come, so a run that is cut
// short keeps what it drew; the next run rewrites the file with the keys
// still in use.
//
//   tessera-gallery site cache 1
//   <key> <picture digest> <0|1 blank>
#pragma once

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/platform.h"
#include "site/digest.h"

namespace tessera::site {

inline constexpr const char* kCacheFile = "tessera-site.cache";
inline constexpr const char* kCacheMark = "tessera-gallery site cache 1";

struct CachedPicture {
  Digest picture;
  bool blank = false;
};

using CacheMap = std::unordered_map<Digest, CachedPicture, DigestHash>;

// True when the file's first line is the mark.
bool is_cache_file(std::string_view bytes);

// The records of a cache file's bytes; lines that are not records (a line
// cut short by an interrupted run) are passed over, later lines win.
CacheMap parse_cache(std::string_view bytes);

std::string cache_line(const Digest& key, const CachedPicture& c);

// The keys of a cache that are in `keep`, in key order: records are
// written so, so that a rebuild that changes nothing writes the same file.
template <class Map>
std::vector<Digest> kept_keys(const Map& cache,
                              const std::unordered_set<Digest, DigestHash>& keep) {
  std::vector<Digest> keys;
  for (const auto& [key, value] : cache)
    if (keep.count(key)) keys.push_back(key);
  std::sort(keys.begin(), keys.end());
  return keys;
}

// The whole file for these keys, mark first, in key order.
std::string cache_contents(const CacheMap& cache,
                           const std::unordered_set<Digest, DigestHash>& keep);

}  // namespace tessera::site
