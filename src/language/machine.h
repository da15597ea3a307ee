// What the drawing code asks of a compiled formula: one Machine per thread
// runs a formula's init and loop sections for one pixel after another. The
// drawing code either runs the per-pixel loop itself (run_init, then
// run_loop until it stops) or, for the plain loop of most pictures, lets
// the machine run a whole orbit with its periodicity check (run_orbit) and
// colours the result itself.
//
// Variables live as long as the machine: they are NOT cleared between
// pixels (a formula that reads a variable before setting it sees what the
// previous pixel left), only by reset_variables(), which the drawing code
// calls at the start of a picture and of every work-list item.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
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
  sin,
  cosxx,
  sinh,
  cosh,
  exp,
  log,
  sqr,
  recip,
  ident,
  cos,
  tan,
  tanh,
  cotan,
  cotanh,
  flip,
  conj,
  zero,
  asin,
  asinh,
  acos,
  acosh,
  atan,
  atanh,
  cabs,
  abs,
  sqrt,
  floor,
  ceil,
  trunc,
  round,
  one,
};

// Values that stay the same for a whole picture.
struct ImageValues {
  std::array<Complex, 5> p{};  // p1 .. p5
  std::array<FunctionChoice, 4> fn{FunctionChoice::sin, FunctionChoice::sqr, FunctionChoice::sinh,
                                   FunctionChoice::cosh};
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

// rand: a 15-bit linear congruential generator feeding 64 bits (an unsigned
// long on 64-bit Linux, on every system) that each draw shifts and mixes.
struct RandomState {
  std::uint32_t state = 0;
  std::uint64_t num = 0;
  bool seeded = false;

  std::uint32_t next15() {
    state = state * 214013u + 2531011u;
    return (state >> 16) & 32767u;
  }
  std::uint64_t next_num() {
    num = ((num << 15) + next15()) ^ num;
    return num;
  }
  Complex draw() {
    double x = double(next_num() >> 16) / 65536.0;
    double y = double(next_num() >> 16) / 65536.0;
    return {x, y};
  }
  // srand(a): a new sequence from a.
  void seed(Complex a);
};

// Distance estimation's derivative of the orbit, stepped before each run of
// the loop section with the z that enters it: d (starting at 1) becomes
// 2*w*d + 1, as 2*(w.x*d.x - w.y*d.y) + 1 and 2*(w.y*d.x + w.x*d.y).
struct Derivative {
  Complex d{1, 0};
  // False when a part has grown beyond too_big.
  bool step(Complex w, double too_big) {
    const double x = 2 * (w.x * d.x - w.y * d.y) + 1;
    const double y = 2 * (w.y * d.x + w.x * d.y);
    d = Complex{x, y};
    return !(std::fabs(x) > too_big || std::fabs(y) > too_big);
  }
};

// What Machine::run_orbit needs besides the pixel: the picture's iteration
// limit and periodicity checking's constants.
struct OrbitParams {
  int maxiter = 150;
  double close = 0;  // a cycle: both parts nearer than this to the saved z
  int incr = 4;      // saves between two doublings of the save interval
  int first_saved_and = 9;
  // Distance estimation, when > 0: the orbit keeps a Derivative, and a part
  // of it beyond this ends the orbit there as escaped, z as it entered.
  double too_big = 0;
};

struct OrbitResult {
  // The escape count (1 .. maxiter-1; 1 when the init section overflowed);
  // the iteration at which the orbit reached maxiter; maxiter when a cycle
  // was caught.
  int count = 0;
  bool inside = false;
  bool caught = false;       // inside because periodicity checking caught a cycle
  int cycle_length = 0;      // when caught: iterations since the z it matched was saved
  int iterations = 0;        // runs of the loop section
  Complex z;                 // z at the end
  Complex derivative{1, 0};  // with OrbitParams::too_big: the derivative at the end
  friend bool operator==(const OrbitResult&, const OrbitResult&) = default;
};

// How a machine runs a formula: as native code where this build can make
// it (and falling back to the interpreter where it cannot), or always
// interpreted.
enum class Engine : std::uint8_t { native, interpreter };

class Program;     // a parsed and compiled formula (program.h)
struct Step;       // one step of its code, as this machine runs it
class NativeCode;  // the same as machine code (jit.h)
struct JitFrame;

using NativeEntry = void (*)(JitFrame*);
// A whole orbit: the frame, the picture's parameters, where the result goes,
// old, then pixel, whitesq and scrnpix part by part.
using NativeOrbitEntry = void (*)(JitFrame*, const OrbitParams*, OrbitResult*, int, double, double,
                                  double, double, double, double);

// The hot calls (begin_pixel, run_loop, z, overflow) are inline: the
// drawing code calls them once per pixel or iteration.
class Machine {
 public:
  explicit Machine(std::shared_ptr<const Program> program, Engine engine = Engine::native);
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
  void run_init() {
    if (native_init_)
      run_native(native_init_);
    else
      run(init_begin_);
  }
  // Runs the loop section once (rand gets its next value first when the
  // formula uses it) and returns the value of its last statement: the
  // iteration goes on while its real part is not 0.
  Complex run_loop() {
    if (draws_rand_ && random_.seeded) v_[kRand] = random_.draw();
    if (native_loop_)
      run_native(native_loop_);
    else
      run(loop_begin_);
    return v_[result_slot_];
  }
  Complex z() const { return v_[kZ]; }
  bool overflow() const { return overflow_; }
  // Any slot's value (Program::variable_slot), for tests and tools.
  Complex slot(std::uint32_t index) const { return v_[index]; }

