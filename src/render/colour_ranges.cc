#include "render/colour_ranges.h"

#include <algorithm>
#include <climits>

#include "render/picture.h"

namespace tessera::render {

std::optional<std::vector<long>> ranges_from_text(std::string_view value) {
  std::vector<long> ranges;
  for (const auto& part : split_slashes(value)) {
    long v = 0;
    if (!parse_long(part, v)) return std::nullopt;
    ranges.push_back(v);
  }
  return ranges;
}

long range_colour(const std::vector<long>& ranges, long count) {
  long colour = 0;
  long start = 0;  // the first count the ranges so far leave
  for (std::size_t k = 0; k < ranges.size(); ++k) {
    long stripe = 0;
    long last = ranges[k];
    if (last < 0) {
      stripe = last == LONG_MIN ? LONG_MAX : -last;
      last = ++k < ranges.size() ? ranges[k] : LONG_MAX;
    }
    if (k + 1 >= ranges.size()) last = LONG_MAX;
    if (count <= last) {
      // Stripes count from the range's own start; a range whose end is below
      // a range before it is empty but still takes its colours.
      if (stripe == 0) return colour;
      return colour + ((count - start) / stripe) % 2;
    }
    start = std::max(start, last + 1);
    colour += stripe > 0 ? 2 : 1;
  }
  return colour;
}

}  // namespace tessera::render
