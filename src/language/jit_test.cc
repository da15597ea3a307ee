// Native code against the interpreter: every formula of a table that runs
// each operation, function and special case, and every formula entry of the
// shared corpus, must give the same bits (z, every variable, the loop's
// value, the overflow flag) and the same orbits (counts, inside, cycles)
// through run_orbit, run_init and run_loop; and run_orbit must end where the
// drawing code's loop over run_loop ends.
#include "language/jit.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "language/machine.h"
#include "language/program.h"

namespace tessera::language {
namespace {

namespace fs = std::filesystem;

// The same bits, or NaN on both sides: no NaN payload ever changes a value
// that is not NaN or a decision (comparisons with NaN are false whatever
// its bits, and the hardware picks a payload by operand order).
bool same(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) ||
         (std::isnan(a) && std::isnan(b));
}
bool same(Complex a, Complex b) { return same(a.x, b.x) && same(a.y, b.y); }

std::string text(Complex c) {
  std::ostringstream s;
  s.precision(17);
  s << "(" << c.x << "," << c.y << ")";
  return s.str();
}

std::string text(const OrbitResult& r) {
  std::ostringstream s;
  s << "count " << r.count << (r.inside ? " inside" : " escaped") << (r.caught ? " caught " : " ")
    << r.cycle_length << " iterations " << r.iterations << " z " << text(r.z) << " derivative "
    << text(r.derivative);
  return s.str();
}

bool same(const OrbitResult& a, const OrbitResult& b) {
  return a.count == b.count && a.inside == b.inside && a.caught == b.caught &&
         a.cycle_length == b.cycle_length && a.iterations == b.iterations && same(a.z, b.z) &&
         same(a.derivative, b.derivative);
}

// The plain loop of the drawing code, over run_init and run_loop, with
// distance estimation's derivative when p.too_big says.
OrbitResult drawing_loop(Machine& m, Complex pixel, Complex whitesq, Complex scrnpix, int old,
                         const OrbitParams& p) {
  m.begin_pixel(pixel, whitesq, scrnpix);
  m.run_init();
  OrbitResult r;
  if (m.overflow()) {
    r.count = 1;
    r.z = m.z();
    return r;
  }
  Complex saved{0, 0};
  int saved_and = p.first_saved_and, saved_incr = 1, saved_at = 0;
  int i = 0;
  for (;;) {
    if (++i >= p.maxiter) {
      r.count = i;
      r.inside = true;
      r.z = m.z();
      return r;
    }
    if (p.too_big > 0) {
      const Complex w = m.z(), d = r.derivative;
      r.derivative = {2 * (w.x * d.x - w.y * d.y) + 1, 2 * (w.y * d.x + w.x * d.y)};
      if (std::fabs(r.derivative.x) > p.too_big || std::fabs(r.derivative.y) > p.too_big) {
        r.count = i;
        r.z = w;
        return r;
      }
    }
    const Complex v = m.run_loop();
    const Complex zn = m.z();
    r.iterations = i;
    if (m.overflow() || v.x == 0) break;
    if (i > old) {
      if ((i & saved_and) == 0) {
        saved = zn;
        saved_at = i;
        if (--saved_incr == 0) {
          saved_and = 2 * saved_and + 1;
          saved_incr = p.incr;
        }
      } else if (std::fabs(saved.x - zn.x) < p.close && std::fabs(saved.y - zn.y) < p.close) {
        r.count = p.maxiter;
        r.inside = true;
        r.caught = true;
        r.cycle_length = i - saved_at;
        r.z = zn;
        return r;
      }
    }
  }
  r.count = i;
  r.z = m.z();
  return r;
}

struct Sweep {
  std::vector<Complex> pixels;
  std::vector<int> maxiters;
  int loop_runs = 12;  // run_loop calls per pixel
};

// Pixels with zero parts among them, and values large enough to overflow
// where a formula multiplies up.
Sweep table_sweep() {
  Sweep s;
  for (double y : {-1.0, -0.4, 0.0, 0.6, 1.2})
    for (double x : {-2.0, -1.25, -0.75, 0.0, 0.3, 1.0}) s.pixels.push_back({x, y});
  s.pixels.push_back({1e200, -1e200});
  s.pixels.push_back({-0.0, 0.0});
  s.maxiters = {1, 2, 5, 40, 150};
  return s;
}

Sweep corpus_sweep() {
  Sweep s;
  for (double y : {-0.9, 0.0, 0.7})
    for (double x : {-1.6, 0.0, 0.35, 1.1}) s.pixels.push_back({x, y});
  s.maxiters = {2, 60};
  s.loop_runs = 6;
  return s;
}

ImageValues image_values(int version = 0) {
  ImageValues v;
  v.p = {Complex{0.5, 0.25}, Complex{2, 0}, Complex{0, 0}, Complex{-0.75, 0.1}, Complex{1e-300, 0}};
  v.maxit = {150, 0};
  v.scrnmax = {640, 480};
  v.center = {-0.5, 0};
  v.magxmag = {1, 1};
  v.rotskew = {0, 0};
  v.random_seed = 12345;
  v.version = version;
  return v;
}

// The slots both machines must agree on after a call: everything but the
// temporaries, which native code keeps in registers.
testing::AssertionResult same_slots(const Program& p, const Machine& a, const Machine& b) {
  for (std::uint32_t s = 0; s < p.code().temp_base; ++s) {
    if (!same(a.slot(s), b.slot(s)))
      return testing::AssertionFailure()
             << "slot " << s << ": " << text(a.slot(s)) << " against " << text(b.slot(s));
  }
  if (a.overflow() != b.overflow()) return testing::AssertionFailure() << "overflow flag";
  return testing::AssertionSuccess();
}

// Runs every pixel of the sweep through a native machine, an interpreting
// one and the drawing loop over a third, and the sections one call at a
// time through a fourth and fifth. Stops at the first difference.
testing::AssertionResult agree(const std::shared_ptr<const Program>& program,
                               const ImageValues& values, const Sweep& sweep,
                               bool expect_native = true) {
  const Program& p = *program;
  Machine native(program), interpreted(program, Engine::interpreter),
      reference(program, Engine::interpreter);
  for (Machine* m : {&native, &interpreted, &reference}) m->begin_image(values);
  if (expect_native && native_code_available() && !native.native())
    return testing::AssertionFailure() << "no native code";
  for (int maxiter : sweep.maxiters) {
    // Periodicity checking from the start, none, and none with distance
    // estimation's derivative.
    for (int pass : {0, 1, 2}) {
      const bool periodicity = pass == 0;
      OrbitParams params;
      params.maxiter = maxiter;
      params.close = 0.01;
      params.incr = 4;
      params.first_saved_and = 9;
      params.too_big = pass == 2 ? 50 : 0;
      int old = 255;
      for (std::size_t k = 0; k < sweep.pixels.size(); ++k) {
        Complex pixel = sweep.pixels[k], whitesq{double(k & 1), 0}, scrnpix{double(k), 3};
        int start = periodicity ? std::max(old, 9) : INT_MAX;
        OrbitResult a = native.run_orbit(pixel, whitesq, scrnpix, start, params);
        OrbitResult b = interpreted.run_orbit(pixel, whitesq, scrnpix, start, params);
        OrbitResult c = drawing_loop(reference, pixel, whitesq, scrnpix, start, params);
        auto where = [&] {
          return " at pixel " + text(pixel) + ", maxiter " + std::to_string(maxiter) +
                 (periodicity ? ", periodicity from " + std::to_string(start) : "") +
                 (params.too_big > 0 ? ", with the derivative" : "");
        };
        if (!same(a, b))
          return testing::AssertionFailure()
                 << "run_orbit: native " << text(a) << ", interpreted " << text(b) << where();
        if (!same(b, c))
          return testing::AssertionFailure()
                 << "run_orbit " << text(b) << ", drawing loop " << text(c) << where();
        if (auto r = same_slots(p, native, interpreted); !r)
          return r << " after run_orbit" << where();
        if (auto r = same_slots(p, interpreted, reference); !r)
          return r << " after the drawing loop" << where();
        old = a.inside ? 0 : a.count + 10;
      }
    }
  }
  // The sections one call at a time.
  Machine a(program), b(program, Engine::interpreter);
  a.begin_image(values);
  b.begin_image(values);
  for (std::size_t k = 0; k < sweep.pixels.size(); ++k) {
    Complex pixel = sweep.pixels[k];
    a.begin_pixel(pixel, {double(k & 1), 0}, {double(k), 3});
    b.begin_pixel(pixel, {double(k & 1), 0}, {double(k), 3});
    a.run_init();
    b.run_init();
    if (auto r = same_slots(p, a, b); !r) return r << " after run_init at " << text(pixel);
    for (int i = 0; i < sweep.loop_runs; ++i) {
      Complex va = a.run_loop(), vb = b.run_loop();
      if (!same(va, vb))
        return testing::AssertionFailure() << "run_loop's value " << text(va) << " against "
                                           << text(vb) << " at " << text(pixel) << ", run " << i;
      if (auto r = same_slots(p, a, b); !r)
        return r << " after run_loop at " << text(pixel) << ", run " << i;
    }
  }
  return testing::AssertionSuccess();
}

std::shared_ptr<const Program> program(const std::string& text, CompileOptions options = {}) {
  CompileResult r = Program::compile_text(text, options);
  EXPECT_TRUE(r.ok()) << text << ": "
                      << (r.errors.empty() ? "" : std::string(r.errors[0].message()));
  return r.program;
}

// Each formula runs fused and plain, for the current version and 17.30.
const char* const kFormulas[] = {
    // Products and sums, with the zero-imaginary-part cases known when the
    // code is made (constants) and found at run time.
    "a { z = 0, c = pixel: z = z*z + c, |z| < 4 }",
    "a { z = pixel: z = z*(2,0) + (2,0)*z - z*(0,1) + (1,-1)*z, |z| <= 1e10 }",
    "a { z = pixel, c = pixel: z = z*real(c) + real(c)*z + imag(z)*c - z*z*z, |z| < 1e5 }",
    "a { z = pixel: z = p1*z + p2*z*z + z*p3 + p5*z, |z| < 100 }",
    "a { z = pixel: z = z*z*1e150, 1 }",  // to infinity and NaN, never escaping
    "a { z = (1e300, 0) * pixel: z = z*z - (0,1)*z, |z| < 1e308 }",
    // Squares, which take no branch, at both signed zeros of the imaginary
    // part, on their way to infinity and NaN.
    "a { z = conj(pixel)*(1e100,0): z = z*z, w = conj(z)*conj(z), |z| < 1e308 }",
    // Quotients: by zero (the overflow flag), by a real, by a complex.
    "a { z = pixel: z = (z*z + pixel)/(z - 1), |z| < 100 }",
    "a { z = pixel: z = z/2 + 1/z, |z| < 10 }",
    "a { z = pixel: z = pixel/(z - z), 1 }",
    "a { z = pixel: z = z/real(z) + z/(0,2) + (1,1)/(z*(1e-160,0)), |z| < 1e300 }",
    "a { z = pixel: z = z/(1e-170,1e-170), |z| > 0 }",
    // 2^-511: its square is DBL_MIN, the largest divisor's modulus that
    // overflows.
    "a { z = pixel: z = z/(1.4916681462400413e-154,0), |z| < 1e300 }",
    "a { z = pixel, b = (1.4916681462400413e-154,0): z = z/b + z/(b*1.0000000000000002), 1 }",
    // Powers: 0^w as each version reads it, integer, real and complex
    // exponents, 0^0.
    "a { z = 0, c = pixel: z = z^2 + c, |z| < 4 }",
    "a { z = pixel: z = z^(2.5,0.5) + pixel, |z| < 4 }",
    "a { z = pixel: z = z^p1 + z^1 + z^0, |z| < 100 }",
    "a { z = 0^0, w = 0^pixel: z = z^w + pixel, |z| < 100 }",
    // Unary minus, modulus, real, imag, conj, flip, sqr, LastSqr.
    "a { z = pixel: z = -z*z + -pixel + |z|, |z| < 4 }",
    "a { z = pixel: z = sqr(z) + conj(pixel) + flip(z)*0.1, |z| < 4 }",
    "a { z = pixel: z = sqr(z) + pixel, lastsqr < 4 }",
    "a { z = pixel: z = sqr(sqr(z)) + pixel, real(lastsqr) + imag(z) < 4 }",
    "a { z = pixel: z = fn1(z) + pixel, lastsqr <= 4 }",
    // Every comparison and both logical operators, as the bailout (where
    // the comparison itself decides) and as values in the middle.
    "a { z = pixel: z = z*z + pixel, |z| < 4 }",
    "a { z = pixel: z = z*z + pixel, |z| <= 4 }",
    "a { z = pixel: z = z*z*z + pixel, |z| > 0.0001 }",
    "a { z = pixel: z = z*z*z + pixel, |z| >= 0.0001 }",
    "a { z = pixel: z = z*z + pixel, 4 > |z| }",
    "a { z = pixel: z = z*z + pixel, 4 >= real(z) }",
    "a { z = pixel: z = z*z + pixel, real(z) < 2 }",
    "a { z = pixel: z = z*z + pixel, real(z) <= 2 }",
    "a { z = pixel: z = z*z + pixel, imag(z) > -2 }",
    "a { z = pixel: z = z*z + pixel, imag(z) >= -2 }",
    "a { z = pixel: z = z*z + pixel, real(z) != 1.5 }",
    "a { z = pixel: z = z*z + pixel, (|z| < 4) == 1 }",
    "a { z = pixel: z = z*z + pixel, |z| < 4 && real(z) < 1.5 }",
    "a { z = pixel: z = z*z + pixel, |z| < 4 || imag(z) > 10 }",
    "a { z = pixel: z = z*z + pixel, z }",
    "a { z = pixel: t = (z < 1) + (z <= 1) + (z > 0) + (z >= 0) + (z == pixel) + (z != 0),\n"
    "    u = (real(z) > 0 && imag(z) > 0) + (real(z) > 0 || imag(z) > 0),\n"
    "    z = z*z + pixel + (t + u)*0.01, |z| < 4 }",
    "a { z = pixel: z = z*z + pixel, b = |z| < 4 }",
    // NaNs (infinity minus infinity) in every comparison, materialised,
    // as the bailout and as a condition.
    "a { z = pixel, n = 0: z = z*z*1e300*1e300 - z*z*1e300*1e300,\n"
    "    n = n + (z != 1) + (z == z)*2 + (z < 1)*4 + (z <= 1)*8 + (z > 1)*16 + (z >= 1)*32 + \\\n"
    "        (z && 1)*64 + (z || 0)*128, n < 1e4 }",
    "a { z = pixel: z = z*z*1e300*1e300 - z*z*1e300*1e300, z != 1.5 }",
    "a { z = pixel: z = z*z*1e300*1e300 - z*z*1e300*1e300, z && 1 }",
    "a { z = pixel: z = z*z*1e300*1e300 - z*z*1e300*1e300 + 1, (z == z) == 0 }",
    "a { z = pixel: z = z*z*1e300*1e300 - z*z*1e300*1e300, z == z }",
    "a { z = pixel, n = 0:\n  z = z*z*1e300*1e300 - z*z*1e300*1e300\n  if (z)\n    n = n + 1\n"
    "  endif\n  n < 3 }",
    // if, elseif, else, endif: chains, nesting, a loop that ends in endif,
    // a condition that is a variable.
    "a { z = 0, c = pixel:\n"
    "  if (real(z) < -0.5)\n    z = z*z + c\n  elseif (real(z) < 0)\n    z = z*z*z + c\n"
    "  elseif (imag(z) > 0)\n    z = sqr(z) + conj(c)\n  else\n    z = z*z - c\n  endif\n"
    "  |z| < 4 }",
    "a { z = 0, c = pixel:\n"
    "  if (real(z) < 0)\n    if (imag(z) < 0)\n      z = z*z + c\n    else\n      z = z*z - c\n"
    "    endif\n  else\n    z = sqr(z) + c*(0,1)\n  endif\n  |z| < 4 }",
    "a { z = pixel:\n  z = z*z + pixel\n  if (|z| > 4)\n    0\n  else\n    1\n  endif }",
    "a { z = pixel:\n  z = z*z + pixel\n  if (|z| > 4)\n    z = z\n  elseif (|z| < 0.01)\n  endif "
    "}",
    "a { z = pixel, b = 0:\n  b = |z| < 1\n  if (b)\n    z = z*z + pixel\n  else\n    z = z/2\n"
    "  endif\n  b || |z| < 4 }",
    // rand from the picture's seed, srand in init and in the loop.
    "a { z = 0, c = pixel: z = z*z + c + rand*0.01, |z| < 4 }",
    "a { z = 0, c = pixel, srand(pixel): z = z*z + c + rand/100, |z| < 4 }",
    "a { z = pixel: w = srand(z), z = z*z + pixel + w*0.001 + rand*0.001, |z| < 4 }",
    // The predefined values, a variable carried from pixel to pixel, a
    // value left by the init section, and formulas without init.
    "a { z = pixel + whitesq*0.01 + scrnpix*0.001 + p4 + p5:\n"
    "  z = z*z + pixel + pi*1e-3 + e*1e-3 + maxit*1e-6 + scrnmax*1e-6 + ismand*1e-3 + \\\n"
    "      center*1e-3 + magxmag*1e-3 + rotskew*1e-3, |z| < 4 }",
    "a { z = z*0.5 + pixel + carry, carry = z*0.25, |z| < 4 }",
    "a { z = pixel: |z| < 4 }",
    "a { z = pixel, k = 1/0: z = z*z + pixel, |z| < 4 }",
    "a { z = pixel, p1 = p1*2, pixel = pixel*0.5: z = z*z + pixel + p1*0.01, |z| < 4 }",
};

TEST(JitTest, EveryOperationAsTheInterpreterComputesIt) {
  for (const char* f : kFormulas) {
    for (bool fuse : {true, false}) {
      auto p = program(f, {.fuse = fuse});
      ASSERT_TRUE(p);
      for (int version : {0, 1730}) {
        EXPECT_TRUE(agree(p, image_values(version), table_sweep()))
            << f << (fuse ? "" : " (plain)") << ", version " << version;
      }
    }
  }
}

// Every function by name, at ordinary points, zeros, reals and values that
// make its special cases (overflow of tan and the others, log(0), ...).
TEST(JitTest, EveryFunctionAsTheInterpreterComputesIt) {
  const char* names[] = {"sin",   "sinh",  "cos",   "cosh",  "sqr",   "log",  "exp",   "abs",
                         "conj",  "real",  "imag",  "flip",  "tan",   "tanh", "cotan", "cotanh",
                         "cosxx", "asin",  "asinh", "acos",  "acosh", "atan", "atanh", "sqrt",
                         "cabs",  "floor", "ceil",  "trunc", "round", "srand"};
  for (const char* name : names) {
    std::string n(name);
    // The second form reaches the pixels' reals with both signs of a zero
    // imaginary part (conj and negation flip it), where the inverse
    // functions change branch.
    for (std::string f : {"a { z = " + n + "(pixel): z = " + n + "(z)*pixel + " + n +
                              "(z*1e5) + (0.1,0.2), |z| < 1e30 }",
                          "a { z = " + n + "(conj(pixel)) + " + n + "(-pixel)*(0,1): z = " + n +
                              "(conj(z)) + " + n + "(-z), |z| < 1e30 }"}) {
      auto p = program(f);
      ASSERT_TRUE(p);
      EXPECT_TRUE(agree(p, image_values(), table_sweep())) << f;
    }
  }
}

// fn1..fn4 with every choice, recip, ident, zero and one among them.
TEST(JitTest, EveryFunctionChoiceAsTheInterpreterComputesIt) {
  for (const char* f : {"a { z = fn1(pixel): z = fn1(z)*pixel + fn2(z*1e5), |z| < 1e30 }",
                        "a { z = (1.4916681462400413e-154,0): z = fn1(z), 1 }",
                        "a { z = pixel: z = fn3(z) + fn4(z - z) + pixel, lastsqr < 1e30 }"}) {
    auto p = program(f);
    ASSERT_TRUE(p);
    for (int c = 0; c < kChoiceCount; ++c) {
      ImageValues v = image_values();
      v.fn = {FunctionChoice(c), FunctionChoice((c + 1) % kChoiceCount), FunctionChoice(c),
              FunctionChoice((c + 7) % kChoiceCount)};
      EXPECT_TRUE(agree(p, v, table_sweep())) << f << ", choice " << c;
    }
  }
}

TEST(JitTest, OrbitEnds) {
  OrbitParams params;
  params.maxiter = 100;
  params.close = 1e-9;
  for (Engine engine : {Engine::native, Engine::interpreter}) {
    // The init section overflows: escaped with count 1 before any run.
    Machine m(program("a { z = 1/0: z = z*z, 1 }"), engine);
    OrbitResult r = m.run_orbit({0.5, 0}, {}, {}, INT_MAX, params);
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(r.iterations, 0);
    EXPECT_FALSE(r.inside);
    EXPECT_TRUE(m.overflow());
    // z = -1, 0, -1, 0, ... from iteration 1: checked after 15, z = 0 is
    // saved at 16 (16 & 9 == 0) and met again at 18.
    Machine cycle(program("a { z = 0: z = z*z - 1, |z| < 4 }"), engine);
    r = cycle.run_orbit({}, {}, {}, 15, params);
    EXPECT_TRUE(r.inside);
    EXPECT_TRUE(r.caught);
    EXPECT_EQ(r.count, 100);
    EXPECT_EQ(r.cycle_length, 2);
    EXPECT_EQ(r.iterations, 18);
    // Checked from the start, z = 0 at 10 matches the saved value's start.
    r = cycle.run_orbit({}, {}, {}, 9, params);
    EXPECT_TRUE(r.caught);
    EXPECT_EQ(r.cycle_length, 10);
    // Without checking it runs to maxiter.
    r = cycle.run_orbit({}, {}, {}, INT_MAX, params);
    EXPECT_TRUE(r.inside);
    EXPECT_FALSE(r.caught);
    EXPECT_EQ(r.count, 100);
    EXPECT_EQ(r.iterations, 99);
    EXPECT_EQ(r.z, (Complex{-1, 0}));
    // maxiter 1: inside before the first run.
    params.maxiter = 1;
    r = cycle.run_orbit({}, {}, {}, INT_MAX, params);
    EXPECT_TRUE(r.inside);
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(r.iterations, 0);
    params.maxiter = 100;
    // Once z^2 has overflowed to (inf, 0) it stays there and |z| >= 0
    // holds: inside, where a NaN would have ended it at the second run.
    Machine power(program("a { z = (1e160, 0): z = z^2, |z| >= 0 }"), engine);
    r = power.run_orbit({}, {}, {}, INT_MAX, params);
    EXPECT_TRUE(r.inside);
    EXPECT_EQ(power.z(), (Complex{INFINITY, 0}));
    // Escapes: the count, and z after the failing run.
    Machine mandel(program("a { z = 0, c = pixel: z = z*z + c, |z| < 4 }"), engine);
    r = mandel.run_orbit({1, 1}, {}, {}, INT_MAX, params);
    EXPECT_FALSE(r.inside);
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(r.z, (Complex{1, 3}));
    EXPECT_EQ(mandel.z(), (Complex{1, 3}));
    // With the derivative: at 0.3 it is 1, 1.6, 2.248, 3.03, 4.06, 5.50
    // before runs 1 to 6; past 5.2 the orbit ends before run 6, as escaped,
    // with the z that run would have started from.
    params.too_big = 5.2;
    r = mandel.run_orbit({0.3, 0}, {}, {}, INT_MAX, params);
    EXPECT_FALSE(r.inside);
    EXPECT_EQ(r.count, 6);
    EXPECT_EQ(r.iterations, 5);
    EXPECT_EQ(r.z, (Complex{0.5544137208392481, 0}));
    EXPECT_EQ(r.derivative, (Complex{5.501057624610392, 0}));
    // Escaping first, it ends with the derivative of its last run.
    r = mandel.run_orbit({1, 1}, {}, {}, INT_MAX, params);
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(r.derivative, (Complex{3, 2}));  // 2*(1,1)*(1,0) + 1, before run 2
    params.too_big = 0;
  }
}

TEST(JitTest, NativeCodeWhereThisBuildMakesIt) {
  auto p = program("a { z = 0, c = pixel: z = z*z + c, |z| < 4 }");
  EXPECT_EQ(Machine(p).native(), native_code_available());
  EXPECT_FALSE(Machine(p, Engine::interpreter).native());
  // A formula longer than native code is made for is interpreted.
  std::string f = "a { z = pixel: z = z";
  for (int i = 0; i < 4000; ++i) f += "*z";
  f += ", |z| < 4 }";
  auto big = program(f);
  ASSERT_TRUE(big);
  EXPECT_FALSE(Machine(big).native());
  EXPECT_TRUE(agree(big, image_values(), table_sweep(), false));
}

TEST(JitTest, TheCodeFollowsThePicturesFunctions) {
  auto p = program("a { z = pixel: z = fn1(z), |z| < 100 }");
  Machine m(p);
  ImageValues v = image_values();
  v.fn[0] = FunctionChoice::ident;
  m.begin_image(v);
  m.begin_pixel({0.5, 0.5}, {}, {});
  m.run_init();
  EXPECT_EQ(m.run_loop(), (Complex{1, 0}));  // |z| < 100 is true
  EXPECT_EQ(m.z(), (Complex{0.5, 0.5}));
  v.fn[0] = FunctionChoice::zero;
  m.begin_image(v);
  m.begin_pixel({0.5, 0.5}, {}, {});
  m.run_init();
  m.run_loop();
  EXPECT_EQ(m.z(), (Complex{0, 0}));
}

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(JitTest, EveryCorpusFormulaAsTheInterpreterComputesIt) {
  fs::path corpus = fs::path(TESSERA_SOURCE_DIR) / ".." / "shared" / "corpus";
  if (!fs::is_directory(corpus))
    GTEST_SKIP() << "the shared corpus (../shared/corpus beside the checkout) is absent";
  int compared = 0;
  ImageValues other = image_values(1730);
  other.fn = {FunctionChoice::recip, FunctionChoice::tan, FunctionChoice::ident,
              FunctionChoice::sqr};
  for (const auto& e : fs::recursive_directory_iterator(corpus)) {
    std::string path = e.path().string();
    if (!e.is_regular_file() || !(path.ends_with(".frm") || path.ends_with(".par"))) continue;
    std::string bytes = read(e.path());
    LineTable lines(bytes);
    for (const FoundEntry& entry : find_entries(bytes, file_kind_for(path))) {
      CompileResult r = Program::compile(bytes, entry, lines);
      if (!r.ok()) continue;
      EXPECT_TRUE(agree(r.program, image_values(), corpus_sweep()))
          << path << ": " << r.program->name();
      if (r.program->functions_used() != 0) {
        EXPECT_TRUE(agree(r.program, other, corpus_sweep()))
            << path << ": " << r.program->name() << " (other functions)";
      }
      ++compared;
    }
  }
  EXPECT_GT(compared, 0);
}

}  // namespace
}  // namespace tessera::language
