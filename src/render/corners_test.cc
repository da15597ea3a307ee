/*
 * Checks the region conversions, the corner adjustments and the pixel grid against values worked
 * out by hand. Exact comparisons are used where the rounding itself is the rule, tolerances where
 * trigonometry or tiny widths blur the last digits.
 */
#include "render/corners.h"

#include <gtest/gtest.h>

namespace tessera::render {
namespace {

TEST(Grid, DefaultRegionStartsAtTheCornersAndSteps) {
  Corners c;
  PixelGrid g = make_grid(adjust_corners(c), 800, 600);
  EXPECT_EQ(g.x(0, 0), -2.0);
  EXPECT_EQ(g.y(0, 0), 1.5);
  EXPECT_EQ(g.dx, static_cast<double>(4.0L / 799));
  EXPECT_EQ(g.dy, static_cast<double>(3.0L / 599));
  EXPECT_EQ(g.x(10, 3), -2.0 + 10.0 * g.dx + 0);
  EXPECT_EQ(g.y(10, 3), (1.5 - 3.0 * g.dy) + (0 - 10.0 * 0.0));
  EXPECT_EQ(g.used.x3rd, -2.0);
  EXPECT_EQ(g.used.y3rd, g.used.ymin);
}

TEST(Corners, CenterMagUnrotated) {
  CenterMag cm;
  cm.xc = -0.5;
  cm.yc = 0;
  cm.mag = 0.5L;
  // Half the height is 1 / 0.5 = 2 and half the width 2 / 0.75, about 2.67.
  Corners c = corners_from_center_mag(cm);
  EXPECT_EQ(c.ymax, 2.0);
  EXPECT_EQ(c.ymin, -2.0);
  EXPECT_EQ(c.xmin, -0.5 - 2.0 / 0.75);
  EXPECT_EQ(c.x3rd, c.xmin);
  CenterMag back = center_mag_from_corners(c);
  EXPECT_EQ(back.xc, -0.5);
  EXPECT_EQ(static_cast<double>(back.mag), 0.5);
}

TEST(Corners, RotatedRoundTrip) {
  CenterMag cm;
  cm.xc = 0.25;
  cm.yc = -0.1;
  cm.mag = 2;
  cm.xmag_factor = 1;
  cm.rotation = 30;
  cm.skew = 10;
  Corners c = corners_from_center_mag(cm);
  CenterMag back = center_mag_from_corners(c);
  EXPECT_NEAR(back.xc, 0.25, 1e-15);
  EXPECT_NEAR(back.yc, -0.1, 1e-15);
  EXPECT_NEAR(static_cast<double>(back.mag), 2, 1e-12);
  EXPECT_NEAR(back.xmag_factor, 1, 1e-12);
  EXPECT_NEAR(back.rotation, 30, 1e-12);
  EXPECT_NEAR(back.skew, 10, 1e-12);
}

TEST(Corners, NearlySquareAspectIsSnapped) {
  // The example region: its x stretch is 0.982, so it is drawn square.
  Corners c{-1.86057396488642, -1.86057395514533, -9.3796272e-7,
            -9.3078577e-7,     -1.86057396488642, -9.3796272e-7};
  Corners a = adjust_corners(c);
  CenterMag before = center_mag_from_corners(c);
  EXPECT_NEAR(before.xmag_factor, 0.982, 0.001);
  CenterMag after = center_mag_from_corners(a);
  // The width is near 1e-8 beside x values of 1.86, whose doubles lie 2.2e-16 apart, so rounding
  // alone can shift the factor by about 2e-8.
  EXPECT_NEAR(after.xmag_factor, 1.0, 1e-7);
  EXPECT_NE(a.xmin, c.xmin);
  // The snap keeps the centre and the height and changes only the width.
  EXPECT_EQ(a.ymax, c.ymax - (c.ymax - c.ymin) / 2 + static_cast<double>(1.0L / before.mag));
}

TEST(Corners, ThirdCornerSnapsOntoAnEdge) {
  // The offset also makes the factor about 1 + 2.5e-10, so the square snap rebuilds the corners
  // first; the checks therefore compare adjusted corners with each other.
  Corners c{-2, 2, -1.5, 1.5, -2 + 1e-9, -1.5};
  Corners a = adjust_corners(c);
  EXPECT_EQ(a.x3rd, a.xmin);
  EXPECT_EQ(a.y3rd, a.ymin);
}

}  // namespace
}  // namespace tessera::render
