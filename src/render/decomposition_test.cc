#include "render/decomposition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace tessera::render {
namespace {

constexpr double kPi = 3.14159265358979323846;

language::Complex at_degrees(double degrees, double radius = 3) {
  return {radius * std::cos(degrees * kPi / 180), radius * std::sin(degrees * kPi / 180)};
}

// The sectors run counterclockwise from the positive real axis; a point in
// the middle of sector k gets colour k + 1, or k with 256 sectors.
TEST(Decomposition, SectorsCountedAroundTheCircle) {
  for (std::int64_t sectors : {4L, 8L, 16L, 32L, 64L, 128L, 256L}) {
    for (std::int64_t k = 0; k < sectors; ++k) {
      const double middle = (static_cast<double>(k) + 0.5) * 360 / static_cast<double>(sectors);
      EXPECT_EQ(decomposition_colour(sectors, at_degrees(middle)), sectors < 256 ? k + 1 : k)
          << sectors << " sectors, " << middle << " degrees";
    }
  }
}

TEST(Decomposition, OtherValuesActAsThePowerOfTwoBelow) {
  for (double degrees : {10.0, 100.0, 200.0, 350.0, 123.4}) {
    const auto z = at_degrees(degrees);
    EXPECT_EQ(decomposition_colour(3, z), decomposition_colour(4, z));
    EXPECT_EQ(decomposition_colour(1, z), decomposition_colour(4, z));
    EXPECT_EQ(decomposition_colour(100, z), decomposition_colour(64, z));
    EXPECT_EQ(decomposition_colour(255, z), decomposition_colour(128, z));
  }
}

TEST(Decomposition, TwoSectorsByTheSignOfTheImaginaryPart) {
  EXPECT_EQ(decomposition_colour(2, {-1, 0.5}), 1);
  EXPECT_EQ(decomposition_colour(2, {1, -0.5}), 2);
  EXPECT_EQ(decomposition_colour(2, {1, -0.0}), 1);
  // On an axis a zero part counts as positive.
  EXPECT_EQ(decomposition_colour(4, {0, 2}), 1);
  EXPECT_EQ(decomposition_colour(4, {-2, 0}), 2);
  EXPECT_EQ(decomposition_colour(256, {2, 0}), 0);
}

}  // namespace
}  // namespace tessera::render
