/*
 * Checks the conversion of a centre and magnification into corners and back, the adjustments made
 * to the corners, and the pixel grid laid over them. Most tests take one of these steps alone,
 * while the table of recorded corners runs the whole chain at 800x600. Equality is exact where
 * every rounding counts, and a tolerance is allowed where a round trip or a small difference of
 * large numbers leaves rounding behind.
 */
#include "render/corners.h"

#include <gtest/gtest.h>

#include <ios>

namespace tessera::render {
namespace {

TEST(Grid, DefaultRegionStartsAtTheCornersAndSteps) {
  Corners c;
  PixelGrid g = make_grid(adjust_corners(c), 800, 600);
  EXPECT_EQ(g.x(0, 0), -2.0);
  // Row 0 is the top of the picture: y starts at ymax and falls by dy with each row.
  EXPECT_EQ(g.y(0, 0), 1.5);
  // 800 columns have 799 steps between them, so the last column reaches xmax instead of ending one
  // step short.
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
  Corners c = corners_from_center_mag(cm);
  // Half the height is 1/mag = 2, and half the width is that over 0.75, so xmin = -0.5 - 2.667 =
  // -3.167.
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
  // Turning and skewing go through rounded trigonometry, so the values come back close but not bit
  // for bit.
  EXPECT_NEAR(back.xc, 0.25, 1e-15);
  EXPECT_NEAR(back.yc, -0.1, 1e-15);
  EXPECT_NEAR(static_cast<double>(back.mag), 2, 1e-12);
  EXPECT_NEAR(back.xmag_factor, 1, 1e-12);
  EXPECT_NEAR(back.rotation, 30, 1e-12);
  EXPECT_NEAR(back.skew, 10, 1e-12);
}

// Corners the successor recorded in its own pictures (800x600) for these
// centre/magnifications: after the aspect snap, the third-corner snap and
// the re-set from the grid's deltas, bit for bit. Rounding the deltas before
// the re-set moved the last bits (by up to 333 units where a corner is near
// 0), as did converting radians to degrees by a rounded factor.
TEST(Corners, CenterMagGivesTheSuccessorsCornersToTheLastBit) {
  struct Case {
    const char* what;
    CenterMag cm;
    Corners used;
  };
  const Case cases[] = {
      {"unrotated, a corner near 0",
       {-0.217844, 0.531755, 6.426852L, 1, 0, 0},
       {-0x1.b383a6b25dee4p-2, -0x1.542b01557e600p-7, 0x1.812f847b0d5d4p-2, 0x1.5fec9fbc696cep-1,
        -0x1.b383a6b25dee4p-2, 0x1.812f847b0d5d4p-2}},
      {"a quarter turn, factor snapped to 1",
       {-1.45904907500000000, +0.01175048949465000, 113.6302L, 0.9997, 90, 0},
       {-0x1.73437dfa0753bp+0, -0x1.77c4fcfebd4ebp+0, 0x1.15279e1b6a800p-16, 0x1.80c4f6242fdaap-6,
        -0x1.77c4fcfebd4ebp+0, 0x1.80c4f6242fdaap-6}},
      {"rotated with a slight skew",
       {0.0593088, -0.150193, 1.173709L, 1, -127.5, -1.23373533611470521e-014},
       {0x1.32e447c582634p-4, 0x1.65ee938c57768p-5, 0x1.450c7012a7593p+0, -0x1.91f288e0d4785p+0,
        0x1.6d42ae9659f3bp+0, -0x1.10c83acab61c6p-1}},
      {"rotated, the snap's conversion back in degrees",
       {-0.432695, 0.050034, 1.41512L, 1, 112.5, 0},
       {0x1.2956027ae2e34p-1, -0x1.72353431ba844p+0, -0x1.199ceb2f174e0p-1, 0x1.4cd90815d7e1fp-1,
        -0x1.73321de1c40dcp-1, 0x1.30e19ffb8e4eep+0}},
      {"half a turn, skewed and stretched",
       {-0.01885870562667460, -0.00508405854824132, 96.13768L, 0.1758, -180, -72.5978701069904417},
       {0x1.7dd402e5cb090p-4, -0x1.0c28cab17ada2p-3, 0x1.5c8009d474e2cp-8, -0x1.fb705e1c5047cp-7,
        0x1.b7d1760c6f580p-6, 0x1.5c8009d474e2cp-8}},
  };
  for (const Case& c : cases) {
    // Corners compare member by member with ==, so one differing bit fails; hexfloat prints the
    // result in the table's notation.
    const Corners used = make_grid(adjust_corners(corners_from_center_mag(c.cm)), 800, 600).used;
    EXPECT_EQ(used, c.used) << c.what << ": " << std::hexfloat << used.xmin << " " << used.xmax
                            << " " << used.ymin << " " << used.ymax << " " << used.x3rd << " "
                            << used.y3rd;
  }
}

TEST(Corners, NearlySquareAspectIsSnapped) {
  // The example region: its x stretch is 0.982, so it is drawn square.
  Corners c{-1.86057396488642, -1.86057395514533, -9.3796272e-7,
            -9.3078577e-7,     -1.86057396488642, -9.3796272e-7};
  Corners a = adjust_corners(c);
  CenterMag before = center_mag_from_corners(c);
  // The height 7.177e-9 times 4/3, over the width 9.741e-9, gives 0.982.
  EXPECT_NEAR(before.xmag_factor, 0.982, 0.001);
  CenterMag after = center_mag_from_corners(a);
  // Doubles near 1.86 lie 2.2e-16 apart, about 2e-8 of this tiny width, so the factor cannot come
  // back as exactly 1.
  EXPECT_NEAR(after.xmag_factor, 1.0, 1e-7);
  EXPECT_NE(a.xmin, c.xmin);
  EXPECT_EQ(a.ymax, c.ymax - (c.ymax - c.ymin) / 2 + static_cast<double>(1.0L / before.mag));
}

TEST(Corners, ThirdCornerSnapsOntoAnEdge) {
  Corners c{-2, 2, -1.5, 1.5, -2 + 1e-9, -1.5};
  Corners a = adjust_corners(c);
  // The third corner began 1e-9 off the left edge of a region 4 wide; it must now equal the
  // adjusted xmin exactly.
  EXPECT_EQ(a.x3rd, a.xmin);
  EXPECT_EQ(a.y3rd, a.ymin);
}

}  // namespace
}  // namespace tessera::render
