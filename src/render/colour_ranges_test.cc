#include "render/colour_ranges.h"

#include <gtest/gtest.h>

#include "render/frame.h"

namespace tessera::render {
namespace {

TEST(ColourRanges, ValuesAreWholeNumbers) {
  EXPECT_EQ(*ranges_from_text("0/-1/76/5000"), (std::vector<std::int64_t>{0, -1, 76, 5000}));
  EXPECT_FALSE(ranges_from_text("0/1.5/9"));
  EXPECT_FALSE(ranges_from_text("0//9"));
  EXPECT_FALSE(ranges_from_text("0/x"));
}

TEST(ColourRanges, EachRangeTakesTheNextColourAndStripesTakeTwo) {
  struct Case {
    const char* ranges;
    std::vector<std::pair<std::int64_t, std::int64_t>> count_colour;
  } cases[] = {
      // Stripes of 3 from the range's own first count, 11.
      {"0/10/-3/20/30",
       {{0, 0},
        {1, 1},
        {10, 1},
        {11, 2},
        {13, 2},
        {14, 3},
        {16, 3},
        {17, 2},
        {20, 3},
        {21, 4},
        {30, 4},
        {31, 4},
        {100000, 4}}},
      // The last range goes on past its value.
      {"5/9", {{5, 0}, {6, 1}, {9, 1}, {10, 1}, {5000, 1}}},
      // A range that ends below the one before is empty but keeps its colour.
      {"5/3/10", {{3, 0}, {5, 0}, {6, 2}, {10, 2}}},
      // A stripe width with no value after it: the stripes go on.
      {"5/-2", {{6, 1}, {7, 1}, {8, 2}, {9, 2}, {10, 1}}},
      // Several striped ranges, as real parameter sets give them.
      {"0/-9/25/-10/75/-20/500",
       {{1, 1},
        {9, 1},
        {10, 2},
        {18, 2},
        {19, 1},
        {25, 1},
        {26, 3},
        {35, 3},
        {36, 4},
        {46, 3},
        {75, 3},
        {76, 5},
        {95, 5},
        {96, 6},
        {500, 6},
        {501, 6}}},
      // Stripes of one count each: the colours alternate from count to count.
      {"0/-1/76/86/5000", {{0, 0}, {1, 1}, {2, 2}, {3, 1}, {76, 2}, {77, 3}, {86, 3}, {87, 4}}},
  };
  for (const auto& c : cases) {
    const std::vector<std::int64_t> ranges = *ranges_from_text(c.ranges);
    for (auto [count, colour] : c.count_colour)
      EXPECT_EQ(range_colour(ranges, count), colour) << c.ranges << " at " << count;
  }
}

OrbitEnd escaped(int count) {
  OrbitEnd e;
  e.count = count;
  e.z = {3, 4};
  return e;
}

// Ranges take the place of the logarithmic table wherever it applies, and
// nowhere else: an inside number is a colour of its own.
TEST(ColourRanges, TakeThePlaceOfTheLogarithmicTable) {
  Picture p = shipped_defaults();
  p.maxiter = 500;
  p.logmap = 1;
  p.ranges = {0, -1, 20, 100, 500};
  p.inside_colour = 253;
  for (int maxiter : {500, 40000}) {  // a table, and the mapping itself
    p.maxiter = maxiter;
    const Frame f = make_frame(p, make_grid(adjust_corners(p.corners), p.width, p.height));
    EXPECT_EQ(colour_of(f, escaped(7)), 1) << maxiter;
    EXPECT_EQ(colour_of(f, escaped(8)), 2) << maxiter;
    EXPECT_EQ(colour_of(f, escaped(50)), 3) << maxiter;
    EXPECT_EQ(colour_of(f, escaped(499)), 4) << maxiter;
    OrbitEnd inside = escaped(0);
    inside.inside = true;
    EXPECT_EQ(colour_of(f, inside), 253) << maxiter;
  }
  p.maxiter = 500;
  p.inside = InsideMethod::maxiter;
  const Frame f = make_frame(p, make_grid(adjust_corners(p.corners), p.width, p.height));
  OrbitEnd inside = escaped(0);
  inside.inside = true;
  EXPECT_EQ(colour_of(f, inside), 4);
}

}  // namespace
}  // namespace tessera::render
