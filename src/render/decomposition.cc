#include "render/decomposition.h"

#include <cstdint>

namespace tessera::render {

namespace {

// One halving of the sectors: tan of the new half angle, and the rotation
// by the old half angle that folds the upper half of a sector onto the
// lower. The successor's decimal constants, not computed ones.
struct Halving {
  double tangent, cosine, sine;
};
constexpr Halving kHalvings[] = {
    {0.41421356237309500, 0.70710678118654750, 0.70710678118654750},  // 45 degrees
    {0.19891236737965800, 0.92387953251128670, 0.38268343236508980},  // 22.5
    {0.09849140335716425, 0.98078528040323040, 0.19509032201612820},  // 11.25
    {0.04912684976946725, 0.99518472667219690, 0.09801714032956060},  // 5.625
};
constexpr double kLastTangent = 0.02454862210892544;  // tan 1.40625 degrees

}  // namespace

std::int64_t decomposition_colour(std::int64_t decomp, language::Complex z) {
  double x = z.x, y = z.y;
  std::uint64_t q = 0;
  if (y < 0) {
    q = 2;
    y = -y;
  }
  if (x < 0) {
    q += 1;
    x = -x;
  }
  if (decomp == 2) return z.y < 0 ? 2 : 1;
  if (decomp >= 8) {
    q = 2 * q;
    if (x < y) {
      q += 1;
      double t = x;
      x = y;
      y = t;
    }
    std::int64_t sectors = 16;
    for (const Halving& h : kHalvings) {
      if (decomp < sectors) break;
      q = 2 * q;
      if (x * h.tangent < y) {
        q += 1;
        double nx = x * h.cosine + y * h.sine;
        double ny = x * h.sine - y * h.cosine;
        x = nx;
        y = ny;
      }
      sectors *= 2;
    }
    if (decomp == 256) {
      q = 2 * q;
      if (x * kLastTangent < y) q += 1;
    }
  }
  // The folds reflect, so the bits say the sector through reflections; this
  // turns them into its number counted around the circle.
  std::int64_t c = 0;
  for (int k = 1; q > 0; ++k, q >>= 1) {
    if (q & 1) c = ((1L << k) - 1) - c;
  }
  if (decomp < 256) c += 1;
  return c;
}

}  // namespace tessera::render
