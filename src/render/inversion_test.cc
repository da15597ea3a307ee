/*
 * Checks the inversion first by direct calls and then through a whole drawing. make_inversion
 * builds the value under test from a Picture and its corners, and apply and symmetry_under are
 * then held to results worked out by hand. The table tests walk local Case arrays, so a new case
 * is one more row. The last test draws with draw_picture and compares the image with an iteration
 * loop of its own. Each test builds its own Picture or Inversion, so they share no state.
 */
#include "render/inversion.h"

#include <gtest/gtest.h>

#include "render/fake_machines.h"
#include "render/render.h"

namespace tessera::render {
namespace {

TEST(Inversion, InvertsInTheCircleWithTheRadiusAsGiven) {
  Picture p = shipped_defaults();
  p.invert_radius = 0.25;
  p.invert_centre = Complex{1, 0};
  Inversion inv = make_inversion(p, Corners{});
  ASSERT_TRUE(inv.on);
  // q = (2, 0) - (1, 0) = (1, 0); s = 0.25 / 1: the radius is not squared.
  EXPECT_EQ(inv.apply({2, 0}), (Complex{1.25, 0}));
  const Complex q{0.3, -0.7};
  const double s = 0.25 / (0.3 * 0.3 + 0.7 * 0.7);
  EXPECT_EQ(inv.apply({1.3, -0.7}), (Complex{q.x * s + 1, q.y * s + 0}));
  // Near the centre (|q|^2 at most FLT_MIN) the factor is FLT_MAX.
  p.invert_centre = Complex{0, 0};
  // inv holds its own radius and centre, so a change to p counts only after make_inversion has run
  // again.
  inv = make_inversion(p, Corners{});
  EXPECT_EQ(inv.apply({1e-30, 0}), (Complex{1e-30 * static_cast<double>(FLT_MAX), 0}));
  // 2e-19 squared is 4e-38, just above FLT_MIN (about 1.18e-38), so the ordinary division still
  // applies; 1e-30 squares to 1e-60 and takes the fixed factor.
  EXPECT_EQ(inv.apply({2e-19, 0}), (Complex{2e-19 * (0.25 / (2e-19 * 2e-19)), 0}));
  // A radius of 0 switches the inversion off even though a centre is still set.
  p.invert_radius = 0;
  EXPECT_FALSE(make_inversion(p, Corners{}).on);
}

// Without a centre the region's is taken, a part close to 0 for the
// region's size as 0, the rest to 15 significant digits.
TEST(Inversion, TheCentreOfTheRegionWhenNoneIsGiven) {
  Picture p = shipped_defaults();
  p.invert_radius = 1;
  struct Case {
    Corners used;
    Complex centre;
  };
  // A part becomes 0 when it is smaller than a hundredth of the span. From -2 to 2.03 the middle
  // is 0.015 against a limit of 0.0403, so it drops to 0; from -2 to 2.1 it is 0.05 against 0.041,
  // so it stays.
  const Case cases[] = {
      {Corners{-2, 2, -1.5, 1.5, -2, -1.5}, {0, 0}},
      {Corners{-2, 1, -1.5, 1.5, -2, -1.5}, {-0.5, 0}},
      {Corners{-2, 2.03, -1.5, 1.53, -2, -1.5}, {0, 0}},  // within 1% of the size
      {Corners{-2, 2.1, -1.5, 1.6, -2, -1.5}, {0.05, 0.05}},
      {Corners{0.1, 0.2, 0.1, 0.2, 0.1, 0.1}, {0.15, 0.15}},  // 0.15000000000000002 as computed
      {Corners{1.0 / 3, 2.0 / 3, 0, 1, 1.0 / 3, 0}, {0.5, 0.5}},
      {Corners{0, 2.0 / 3, 0, 1, 0, 0}, {0.333333333333333, 0.5}},
  };
  for (const Case& c : cases) {
    Inversion inv = make_inversion(p, c.used);
    EXPECT_EQ(inv.centre, c.centre) << c.used.xmin << " " << c.used.xmax;
  }
  p.invert_centre = Complex{1.0 / 3, -1e-20};  // a centre given is kept as it is
  // With 15 digits 1.0 / 3 would come back as 0.333333333333333, so this fails if a given centre
  // is ever rounded like a computed one.
  EXPECT_EQ(make_inversion(p, Corners{}).centre, (Complex{1.0 / 3, -1e-20}));
}

TEST(Inversion, WhatIsLeftOfTheSymmetry) {
  struct Case {
    Complex centre;
    SymmetryKind kind;
    bool forced;
    SymmetryKind left;
  };
  // A centre off the x axis leaves nothing, even of a forced kind; forcing helps only against an
  // offset in x. The change from pi to origin comes after both checks, which is why pi about (0.5,
  // 0) gives none.
  const Case cases[] = {
      {{0, 0}, SymmetryKind::xaxis, false, SymmetryKind::xaxis},
      {{0, 0}, SymmetryKind::xyaxis, false, SymmetryKind::xyaxis},
      {{0, 0}, SymmetryKind::origin, false, SymmetryKind::origin},
      {{0, 0}, SymmetryKind::pi, false, SymmetryKind::origin},
      {{0, 0}, SymmetryKind::pi, true, SymmetryKind::origin},
      {{0.5, 0}, SymmetryKind::xaxis, false, SymmetryKind::xaxis},
      {{0.5, 0}, SymmetryKind::xyaxis, false, SymmetryKind::none},
      {{0.5, 0}, SymmetryKind::yaxis, false, SymmetryKind::none},
      {{0.5, 0}, SymmetryKind::yaxis, true, SymmetryKind::yaxis},
      {{0.5, 0}, SymmetryKind::pi, false, SymmetryKind::none},
      {{0, 0.5}, SymmetryKind::xaxis, false, SymmetryKind::none},
      {{0, 0.5}, SymmetryKind::xaxis, true, SymmetryKind::none},
  };
  for (const Case& c : cases) {
    // The radius of 1 is arbitrary, since symmetry_under does not read it.
    Inversion inv{true, 1, c.centre};
    EXPECT_EQ(symmetry_under(inv, c.kind, c.forced), c.left)
        << c.centre.x << "," << c.centre.y << " " << symmetry_name(c.kind) << " " << c.forced;
  }
  // An inversion that is off returns the kind before the change from pi to origin, so pi stays pi.
  EXPECT_EQ(symmetry_under(Inversion{}, SymmetryKind::pi, false), SymmetryKind::pi);
}

// The formula sees the inverted point as its pixel: every pixel is the
// Mandelbrot loop, written out here, at the grid's point inverted by hand.
TEST(Inversion, EveryPixelIsComputedAtItsInvertedPoint) {
  using M = fake::Machine<fake::Mandel>;
  Picture p = shipped_defaults();
  p.width = 64;
  p.height = 48;
  p.passes = PassMode::one;
  p.periodicity = 0;
  p.inside_colour = 200;
  p.invert_radius = 0.8;
  p.invert_centre = Complex{-0.3, 0};
  p.formula_symmetry = "XAXIS";
  // The centre lies on the x axis, so the formula's symmetry survives. The comparison below covers
  // both halves of the image, so rows filled by mirroring would be checked too.
  EXPECT_EQ(prepare_picture(p).symmetry, SymmetryKind::xaxis);
  const PixelGrid g = make_grid(adjust_corners(p.corners), p.width, p.height);
  for (int threads : {1, 3}) {
    Image img = draw_picture<M>(
        p, [] { return M(); }, DrawOptions{threads});
    // Totals instead of an EXPECT per pixel keep a failure to one message rather than up to 3072.
    int mismatches = 0, moved = 0;
    for (int row = 0; row < p.height; ++row) {
      for (int col = 0; col < p.width; ++col) {
        // Adding 0.3 subtracts the centre's x of -0.3. The steps keep the order of apply, the
        // radius divided by the squared distance first and the products after, so that both round
        // alike.
        const double qx = g.x(col, row) + 0.3, qy = g.y(col, row);
        const double s = 0.8 / (qx * qx + qy * qy);
        const Complex pixel{qx * s + -0.3, qy * s + 0};
        Complex z{0, 0};
        // The count starts at 1 and the first step gives z = pixel, so a point farther than 2 from
        // the origin gets colour 1. The negated test below also ends the loop when z has become
        // NaN.
        int i = 1;
        for (; i < p.maxiter; ++i) {
          z = fake::add(fake::mul(z, z), pixel);
          if (!(z.x * z.x + z.y * z.y <= 4)) break;
        }
        mismatches += img.at(col, row) != (i < p.maxiter ? i : 200);
        moved += pixel.x != g.x(col, row);
      }
    }
    EXPECT_EQ(mismatches, 0) << threads;
    // The inversion changes x at every grid point, so agreement with the loop above can't come
    // from points that stayed where they were.
    EXPECT_EQ(moved, 64 * 48);
  }
}

}  // namespace
}  // namespace tessera::render
