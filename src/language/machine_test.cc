/*
 * Compiles small formula texts and runs them on a Machine, checking results against worked-out
 * numbers, against the complex_math functions or against a second machine. program() turns a text
 * into a shared Program, and a Machine built on it adds its own slots, random state and overflow
 * flag. A test that needs picture values calls begin_image first, because that clears the slots;
 * then come begin_pixel, run_init where there is an init section, and run_loop. Two tests repeat
 * their cases on the interpreter as well as on the default engine.
 */
#include "language/machine.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "language/complex_math.h"
#include "language/program.h"

namespace tessera::language {
namespace {

// A compile error is reported with EXPECT, since ASSERT cannot be used in a function that returns
// a value. The caller therefore still gets r.program after a failure.
std::shared_ptr<const Program> program(const std::string& text, CompileOptions options = {}) {
  CompileResult r = Program::compile_text(text, options);
  EXPECT_TRUE(r.ok()) << text << ": "
                      << (r.errors.empty() ? "" : std::string(r.errors[0].message()));
  return r.program;
}

// The bits of a value, so that NaNs compare too.
std::pair<std::uint64_t, std::uint64_t> bits(Complex c) {
  // Comparing bits is also stricter than ==, which takes 0.0 and -0.0 for equal.
  return {std::bit_cast<std::uint64_t>(c.x), std::bit_cast<std::uint64_t>(c.y)};
}

// The drawing code's iteration: the escape count, or maxiter when inside.
int iterate(Machine& m, Complex pixel, int maxiter) {
  m.begin_pixel(pixel, {0, 0}, {0, 0});
  m.run_init();
  for (int i = 1;; ++i) {
    // Tested before the loop section runs, so a limit of 150 allows at most 149 runs, as many as
    // the hand-written loop in the first test makes.
    if (i >= maxiter) return maxiter;
    Complex v = m.run_loop();
    if (m.overflow() || v.x == 0) return i;
  }
}

TEST(MachineTest, MandelbrotMatchesTheHandWrittenLoop) {
  // |z| is the squared modulus, so the bound 4 means a radius of 2. The first pixel, (-2,-1.2),
  // becomes z after one run, and 4 + 1.44 = 5.44 gives the count 1.
  Machine m(program("Mandelbrot(XAXIS) { z = 0, c = pixel: z = z*z + c, |z| < 4 }"));
  for (double x = -2; x <= 1; x += 0.173) {
    for (double y = -1.2; y <= 1.2; y += 0.191) {
      Complex c{x, y}, z{0, 0};
      int expected = 150;
      for (int i = 1; i < 150; ++i) {
        z = c_add(c_mul(z, z), c);
        // Written as !(... < 4) so that a NaN ends the loop too, as it does in the formula, where
        // the comparison then yields 0.
        if (!(c_modulus(z).x < 4)) {
          expected = i;
          break;
        }
      }
      EXPECT_EQ(iterate(m, c, 150), expected) << x << "," << y;
    }
  }
}

TEST(MachineTest, FusedAndPlainInstructionsGiveTheSameBits) {
  const char* formulas[] = {
      "a { z = pixel: z = sqr(z) + pixel, |z| <= 4 }",
      "b { z = pixel, c = p1: z = z*z*z + z*(c-1) - c, |z| > 0.001 }",
      "c { z = pixel: z = fn1(z) + pixel*z, 4 >= |z| }",
      "d { z = pixel: z = 2*z + z*pixel + sqr(z)*pixel, |z| >= 100 == 0 }",
  };
  for (const char* f : formulas) {
    // The two machines differ only in the fuse option. With no begin_image, the constructor's
    // defaults hold: p1 is 0, so formula b is z*z*z - z, and fn1 is sin.
    Machine fused(program(f)), plain(program(f, {.fuse = false}));
    for (double x = -1.5; x <= 1.5; x += 0.37) {
      for (Machine* m : {&fused, &plain}) m->begin_pixel({x, 0.3}, {}, {});
      fused.run_init();
      plain.run_init();
      // Neither the loop's value nor the overflow flag stops these runs, so large values,
      // infinities and NaNs get compared as well.
      for (int i = 0; i < 20; ++i) {
        Complex a = fused.run_loop(), b = plain.run_loop();
        ASSERT_EQ(bits(a), bits(b)) << f;
        ASSERT_EQ(bits(fused.z()), bits(plain.z())) << f;
      }
    }
  }
}

TEST(MachineTest, VariablesSurviveFromPixelToPixel) {
  // The init section adds 1 to what the previous pixel left, so z is 1, 2, 3 for the three pixels.
  // After reset_variables the count starts from 0 again and z is 1, where it would otherwise be 4.
  auto p = program("t { count = count + 1: z = count, 0 }");
  EXPECT_EQ(p->read_before_set(), std::vector<std::string>{"count"});
  Machine m(p);
  for (int pixel = 1; pixel <= 3; ++pixel) {
    m.begin_pixel({}, {}, {});
    m.run_init();
    m.run_loop();
    EXPECT_EQ(m.z(), (Complex{double(pixel), 0}));
  }
  m.reset_variables();
  m.begin_pixel({}, {}, {});
  m.run_init();
  m.run_loop();
  EXPECT_EQ(m.z(), (Complex{1, 0}));
}

TEST(MachineTest, ReadBeforeSetFollowsEveryPath) {
  struct Case {
    const char* formula;
    std::vector<std::string> read;
  };
  // A variable is listed when some path reads it before setting it: an if without else leaves a
  // unset on one path, and b is read in the first loop run before its assignment. sqr counts as
  // setting lastsqr. rand is listed only when the init section reads it, because run_loop draws a
  // value before the loop section but nothing does so before init.
  for (const Case& c : {
           Case{"t { z = pixel: z = z*z + pixel, |z| < 4 }", {}},
           Case{"t { z = z + pixel }", {"z"}},
           Case{"t { c = p1 + pi: z = c }", {}},
           Case{"t { p1 = p1 + 1 }", {"p1"}},
           Case{"t { if (real(pixel) > 0)\n a = 1\n else\n a = 2\n endif\n z = a }", {}},
           Case{"t { if (real(pixel) > 0)\n a = 1\n endif\n z = a }", {"a"}},
           Case{"t { z = pixel: z = z + b, b = 1 }", {"b"}},
           Case{"t { x = sqr(pixel), z = lastsqr }", {}},
           Case{"t { z = lastsqr }", {"lastsqr"}},
           Case{"t { z = rand }", {}},
           Case{"t { s = rand: z = rand }", {"rand"}},
       }) {
    EXPECT_EQ(program(c.formula)->read_before_set(), c.read) << c.formula;
  }
}

TEST(MachineTest, OverflowStopsAndIsClearedPerPixel) {
  Machine m(program("t { z = pixel: z = 1/z, 1 }"));
  m.begin_pixel({0, 0}, {}, {});
  m.run_init();
  m.run_loop();
  EXPECT_TRUE(m.overflow());
  // The loop's value is 1, so only the overflow flag can tell the caller to stop; the failed
  // division still stores a large finite result in z.
  EXPECT_EQ(m.z(), (Complex{1e300, 1e300}));
  m.begin_pixel({2, 0}, {}, {});
  // Checked before anything runs, which shows that begin_pixel itself clears the flag.
  EXPECT_FALSE(m.overflow());
  m.run_init();
  m.run_loop();
  EXPECT_FALSE(m.overflow());
  EXPECT_EQ(m.z(), (Complex{0.5, 0}));
}

TEST(MachineTest, ZeroToAPowerFollowsThePicturesVersion) {
  Machine m(program("t { z = 0^0 }"));
  m.begin_pixel({}, {}, {});
  m.run_loop();
  EXPECT_TRUE(m.overflow());
  // The machine was built with version 0, where 0^0 overflows. With 1800 the same program gives 1,
  // without being compiled again.
  ImageValues old;
  old.version = 1800;
  m.begin_image(old);
  m.begin_pixel({}, {}, {});
  EXPECT_EQ(m.run_loop(), (Complex{1, 0}));
  EXPECT_FALSE(m.overflow());
}

TEST(MachineTest, TheLastStatementDecides) {
  Machine m(
      program("t { if (real(pixel) < 0)\n r = 1\n elseif (real(pixel) < 1)\n r = 2\n"
              " else\n r = 3\n endif\n r }"));
  for (auto [x, r] : {std::pair{-1.0, 1.0}, {0.5, 2.0}, {5.0, 3.0}}) {
    m.begin_pixel({x, 0}, {}, {});
    m.run_init();
    EXPECT_EQ(m.run_loop(), (Complex{r, 0})) << x;
  }
  // An assignment's value is the value assigned.
  Machine a(program("t { z = pixel: z = z - 1 }"));
  a.begin_pixel({3, 1}, {}, {});
  a.run_init();
  EXPECT_EQ(a.run_loop(), (Complex{2, 1}));
  // A loop that ends in endif gives the value of the last statement it ran.
  Machine e(program("t { if (real(pixel))\n z = 7\n endif }"));
  e.begin_pixel({1, 0}, {}, {});
  EXPECT_EQ(e.run_loop(), (Complex{7, 0}));
  e.begin_pixel({0, 0}, {}, {});
  // The condition is the last statement run here, and its value is 0. begin_pixel leaves z alone,
  // so z still holds the 7 from the pixel before; the result must not come from there.
  EXPECT_EQ(e.run_loop(), (Complex{0, 0}));
}

TEST(MachineTest, LogicAndComparisonsUseRealParts) {
  struct Case {
    const char* expr;
    Complex value;
  };
  // (0,1) || 0 is false although its left side is not zero, since only the real part counts.
  // |(3,4)| is 9 + 16 = 25, with no square root. 1e-5 is read as the number and then has 5
  // subtracted, about -4.99999. The minus in -2^2 binds tighter than the power, giving 4.
  for (const Case& c : {
           Case{"(1,5) < (2,-9)", {1, 0}},
           Case{"(3,5) == (3,-9)", {1, 0}},
           Case{"2 != 2", {0, 0}},
           Case{"(0,1) || 0", {0, 0}},
           Case{"(2,0) && -1", {1, 0}},
           Case{"|(3,4)|", {25, 0}},
           Case{"1e-5", {1e-5 - 5, 0}},
           Case{"-2^2", {4, 0}},
       }) {
    Machine m(program(std::string("t { ") + c.expr + " }"));
    m.begin_pixel({}, {}, {});
    Complex v = m.run_loop();
    EXPECT_NEAR(v.x, c.value.x, 1e-12) << c.expr;
    EXPECT_NEAR(v.y, c.value.y, 1e-12) << c.expr;
  }
}

// The whole right-hand side is computed before it is stored, comparisons
// and && / || included: `t = a == b` stores the comparison, not a.
TEST(MachineTest, AssignmentStoresTheWholeRightHandSide) {
  struct Case {
    const char* body;  // pixel is (2,1)
    double t;          // the real part of t afterwards
    double value;      // the real part of the loop's value
  };
  for (Engine engine : {Engine::native, Engine::interpreter}) {
    // In t = 1 + pixel <= 3 the sum is 3, so t must be 1, the comparison's result, and not 3. In
    // the chained t = u = pixel > 5 both variables get 0, which leaves the value 5.
    for (const Case& c : {
             Case{"t = pixel == 2", 1, 1},
             Case{"t = pixel < 1", 0, 0},
             Case{"t = pixel != 2", 0, 0},
             Case{"t = pixel >= 2", 1, 1},
             Case{"t = 1 + pixel <= 3", 1, 1},
             Case{"t = pixel && 0", 0, 0},
             Case{"t = 0 || pixel", 1, 1},
             Case{"t = pixel > 1 && pixel < 3 || 0", 1, 1},
             Case{"t = u = pixel > 5, t + u + 5", 0, 5},
             Case{"t = real(pixel) == 2, t*10", 1, 10},
             Case{"t = (real(pixel) == 2) + 1", 2, 2},
             Case{"t = pixel, t == 2", 2, 1},
             Case{"t = pixel < 1\n if (t)\n t = 7\n endif\n t + 3", 0, 3},
         }) {
      auto p = program(std::string("t { ") + c.body + " }");
      // The Machine constructor dereferences the program, so a failed compile has to end the test
      // here.
      ASSERT_TRUE(p);
      Machine m(p, engine);
      m.begin_pixel({2, 1}, {}, {});
      m.run_init();
      Complex v = m.run_loop();
      EXPECT_EQ(m.slot(std::uint32_t(p->variable_slot("t"))).x, c.t) << c.body;
      EXPECT_EQ(v.x, c.value) << c.body;
    }
  }
}

// A real parameter beyond asin's domain: the branch the successor takes.
TEST(MachineTest, ArcsineOfARealBeyondOne) {
  for (Engine engine : {Engine::native, Engine::interpreter}) {
    Machine m(program("t { a = p2, b = flip(cos(asin(p2))): z = a + b }"), engine);
    ImageValues v;
    v.p[1] = {1.06, 0};
    m.begin_image(v);
    m.begin_pixel({}, {}, {});
    m.run_init();
    m.run_loop();
    // cos(asin(1.06)) is purely imaginary with size sqrt(0.1236), about 0.3516, and flip moves it
    // to the real part. The branch decides its sign: this one gives about 0.7084, the other would
    // give about 1.4116.
    EXPECT_NEAR(m.z().x, 1.06 - std::sqrt(1.06 * 1.06 - 1), 1e-12);
  }
}

TEST(MachineTest, FunctionChoicesComeFromThePicture) {
  Machine m(program("t { z = fn1(pixel) + fn2(pixel) }"));
  Complex p{0.3, 0.4};
  bool ignored = false;
  m.begin_pixel(p, {}, {});
  // Before any begin_image the defaults apply, fn1 as sin and fn2 as sqr.
  EXPECT_EQ(m.run_loop(), c_add(c_sin(p), c_sqr(p)));
  ImageValues values;
  values.fn[0] = FunctionChoice::ident;
  values.fn[1] = FunctionChoice::recip;
  m.begin_image(values);
  // The pixel must be set again, because begin_image has just zeroed its slot.
  m.begin_pixel(p, {}, {});
  EXPECT_EQ(m.run_loop(), c_add(p, c_recip(p, ignored)));
}

TEST(MachineTest, PredefinedValues) {
  Machine m(
      program("t { z = pixel + p1 + p5 + pi + e + maxit + scrnmax + whitesq + scrnpix + "
              "ismand + center + magxmag + rotskew }"));
  ImageValues v;
  v.p[0] = {1, 2};
  v.p[4] = {3, 4};
  v.maxit = {150, 0};
  v.scrnmax = {800, 600};
  v.center = {0.5, 0.25};
  v.magxmag = {2, 1};
  v.rotskew = {10, 20};
  m.begin_image(v);
  m.begin_pixel({0.125, 0.5}, {1, 0}, {3, 7});
  Complex r = m.run_loop();
  double pi = 4 * std::atan(1.0), e = std::exp(1.0);
  // The terms stand in the formula's order, so the roundings match closely. The 1 after scrnpix's
  // 3 is ismand, left at its default (1,0).
  EXPECT_DOUBLE_EQ(r.x, 0.125 + 1 + 3 + pi + e + 150 + 800 + 1 + 3 + 1 + 0.5 + 2 + 10);
  EXPECT_DOUBLE_EQ(r.y, 0.5 + 2 + 4 + 600 + 7 + 0.25 + 1 + 20);
}

TEST(MachineTest, LastSqrComesFromSqr) {
  Machine m(program("t { w = sqr(pixel), lastsqr }"));
  m.begin_pixel({3, 4}, {}, {});
  EXPECT_EQ(m.run_loop(), (Complex{25, 0}));
}

TEST(MachineTest, RandIsReproducibleFromSrandOrTheSeed) {
  auto with_srand = program("t { s = srand(pixel): z = rand }");
  Machine a(with_srand), b(with_srand);
  // Running init matters here: with srand in the formula the generator stays unseeded until that
  // call executes, and run_loop draws nothing before then.
  for (Machine* m : {&a, &b}) {
    m->begin_pixel({0.5, 0.25}, {}, {});
    m->run_init();
  }
  Complex first = a.run_loop();
  EXPECT_EQ(first, b.run_loop());
  EXPECT_NE(first, a.run_loop());  // a new value before every loop run
  EXPECT_TRUE(with_srand->uses_srand());
  EXPECT_TRUE(with_srand->uses_rand());

  auto seeded = program("t { z = rand }");
  ImageValues v;
  v.random_seed = 1234;
  Machine c(seeded), d(seeded);
  c.begin_image(v);
  d.begin_image(v);
  c.begin_pixel({}, {}, {});
  d.begin_pixel({}, {}, {});
  EXPECT_EQ(c.run_loop(), d.run_loop());
}

// The generator's word is 64 bits wide on every system (where a C long may
// have 32): its values soon need all of them.
TEST(MachineTest, RandDrawsFromSixtyFourBits) {
  // The seed is 32768 ^ 16384 = 49152. The first step shifts it left by 15 to 1610612736, whose
  // upper part 24576 over 65536 is 0.375. The second step already needs 46 bits. Exact comparison
  // works because a draw keeps 48 bits, which a double holds without rounding.
  RandomState r;
  r.seed({0.5, 0.25});
  const Complex expected[] = {{0.375, 12288.01123046875},
                              {402665840.157959, 12068168.124938965},
                              {303835830.0774231, 122102623.35679626},
                              {2531823348.9952087, 3516068247.6801453},
                              {2841192088.9168396, 974476227.8330383},
                              {2482288994.9881897, 3477456671.791382}};
  for (const Complex& e : expected) EXPECT_EQ(r.draw(), e);
}

TEST(MachineTest, WhatTheProgramTellsTheDrawingCode) {
  auto p = program("Name(XAXIS_NOPARM) { z = fn3(p2): z = fn1(z) + p4 + rand, |z| < 4 }");
  EXPECT_EQ(p->name(), "Name");
  EXPECT_EQ(p->symmetry(), Symmetry::xaxis_noparm);
  EXPECT_TRUE(p->has_init());
  // Bit k stands for fn(k+1), so fn1 and fn3 give 0b101; choose_native_code reads the same mask.
  // Parameters are numbered alike, p2 and p4 giving 0b1010, while highest_function counts from 1
  // and is 0 when there are none.
  EXPECT_EQ(p->functions_used(), 0b101u);
  EXPECT_EQ(p->highest_function(), 3);
  EXPECT_EQ(p->parameters_used(), 0b1010u);
  EXPECT_TRUE(p->uses_rand());
  EXPECT_FALSE(p->uses_srand());
  auto q = program("q { z = z*z + pixel }");
  EXPECT_FALSE(q->has_init());
  EXPECT_EQ(q->highest_function(), 0);
  EXPECT_EQ(q->parameters_used(), 0u);
}

TEST(MachineTest, MachinesOfOneProgramAreIndependent) {
  auto p = program("t { n = n + 1: z = n }");
  Machine a(p), b(p);
  a.begin_pixel({}, {}, {});
  a.run_init();
  a.begin_pixel({}, {}, {});
  a.run_init();
  b.begin_pixel({}, {}, {});
  b.run_init();
  EXPECT_EQ(a.run_loop(), (Complex{2, 0}));
  EXPECT_EQ(b.run_loop(), (Complex{1, 0}));
  // The move hands over the slot array itself, so v_ stays valid and n goes on from 2 to 3. The
  // address of random_ does change, which is why the native calls store it in the frame anew.
  Machine moved = std::move(a);
  moved.begin_pixel({}, {}, {});
  moved.run_init();
  EXPECT_EQ(moved.run_loop(), (Complex{3, 0}));
}

}  // namespace
}  // namespace tessera::language
