// Hand-coded formulas that behave like compiled ones: the same member
// functions as language::Machine and the language's rounding for the
// operations they use. The tests, the benchmark and the development driver
// draw with them while the formula compiler is elsewhere.
#pragma once

#include <cmath>
#include <string_view>

#include "language/machine.h"

namespace tessera::render::fake {

using language::Complex;
using language::ImageValues;

// The language's operations, each rounded as written.
inline Complex mul(Complex a, Complex b) {
  if (b.y == 0) return {a.x * b.x, a.y * b.x};
  if (a.y == 0) return {a.x * b.x, a.x * b.y};
  return {a.x * b.x - a.y * b.y, a.x * b.y + a.y * b.x};
}
inline Complex add(Complex a, Complex b) { return {a.x + b.x, a.y + b.y}; }
inline Complex modulus(Complex a) { return {a.x * a.x + a.y * a.y, 0}; }
inline Complex less_equal(Complex a, Complex b) { return {a.x <= b.x ? 1.0 : 0.0, 0}; }

struct State {
  ImageValues image;
  Complex pixel, whitesq, scrnpix;
  Complex z;
  Complex w;  // a user variable
  bool overflow = false;
};

// Mandel { z = 0: z = z*z + pixel, |z| <= 4 }
struct Mandel {
  static constexpr std::string_view name = "mandel";
  static constexpr std::string_view symmetry = "XAXIS";
  static constexpr bool reads_before_set = false;
  static void init(State& s) { s.z = {0, 0}; }
  static Complex loop(State& s) {
    s.z = add(mul(s.z, s.z), s.pixel);
    return less_equal(modulus(s.z), {4, 0});
  }
};

// WhiteSq { z = whitesq * (0.25, 0): z = z*z + pixel, |z| <= 4 }
struct WhiteSq {
  static constexpr std::string_view name = "whitesq";
  static constexpr std::string_view symmetry = "";
  static constexpr bool reads_before_set = false;
  static void init(State& s) { s.z = mul(s.whitesq, {0.25, 0}); }
  static Complex loop(State& s) {
    s.z = add(mul(s.z, s.z), s.pixel);
    return less_equal(modulus(s.z), {4, 0});
  }
};

// ScrnPix { z = scrnpix * (0.002, 0): z = z*z + pixel, |z| <= 4 }
struct ScrnPix {
  static constexpr std::string_view name = "scrnpix";
  static constexpr std::string_view symmetry = "";
  static constexpr bool reads_before_set = false;
  static void init(State& s) { s.z = mul(s.scrnpix, {0.002, 0}); }
  static Complex loop(State& s) {
    s.z = add(mul(s.z, s.z), s.pixel);
    return less_equal(modulus(s.z), {4, 0});
  }
};

// Carry { z = w * (0.001, 0): z = z*z + pixel, w = z, |z| <= 4 }
// reads w before setting it, so each pixel starts from where the pixel
// computed before it ended.
struct Carry {
  static constexpr std::string_view name = "carry";
  static constexpr std::string_view symmetry = "XAXIS";
  static constexpr bool reads_before_set = true;
  static void init(State& s) { s.z = mul(s.w, {0.001, 0}); }
  static Complex loop(State& s) {
    s.z = add(mul(s.z, s.z), s.pixel);
    s.w = s.z;
    return less_equal(modulus(s.z), {4, 0});
  }
};

// Heavy { z = 0: w = sin(z) * cos(z) ... , z = z*z + pixel, |z| <= 4 }:
// the Mandelbrot set with work beside it that does not change z, as costly
// per iteration as an interpreted formula, for measuring threads.
struct Heavy {
  static constexpr std::string_view name = "heavy";
  static constexpr std::string_view symmetry = "";
  static constexpr bool reads_before_set = false;
  static void init(State& s) { s.z = {0, 0}; }
  static Complex loop(State& s) {
    Complex t = s.z;
    for (int k = 0; k < 4; ++k) t = Complex{std::sin(t.x) + s.w.y, std::cos(t.y) + s.w.x};
    s.w = Complex{t.x * 1e-300, t.y * 1e-300};
    s.z = add(mul(s.z, s.z), s.pixel);
    s.w = Complex{s.w.x * 0.0, s.w.y * 0.0};
    return less_equal(modulus(s.z), {4, 0});
  }
};

template <class Formula>
class Machine {
 public:
  void begin_image(const ImageValues& values) {
    s_.image = values;
    reset_variables();
  }
  void reset_variables() {
    s_.z = {0, 0};
    s_.w = {0, 0};
  }
  void begin_pixel(Complex pixel, Complex whitesq, Complex scrnpix) {
    s_.overflow = false;
    s_.pixel = pixel;
    s_.whitesq = whitesq;
    s_.scrnpix = scrnpix;
  }
  void run_init() { Formula::init(s_); }
  Complex run_loop() { return Formula::loop(s_); }
  Complex z() const { return s_.z; }
  bool overflow() const { return s_.overflow; }

 private:
  State s_;
};

// Calls f with a value of the formula type named `name`; false when there is
// no such fake formula.
template <class F>
bool with_formula(std::string_view name, F&& f) {
  if (name == Mandel::name) return f(Mandel{}), true;
  if (name == WhiteSq::name) return f(WhiteSq{}), true;
  if (name == ScrnPix::name) return f(ScrnPix{}), true;
  if (name == Carry::name) return f(Carry{}), true;
  if (name == Heavy::name) return f(Heavy{}), true;
  return false;
}

}  // namespace tessera::render::fake
