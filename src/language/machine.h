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
#include <cstddef>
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

class Program;             // a parsed and compiled formula (program.h)
struct Step;               // one step of its code, as this machine runs it

// The hot calls (begin_pixel, run_loop, z, overflow) are inline: the
// drawing code calls them once per pixel or iteration.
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
  void begin_pixel(Complex pixel, Complex whitesq, Complex scrnpix) {
    overflow_ = false;
    v_[kPixel] = pixel;
    v_[kWhitesq] = whitesq;
    v_[kScrnpix] = scrnpix;
  }
  // Runs the init section (nothing when the formula has none).
  void run_init() { run(init_begin_); }
  // Runs the loop section once (rand gets its next value first when the
  // formula uses it) and returns the value of its last statement: the
  // iteration goes on while its real part is not 0.
  Complex run_loop() {
    if (draws_rand_ && random_.seeded) v_[kRand] = random_.draw();
    run(loop_begin_);
    return v_[result_slot_];
  }
  Complex z() const { return v_[kZ]; }
  bool overflow() const { return overflow_; }

 private:
  // Slots of the predefined variables the machine itself sets.
  static constexpr std::size_t kPixel = 0, kZ = 3, kLastSqr = 4, kRand = 7, kWhitesq = 9,
                               kScrnpix = 10;

  // rand: a 15-bit linear congruential generator feeding an unsigned long
  // (64 bits on Linux) that each draw shifts and mixes.
  struct RandomState {
    std::uint32_t state = 0;
    unsigned long num = 0;
    bool seeded = false;

    std::uint32_t next15() {
      state = state * 214013u + 2531011u;
      return (state >> 16) & 32767u;
    }
    unsigned long next_num() {
      num = ((num << 15) + next15()) ^ num;
      return num;
    }
    Complex draw() {
      double x = double(next_num() >> 16) / 65536.0;
      double y = double(next_num() >> 16) / 65536.0;
      return {x, y};
    }
  };

  void run(std::uint32_t begin);
  void seed_from(Complex a);

  std::shared_ptr<const Program> program_;
  std::unique_ptr<Step[]> code_;  // the program's code with fn1..fn4 chosen
  std::unique_ptr<Complex[]> slots_;
  Complex* v_ = nullptr;  // slots_.get()
  ImageValues values_;
  RandomState random_;
  std::uint32_t init_begin_ = 0, loop_begin_ = 0, result_slot_ = 0;
  bool draws_rand_ = false;
  bool overflow_ = false;
};

}  // namespace tessera::language
