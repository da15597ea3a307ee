#include "language/complex_math.h"

#include <climits>
#include <cmath>

namespace tessera::language {
namespace {

// The real functions behind the complex ones never hand a NaN on: an angle
// that is not finite counts as 0 for sine and 1 for cosine, and a
// hyperbolic value that is or would be infinite counts as 1.
double g_sin(double x) { return std::isfinite(x) ? std::sin(x) : 0.0; }
double g_cos(double x) { return std::isfinite(x) ? std::cos(x) : 1.0; }
// The result is tested as well as the argument, since sinh(1000) is infinite although 1000 is not.
// The replacement is 1 for either sign: sinh(-1000) also gives 1.
double g_sinh(double x) {
  if (!std::isfinite(x)) return 1.0;
  double r = std::sinh(x);
  return std::isfinite(r) ? r : 1.0;
}
double g_cosh(double x) {
  if (!std::isfinite(x)) return 1.0;
  double r = std::cosh(x);
  return std::isfinite(r) ? r : 1.0;
}

// The logarithm that powers use: exact for positive reals, else from the
// modulus and the angle.
Complex pow_log(Complex a) {
  // Keeps the imaginary part exactly 0, so a positive real base with a real exponent stays on the
  // real branch of c_exp.
  if (a.y == 0 && a.x > 0) return {std::log(a.x), 0};
  return {0.5 * std::log(a.x * a.x + a.y * a.y), std::atan2(a.y, a.x)};
}

constexpr Complex kOne{1, 0};
constexpr Complex kI{0, 1};
constexpr Complex kMinusI{0, -1};

// The 1 of the inverse functions' definitions is a real number, and sums
// with it are written out by hand: they touch only the real part, and a real
// number less a complex one negates the imaginary part. So the sign of a
// zero imaginary part survives, and it picks the branch of the square root
// and the logarithm: 1 - z*z of a real z beyond 1 has the imaginary part -0,
// not 0 - 0 = +0, which makes asin(1.06) (pi/2, +0.3447), the conjugate of
// asin((1.06, -0)), as the successor draws it. (z - 1 as a complex
// difference already keeps the sign: y - 0 is y.)
Complex plus_real(Complex a, double r) { return {a.x + r, a.y}; }
Complex real_minus(double r, Complex a) { return {r - a.x, -a.y}; }

// Truncation to a C int as the x86 conversion does it: values it cannot
// hold become INT_MIN.
double to_int(double v) {
  // Written as a negated range so that NaN, which fails both comparisons, also becomes INT_MIN.
  // The bounds are exclusive because -2147483648.5 still truncates to a value that fits.
  if (!(v > -2147483649.0 && v < 2147483648.0)) return double(INT_MIN);
  return double(int(v));
}

}  // namespace

Complex c_pow(Complex a, Complex b, bool& overflow, int version) {
  if (a.x == 0 && a.y == 0) {
    if (version_before(version, 1900)) return (b.x == 0 && b.y == 0) ? kOne : Complex{};
    overflow = true;
    return {};
  }
  if (b.x == 0 && b.y == 0) return kOne;
  if (b.x == 1 && b.y == 0) return a;
  // The logarithm is the product's first operand: a real exponent is then
  // the operand whose zero imaginary part spares terms, so log(inf) times
  // 2 is (inf, 0), not (inf, 0*inf) = (inf, NaN), and z^2 of a z that has
  // just overflowed is infinite for one more iteration before NaNs end
  // the orbit, as the successor counts it. (Finite values are the same
  // either way.)
  return c_exp(c_mul(pow_log(a), b));
}

Complex c_exp(Complex a) {
  // exp(-700) is about 1e-304 and still representable; the cut makes it exactly 0.
  double e = a.x < -690 ? 0.0 : std::exp(a.x);
  // Without this branch a large real argument would compute inf * sin(0), which is NaN.
  if (a.y == 0) return {e, 0};
  return {e * std::cos(a.y), e * std::sin(a.y)};
}

Complex c_log(Complex a) {
  if (a.x == 0 && a.y == 0) return {};
  if (a.y == 0 && a.x > 0) return {std::log(a.x), 0};
  double m = a.x * a.x + a.y * a.y;
  // The squared modulus can overflow for finite parts: (1e200, 1) gets the fixed real part 0.5.
  // The angle has its own test and is still computed for that argument.
  double re = (std::isfinite(m) && m > 0) ? 0.5 * std::log(m) : 0.5;
  double im = (std::isfinite(a.x) && std::isfinite(a.y)) ? std::atan2(a.y, a.x) : 1.0;
  return {re, im};
}

Complex c_sin(Complex a) { return {g_sin(a.x) * g_cosh(a.y), g_cos(a.x) * g_sinh(a.y)}; }
Complex c_cos(Complex a) { return {g_cos(a.x) * g_cosh(a.y), -g_sin(a.x) * g_sinh(a.y)}; }
Complex c_cosxx(Complex a) {
  Complex c = c_cos(a);
  return {c.x, -c.y};
}
Complex c_sinh(Complex a) { return {g_sinh(a.x) * g_cos(a.y), g_cosh(a.x) * g_sin(a.y)}; }
Complex c_cosh(Complex a) { return {g_cosh(a.x) * g_cos(a.y), g_sinh(a.x) * g_sin(a.y)}; }

// tan, tanh, cotan and cotanh work on the doubled argument; a denominator
// too small to divide by raises overflow and leaves the doubled argument.
Complex c_tan(Complex a, bool& overflow) {
  double x2 = 2 * a.x, y2 = 2 * a.y;
  // Zero where tan has a pole: at (pi/2, 0) it is cos(pi) + cosh(0) = -1 + 1.
  double d = g_cos(x2) + g_cosh(y2);
  if (std::fabs(d) <= DBL_MIN) {
    overflow = true;
    return {x2, y2};
  }
  return {g_sin(x2) / d, g_sinh(y2) / d};
}

Complex c_tanh(Complex a, bool& overflow) {
  double x2 = 2 * a.x, y2 = 2 * a.y;
  double d = g_cosh(x2) + g_cos(y2);
  if (std::fabs(d) <= DBL_MIN) {
    overflow = true;
    return {x2, y2};
  }
  return {g_sinh(x2) / d, g_sin(y2) / d};
}

Complex c_cotan(Complex a, bool& overflow) {
  double x2 = 2 * a.x, y2 = 2 * a.y;
  // The difference moves the pole to the origin, where cosh(0) - cos(0) is 0.
  double d = g_cosh(y2) - g_cos(x2);
  if (std::fabs(d) <= DBL_MIN) {
    overflow = true;
    return {x2, y2};
  }
  return {g_sin(x2) / d, -g_sinh(y2) / d};
}

Complex c_cotanh(Complex a, bool& overflow) {
  double x2 = 2 * a.x, y2 = 2 * a.y;
  double d = g_cosh(x2) - g_cos(y2);
  if (std::fabs(d) <= DBL_MIN) {
    overflow = true;
    return {x2, y2};
  }
  return {g_sinh(x2) / d, -g_sin(y2) / d};
}

Complex c_sqrt(Complex a) {
  if (a.x == 0 && a.y == 0) return {};
  // The fourth root of the squared modulus is the root of the modulus. For (-4, 0) that is 2 with
  // half angle pi/2, giving (0, 2).
  double r = std::sqrt(std::sqrt(a.x * a.x + a.y * a.y));
  double t = std::atan2(a.y, a.x) / 2;
  return {r * std::cos(t), r * std::sin(t)};
}

// The inverse functions through logarithms and square roots, each step with
// the operations above.
Complex c_asin(Complex a) {
  Complex root = c_sqrt(real_minus(1, c_mul(a, a)));
  return c_mul(kMinusI, c_log(c_add(c_mul(kI, a), root)));
}

Complex c_acos(Complex a) {
  Complex root = c_sqrt(c_sub(c_mul(a, a), kOne));
  return c_mul(kMinusI, c_log(c_add(a, root)));
}

Complex c_asinh(Complex a) {
  Complex root = c_sqrt(plus_real(c_mul(a, a), 1));
  return c_log(c_add(a, root));
}

Complex c_acosh(Complex a) {
  Complex root = c_sqrt(c_sub(c_mul(a, a), kOne));
  return c_log(c_add(a, root));
}

Complex c_atanh(Complex a) {
  if (a.x == 0) return {0, std::atan(a.y)};
  if (std::fabs(a.x) == 1 && a.y == 0) return a;
  if (a.y == 0 && std::fabs(a.x) < 1) return {std::log((1 + a.x) / (1 - a.x)) / 2, 0};
  bool ignored = false;
  Complex l = c_log(c_div(plus_real(a, 1), real_minus(1, a), ignored));
  return {0.5 * l.x, 0.5 * l.y};
}

Complex c_atan(Complex a) {
  if (a.x == 0 && a.y == 0) return {};
  if (a.y == 0) return {std::atan(a.x), 0};
  if (a.x == 0) return c_mul(kI, c_atanh({a.y, 0}));
  bool ignored = false;
  Complex iz = c_mul(kI, a);
  Complex l = c_log(c_div(real_minus(1, iz), plus_real(iz, 1), ignored));
  return {-0.5 * l.y, 0.5 * l.x};
}

Complex c_recip(Complex a, bool& overflow) {
  double m = a.x * a.x + a.y * a.y;
  // Also true for small nonzero arguments whose square underflows, such as (1e-200, 0).
  if (m <= DBL_MIN) {
    overflow = true;
    return a;
  }
  return {a.x / m, -a.y / m};
}

Complex c_cabs(Complex a) { return {std::sqrt(a.x * a.x + a.y * a.y), 0}; }
Complex c_abs(Complex a) { return {std::fabs(a.x), std::fabs(a.y)}; }
Complex c_floor(Complex a) { return {std::floor(a.x), std::floor(a.y)}; }
Complex c_ceil(Complex a) { return {std::ceil(a.x), std::ceil(a.y)}; }
Complex c_trunc(Complex a) { return {to_int(a.x), to_int(a.y)}; }
// Halves go up, not away from zero: 2.5 gives 3 and -2.5 gives -2, where std::round would give -3.
Complex c_round(Complex a) { return {std::floor(a.x + 0.5), std::floor(a.y + 0.5)}; }

Complex apply_choice(FunctionChoice f, Complex a, bool& overflow) {
  using F = FunctionChoice;
  // Only recip and the four tangent functions can raise overflow; the other choices leave the flag
  // as it was.
  switch (f) {
    case F::sin: return c_sin(a);
    case F::cosxx: return c_cosxx(a);
    case F::sinh: return c_sinh(a);
    case F::cosh: return c_cosh(a);
    case F::exp: return c_exp(a);
    case F::log: return c_log(a);
    case F::sqr: return c_sqr(a);
    case F::recip: return c_recip(a, overflow);
    case F::ident: return a;
    case F::cos: return c_cos(a);
    case F::tan: return c_tan(a, overflow);
    case F::tanh: return c_tanh(a, overflow);
    case F::cotan: return c_cotan(a, overflow);
    case F::cotanh: return c_cotanh(a, overflow);
    case F::flip: return {a.y, a.x};
    case F::conj: return {a.x, -a.y};
    case F::zero: return {};
    case F::asin: return c_asin(a);
    case F::asinh: return c_asinh(a);
    case F::acos: return c_acos(a);
    case F::acosh: return c_acosh(a);
    case F::atan: return c_atan(a);
    case F::atanh: return c_atanh(a);
    case F::cabs: return c_cabs(a);
    case F::abs: return c_abs(a);
    case F::sqrt: return c_sqrt(a);
    case F::floor: return c_floor(a);
    case F::ceil: return c_ceil(a);
    case F::trunc: return c_trunc(a);
    case F::round: return c_round(a);
    case F::one: return kOne;
  }
  return a;
}

}  // namespace tessera::language
