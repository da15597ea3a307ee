// invert=radius[/x/y]: every pixel is replaced by its inverse in a circle
// about the centre before the formula sees it. The radius is used as given
// (not squared), as the successor uses it.
#pragma once

#include <cfloat>
#include <cmath>

#include "render/corners.h"
#include "render/picture.h"

namespace tessera::render {

struct Inversion {
  bool on = false;
  double radius = 0;
  Complex centre;

  Complex apply(Complex p) const {
    const double qx = p.x - centre.x, qy = p.y - centre.y;
    const double r2 = qx * qx + qy * qy;
    const double s = std::fabs(r2) > FLT_MIN ? radius / r2 : FLT_MAX;
    return {qx * s + centre.x, qy * s + centre.y};
  }
};

// The inversion of a picture drawn over these (re-set) corners.
Inversion make_inversion(const Picture& p, const Corners& used);

// What is left of a symmetry under the inversion: none about a centre off
// the x axis, only the x axis itself about a centre off the y axis (unless
// symmetry= forced the kind), and origin symmetry for pi symmetry.
SymmetryKind symmetry_under(const Inversion& inversion, SymmetryKind kind, bool forced);

}  // namespace tessera::render
