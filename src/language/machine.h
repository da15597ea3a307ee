// What the drawing code asks of a compiled formula: one Machine per thread
// runs a formula's init and loop sections for one pixel after another. The
// per-pixel loop itself (iteration count, escape test, periodicity, inside
// and outside colouring) belongs to the drawing code; the machine only runs
// statements and keeps the formula's variables.
//
// Variables live as long as the machine: they are NOT cleared between
// pixels (a formula that reads a variable before setting it sees what the
// previous pixel left), only by reset_variables(), which the drawing code
// calls at the start of a picture and of every work-list item.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace tessera::language {

// A complex value as the formula language computes with it: two doubles,
// each operation rounded as written (no fused multiply-add).
struct Complex {
  double x = 0;
  double y = 0;
  friend bool operator==(const Complex&, const Complex&) = default;
};

// The choices a parameter set may give fn1 to fn4.
enum class FunctionChoice : std::uint8_t {
  sin, cosxx, sinh, cosh, exp, log, sqr, recip, ident, cos, tan, tanh, cotan, cotanh, flip,
  conj, zero, asin, asinh, acos, acosh, atan, atanh, cabs, abs, sqrt, floor, ceil, trunc,
  round, one,
};

// Values that stay the same for a whole picture.
struct ImageValues {
  std::array<Complex, 5> p{};  // p1 .. p5
  std::array<FunctionChoice, 4> fn{FunctionChoice::sin, FunctionChoice::sqr,
                                   FunctionChoice::sinh, FunctionChoice::cosh};
  Complex maxit;    // (maxiter, 0)
  Complex scrnmax;  // (width, height)
  Complex center;
  Complex magxmag;
  Complex rotskew;
  Complex ismand{1, 0};
  // rand: seeded from this value when the formula does not call srand.
  std::uint32_t random_seed = 0;
  // Fractint version the picture follows (e.g. 1960 for 19.60; 0 for the
  // current one): decides the few operations whose results changed.
  int version = 0;
};

class Program;  // a parsed and compiled formula (program.h)

class Machine {
 public:
  explicit Machine(std::shared_ptr<const Program> program);
  ~Machine();
  Machine(Machine&&) noexcept;
  Machine& operator=(Machine&&) noexcept;

  // Sets the picture's values and resets the variables.
  void begin_image(const ImageValues& values);
  // Every variable, z included, back to 0; predefined values as the
  // picture set them.
  void reset_variables();
  // Starts a pixel: clears the overflow flag, sets pixel, whitesq and
  // scrnpix.
  void begin_pixel(Complex pixel, Complex whitesq, Complex scrnpix);
  // Runs the init section (nothing when the formula has none).
  void run_init();
  // Runs the loop section once (rand gets its next value first when the
  // formula uses it) and returns the value of its last statement: the
  // iteration goes on while its real part is not 0.
  Complex run_loop();
  Complex z() const;
  bool overflow() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tessera::language
