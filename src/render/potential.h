// potential=maxcolor/slope/bailout[/16bit]: escaped points coloured by the
// continuous potential of the orbit's last z instead of the escape count, in
// the successor's mix of single and double precision (the single-precision
// steps decide which of two neighbouring colours a pixel gets).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tessera::render {

struct PotentialKey {
  int maxcolor = 0;
  double slope = 0;
  int bailout = 0;           // the magnitude limit when not 0
  bool sixteen_bit = false;  // also drawn one pass, without symmetry
  // maxcolor 0 leaves the key without effect.
  bool on() const { return maxcolor != 0; }
  friend bool operator==(const PotentialKey&, const PotentialKey&) = default;
};

// The value of potential=, or nothing when the successor refuses it.
std::optional<PotentialKey> potential_from_text(std::string_view value);

// The colour value of an escaped point after `count` iterations whose last
// z has |z|^2 = mag: 0 to 255 (before the logarithmic table).
std::int64_t potential_of_escaped(const PotentialKey& k, double mag, int count);

// The colour value of an inside point: the inside colour when inside= is a
// number, maxcolor for any inside method.
std::int64_t potential_of_inside(const PotentialKey& k, bool inside_is_number,
                                 std::int64_t inside_colour);

}  // namespace tessera::render
