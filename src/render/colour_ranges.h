// ranges=: escape counts to colours through a table of ranges, in place of
// the logarithmic table. The values are the last count of each range, in
// ascending order; the ranges take colours 0, 1, 2, ... in turn, and the last
// range goes on to the iteration limit. A negative value -w makes the range
// that the next value ends a striped one: it takes two colours, w counts of
// the first, then w of the second, and so on, and the range after it the
// colour after both.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tessera::render {

// The values of ranges=, or nothing when one of them is not a whole number.
std::optional<std::vector<std::int64_t>> ranges_from_text(std::string_view value);

// The colour value of a count (0 or more) under the ranges given (not
// empty).
std::int64_t range_colour(const std::vector<std::int64_t>& ranges, std::int64_t count);

}  // namespace tessera::render
