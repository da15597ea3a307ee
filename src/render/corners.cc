/*
 * Converts a picture's region between three corners and a centre with magnification, stretch,
 * rotation and skew, tidies the corners, and lays the pixel grid over them. The corners are (xmin,
 * ymax), (xmax, ymin) and the third (x3rd, y3rd); the fourth follows, as the region is a
 * parallelogram. The two conversions undo each other up to rounding, and adjust_corners goes
 * through both to square a nearly square picture. make_grid takes its corners as they come, so any
 * adjusting is done before it.
 */
#include "render/corners.h"

#include <cmath>

namespace tessera::render {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The two directions round differently, as the successor's do: to radians
// by a factor rounded first, to degrees by multiplying and then dividing.
double degrees(double radians) { return radians * 180.0 / kPi; }
double radians(double degrees) { return degrees * (kPi / 180.0); }

bool unrotated(const Corners& c) { return c.x3rd == c.xmin && c.y3rd == c.ymin; }

// A region wider than the successor allows is shrunk about its centre, one
// that lies too far out is moved back, and an empty axis gets a width.
void limit_axis(double& lo, double& hi, double& third) {
  constexpr double kWidest = 65535.98;
  constexpr double kFarthest = 32767.99;
  // Either sign is tested, as an axis may run backwards. For -40000 to 60000 the middle is 10000
  // and the scale 0.6553598, giving -22767.99 to 42767.99; the shift below then moves that to
  // about -32767.99 to 32767.99.
  if (hi - lo > kWidest || lo - hi > kWidest) {
    double mid = (lo + hi) / 2;
    double scale = kWidest / std::fabs(hi - lo);
    lo = mid + (lo - mid) * scale;
    hi = mid + (hi - mid) * scale;
    third = mid + (third - mid) * scale;
  }
  double top = std::fmax(std::fmax(lo, hi), third);
  double bottom = std::fmin(std::fmin(lo, hi), third);
  if (top > kFarthest) {
    double shift = top - kFarthest;
    lo -= shift, hi -= shift, third -= shift;
  } else if (bottom < -kFarthest) {
    double shift = -kFarthest - bottom;
    lo += shift, hi += shift, third += shift;
  }
  if (lo == hi) {
    // The step is relative so that it isn't lost in rounding: at 1 it is about two spacings of a
    // double. Only hi moves, so a third corner equal to lo stays equal.
    double widen = (lo == 0 ? 1.0 : std::fabs(lo)) * 5e-16;
    hi = lo + widen;
  }
}

}  // namespace

Corners corners_from_center_mag(const CenterMag& cm) {
  // Half the height; mag must not be 0. With mag 2 and factor 0, taken as 1, h is 0.5 and w 0.667:
  // a region 1.333 wide and 1 high.
  double h = static_cast<double>(1.0L / cm.mag);
  double factor = cm.xmag_factor == 0 ? 1.0 : cm.xmag_factor;
  double w = h / (0.75 * factor);
  Corners c;
  if (cm.rotation == 0 && cm.skew == 0) {
    c.xmin = c.x3rd = cm.xc - w;
    c.xmax = cm.xc + w;
    c.ymin = c.y3rd = cm.yc - h;
    c.ymax = cm.yc + h;
    return c;
  }
  double t = std::tan(radians(cm.skew));
  double r = radians(cm.rotation);
  double cr = std::cos(r), sr = std::sin(r);
  // Turns an offset clockwise about the centre, y being upwards: at 90 degrees (1, 0) goes to (0,
  // -1).
  auto place = [&](double x, double y, double& ox, double& oy) {
    ox = (x * cr + y * sr) + cm.xc;
    oy = (-x * sr + y * cr) + cm.yc;
  };
  place(-w + h * t, h, c.xmin, c.ymax);
  place(w - h * t, -h, c.xmax, c.ymin);
  place(-w - h * t, -h, c.x3rd, c.y3rd);
  return c;
}