  // A whole pixel: begin_pixel, run_init, then run_loop until the orbit
  // escapes (overflow, or the loop's value has real part 0), reaches
  // maxiter or periodicity checking catches a cycle, which looks at the
  // iterations after `old` only (INT_MAX: no checking). The same as those
  // calls in a loop, with z kept in registers from iteration to iteration
  // when the formula runs as native code. The pixel's values come by value
  // so that they reach the code in registers.
  OrbitResult run_orbit(Complex pixel, Complex whitesq, Complex scrnpix, int old,
                        const OrbitParams& params);

  // Whether this machine runs the formula as native code.
  bool native() const { return native_orbit_ != nullptr; }

 private:
  // Slots of the predefined variables the machine itself sets.
  static constexpr std::size_t kPixel = 0, kZ = 3, kLastSqr = 4, kRand = 7, kWhitesq = 9,
                               kScrnpix = 10;

  void run(std::uint32_t begin);
  void run_native(NativeEntry entry);
  void run_orbit_interpreted(Complex pixel, Complex whitesq, Complex scrnpix, int old,
                             const OrbitParams& params, OrbitResult& result);
  void choose_native_code();

  std::shared_ptr<const Program> program_;
  std::unique_ptr<Step[]> code_;  // the program's code with fn1..fn4 chosen
  std::unique_ptr<Complex[]> slots_;
  Complex* v_ = nullptr;  // slots_.get()
  ImageValues values_;
  RandomState random_;
  std::uint32_t init_begin_ = 0, loop_begin_ = 0, result_slot_ = 0;
  bool draws_rand_ = false;
  bool overflow_ = false;
  Engine engine_ = Engine::native;
  // Native code for the picture's fn1..fn4 (null: interpreted).
  std::shared_ptr<const NativeCode> native_;
  std::array<FunctionChoice, 4> native_fn_{};
  bool native_tried_ = false;
  NativeEntry native_init_ = nullptr, native_loop_ = nullptr;
  NativeOrbitEntry native_orbit_ = nullptr;
  NativeOrbitEntry native_orbit_derivative_ = nullptr;
  bool native_derivative_tried_ = false;
  std::unique_ptr<JitFrame> frame_;  // what native code reads besides the slots
};

}  // namespace tessera::language
