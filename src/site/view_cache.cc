/*
 * Parsing cuts the bytes at newlines and hands each line to read_line, which checks its shape and
 * updates its key's record in place, so a key's thumbnail line and full-size line meet in one
 * CachedView. Writing goes back through view_cache_lines, record by record. A line that does not
 * fit is passed over silently.
 */
#include "site/view_cache.h"

#include "site/site_cache.h"

namespace tessera::site {
namespace {

// A budget in milliseconds: 1 to 9 digits.
bool read_ms(std::string_view text, long& out) {
  // Nine digits reach 999999999 at most, which a 32-bit long still holds, so the sum below cannot
  // overflow.
  if (text.empty() || text.size() > 9) return false;
  long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  // Zero is refused because over_ms 0 in a record means that nothing was given up.
  if (v == 0) return false;
  out = v;
  return true;
}

void read_line(std::string_view line, ViewCacheMap& m) {
  if (line.size() < 36 || (line[0] != 'v' && line[0] != 'l') || line[1] != ' ' || line[34] != ' ')
    return;
  Digest key;
  if (!Digest::from_hex(line.substr(2, 32), key)) return;
  std::string_view rest = line.substr(35);
  long ms = 0;
  if (rest.starts_with("over ") && read_ms(rest.substr(5), ms)) {
    CachedView& v = m[key];
    if (line[0] == 'l') {
      v.large_over_ms = ms;
    } else {
      // view_cache_lines looks at drawn first, so it must be cleared for the budget to count.
      v.drawn = false;
      v.over_ms = ms;
    }
    return;
  }
  Digest picture;
  if (line[0] != 'v' || rest.size() != 34 || rest[32] != ' ' ||
      (rest[33] != '0' && rest[33] != '1') || !Digest::from_hex(rest.substr(0, 32), picture))
    return;
  CachedView& v = m[key];
  v.drawn = true;
  v.over_ms = 0;
  v.picture = picture;
  v.blank = rest[33] == '1';
}

}  // namespace

ViewCacheMap parse_view_cache(std::string_view bytes) {
  ViewCacheMap m;
  std::size_t b = 0;
  // A tail without its newline is not read: "over 2000" cut short to "over 20" would otherwise
  // pass for a smaller budget.
  for (std::size_t e = bytes.find('\n'); e != std::string_view::npos;
       b = e + 1, e = bytes.find('\n', b))
    read_line(bytes.substr(b, e - b), m);
  return m;
}

std::string view_cache_lines(const Digest& key, const CachedView& v) {
  std::string s;
  if (v.drawn)
    s += "v " + key.hex() + " " + v.picture.hex() + (v.blank ? " 1\n" : " 0\n");
  else if (v.over_ms > 0)
    s += "v " + key.hex() + " over " + std::to_string(v.over_ms) + "\n";
  if (v.large_over_ms > 0)
    s += "l " + key.hex() + " over " + std::to_string(v.large_over_ms) + "\n";
  return s;
}

std::string view_cache_contents(const ViewCacheMap& cache,
                                const std::unordered_set<Digest, DigestHash>& keep) {
  std::string s;
  for (const Digest& k : kept_keys(cache, keep)) s += view_cache_lines(k, cache.at(k));
  return s;
}

}  // namespace tessera::site
