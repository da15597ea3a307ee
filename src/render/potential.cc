#include "render/potential.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>

#include "render/frame.h"

namespace tessera::render {

namespace {

// The colour value of a potential: its fixed-point value with 8 bits of
// fraction, in single precision, cut to the colours there are.
std::int64_t potential_index(float p) {
  const std::int64_t fixed = truncated_to_long(p * 256.0f);
  const std::int64_t index = fixed >> 8;
  return index >= 256 ? 255 : index;
}

}  // namespace

std::optional<PotentialKey> potential_from_text(std::string_view value) {
  std::vector<std::string> parts = split_slashes(value);
  if (parts.size() > 4) return std::nullopt;
  PotentialKey k;
  k.maxcolor = static_cast<int>(leading_long(parts[0]));
  if (parts.size() > 1) k.slope = leading_double(parts[1]);
  if (parts.size() > 2) k.bailout = static_cast<int>(leading_long(parts[2]));
  if (parts.size() > 3) {
    if (parts[3] != "16bit") return std::nullopt;
    k.sixteen_bit = true;
  }
  if (!std::isfinite(k.slope)) return std::nullopt;
  return k;
}

std::int64_t potential_of_escaped(const PotentialKey& k, double mag, int count) {
  float p = 0;
  // ln(mag) / 2^(count+2), as a product with the exact power 2^-(count+2)
  // (the same value, without a division); beyond 2^-1000 it is 0 either way.
  if (mag > 1 && count <= 998) {
    const double scale =
        std::bit_cast<double>(static_cast<std::uint64_t>(1023 - (count + 2)) << 52);
    const double d = std::log(mag) * scale;
    p = d > FLT_MIN ? static_cast<float>(d) : 0.0f;
  }
  if (p > 0) {
    p = std::sqrt(p);
    p = static_cast<float>(k.maxcolor - static_cast<double>(p) * k.slope - 1.0);
  } else {
    p = static_cast<float>(k.maxcolor - 1);
  }
  return potential_index(std::max(p, 1.0f));
}

std::int64_t potential_of_inside(const PotentialKey& k, bool inside_is_number,
                                 std::int64_t inside_colour) {
  return potential_index(static_cast<float>(inside_is_number ? inside_colour : k.maxcolor));
}

}  // namespace tessera::render
