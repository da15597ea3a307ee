// distest=value[/width[/xdots/ydots]]: distance estimation. Along the orbit
// a derivative is kept by the Mandelbrot rule, whatever the formula
// computes; an orbit whose derivative grows too large counts as escaped
// there, and an escaped point is coloured by its estimated distance from the
// set: near points as inside ones (or in one colour), far ones by distance
// bands or as usual.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include "language/machine.h"
#include "render/corners.h"

namespace tessera::render {

using language::Complex;

struct DistanceEstimatorKey {
  std::int64_t value = 0;  // 0: off
  std::int64_t width = 71;
  std::int64_t xdots = 0, ydots = 0;  // both > 0: the size the constants are made for
  bool on() const { return value != 0; }
  friend bool operator==(const DistanceEstimatorKey&, const DistanceEstimatorKey&) = default;
};

// The value of distest=, or nothing when the successor refuses it.
std::optional<DistanceEstimatorKey> distest_from_text(std::string_view value);

// The constants of one picture.
struct DistanceEstimator {
  std::int64_t value = 0;
  double delta = 0;    // a point nearer than this is on the edge of the set
  double width = 1;    // of one distance band
  double too_big = 0;  // a derivative part beyond this ends the orbit
  bool old_colours = false;
};

// `limit` is the magnitude limit the picture has (0 when none).
DistanceEstimator distance_estimator(const DistanceEstimatorKey& k, const Corners& used, int width,
                                     int height, double limit, bool old_colours);

// The derivative of the orbit, as a machine that runs whole orbits keeps it.
using language::Derivative;

// What the estimate makes of an escaped point.
enum class DistanceVerdict {
  ordinary,   // coloured as it would be without the estimate
  as_inside,  // on the edge: coloured by the inside method
  colour,     // `colour` as it stands (only the final index applies)
};
struct DistanceColour {
  DistanceVerdict verdict = DistanceVerdict::ordinary;
  std::int64_t colour = 0;
};

// z: the orbit's last value; overflowed: the formula overflowed there.
DistanceColour distance_colour(const DistanceEstimator& e, Complex z, Complex derivative,
                               bool overflowed);

}  // namespace tessera::render
