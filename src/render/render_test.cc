#include "render/render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "render/fake_machines.h"

namespace tessera::render {
namespace {

using fake::Carry;
using fake::Mandel;
using fake::ScrnPix;
using fake::WhiteSq;

// With `ahead` set, guessing and tesseral go through the speculative computer even though these
// pictures are cheap; it has no effect on one thread or with passes=1.
template <class Formula>
Image draw(const Picture& p, int threads, DrawStats* stats = nullptr, bool ahead = false) {
  DrawOptions options{threads};
  options.always_compute_ahead = ahead;
  return draw_picture<fake::Machine<Formula>>(
      p, [] { return fake::Machine<Formula>(); }, options, stats);
}

Picture small(PassMode mode, std::string_view symmetry) {
  Picture p = shipped_defaults();
  p.width = 96;
  p.height = 72;
  set_passes(p, mode == PassMode::one        ? "1"
                : mode == PassMode::guess    ? "g"
                : mode == PassMode::boundary ? "b"
                                             : "t");
  p.formula_symmetry = std::string(symmetry);
  return p;
}

// The straightforward picture: every pixel computed row by row, left to
// right, periodicity restarting at each row and after every 80 iterations
// counted from the start (passes=1), with the loop written out here from the
// rules (z starts as the formula's init sets it). One call draws one item of
// the work list.
struct Reference {
  int width, height, maxiter;
  double x0, y0, dx, dy;  // unrotated grid
  std::int64_t inside = 0;
  std::vector<std::uint8_t> pixels;