CenterMag center_mag_from_corners(const Corners& c) {
  CenterMag cm;
  cm.xc = (c.xmin + c.xmax) / 2;
  cm.yc = (c.ymin + c.ymax) / 2;
  if (unrotated(c)) {
    double height = c.ymax - c.ymin;
    cm.mag = 2 / height;
    cm.xmag_factor = height / (0.75 * (c.xmax - c.xmin));
    return cm;
  }
  // a is the edge from the third corner to (xmax, ymin), b the one to (xmin, ymax), and the law of
  // cosines gives the angle between them. With the third corner at (0, 0) and the others at (4, 0)
  // and (3, 3), the angle is 45, the skew 45, the height 3 and the factor 1.
  double ax = c.xmax - c.x3rd, ay = c.ymin - c.y3rd;
  double bx = c.xmin - c.x3rd, by = c.ymax - c.y3rd;
  double a = std::sqrt(ax * ax + ay * ay);
  double b = std::sqrt(bx * bx + by * by);
  double wx = c.xmax - c.xmin, wy = c.ymax - c.ymin;
  double c2 = wx * wx + wy * wy;
  double rotation = -degrees(std::atan2(ay, ax));
  double angle = std::acos((a * a + b * b - c2) / (2 * a * b));
  double skew = 90 - degrees(angle);
  double height = b * std::sin(angle);
  double mag = 2 / height;
  double factor = height / (0.75 * a);
  // acos gives no sign, so the cross product tells a mirrored region. Its negative mag is then
  // traded for a half turn, which leaves mag positive and the mirroring in the factor's sign.
  if (ax * by - bx * ay < 0) {
    skew = -skew;
    factor = -factor;
    mag = -mag;
  }
  if (mag < 0) {
    mag = -mag;
    rotation += 180;
  }
  cm.mag = mag;
  cm.xmag_factor = factor;
  cm.rotation = rotation;
  cm.skew = skew;
  return cm;
}

Corners adjust_corners(Corners c) {
  // Comes first because the conversion below divides by the width and height, and this gives an
  // empty axis a width.
  limit_axis(c.xmin, c.xmax, c.x3rd);
  limit_axis(c.ymin, c.ymax, c.y3rd);

  // A picture whose x stretch is within 2% of square is drawn square.
  CenterMag cm = center_mag_from_corners(c);
  // The height is kept and the width changes. A factor of exactly 1 is passed over, which spares
  // the corners a rounding trip through the conversions.
  double factor = std::fabs(cm.xmag_factor);
  if (factor != 1 && factor >= static_cast<double>(0.98f) && factor <= static_cast<double>(1.02f)) {
    cm.xmag_factor = cm.xmag_factor < 0 ? -1.0 : 1.0;
    c = corners_from_center_mag(cm);
  }

  // A third corner that is nearly in line with one edge is put on it.
  double s = std::fabs(c.x3rd - c.xmin), t = std::fabs(c.xmax - c.x3rd);
  // Nearly means under a ten-thousandth of the distance to the other side. The test on y3rd keeps
  // the third corner from landing on another corner.
  if (s < t && s * 10000 < t && c.y3rd != c.ymax) {
    c.x3rd = c.xmin;
  } else if (t * 10000 < s && c.y3rd != c.ymin) {
    c.x3rd = c.xmax;
  }
  s = std::fabs(c.y3rd - c.ymin), t = std::fabs(c.ymax - c.y3rd);
  if (s < t && s * 10000 < t && c.x3rd != c.xmax) {
    c.y3rd = c.ymin;
  } else if (t * 10000 < s && c.x3rd != c.xmin) {
    c.y3rd = c.ymax;
  }
  return c;
}

PixelGrid make_grid(const Corners& c, int width, int height) {
  PixelGrid g;
  g.width = width;
  g.height = height;
  // Width and height must be at least 2. The last pixel lies on the edge itself: -2 to 2 over 5
  // columns steps by 1.
  long double wm1 = width - 1, hm1 = height - 1;
  // The grid steps by the deltas rounded to doubles; the corners are re-set
  // from the unrounded ones.
  const long double dx = static_cast<long double>(c.xmax - c.x3rd) / wm1;
  const long double dy = static_cast<long double>(c.ymax - c.y3rd) / hm1;
  const long double dx2 = static_cast<long double>(c.x3rd - c.xmin) / hm1;
  const long double dy2 = static_cast<long double>(c.y3rd - c.ymin) / wm1;
  g.dx = static_cast<double>(dx);
  g.dy = static_cast<double>(dy);
  g.dx2 = static_cast<double>(dx2);
  g.dy2 = static_cast<double>(dy2);
  g.x0.resize(width);
  g.y1.resize(width);
  for (int col = 0; col < width; ++col) {
    double dc = col;
    // Multiplied out from the corner for each column, so rounding errors don't add up across the
    // picture.
    g.x0[col] = c.xmin + dc * g.dx;
    g.y1[col] = 0 - dc * g.dy2;
  }
  g.y0.resize(height);
  g.x1.resize(height);
  for (int row = 0; row < height; ++row) {
    double dr = row;
    g.y0[row] = c.ymax - dr * g.dy;
    g.x1[row] = 0 + dr * g.dx2;
  }
  long double xmin = c.xmin, ymax = c.ymax;
  g.used = c;
  g.used.xmax = static_cast<double>(xmin + wm1 * dx + hm1 * dx2);
  g.used.ymin = static_cast<double>(ymax - hm1 * dy - wm1 * dy2);
  g.used.x3rd = static_cast<double>(xmin + hm1 * dx2);
  g.used.y3rd = static_cast<double>(ymax - hm1 * dy);
  return g;
}

}  // namespace tessera::render
