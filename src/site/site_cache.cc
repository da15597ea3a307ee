/*
 * Turns the cache map into text and back. cache_contents writes the mark and a cache_line for each
 * kept key, and parse_cache takes those lines apart again, so the two must agree on the layout.
 */
#include "site/site_cache.h"

#include <algorithm>
#include <vector>

namespace tessera::site {

bool is_cache_file(std::string_view bytes) {
  std::string_view mark = kCacheMark;
  // The line end has to follow at once, so a first line that merely begins with the mark is
  // refused.
  return bytes.starts_with(mark) && bytes.size() > mark.size() && bytes[mark.size()] == '\n';
}

CacheMap parse_cache(std::string_view bytes) {
  CacheMap m;
  std::size_t at = bytes.find('\n');
  while (at != std::string_view::npos && at + 1 < bytes.size()) {
    std::size_t b = at + 1;
    at = bytes.find('\n', b);
    if (at == std::string_view::npos) break;  // no line end: cut short
    std::string_view line = bytes.substr(b, at - b);
    Digest key, picture;
    // A record is 32 + 1 + 32 + 1 + 1 = 67 characters without its line end.
    if (line.size() != 67 || line[32] != ' ' || line[65] != ' ') continue;
    if (!Digest::from_hex(line.substr(0, 32), key) ||
        !Digest::from_hex(line.substr(33, 32), picture))
      continue;
    if (line[66] != '0' && line[66] != '1') continue;
    m[key] = CachedPicture{picture, line[66] == '1'};
  }
  return m;
}

std::string cache_line(const Digest& key, const CachedPicture& c) {
  return key.hex() + " " + c.picture.hex() + (c.blank ? " 1\n" : " 0\n");
}

std::string cache_contents(const CacheMap& cache,
                           const std::unordered_set<Digest, DigestHash>& keep) {
  std::string s = std::string(kCacheMark) + "\n";
  for (const Digest& k : kept_keys(cache, keep)) s += cache_line(k, cache.at(k));
  return s;
}

}  // namespace tessera::site
