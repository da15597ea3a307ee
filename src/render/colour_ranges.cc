#include "render/colour_ranges.h"

#include <algorithm>
#include <cstdint>

#include "render/picture.h"

namespace tessera::render {

std::optional<std::vector<std::int64_t>> ranges_from_text(std::string_view value) {
  std::vector<std::int64_t> ranges;
  for (const auto& part : split_slashes(value)) {
    std::int64_t v = 0;
    if (!parse_long(part, v)) return std::nullopt;
    ranges.push_back(v);
  }
  return ranges;
}

std::int64_t range_colour(const std::vector<std::int64_t>& ranges, std::int64_t count) {
  std::int64_t colour = 0;
  std::int64_t start = 0;  // the first count the ranges so far leave
  for (std::size_t k = 0; k < ranges.size(); ++k) {
    std::int64_t stripe = 0;
    std::int64_t last = ranges[k];
    if (last < 0) {
      stripe = last == INT64_MIN ? INT64_MAX : -last;
      last = ++k < ranges.size() ? ranges[k] : INT64_MAX;
    }
    if (k + 1 >= ranges.size()) last = INT64_MAX;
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
