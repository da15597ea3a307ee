// Drawings given up part way: the time budget's clocks, a stop asked per
// pixel and within long orbits, and pictures that are the same whether or
// not a stop that never says stop was asked.
#include "render/drawing_stop.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "language/machine.h"
#include "language/program.h"
#include "render/fake_machines.h"
#include "render/render.h"

namespace tessera::render {
namespace {

// A stop that says stop at its n-th question (never with n = 0), counting
// the questions.
struct CountingStop : DrawingStop {
  explicit CountingStop(long n) : stop_at(n) {}
  bool stop_now() override { return ++asked == stop_at || (stop_at > 0 && asked > stop_at); }
  long stop_at;
  long asked = 0;
};

// Clocks for a TimeBudget: every question costs `step` seconds on both.
struct FakeTime {
  double now = 100;
  double step;
  TimeBudget budget(double seconds) {
    return TimeBudget(
        seconds, [this] { return now; }, [this] { return now += step; });
  }
};

TEST(TimeBudget, StopsOnceSpentAndReadsItsClockAboutOnceAMillisecond) {
  struct Case {
    double step;  // what each question costs
    double budget;
  };
  for (Case c : {Case{1e-6, 0.05}, Case{37e-6, 0.2}, Case{3e-3, 0.1}}) {
    FakeTime t{100, c.step};
    TimeBudget b = t.budget(c.budget);
    long questions = 0;
    while (!b.stop_now()) ASSERT_LT(++questions, 10'000'000) << c.step;
    const double spent = t.now - 100;
    EXPECT_GE(spent, c.budget) << c.step;
    // Overrun: a millisecond of pacing and one question at most.
    EXPECT_LE(spent, c.budget + 1e-3 + 2 * c.step) << c.step;
    EXPECT_LE(b.readings(), long(c.budget / std::max(1e-3, c.step)) + 2) << c.step;
    EXPECT_TRUE(b.stop_now());  // and stays spent
  }
}

TEST(TimeBudget, ProcessorTimeThatStandsStillNeverStops) {
  // A thread that waits uses no processor time, however long it waits.
  double wall = 0;
  TimeBudget b(
      0.01, [] { return 5.0; }, [&] { return wall += 0.5; });
  for (int i = 0; i < 1000; ++i) ASSERT_FALSE(b.stop_now());
  EXPECT_EQ(b.readings(), 1000);
}

Picture small_picture(int maxiter) {
  Picture p = shipped_defaults();
  p.width = 48;
  p.height = 36;
  p.maxiter = maxiter;
  return p;
}

template <class Machine>
Image draw_with(const Picture& p, DrawingStop* stop, int threads, DrawStats* stats = nullptr) {
  DrawOptions options{threads};
  options.stop = stop;
  return draw_picture<Machine>(
      p, [] { return Machine(); }, options, stats);
}

using FakeMandel = fake::Machine<fake::Mandel>;

TEST(DrawingStop, IsAskedForEveryPixelComputedAndEndsTheDrawingWhenItSaysSo) {
  for (PassMode mode : {PassMode::one, PassMode::guess, PassMode::tesseral}) {
    Picture p = small_picture(150);
    p.passes = mode;
    CountingStop never(0);
    DrawStats stats;
    Image whole = draw_with<FakeMandel>(p, &never, 8, &stats);
    EXPECT_EQ(stats.threads, 1);  // a stoppable drawing stays on one thread
    EXPECT_EQ(never.asked, stats.computed);
    EXPECT_EQ(whole.pixels, draw_with<FakeMandel>(p, nullptr, 1).pixels);

    CountingStop soon(stats.computed / 2);
    EXPECT_THROW(draw_with<FakeMandel>(p, &soon, 1), DrawingStopped);
    EXPECT_EQ(soon.asked, stats.computed / 2);
  }
}

TEST(DrawingStop, ALongOrbitIsAskedWithinAndStoppedPartWay) {
  // Inside the set without periodicity checking every orbit runs to the
  // limit: a few pixels of it, far longer than the stop's pacing.
  Picture p = small_picture(kLongOrbit * 4);
  p.width = 4;
  p.height = 3;
  p.corners = Corners{-0.3, -0.1, -0.1, 0.1, -0.3, -0.1};
  p.periodicity = 0;
  p.passes = PassMode::one;
  CountingStop never(0);
  Image whole = draw_with<FakeMandel>(p, &never, 1);
  const long per_orbit = p.maxiter / kStopEvery;
  EXPECT_GE(never.asked, 12 * per_orbit);
  EXPECT_EQ(whole.pixels, draw_with<FakeMandel>(p, nullptr, 1).pixels);

  CountingStop soon(per_orbit / 2);
  EXPECT_THROW(draw_with<FakeMandel>(p, &soon, 1), DrawingStopped);
  EXPECT_EQ(soon.asked, per_orbit / 2);  // given up within the first orbit
}

TEST(DrawingStop, CompiledFormulasDrawTheSamePictureOrbitByIterationAsInOneCall) {
  // A long orbit with a stop runs iteration by iteration instead of the
  // machine's whole-orbit call: the pixels must not change, for every
  // colouring the plain loop knows.
  language::CompileResult r =
      language::Program::compile_text("m { z = 0: z = z*z + pixel, |z| <= 4 }");
  ASSERT_TRUE(r.ok());
  std::shared_ptr<const language::Program> program = r.program;
  auto long_orbits = [] {
    Picture p = small_picture(kLongOrbit + 5000);
    p.width = 24;
    p.height = 18;
    p.corners = Corners{-1.6, 0.4, -0.75, 0.75, -1.6, -0.75};
    return p;
  };
  // The picture drawn with a stop that never says stop, and without one.
  struct Drawn {
    Image asked, plain;
    long questions;
  };
  auto draw_both = [&](const Picture& p) {
    auto make = [&] { return language::Machine(program); };
    CountingStop never(0);
    DrawOptions stoppable{1};
    stoppable.stop = &never;
    Image asked = draw_picture<language::Machine>(p, make, stoppable);
    Image plain = draw_picture<language::Machine>(p, make, DrawOptions{1});
    return Drawn{std::move(asked), std::move(plain), never.asked};
  };
  struct Case {
    InsideMethod inside;
    OutsideMethod outside;
    int periodicity;
  };
  for (Case c : {Case{InsideMethod::colour, OutsideMethod::iter, 1},
                 Case{InsideMethod::maxiter, OutsideMethod::real, 1},
                 Case{InsideMethod::zmag, OutsideMethod::summ, 0},
                 Case{InsideMethod::bof60, OutsideMethod::iter, 1}}) {
    Picture p = long_orbits();
    p.inside = c.inside;
    p.outside = c.outside;
    p.periodicity = c.periodicity;
    const Drawn d = draw_both(p);
    EXPECT_EQ(d.asked.pixels, d.plain.pixels) << int(c.inside) << " " << int(c.outside);
    EXPECT_GT(d.questions, 0);
  }
  // The colourings that look at the orbit's end or follow its derivative:
  // stepped for the stop, distance estimation takes the derivative itself.
  for (int key = 0; key < 3; ++key) {
    Picture p = long_orbits();
    if (key == 0) p.distest = DistanceEstimatorKey{1, 71, 0, 0};
    if (key == 1) p.potential = PotentialKey{255, 300, 0, false};
    if (key == 2) p.decomp = 256;
    const Drawn d = draw_both(p);
    EXPECT_EQ(d.asked.pixels, d.plain.pixels) << key;
    EXPECT_GT(d.questions, 0) << key;
  }
}

}  // namespace
}  // namespace tessera::render
