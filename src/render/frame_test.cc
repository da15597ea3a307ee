#include "render/frame.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tessera::render {
namespace {

Frame frame_of(const Picture& p) {
  return make_frame(p, make_grid(adjust_corners(p.corners), p.width, p.height));
}

OrbitEnd escaped(int count, Complex z) {
  OrbitEnd e;
  e.count = count;
  e.z = z;
  return e;
}

OrbitEnd inside_at(Complex z) {
  OrbitEnd e;
  e.inside = true;
  e.z = z;
  return e;
}

// The order the colourings act in after the loop, for one escaped point at
// z = (0.5, 3) after 20 iterations: at 80.5 degrees it is in sector 1 of 8
// (colour 2), and its real part is below biomorph's limit of 10.
TEST(ColourOrder, EachColouringTakesOverFromTheOneBefore) {
  const OrbitEnd e = escaped(20, {0.5, 3});
  Picture p = shipped_defaults();
  EXPECT_EQ(colour_of(frame_of(p), e), 20);
  p.biomorph = 77;
  EXPECT_EQ(colour_of(frame_of(p), e), 77);
  p.decomp = 8;  // decomposition leaves biomorph out
  EXPECT_EQ(colour_of(frame_of(p), e), 2);
  p.outside = OutsideMethod::colour;  // outside=N replaces them both
  p.outside_colour = -9;
  EXPECT_EQ(colour_of(frame_of(p), e), 9);
  p.potential = PotentialKey{255, 0, 0, false};  // potential leaves out everything else
  EXPECT_EQ(colour_of(frame_of(p), e), 254);
}

TEST(ColourOrder, BiomorphLimitAndTheLogarithmicTable) {
  Picture p = shipped_defaults();
  p.biomorph = 200;
  const OrbitEnd e = escaped(20, {5.5, 11});
  EXPECT_EQ(colour_of(frame_of(p), e), 200);  // 5.5 < sqrt(100)
  p.bailout = 25;
  EXPECT_EQ(colour_of(frame_of(p), e), 20);
  p.bailout = 0;
  p.potential = PotentialKey{0, 0, 36, false};  // no potential: its limit does not apply
  EXPECT_EQ(colour_of(frame_of(p), e), 200);
  // The logarithmic table applies to biomorph's colour as to a count.
  p.logmap = 1;
  const Frame f = frame_of(p);
  EXPECT_EQ(colour_of(f, e), f.logmap_table[150]);
  EXPECT_EQ(colour_of(f, escaped(20, {12, 11})), f.logmap_table[20]);
}

// Potential colours inside points by the inside number, or else by
// maxcolor, whatever the method; a star trail never escapes.
TEST(ColourOrder, PotentialInside) {
  Picture p = shipped_defaults();
  p.potential = PotentialKey{200, 600, 0, false};
  p.periodicity = -1;
  OrbitEnd caught = inside_at({0.1, 0});
  caught.caught = true;
  EXPECT_EQ(colour_of(frame_of(p), caught), 0);  // inside=0, not colour 7
  p.inside = InsideMethod::zmag;
  EXPECT_EQ(colour_of(frame_of(p), caught), 200);
  p.inside = InsideMethod::startrail;
  EXPECT_EQ(colour_of(frame_of(p), escaped(3, {100, 0})), 200);
}

// Distance estimation on the default region, where a point is on the edge
// when dist < 8.0656 and the band width is 6 / value.
TEST(ColourOrder, DistanceEstimationBeforeDecomposition) {
  Picture p = shipped_defaults();
  p.inside = InsideMethod::zmag;
  p.decomp = 4;
  p.outside = OutsideMethod::colour;
  p.outside_colour = 99;
  OrbitEnd e = escaped(5, {-3, 4});  // m = 25, m ln(m)^2 = 259.0
  e.derivative = {1, 0};             // far: dist 259
  OrbitEnd edge = e;
  edge.derivative = {10, 0};  // dist 2.59
  p.distest = DistanceEstimatorKey{2, 71, 0, 0};
  EXPECT_EQ(colour_of(frame_of(p), e), 87);     // 259.0 / 3 + 1, nothing else
  EXPECT_EQ(colour_of(frame_of(p), edge), 91);  // zmag: 25 * 75 + 1 = 1876
  p.distest.value = 1;
  EXPECT_EQ(colour_of(frame_of(p), e), 99);  // ordinary: decomposition, then outside=99
  p.outside = OutsideMethod::iter;
  EXPECT_EQ(colour_of(frame_of(p), e), 2);  // quadrant 2 of 4
  p.distest.value = -7;
  EXPECT_EQ(colour_of(frame_of(p), edge), 7);
  // Potential turns distance estimation off.
  p.potential = PotentialKey{255, 0, 0, false};
  EXPECT_EQ(colour_of(frame_of(p), edge), 254);
}

TEST(ColourOrder, InsideNumbersAreColours) {
  Picture p = shipped_defaults();
  struct Case {
    const char* value;
    std::uint8_t colour;
  } cases[] = {{"-100", 100}, {"-101", 101}, {"-1", 1},   {"-59", 59}, {"0", 0},
               {"255", 255},  {"256", 1},    {"300", 45}, {"-300", 45}};
  for (const auto& c : cases) {
    ASSERT_TRUE(set_inside(p, c.value)) << c.value;
    EXPECT_EQ(p.inside, InsideMethod::colour);
    EXPECT_EQ(colour_of(frame_of(p), inside_at({0.1, 0.2})), c.colour) << c.value;
  }
  EXPECT_FALSE(set_inside(p, "1.5"));
}

}  // namespace
}  // namespace tessera::render
