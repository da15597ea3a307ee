#include "render/potential.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace tessera::render {
namespace {

TEST(Potential, ValuesAreReadAsTheSuccessorReadsThem) {
  EXPECT_EQ(*potential_from_text("255/820/0"), (PotentialKey{255, 820, 0, false}));
  // maxcolor and bailout by their whole part, the slope as a decimal.
  EXPECT_EQ(*potential_from_text("255.9/1.5/100.7"), (PotentialKey{255, 1.5, 100, false}));
  EXPECT_EQ(*potential_from_text("256/200/0/16bit"), (PotentialKey{256, 200, 0, true}));
  EXPECT_EQ(*potential_from_text("255"), (PotentialKey{255, 0, 0, false}));
  EXPECT_FALSE(potential_from_text("x")->on());
  EXPECT_FALSE(potential_from_text("0/600/0")->on());
  EXPECT_FALSE(potential_from_text("255/600/0/16"));
  EXPECT_FALSE(potential_from_text("255/600/0/16bit/1"));
  EXPECT_FALSE(potential_from_text("255/nan/0"));
}

// Colour values for known ends of an orbit, worked out by hand from the
// rules (single-precision steps included).
TEST(Potential, ColourOfAnEscapedPoint) {
  struct Case {
    PotentialKey key;
    double mag;
    int count;
    std::int64_t colour;
  } cases[] = {
      // ln(e^2) / 2^4 = 0.125; sqrt = 0.35355; 255 - 0.35355*200 - 1 = 183.29
      {{255, 200, 0, false}, std::exp(2.0), 2, 183},
      // 254 - 289.9 is below 1, which is the least an escaped point gets.
      {{255, 820, 0, false}, std::exp(2.0), 2, 1},
      {{255, 600, 0, false}, 1e6, 10, 219},
      {{256, 256, 0, false}, 5.0, 3, 197},
      // |z|^2 of 1 or less, and a potential too small for single precision:
      // maxcolor - 1.
      {{255, 600, 0, false}, 0.5, 3, 254},
      {{255, 600, 0, false}, 1e10, 3000, 254},
      {{300, 600, 0, false}, 0.5, 3, 255},  // cut to the colours there are
      // Where single precision gives the next colour up: in double these
      // are 224 and 199.
      {{255, 255, 0, false}, 564612.0, 8, 225},
      {{255, 255, 0, false}, 96774.6, 6, 200},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(potential_of_escaped(c.key, c.mag, c.count), c.colour) << c.mag << " " << c.count;
  }
}

TEST(Potential, InsideTakesTheInsideNumberOrElseMaxcolor) {
  const PotentialKey k{255, 600, 0, false};
  EXPECT_EQ(potential_of_inside(k, true, 0), 0);
  EXPECT_EQ(potential_of_inside(k, true, 17), 17);
  EXPECT_EQ(potential_of_inside(k, true, -5), -5);
  EXPECT_EQ(potential_of_inside(k, true, 400), 255);
  EXPECT_EQ(potential_of_inside(k, false, 0), 255);
  EXPECT_EQ(potential_of_inside(PotentialKey{100, 600, 0, false}, false, 0), 100);
}

}  // namespace
}  // namespace tessera::render
