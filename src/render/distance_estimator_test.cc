#include "render/distance_estimator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace tessera::render {
namespace {

TEST(DistanceEstimator, ValuesAreWholeNumbers) {
  EXPECT_EQ(*distest_from_text("1"), (DistanceEstimatorKey{1, 71, 0, 0}));
  EXPECT_EQ(*distest_from_text("23/5/800/600"), (DistanceEstimatorKey{23, 5, 800, 600}));
  EXPECT_EQ(distest_from_text("-3/0")->width, 1);  // a width factor of 0 counts as 1
  EXPECT_FALSE(distest_from_text("0")->on());
  EXPECT_FALSE(distest_from_text("1.5"));
  EXPECT_FALSE(distest_from_text("1/71/800/600/1"));
  EXPECT_FALSE(distest_from_text(""));
}

TEST(DistanceEstimator, ConstantsOfThePicture) {
  const Corners plain{-2, 2, -1.5, 1.5, -2, -1.5};
  DistanceEstimator e = distance_estimator({1, 71, 0, 0}, plain, 800, 600, 0, false);
  // The whole extents, squared, times 71^2/10000.
  EXPECT_DOUBLE_EQ(e.delta, 16 * 0.5041);
  EXPECT_DOUBLE_EQ(e.width, 4 * 0.75 + 3);
  EXPECT_DOUBLE_EQ(e.too_big, 538.5 * std::log(538.5) * 2 / std::sqrt(16 * 0.5041));
  // A larger limit raises the threshold; the value divides the band width; a
  // negative width factor divides.
  e = distance_estimator({4, -2, 0, 0}, plain, 800, 600, 1000, false);
  EXPECT_DOUBLE_EQ(e.delta, 16.0 / (4 * 10000));
  EXPECT_DOUBLE_EQ(e.width, 6.0 / 4);
  EXPECT_DOUBLE_EQ(e.too_big, 1003 * std::log(1003.0) * 2 / std::sqrt(16.0 / 40000));

  // Rotated: the third corner's offsets per pixel of the size the set gives.
  const Corners turned{-2, 2, -1.5, 1.5, -2.5, -1.0};
  e = distance_estimator({1, 100, 640, 400}, turned, 800, 600, 0, false);
  const double ex2 = -0.5 / 399, ey2 = 0.5 / 639;
  EXPECT_DOUBLE_EQ(e.delta, std::max(4.5 * 4.5 + ey2 * ey2, 2.5 * 2.5 + ex2 * ex2));
  EXPECT_DOUBLE_EQ(e.width, std::sqrt(16 + 0.25) * 0.625 + std::sqrt(9 + 0.25));
}

TEST(DistanceEstimator, DerivativeFollowsTheMandelbrotRule) {
  Derivative d;
  EXPECT_TRUE(d.step({0.5, 0.25}, 10));
  EXPECT_EQ(d.d, (Complex{2, 0.5}));  // 2*w*(1,0) + 1
  EXPECT_TRUE(d.step({0.5, 0.25}, 10));
  EXPECT_EQ(d.d, (Complex{2 * (1 - 0.125) + 1, 2 * (0.5 + 0.25)}));
  EXPECT_FALSE(d.step({3, 0}, 10));  // 2*3*2.75 + 1
}

TEST(DistanceEstimator, ColourOfAnEscapedPoint) {
  DistanceEstimator e;
  e.delta = 1;
  e.width = 0.5;
  // dist = m ln(m)^2 / |D|^2; z = (e, 0) gives m = e^2, dist = 4e^2/|D|^2.
  const Complex z{std::exp(1.0), 0};
  const Complex near{100, 0}, far{1, 0};  // dist 0.003 and 29.6
  struct Case {
    std::int64_t value;
    Complex derivative;
    DistanceVerdict verdict;
    std::int64_t colour;
  } cases[] = {
      {1, near, DistanceVerdict::as_inside, 0},
      {5, near, DistanceVerdict::as_inside, 0},
      {-3, near, DistanceVerdict::colour, 3},
      {1, far, DistanceVerdict::ordinary, 0},
      {-3, far, DistanceVerdict::ordinary, 0},
      {5, far, DistanceVerdict::colour, 60},  // 29.56 / 0.5 + 1
  };
  for (const auto& c : cases) {
    e.value = c.value;
    DistanceColour d = distance_colour(e, z, c.derivative, false);
    EXPECT_EQ(d.verdict, c.verdict) << c.value << " " << c.derivative.x;
    EXPECT_EQ(d.colour, c.colour) << c.value << " " << c.derivative.x;
  }
  e.value = 5;
  e.old_colours = true;
  EXPECT_EQ(distance_colour(e, z, far, false).colour, 3);  // sqrt(sqrt(29.56)/0.5 + 1)
  // No distance at z = 0, nor after an overflow: on the edge.
  e.old_colours = false;
  EXPECT_EQ(distance_colour(e, {0, 0}, far, false).verdict, DistanceVerdict::as_inside);
  EXPECT_EQ(distance_colour(e, z, far, true).verdict, DistanceVerdict::as_inside);
}

}  // namespace
}  // namespace tessera::render
