// The region of the plane a picture shows and the pixel grid laid over it.
// A region is given by three corners (top-left, bottom-right and the
// bottom-left "third" corner, so rotated and skewed regions are possible) or
// by a centre, a magnification, an x stretch, a rotation and a skew; the two
// forms convert into each other the way the successor converts them, rounding
// included, because every rounding moves pixels.
#pragma once

#include <vector>

namespace tessera::render {

struct Corners {
  double xmin = -2.0;
  double xmax = 2.0;
  double ymin = -1.5;
  double ymax = 1.5;
  double x3rd = -2.0;
  double y3rd = -1.5;
  friend bool operator==(const Corners&, const Corners&) = default;
};

struct CenterMag {
  double xc = 0;
  double yc = 0;
  long double mag = 1;
  double xmag_factor = 1;
  double rotation = 0;  // degrees
  double skew = 0;      // degrees
};

// The corners of a centre/magnification (a factor of 0 counts as 1).
Corners corners_from_center_mag(const CenterMag& cm);
// The centre/magnification of a set of corners.
CenterMag center_mag_from_corners(const Corners& c);

// The adjustments made to the corners before every picture: the limits of
// the region, the snap of a nearly square aspect to an exact one, and the
// snap of a nearly unrotated third corner.
Corners adjust_corners(Corners c);

// The grid of pixel coordinates of a width x height picture, and the corners
// as the grid really reaches them.
struct PixelGrid {
  int width = 0;
  int height = 0;
  double dx = 0, dy = 0, dx2 = 0, dy2 = 0;
  std::vector<double> x0, y1;  // per column
  std::vector<double> y0, x1;  // per row
  Corners used;                // the corners re-set from the deltas

  double x(int col, int row) const { return x0[col] + x1[row]; }
  double y(int col, int row) const { return y0[row] + y1[col]; }
};

PixelGrid make_grid(const Corners& adjusted, int width, int height);

}  // namespace tessera::render
