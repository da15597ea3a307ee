/*
 * Turns the text of a distest value into a key, the key and the picture's corners into constants,
 * and those constants with an orbit's end into a colouring verdict. Distances stay squared
 * throughout, so delta is a squared threshold.
 */
#include "render/distance_estimator.h"

#include <cstdint>
#include <string>

#include "render/frame.h"

namespace tessera::render {

std::optional<DistanceEstimatorKey> distest_from_text(std::string_view value) {
  std::vector<std::string> parts = split_slashes(value);
  if (parts.size() > 4) return std::nullopt;
  // Parts left out keep these defaults: "23/5" gives 23, 5, 0, 0.
  std::int64_t n[4] = {0, 71, 0, 0};
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (!parse_long(parts[k], n[k])) return std::nullopt;
  }
  DistanceEstimatorKey key;
  key.value = n[0];
  // A zero width would divide by zero in the scale below.
  key.width = n[1] == 0 ? 1 : n[1];
  key.xdots = n[2];
  key.ydots = n[3];
  return key;
}

DistanceEstimator distance_estimator(const DistanceEstimatorKey& k, const Corners& c, int width,
                                     int height, double limit, bool old_colours) {
  DistanceEstimator e;
  e.value = k.value;
  e.old_colours = old_colours;
  // The size the parameter set was made at, when it says.
  const double w = k.xdots > 0 && k.ydots > 0 ? static_cast<double>(k.xdots) : width;
  const double h = k.xdots > 0 && k.ydots > 0 ? static_cast<double>(k.ydots) : height;
  // The whole extents, where the pixel steps might be expected: the
  // successor's own choice, which puts most escaped points on the edge.
  const double ex = c.xmax - c.x3rd, ey = c.ymax - c.y3rd;
  // Both sizes must exceed 1 here; without rotation or skew both offsets are 0.
  const double ex2 = (c.x3rd - c.xmin) / (h - 1), ey2 = (c.y3rd - c.ymin) / (w - 1);
  const double wf = static_cast<double>(k.width);
  // A width of 71 scales by 0.5041, one of -2 by 1/40000.
  const double scale = k.width > 0 ? wf * wf / 10000 : 1 / (wf * wf * 10000);
  e.delta = std::max(ex * ex + ey2 * ey2, ey * ey + ex2 * ex2) * scale;
  const double sx = c.xmax - c.xmin, sy = c.ymax - c.ymin;
  const double s3x = c.x3rd - c.xmin, s3y = c.y3rd - c.ymin;
  e.width = (std::sqrt(sx * sx + s3x * s3x) * (h / w) + std::sqrt(sy * sy + s3y * s3y)) /
            static_cast<double>(k.value);
  const double f = std::max(limit, 535.5) + 3;
  // An orbit ending at |z| = f has a squared distance of (2 f ln f / |D|)^2, which falls below
  // delta once |D| passes this bound.
  e.too_big = std::fabs(f) * std::fabs(std::log(f)) * 2 / std::sqrt(e.delta);
  return e;
}

DistanceColour distance_colour(const DistanceEstimator& e, Complex z, Complex derivative,
                               bool overflowed) {
  const double mag = z.x * z.x + z.y * z.y;
  double dist = 0;
  // A zero z or an overflow leaves the distance at 0, which counts as near.
  if (mag != 0 && !overflowed) {
    const double l = std::log(mag);
    dist = mag * (l * l) / (derivative.x * derivative.x + derivative.y * derivative.y);
    // A zero derivative makes the quotient infinite or NaN.
    if (!std::isfinite(dist)) dist = 0;
  }
  if (dist < e.delta) {
    if (e.value > 0) return {DistanceVerdict::as_inside, 0};
    return {DistanceVerdict::colour, -e.value};
  }
  // Bands start at 1: a squared distance of 29.56 with width 0.5 gives 60, or 3 with the old
  // colours.
  if (e.value > 1) {
    const double band =
        e.old_colours ? std::sqrt(std::sqrt(dist) / e.width + 1) : dist / e.width + 1;
    return {DistanceVerdict::colour, truncated_to_long(band)};
  }
  return {DistanceVerdict::ordinary, 0};
}

}  // namespace tessera::render
