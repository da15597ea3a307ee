#include "render/inversion.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tessera::render {

namespace {

// The centre as the successor keeps it: a part close to 0 for the region's
// size is 0, and the rest is written with 15 significant digits and read
// back.
double centre_part(double mid, double span) {
  if (std::fabs(mid) < std::fabs(span) / 100) return 0;
  char text[40];
  std::snprintf(text, sizeof text, "%.15g", mid);
  return std::strtod(text, nullptr);
}

}  // namespace

Complex Inversion::apply(Complex p) const {
  const double qx = p.x - centre.x, qy = p.y - centre.y;
  const double r2 = qx * qx + qy * qy;
  const double s = std::fabs(r2) > FLT_MIN ? radius / r2 : FLT_MAX;
  return {qx * s + centre.x, qy * s + centre.y};
}

Inversion make_inversion(const Picture& p, const Corners& used) {
  Inversion inv;
  if (p.invert_radius == 0) return inv;
  inv.on = true;
  inv.radius = p.invert_radius;
  if (p.invert_centre) {
    inv.centre = *p.invert_centre;
  } else {
    inv.centre = Complex{centre_part((used.xmin + used.xmax) / 2, used.xmax - used.xmin),
                         centre_part((used.ymin + used.ymax) / 2, used.ymax - used.ymin)};
  }
  return inv;
}

SymmetryKind symmetry_under(const Inversion& inversion, SymmetryKind kind, bool forced) {
  if (!inversion.on) return kind;
  if (inversion.centre.y != 0) return SymmetryKind::none;
  if (inversion.centre.x != 0 && !forced && kind != SymmetryKind::xaxis) return SymmetryKind::none;
  return kind == SymmetryKind::pi ? SymmetryKind::origin : kind;
}

}  // namespace tessera::render
