// Complex arithmetic as the formula language computes it: pairs of doubles,
// every step rounded as written, with the special cases that decide pixels
// (a product that skips terms when a part is zero, division by zero and
// 0^w raising the overflow flag instead of filling the orbit with NaNs,
// powers through exp and log, guarded trigonometry).
//
// The one-line operations are inline because the machine's inner loop runs
// them; the rest live in complex_math.cc.
#pragma once

#include <cfloat>
#include <cstdint>

#include "language/machine.h"

namespace tessera::language {

// True when a picture that follows `version` (ImageValues::version) comes
// from before Fractint `fractint_version` (e.g. 1900 for 19.00). Version 0 is
// the current program, and values below 1000 name the successor's own
// releases (100 = 1.0), which are all newer than any Fractint version.
inline bool version_before(int version, int fractint_version) {
  return version >= 1000 && version < fractint_version;
}

// The conversion of a double to a 64-bit integer as x86-64 makes it (to a
// long on 64-bit Linux, whatever the system's long is): values out of range
// (and NaN) give the lowest one.
inline std::int64_t truncated_to_long(double v) {
  if (v >= -9.223372036854775808e18 && v < 9.223372036854775808e18) {
    return static_cast<std::int64_t>(v);
  }
  return INT64_MIN;
}

inline Complex c_add(Complex a, Complex b) { return {a.x + b.x, a.y + b.y}; }
inline Complex c_sub(Complex a, Complex b) { return {a.x - b.x, a.y - b.y}; }
inline Complex c_neg(Complex a) { return {-a.x, -a.y}; }

// The product leaves out the terms that a zero imaginary part would make
// zero, so (x,0)*(u,v) never turns an infinity into a NaN through 0*inf.
inline Complex c_mul(Complex a, Complex b) {
  if (b.y == 0) return {a.x * b.x, a.y * b.x};
  if (a.y == 0) return {a.x * b.x, a.x * b.y};
  return {a.x * b.x - a.y * b.y, a.x * b.y + a.y * b.x};
}

inline Complex c_div(Complex a, Complex b, bool& overflow) {
  double m = b.x * b.x + b.y * b.y;
  if (m == 0 || (m < 0 ? -m : m) <= DBL_MIN) {
    overflow = true;
    return {1e300, 1e300};
  }
  if (b.y == 0) return {a.x / b.x, a.y / b.x};
  double u = b.x / m;
  double v = -b.y / m;
  return {a.x * u - a.y * v, a.x * v + a.y * u};
}

// sqr, which also gives the squared modulus the language calls LastSqr.
inline Complex c_sqr(Complex a) { return {a.x * a.x - a.y * a.y, a.x * a.y * 2}; }
inline Complex c_modulus(Complex a) { return {a.x * a.x + a.y * a.y, 0}; }

inline Complex c_bool(bool b) { return {b ? 1.0 : 0.0, 0}; }

Complex c_pow(Complex a, Complex b, bool& overflow, int version);
Complex c_exp(Complex a);
Complex c_log(Complex a);
Complex c_sin(Complex a);
Complex c_cos(Complex a);
Complex c_cosxx(Complex a);
Complex c_sinh(Complex a);
Complex c_cosh(Complex a);
Complex c_tan(Complex a, bool& overflow);
Complex c_tanh(Complex a, bool& overflow);
Complex c_cotan(Complex a, bool& overflow);
Complex c_cotanh(Complex a, bool& overflow);
Complex c_sqrt(Complex a);
Complex c_asin(Complex a);
Complex c_acos(Complex a);
Complex c_asinh(Complex a);
Complex c_acosh(Complex a);
Complex c_atan(Complex a);
Complex c_atanh(Complex a);
Complex c_recip(Complex a, bool& overflow);
Complex c_cabs(Complex a);
Complex c_abs(Complex a);
Complex c_floor(Complex a);
Complex c_ceil(Complex a);
Complex c_trunc(Complex a);
Complex c_round(Complex a);

// Every function a formula can name or fn1..fn4 can stand for, by
// FunctionChoice, for callers that pick one at run time.
Complex apply_choice(FunctionChoice f, Complex a, bool& overflow);

}  // namespace tessera::language
