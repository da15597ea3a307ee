/*
 * Checks the complex functions against hand-worked values, the real functions of the C library and
 * std::complex. Results that a special case fixes are compared exactly, while those that pass
 * through rounded steps get a tolerance of 1e-12. The functions raise the overflow flag but do not
 * lower it, so a test must reset it before it can show that a later call raised it again. Signed
 * zeros are inputs in their own right here, since they choose the branch of the inverse functions.
 */
#include "language/complex_math.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <complex>
#include <string>

namespace tessera::language {
namespace {

const double kPi = 4 * std::atan(1.0);

// The argument is copied to a_ first, so a call passed in runs once although both parts are
// checked; the do/while makes the two checks one statement.
#define EXPECT_COMPLEX_NEAR(actual, ex, ey)                         \
  do {                                                              \
    Complex a_ = (actual);                                          \
    EXPECT_NEAR(a_.x, (ex), 1e-12) << #actual << " real part";      \
    EXPECT_NEAR(a_.y, (ey), 1e-12) << #actual << " imaginary part"; \
  } while (0)

TEST(ComplexMathTest, ProductSkipsTermsOfAZeroImaginaryPart) {
  // The three products take c_mul's three paths: in full, 1*3 - 2*4 = -5 and 1*4 + 2*3 = 10; then
  // a real second operand, then a real first one.
  EXPECT_EQ(c_mul({1, 2}, {3, 4}), (Complex{-5, 10}));
  EXPECT_EQ(c_mul({1, 2}, {3, 0}), (Complex{3, 6}));
  EXPECT_EQ(c_mul({3, 0}, {1, 2}), (Complex{3, 6}));
  // No 0*inf: the imaginary part of (inf,0)*(2,0) stays 0.
  Complex big = c_mul({INFINITY, 0}, {2, 0});
  EXPECT_EQ(big.y, 0);
}

TEST(ComplexMathTest, DivisionByZeroRaisesOverflow) {
  bool overflow = false;
  // The full quotient goes through the reciprocal: the squared modulus is 25, so u = 0.12 and v =
  // -0.16, giving 0.12 + 0.32 = 0.44 and -0.16 + 0.24 = 0.08. The real divisor on the next line
  // divides each part directly.
  EXPECT_COMPLEX_NEAR(c_div({1, 2}, {3, 4}, overflow), 0.44, 0.08);
  EXPECT_EQ(c_div({1, 2}, {2, 0}, overflow), (Complex{0.5, 1}));
  EXPECT_FALSE(overflow);
  EXPECT_EQ(c_div({1, 2}, {0, 0}, overflow), (Complex{1e300, 1e300}));
  EXPECT_TRUE(overflow);
  overflow = false;
  c_div({1, 2}, {1e-200, 0}, overflow);  // the squared modulus underflows
  EXPECT_TRUE(overflow);
}

TEST(ComplexMathTest, PowersGoThroughExpAndLog) {
  bool overflow = false;
  EXPECT_EQ(c_pow({3, 4}, {0, 0}, overflow, 0), (Complex{1, 0}));
  // An exponent of exactly 1 hands the base back before any logarithm is taken, so the comparison
  // can be exact.
  EXPECT_EQ(c_pow({3, 4}, {1, 0}, overflow, 0), (Complex{3, 4}));
  EXPECT_COMPLEX_NEAR(c_pow({2, 0}, {2, 0}, overflow, 0), 4, 0);
  // The logarithm of -1 is (0, pi); half of it is (0, pi/2), and exp turns that into (cos(pi/2),
  // sin(pi/2)) = i.
  EXPECT_COMPLEX_NEAR(c_pow({-1, 0}, {0.5, 0}, overflow, 0), 0, 1);
  EXPECT_COMPLEX_NEAR(c_pow({0, 1}, {2, 0}, overflow, 0), -1, 0);
  // The logarithm of i is (0, pi/2), and times i it is (-pi/2, 0), so the power is real, about
  // 0.2079.
  Complex i_to_i = c_pow({0, 1}, {0, 1}, overflow, 0);
  EXPECT_COMPLEX_NEAR(i_to_i, std::exp(-kPi / 2), 0);
  EXPECT_FALSE(overflow);
  // An infinite base: the real exponent's zero imaginary part spares the
  // term 0*inf, so the power stays (inf, 0) instead of turning into NaN.
  EXPECT_EQ(c_pow({INFINITY, 0}, {2, 0}, overflow, 0), (Complex{INFINITY, 0}));
  // The angle atan2(1, inf) is 0, so the logarithm is (inf, 0) and the finite imaginary part of
  // the base leaves no trace.
  EXPECT_EQ(c_pow({INFINITY, 1}, {3, 0}, overflow, 0), (Complex{INFINITY, 0}));
  EXPECT_FALSE(overflow);
  // z^2 is not z*z: the rounding of exp(2 log z) shows.
  Complex z{0.3, 0.7};
  Complex squared = c_pow(z, {2, 0}, overflow, 0);
  EXPECT_COMPLEX_NEAR(squared, c_mul(z, z).x, c_mul(z, z).y);
}

TEST(ComplexMathTest, ZeroToAPowerDependsOnTheVersion) {
  bool overflow = false;
  // Version 0 is the current program, so a zero base raises overflow whatever the exponent; even
  // 0^0 gives 0 rather than 1.
  EXPECT_EQ(c_pow({0, 0}, {2, 0}, overflow, 0), (Complex{0, 0}));
  EXPECT_TRUE(overflow);
  overflow = false;
  EXPECT_EQ(c_pow({0, 0}, {0, 0}, overflow, 1960), (Complex{0, 0}));
  EXPECT_TRUE(overflow);
  overflow = false;
  EXPECT_EQ(c_pow({0, 0}, {0, 0}, overflow, 100), (Complex{0, 0}));  // ID 1.0
  EXPECT_TRUE(overflow);
  overflow = false;
  // Before 1900 the old rule holds: 0^0 is 1, other powers of zero are 0, and neither call touches
  // the flag that was just reset.
  EXPECT_EQ(c_pow({0, 0}, {0, 0}, overflow, 1730), (Complex{1, 0}));
  EXPECT_EQ(c_pow({0, 0}, {2, 0}, overflow, 1730), (Complex{0, 0}));
  EXPECT_FALSE(overflow);
}

TEST(ComplexMathTest, ExpAndLog) {
  EXPECT_COMPLEX_NEAR(c_exp({0, kPi}), -1, 0);
  EXPECT_EQ(c_exp({1, 0}), (Complex{std::exp(1.0), 0}));
  // std::exp(-700) is about 1e-304, not zero; the exact zero comes from the cutoff below -690.
  EXPECT_EQ(c_exp({-700, 1}), (Complex{0, 0}));
  EXPECT_EQ(c_log({0, 0}), (Complex{0, 0}));
  EXPECT_EQ(c_log({std::exp(1.0), 0}), (Complex{1, 0}));
  EXPECT_COMPLEX_NEAR(c_log({-1, 0}), 0, kPi);
  EXPECT_COMPLEX_NEAR(c_log({0, 1}), 0, kPi / 2);
  EXPECT_COMPLEX_NEAR(c_log({3, 4}), std::log(5.0), std::atan2(4.0, 3.0));
  // Values that are not finite give the fixed parts, not NaN.
  EXPECT_EQ(c_log({INFINITY, 1}), (Complex{0.5, 1}));
  // The two parts are guarded separately: a squared modulus that is not finite gives 0.5, and a
  // component that is not finite gives the angle 1.
  EXPECT_EQ(c_log({NAN, 1}), (Complex{0.5, 1}));
}

TEST(ComplexMathTest, Trigonometry) {
  EXPECT_COMPLEX_NEAR(c_sin({1, 0}), std::sin(1.0), 0);
  EXPECT_COMPLEX_NEAR(c_sin({0, 1}), 0, std::sinh(1.0));
  EXPECT_COMPLEX_NEAR(c_cos({0, 1}), std::cosh(1.0), 0);
  EXPECT_COMPLEX_NEAR(c_sinh({1, 0}), std::sinh(1.0), 0);
  EXPECT_COMPLEX_NEAR(c_cosh({0, 1}), std::cos(1.0), 0);
  std::complex<double> w = std::cos(std::complex<double>(1, 1));
  EXPECT_COMPLEX_NEAR(c_cos({1, 1}), w.real(), w.imag());
  EXPECT_COMPLEX_NEAR(c_cosxx({1, 1}), w.real(), -w.imag());
  std::complex<double> s = std::sinh(std::complex<double>(0.5, -2));
  EXPECT_COMPLEX_NEAR(c_sinh({0.5, -2}), s.real(), s.imag());
  // Guarded: a non-finite angle counts as 0 (sine) or 1 (cosine), an
  // infinite hyperbolic value as 1.
  EXPECT_EQ(c_sin({INFINITY, 0}), (Complex{0, 0}));
  // cosh(1000) and sinh(1000) exceed a double and count as 1, leaving sin(0)*1 = 0 and cos(0)*1 =
  // 1.
  EXPECT_EQ(c_sin({0, 1000}), (Complex{0, 1}));
  EXPECT_EQ(c_cosh({1000, 0}), (Complex{1, 0}));
}

TEST(ComplexMathTest, TangentsUseTheDoubledArgument) {
  bool overflow = false;
  // For a real argument the formula is sin(1) / (cos(1) + cosh(0)), which equals tan(0.5) by the
  // half-angle identity.
  EXPECT_COMPLEX_NEAR(c_tan({0.5, 0}, overflow), std::tan(0.5), 0);
  EXPECT_COMPLEX_NEAR(c_tanh({0.5, 0}, overflow), std::tanh(0.5), 0);
  EXPECT_COMPLEX_NEAR(c_cotan({0.5, 0}, overflow), 1 / std::tan(0.5), 0);
  EXPECT_COMPLEX_NEAR(c_cotanh({0.5, 0}, overflow), 1 / std::tanh(0.5), 0);
  std::complex<double> t = std::tan(std::complex<double>(0.3, 0.4));
  EXPECT_COMPLEX_NEAR(c_tan({0.3, 0.4}, overflow), t.real(), t.imag());
  EXPECT_FALSE(overflow);
  // Doubled, the argument is pi, and cos(pi) + cosh(0) = -1 + 1 = 0, so the result is the doubled
  // argument (pi, 0) and not a quotient.
  EXPECT_EQ(c_tan({kPi / 2, 0}, overflow), (Complex{kPi, 0}));
  EXPECT_TRUE(overflow);
  overflow = false;
  EXPECT_EQ(c_cotan({0, 0}, overflow), (Complex{0, 0}));
  EXPECT_TRUE(overflow);
}

TEST(ComplexMathTest, RootsAndInverses) {
  EXPECT_EQ(c_sqrt({0, 0}), (Complex{0, 0}));
  EXPECT_COMPLEX_NEAR(c_sqrt({4, 0}), 2, 0);
  // The fourth root of 16 is the modulus 2 and half the angle pi is the direction, hence 2i up to
  // the rounding of cos(pi/2).
  EXPECT_COMPLEX_NEAR(c_sqrt({-4, 0}), 0, 2);
  EXPECT_COMPLEX_NEAR(c_sqrt({0, 2}), 1, 1);
  EXPECT_COMPLEX_NEAR(c_asin({0.5, 0}), std::asin(0.5), 0);
  EXPECT_COMPLEX_NEAR(c_acos({0.5, 0}), std::acos(0.5), 0);
  EXPECT_COMPLEX_NEAR(c_asinh({1, 0}), std::asinh(1.0), 0);
  EXPECT_COMPLEX_NEAR(c_acosh({2, 0}), std::acosh(2.0), 0);
  EXPECT_EQ(c_atan({0, 0}), (Complex{0, 0}));
  EXPECT_EQ(c_atan({1, 0}), (Complex{std::atan(1.0), 0}));
  // A purely imaginary argument is handed to c_atanh as the real number 0.5 and the result is
  // turned by i.
  EXPECT_COMPLEX_NEAR(c_atan({0, 0.5}), 0, std::atanh(0.5));
  std::complex<double> a = std::atan(std::complex<double>(1, 1));
  EXPECT_COMPLEX_NEAR(c_atan({1, 1}), a.real(), a.imag());
  EXPECT_EQ(c_atanh({0, 1}), (Complex{0, std::atan(1.0)}));
  // At the poles 1 and -1 c_atanh returns its argument, where the logarithm formula would divide
  // by zero.
  EXPECT_EQ(c_atanh({1, 0}), (Complex{1, 0}));
  EXPECT_COMPLEX_NEAR(c_atanh({0.5, 0}), std::atanh(0.5), 0);
  std::complex<double> h = std::atanh(std::complex<double>(0.5, 0.5));
  EXPECT_COMPLEX_NEAR(c_atanh({0.5, 0.5}), h.real(), h.imag());
  std::complex<double> s = std::asin(std::complex<double>(0.3, 0.2));
  EXPECT_COMPLEX_NEAR(c_asin({0.3, 0.2}), s.real(), s.imag());
}

// On the cuts the sign of a zero part picks the branch: asin of (x, +0)
// beyond 1 has the positive imaginary part and asin of (x, -0) its
// conjugate, as with C's casin (the successor's pictures show the first);
// the others follow their definitions through sqrt, log and the quotient
// (a positive real's log has the imaginary part +0 whatever sign it came
// with, and a quotient by a negative real flips a zero's sign).
TEST(ComplexMathTest, InverseFunctionsOnTheirCuts) {
  // The plain function pointer fits only functions without an overflow parameter, which all
  // five-odd inverses here are.
  struct Case {
    const char* name;
    Complex (*f)(Complex);
    Complex at;
    Complex value;
  };
  // Beyond 1 the arcsine has the real part pi/2 and the height acosh(x), about 0.3447 for 1.06.
  const double a106 = std::acosh(1.06), a25 = std::acosh(2.5), h = kPi / 2;
  const double t106 = std::atanh(1 / 1.06);  // atanh(x) = atanh(1/x) + i*pi/2 beyond 1
  // Two traces show how a zero's sign travels. For asin(1.06, +0), 1 - z*z is (-0.1236, -0), its
  // root is about -0.3516i, and adding 1.06i leaves 0.7084i; the log is (-0.3447, pi/2), and times
  // -i that is (pi/2, 0.3447). For atanh(1.06, +0), the quotient (2.06, 0) / (-0.06, -0) is
  // (-34.33, -0), whose angle is -pi, so half the log is (1.768, -pi/2).
  for (const Case& c : {
           Case{"asin", c_asin, {1.06, 0.0}, {h, a106}},
           Case{"asin", c_asin, {1.06, -0.0}, {h, -a106}},
           Case{"asin", c_asin, {-1.06, 0.0}, {-h, a106}},
           Case{"asin", c_asin, {-1.06, -0.0}, {-h, -a106}},
           Case{"asin", c_asin, {2.5, 0.0}, {h, a25}},
           Case{"asin", c_asin, {2.5, -0.0}, {h, -a25}},
           Case{"asin", c_asin, {-2.5, 0.0}, {-h, a25}},
           Case{"acos", c_acos, {1.06, 0.0}, {0, -a106}},
           Case{"acos", c_acos, {1.06, -0.0}, {0, -a106}},
           Case{"acos", c_acos, {-1.06, 0.0}, {kPi, a106}},
           Case{"acos", c_acos, {-1.06, -0.0}, {kPi, a106}},
           Case{"acos", c_acos, {0.5, 0.0}, {kPi / 3, 0}},
           Case{"acos", c_acos, {0.5, -0.0}, {-kPi / 3, 0}},
           Case{"acosh", c_acosh, {0.5, 0.0}, {0, kPi / 3}},
           Case{"acosh", c_acosh, {0.5, -0.0}, {0, -kPi / 3}},
           Case{"acosh", c_acosh, {-1.06, 0.0}, {-a106, kPi}},
           Case{"acosh", c_acosh, {-1.06, -0.0}, {-a106, kPi}},
           Case{"asinh", c_asinh, {0.0, 1.06}, {a106, h}},
           Case{"asinh", c_asinh, {-0.0, 1.06}, {-a106, h}},
           Case{"asinh", c_asinh, {0.0, -1.06}, {a106, -h}},
           Case{"asinh", c_asinh, {-0.0, -1.06}, {-a106, -h}},
           Case{"atanh", c_atanh, {1.06, 0.0}, {t106, -h}},
           Case{"atanh", c_atanh, {1.06, -0.0}, {t106, h}},
           Case{"atanh", c_atanh, {-1.06, 0.0}, {-t106, h}},
           Case{"atanh", c_atanh, {-1.06, -0.0}, {-t106, -h}},
           Case{"atan", c_atan, {0.0, 1.06}, {h, t106}},
           Case{"atan", c_atan, {0.0, -1.06}, {-h, -t106}},
       }) {
    Complex v = c.f(c.at);
    // signbit is needed because -0.0 < 0 is false; without it the rows for +0 and -0 would be hard
    // to tell apart in a failure.
    std::string where = std::string(c.name) + "(" + std::to_string(c.at.x) +
                        (std::signbit(c.at.y) ? ", -" : ", +") + std::to_string(std::fabs(c.at.y)) +
                        ")";
    EXPECT_NEAR(v.x, c.value.x, 1e-12) << where << " real part";
    EXPECT_NEAR(v.y, c.value.y, 1e-12) << where << " imaginary part";
  }
}

TEST(ComplexMathTest, TheSmallFunctions) {
  bool overflow = false;
  EXPECT_EQ(c_recip({2, 0}, overflow), (Complex{0.5, -0.0}));
  EXPECT_EQ(c_recip({0, 2}, overflow), (Complex{0, -0.5}));
  EXPECT_FALSE(overflow);
  // Zero has no reciprocal, so the argument itself comes back and only the flag reports it.
  EXPECT_EQ(c_recip({0, 0}, overflow), (Complex{0, 0}));
  EXPECT_TRUE(overflow);
  EXPECT_EQ(c_cabs({3, 4}), (Complex{5, 0}));
  EXPECT_EQ(c_abs({-1, -2}), (Complex{1, 2}));
  EXPECT_EQ(c_floor({1.5, -1.5}), (Complex{1, -2}));
  EXPECT_EQ(c_ceil({1.5, -1.5}), (Complex{2, -1}));
  EXPECT_EQ(c_trunc({1.7, -1.7}), (Complex{1, -1}));
  // Both parts fail the range check, NaN because its comparisons are false, and become INT_MIN.
  EXPECT_EQ(c_trunc({1e20, NAN}), (Complex{double(INT_MIN), double(INT_MIN)}));
  EXPECT_EQ(c_round({2.5, 3.4}), (Complex{3, 3}));
  // Rounding is floor(x + 0.5), so halves go up: -2.5 becomes -2, where std::round would give -3.
  EXPECT_EQ(c_round({-2.5, -0.4}), (Complex{-2, 0}));
  EXPECT_EQ(c_sqr({3, 4}), (Complex{-7, 24}));
  EXPECT_EQ(c_modulus({3, 4}), (Complex{25, 0}));
  EXPECT_EQ(apply_choice(FunctionChoice::flip, {4, 5}, overflow), (Complex{5, 4}));
  EXPECT_EQ(apply_choice(FunctionChoice::conj, {4, 5}, overflow), (Complex{4, -5}));
  EXPECT_EQ(apply_choice(FunctionChoice::ident, {4, 5}, overflow), (Complex{4, 5}));
  EXPECT_EQ(apply_choice(FunctionChoice::zero, {4, 5}, overflow), (Complex{0, 0}));
  EXPECT_EQ(apply_choice(FunctionChoice::one, {4, 5}, overflow), (Complex{1, 0}));
}

TEST(ComplexMathTest, Versions) {
  EXPECT_FALSE(version_before(0, 1900));
  EXPECT_FALSE(version_before(101, 1900));  // the successor's 1.1
  EXPECT_TRUE(version_before(1730, 1900));
  // The comparison is strict: 1900 itself already follows the newer rules.
  EXPECT_FALSE(version_before(1900, 1900));
}

}  // namespace
}  // namespace tessera::language