  // init: the formula's starting z for a pixel, given the last z of the
  // pixel before (for formulas that carry state).
  template <class Init>
  void compute_rows(int first_row, int last_row, Init init) {
    int incr = std::max(static_cast<int>(std::floor(std::log10(double(maxiter)))), 4);
    int first = 2 * incr + 1;
    double close = std::min(std::fabs(dx), std::fabs(dy)) / 2;
    Complex carried{0, 0};
    int budget = 80;
    for (int r = first_row; r <= last_row; ++r) {
      int old = 255;
      for (int c = 0; c < width; ++c) {
        old = std::max(old, first);
        Complex pix{x0 + c * dx, y0 - r * dy};
        Complex z = init(c, r, carried);
        Complex saved{0, 0};
        int saved_and = first, saved_incr = 1;
        int i = 0;
        bool in = false;
        for (;;) {
          if (++i >= maxiter) {
            in = true;
            break;
          }
          z = fake::add(fake::mul(z, z), pix);
          carried = z;
          if (!(z.x * z.x + z.y * z.y <= 4)) break;
          if (i > old) {
            if ((i & saved_and) == 0) {
              saved = z;
              if (--saved_incr == 0) saved_and = 2 * saved_and + 1, saved_incr = incr;
            } else if (std::fabs(saved.x - z.x) < close && std::fabs(saved.y - z.y) < close) {
              in = true;
              break;
            }
          }
        }
        old = in ? 0 : i + 10;
        budget -= in ? maxiter : i;
        if (budget <= 0) {
          budget = 80;
          old = 255;
        }
        std::int64_t colour = in ? inside : i;
        pixels[static_cast<std::size_t>(r) * width + c] = static_cast<std::uint8_t>(colour);
      }
    }
  }
  void mirror_rows(int last_computed, int end) {
    for (int r = 0; r <= last_computed; ++r) {
      int m = end - r;
      if (m > last_computed && m < height) {
        std::copy_n(&pixels[static_cast<std::size_t>(r) * width], width,
                    &pixels[static_cast<std::size_t>(m) * width]);
      }
    }
  }
};

Reference reference_for(const Picture& p) {
  PixelGrid g = make_grid(adjust_corners(p.corners), p.width, p.height);
  // Filled by position, so the order must follow the members of Reference. The second steps dx2
  // and dy2 are not taken over, so this serves unrotated pictures only.
  Reference ref{p.width,
                p.height,
                p.maxiter,
                g.x0[0],
                g.y0[0],
                g.dx,
                g.dy,
                p.inside_colour,
                std::vector<std::uint8_t>(static_cast<std::size_t>(p.width) * p.height)};
  return ref;
}

std::int64_t differing(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  std::int64_t n = 0;
  for (std::size_t k = 0; k < a.size(); ++k) n += a[k] != b[k];
  return n;
}

const auto kZeroStart = [](int, int, Complex) { return Complex{0, 0}; };

TEST(Draw, MandelbrotOnePassIsTheStraightforwardPicture) {
  Picture p = small(PassMode::one, "");
  Reference ref = reference_for(p);
  ref.compute_rows(0, p.height - 1, kZeroStart);
  Image img = draw<Mandel>(p, 1);
  EXPECT_EQ(differing(img.pixels, ref.pixels), 0);
  // The picture has both escaping and inside points.
  EXPECT_GT(std::count(img.pixels.begin(), img.pixels.end(), 0), 500);
  EXPECT_GT(std::count(img.pixels.begin(), img.pixels.end(), 3), 50);
}

TEST(Draw, XAxisSymmetryComputesTheTopHalfAndMirrorsIt) {
  Picture p = small(PassMode::one, "XAXIS");
  // 72 rows from 1.5 to -1.5: the axis lies between rows 35 and 36.
  Reference ref = reference_for(p);
  ref.compute_rows(0, 35, kZeroStart);
  ref.mirror_rows(35, 71);
  DrawStats stats;
  Image img = draw<Mandel>(p, 1, &stats);
  EXPECT_EQ(differing(img.pixels, ref.pixels), 0);
  // Mirrored pixels are plotted without being counted: 36 of the 72 rows are computed.
  EXPECT_EQ(stats.computed, 36L * 96);
}

TEST(Draw, AnOffCentreAxisCutsTheWorkList) {
  Picture p = small(PassMode::one, "XAXIS");
  p.corners = Corners{-2, 1, -1.0, 2.0, -2, -1.0};
  // Axis at f = 2/3*71 + 0.25 = 47.58: rows 0..23 alone, then 24..71
  // mirrored about row 47.
  Reference ref = reference_for(p);
  ref.compute_rows(0, 23, kZeroStart);
  ref.compute_rows(24, 47, kZeroStart);
  Image img = draw<Mandel>(p, 1);
  // Rows 48..71 are mirrors of rows 47..24.
  for (int r = 48; r < 72; ++r) {
    for (int c = 0; c < 96; ++c) ASSERT_EQ(img.at(c, r), img.at(c, 71 - (r - 24))) << r;
  }
  for (int r = 0; r <= 47; ++r) {
    for (int c = 0; c < 96; ++c) ASSERT_EQ(img.at(c, r), ref.pixels[r * 96 + c]) << c << "," << r;
  }
}

TEST(Draw, WhitesqColoursByTheParityOfThePixel) {
  Picture p = small(PassMode::one, "");
  Reference ref = reference_for(p);
  ref.compute_rows(0, p.height - 1, [](int c, int r, Complex) {
    return Complex{((c + r) & 1) * 0.25, 0};
  });
  Image img = draw<WhiteSq>(p, 1);
  EXPECT_EQ(differing(img.pixels, ref.pixels), 0);
  Image plain = draw<Mandel>(small(PassMode::one, ""), 1);
  // Guards against a test that passes because the parity never reached the formula.
  EXPECT_GT(differing(img.pixels, plain.pixels), 100);
}

TEST(Draw, ScrnpixStartsFromThePixelPosition) {
  Picture p = small(PassMode::one, "");
  Reference ref = reference_for(p);
  // The start grows with the position, up to 0.19 across and 0.142 down, so swapped or offset
  // coordinates would change the picture.
  ref.compute_rows(0, p.height - 1, [](int c, int r, Complex) {
    return Complex{c * 0.002, r * 0.002};
  });
  Image img = draw<ScrnPix>(p, 1);
  EXPECT_EQ(differing(img.pixels, ref.pixels), 0);
}

TEST(Draw, AVariableReadBeforeItIsSetCarriesFromPixelToPixel) {
  Picture p = small(PassMode::one, "XAXIS");
  p.reads_before_set = true;
  Reference ref = reference_for(p);
  ref.compute_rows(0, 35, [](int, int, Complex last) { return fake::mul(last, {0.001, 0}); });
  ref.mirror_rows(35, 71);
  DrawStats stats;
  // Eight threads are asked for, but reads_before_set must bring that down to one, since the
  // result depends on the order of the pixels.
  Image img = draw<Carry>(p, 8, &stats);
  EXPECT_EQ(stats.threads, 1);
  EXPECT_EQ(differing(img.pixels, ref.pixels), 0);
  // The same picture without carried state; it has to differ, or the comparison above would prove
  // nothing.
  Reference cleared = reference_for(p);
  cleared.compute_rows(0, 35, kZeroStart);
  cleared.mirror_rows(35, 71);
  EXPECT_GT(differing(img.pixels, cleared.pixels), 0);
}

TEST(Draw, RotatedAndSkewedCenterMag) {
  Picture p = small(PassMode::one, "XAXIS");
  CenterMag cm;
  cm.xc = -0.6;
  cm.yc = 0.1;
  cm.mag = 1.2L;
  cm.xmag_factor = 1;
  cm.rotation = 25;
  cm.skew = 12;
  p.corners = corners_from_center_mag(cm);
  // The corners, straight from the rules.
  double h = static_cast<double>(1.0L / 1.2L), w = h / 0.75;
  double t = std::tan(12 * (3.14159265358979323846 / 180));
  double r = 25 * (3.14159265358979323846 / 180);
  double tlx = -w + h * t, tly = h;
  EXPECT_EQ(p.corners.xmin, (tlx * std::cos(r) + tly * std::sin(r)) + -0.6);
  EXPECT_EQ(p.corners.ymax, (-tlx * std::sin(r) + tly * std::cos(r)) + 0.1);

  PreparedPicture prep = prepare_picture(p);
  EXPECT_EQ(prep.symmetry, SymmetryKind::none);  // rotated: no symmetry
  const PixelGrid& g = prep.frame.grid;
  EXPECT_NE(g.dx2, 0.0);
  EXPECT_NE(g.dy2, 0.0);
  Image img = draw<Mandel>(p, 1);
  // Every pixel as the grid puts it, computed straightforwardly.
  int mismatches = 0;
  int budget = 80;
  for (int row = 0; row < p.height; ++row) {
    int old = 255;
    for (int col = 0; col < p.width; ++col) {
      Complex pix{(g.x0[col]) + (0 + row * g.dx2), (g.y0[row]) + (0 - col * g.dy2)};
      int o = std::max(old, prep.frame.first);
      fake::Machine<Mandel> m;
      m.begin_pixel(pix, {}, {});
      m.run_init();
      PixelResult pr = compute_pixel(m, prep.frame, col, row, o);
      old = pr.old_after(o);
      budget -= pr.count;
      if (budget <= 0) budget = 80, old = 255;
      mismatches += pr.colour != img.at(col, row);
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// Guessing against its rules: the coarse grid is computed, a picture of one
// colour needs nothing but the grid, and the picture stays close to the
// straightforward one.
TEST(Guess, ComputesTheCoarseGridAndStaysCloseToEveryPixelComputed) {
  Picture p = small(PassMode::guess, "");
  Reference ref = reference_for(p);
  ref.compute_rows(0, p.height - 1, kZeroStart);
  DrawStats stats;
  Image img = draw<Mandel>(p, 1, &stats);
  int block = guess_block_size(96, 72);
  ASSERT_EQ(block, 4);
  for (int y = 0; y < 72; y += block) {
    // Grid points are computed, never guessed, so they must match exactly: 24 x 18 of them at a
    // block size of 4.
    for (int x = 0; x < 96; x += block) EXPECT_EQ(img.at(x, y), ref.pixels[y * 96 + x]);
  }
  EXPECT_LT(stats.computed, 96L * 72);
  // Up to 69 of the 6912 pixels may be guessed wrong.
  EXPECT_LE(differing(img.pixels, ref.pixels), 96 * 72 / 100);
}

TEST(Guess, AUniformPictureComputesOnlyTheGrid) {
  Picture p = small(PassMode::guess, "");
  p.corners = Corners{-0.1, 0.1, -0.1, 0.1, -0.1, -0.1};  // inside the set
  p.width = 64;
  p.height = 48;
  DrawStats stats;
  Image img = draw<Mandel>(p, 1, &stats);
  for (auto px : img.pixels) ASSERT_EQ(px, 0);
  // Pass 1 computes the 4-pixel grid; the blocks at the right and bottom
  // edges are always computed in full.
  EXPECT_LT(stats.computed, 64L * 48 / 4);
}

// With a mirroring plot (y axis, both axes, pi) the first pass paints
// straight to the screen, and a straight paint leaves a quadrant's corner
// alone: the corners that were guessed must be painted too, or they keep
// the screen's 0.
TEST(Guess, NoPixelIsLeftUnpaintedWhateverTheSymmetry) {
  for (auto sym : {"", "XAXIS", "YAXIS", "XYAXIS", "ORIGIN", "PI_SYM"}) {
    Picture p = small(PassMode::guess, sym);
    p.inside_colour = 200;  // no colour is 0
    for (int threads : {1, 4}) {
      Image img = draw<Mandel>(p, threads, nullptr, threads > 1);
      EXPECT_EQ(std::count(img.pixels.begin(), img.pixels.end(), 0), 0) << sym << " " << threads;
    }
  }
}

TEST(Guess, SameOnOneAndOnAllThreads) {
  for (auto mode : {PassMode::guess, PassMode::tesseral, PassMode::boundary, PassMode::one}) {
    for (auto sym : {"", "XAXIS", "YAXIS", "XYAXIS", "ORIGIN"}) {
      Picture p = small(mode, sym);
      p.width = 160;
      p.height = 120;
      p.corners = Corners{-1.9, 0.7, -1.2, 1.3, -1.9, -1.2};
      DrawStats one_stats, all_stats, ahead_stats;
      Image one = draw<Mandel>(p, 1, &one_stats);
      Image all = draw<Mandel>(p, 7, &all_stats);
      Image ahead = draw<Mandel>(p, 7, &ahead_stats, true);
      EXPECT_EQ(differing(one.pixels, all.pixels), 0) << int(mode) << " " << sym;
      EXPECT_EQ(differing(one.pixels, ahead.pixels), 0) << int(mode) << " " << sym;
      EXPECT_EQ(one_stats.computed, all_stats.computed);
      EXPECT_EQ(one_stats.computed, ahead_stats.computed);
      if (mode != PassMode::one) {
        EXPECT_GT(ahead_stats.prefetched, ahead_stats.computed / 2);
      }
      Image ws_one = draw<WhiteSq>(p, 1), ws_all = draw<WhiteSq>(p, 5, nullptr, true);
      EXPECT_EQ(differing(ws_one.pixels, ws_all.pixels), 0) << int(mode) << " " << sym;
    }
  }
}

// Inside methods that depend on where periodicity checking stopped the
// orbit: computing ahead must still give the picture of the successor's order.
TEST(Guess, ComputedAheadWithOrbitColouringsIsTheSame) {
  for (auto inside :
       {InsideMethod::bof60, InsideMethod::zmag, InsideMethod::period, InsideMethod::atan}) {
    for (auto mode : {PassMode::guess, PassMode::tesseral, PassMode::boundary}) {
      Picture p = small(mode, "");
      p.width = 120;
      p.height = 90;
      p.inside = inside;
      p.logmap = 1;
      EXPECT_EQ(differing(draw<Mandel>(p, 1).pixels, draw<Mandel>(p, 6, nullptr, true).pixels), 0)
          << inside_name(inside);
    }
  }
}

TEST(Tesseral, StaysCloseToEveryPixelComputed) {
  Picture p = small(PassMode::tesseral, "");
  Reference ref = reference_for(p);
  ref.compute_rows(0, p.height - 1, kZeroStart);
  DrawStats stats;
  Image img = draw<Mandel>(p, 1, &stats);
  EXPECT_LT(stats.computed, 96L * 72);
  // The same allowance as for guessing, 69 pixels.
  EXPECT_LE(differing(img.pixels, ref.pixels), 96 * 72 / 100);
}

TEST(BoundaryTrace, StaysCloseToEveryPixelComputedAndFillsTheInside) {
  for (auto sym : {"", "XAXIS"}) {
    Picture p = small(PassMode::boundary, sym);
    p.inside_colour = 200;
    Reference ref = reference_for(p);
    ref.inside = 200;
    ref.compute_rows(0, p.height - 1, kZeroStart);
    DrawStats stats;
    Image img = draw<Mandel>(p, 1, &stats);
    EXPECT_LT(stats.computed, 96L * 72 * 3 / 4) << sym;
    EXPECT_LE(differing(img.pixels, ref.pixels), 96 * 72 / 100) << sym;
    // fillcolor= paints what the edges enclose, the set's inside above all.
    p.fill_colour = 7;
    Image filled = draw<Mandel>(p, 1);
    EXPECT_GT(std::count(filled.pixels.begin(), filled.pixels.end(), 7), 500) << sym;
    EXPECT_EQ(differing(filled.pixels, img.pixels),
              std::count(filled.pixels.begin(), filled.pixels.end(), 7) -
                  std::count(img.pixels.begin(), img.pixels.end(), 7))
        << sym;
  }
}

// The successor refuses to trace boundaries with a plain inside or outside
// colour of 0 and leaves its picture blank.
TEST(BoundaryTrace, InsideOrOutsideZeroLeavesThePictureBlank) {
  for (int which = 0; which < 2; ++which) {
    Picture p = small(PassMode::boundary, "");
    p.inside_colour = which == 0 ? 0 : 5;
    if (which == 1) {
      p.outside = OutsideMethod::colour;
      p.outside_colour = 0;
    }
    DrawStats stats;
    Image img = draw<Mandel>(p, 4, &stats);
    EXPECT_EQ(std::count(img.pixels.begin(), img.pixels.end(), 0), 96 * 72) << which;
    EXPECT_EQ(stats.computed, 0) << which;
  }
}

// fillcolor= in tesseral: a positive value fills a uniform box with itself
// (mod 256), 0 leaves the inside of the box alone.
TEST(Tesseral, FillColourFillsUniformBoxesOrLeavesThem) {
  Picture p = small(PassMode::tesseral, "");
  p.inside_colour = 200;
  DrawStats normal_stats;
  Image normal = draw<Mandel>(p, 1, &normal_stats);
  EXPECT_EQ(std::count(normal.pixels.begin(), normal.pixels.end(), 0), 0);
  for (std::int64_t fill : {222L, 478L, 0L}) {  // no pixel has these colours otherwise
    p.fill_colour = fill;
    DrawStats stats;
    Image img = draw<Mandel>(p, 1, &stats);
    const auto shown = static_cast<std::uint8_t>(fill & 255);
    const std::int64_t filled = std::count(img.pixels.begin(), img.pixels.end(), shown);
    EXPECT_GT(filled, 500) << fill;
    // Only the pixels filled differ, and the same pixels are computed.
    EXPECT_EQ(differing(img.pixels, normal.pixels), filled) << fill;
    EXPECT_EQ(stats.computed, normal_stats.computed) << fill;
  }
}

// passes=1 hands control back after every 80 iterations, and the pixel
// after that starts its periodicity checking afresh: at maxiter 150 no pixel
// right after an inside one is ever checked, so no cycle is caught there
// (a caught cycle shows as colour 7 with periodicity=-1, the others inside
// as 0 and the escaped points as 200).
TEST(Periodicity, OnePassChecksNoPixelRightAfterAnInsideOne) {
  Picture p = small(PassMode::one, "");
  p.periodicity = -1;
  p.outside = OutsideMethod::colour;
  p.outside_colour = 200;
  p.corners = Corners{-1.9, 0.5, -1.2, 1.2, -1.9, -1.2};
  for (int threads : {1, 6}) {
    Image img = draw<Mandel>(p, threads);
    std::int64_t caught = 0, right_after_inside = 0;
    for (int y = 0; y < p.height; ++y) {
      for (int x = 0; x < p.width; ++x) {
        caught += img.at(x, y) == 7;
        if (x > 0 && img.at(x, y) == 7 && (img.at(x - 1, y) == 0 || img.at(x - 1, y) == 7))
          ++right_after_inside;
      }
    }
    EXPECT_GT(caught, 10) << threads;
    EXPECT_EQ(right_after_inside, 0) << threads;
  }
  // Guessing never hands control back, and catches cycles there.
  p.passes = PassMode::guess;
  p.passes_key = 'g';
  Image guessed = draw<Mandel>(p, 1);
  std::int64_t after = 0;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 1; x < p.width; ++x) after += guessed.at(x, y) == 7 && guessed.at(x - 1, y) == 7;
  }
  EXPECT_GT(after, 0);
}

// Decomposition tells mirrored points apart: no symmetry, even a forced one.
// 16-bit potential is drawn in one pass without symmetry too.
TEST(Colouring, DecompositionAndSixteenBitPotentialDrawWithoutSymmetry) {
  Picture p = small(PassMode::guess, "XAXIS");
  EXPECT_EQ(prepare_picture(p).symmetry, SymmetryKind::xaxis);
  p.decomp = 4;
  EXPECT_EQ(prepare_picture(p).symmetry, SymmetryKind::none);
  p.forced_symmetry = SymmetryKind::yaxis;
  EXPECT_EQ(prepare_picture(p).symmetry, SymmetryKind::none);
  // Below the axis the quadrants differ from their mirrors.
  Image img = draw<Mandel>(p, 1);
  EXPECT_NE(img.at(5, 10), img.at(5, 61));

  Picture sixteen = small(PassMode::guess, "XAXIS");
  sixteen.potential = PotentialKey{255, 300, 0, true};
  Picture one_pass = small(PassMode::one, "");
  one_pass.potential = PotentialKey{255, 300, 0, false};
  PreparedPicture prep = prepare_picture(sixteen);
  EXPECT_EQ(prep.symmetry, SymmetryKind::none);
  EXPECT_EQ(prep.passes, PassMode::one);
  EXPECT_TRUE(prep.frame.pauses);
  EXPECT_EQ(draw<Mandel>(sixteen, 1).pixels, draw<Mandel>(one_pass, 1).pixels);
  EXPECT_EQ(draw<Mandel>(sixteen, 4).pixels, draw<Mandel>(one_pass, 1).pixels);
}

// The derivative of distance estimation ends an orbit before the run in
// which it grows too large; the point then counts as escaped with the z it
// had. For pixel 0.3 the derivative is 1, 1.6, 2.248, 3.03, 4.06, 5.50 at
// iterations 1..6, entering with z = 0, 0.3, 0.39, 0.4521, 0.5044, 0.5544.
TEST(Colouring, DistanceEstimationEndsTheOrbitWhenTheDerivativeGrowsTooLarge) {
  Picture p = small(PassMode::one, "");
  p.corners = Corners{0.3, 0.7, -0.3, 0.0, 0.3, -0.3};  // pixel (0, 0) is 0.3
  p.inside = InsideMethod::zmag;
  p.distest = DistanceEstimatorKey{1, 71, 0, 0};
  PreparedPicture prep = prepare_picture(p);
  Frame f = prep.frame;
  f.distest.too_big = 5.2;
  f.distest.delta = 1;  // every point here is on the edge: coloured by zmag
  fake::Machine<Mandel> m;
  m.begin_image(prep.values);
  PixelResult r = compute_pixel(m, f, 0, 0, INT_MAX);
  EXPECT_EQ(r.count, 6);
  EXPECT_FALSE(r.inside);
  EXPECT_EQ(r.colour, 24);  // 0.5544^2 * 75 + 1
  f.distest.too_big = 7;
  r = compute_pixel(m, f, 0, 0, INT_MAX);
  EXPECT_EQ(r.count, 7);
  EXPECT_EQ(r.colour, 28);  // 0.6074^2 * 75 + 1
  // The same through every way a pixel is computed.
  int olds[2] = {INT_MAX, 9};
  PixelResult multi[2];
  compute_pixel_multi(m, f, 0, 0, olds, multi);
  EXPECT_EQ(multi[0], r);
  EXPECT_EQ(multi[1], r);
}

}  // namespace
}  // namespace tessera::render
