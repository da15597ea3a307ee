// invert=radius[/x/y]: every pixel is replaced by its inverse in a circle
// about the centre before the formula sees it. The radius is used as given
// (not squared), as the successor uses it.
#pragma once

#include "render/corners.h"
#include "render/picture.h"

namespace tessera::render {

struct Inversion {
  bool on = false;
  double radius = 0;
  Complex centre;

  // Out of line: the drawing loop that calls it for every pixel stays as
  // quick as without it when it is off.
  Complex apply(Complex p) const;
};

// The inversion of a picture drawn over these (re-set) corners.
Inversion make_inversion(const Picture& p, const Corners& used);

// What is left of a symmetry under the inversion: none about a centre off
// the x axis, only the x axis itself about a centre off the y axis (unless
// symmetry= forced the kind), and origin symmetry for pi symmetry.
SymmetryKind symmetry_under(const Inversion& inversion, SymmetryKind kind, bool forced);

}  // namespace tessera::render
