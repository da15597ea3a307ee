#include "language/machine.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "language/complex_math.h"
#include "language/program.h"

namespace tessera::language {
namespace {

// rand: a 15-bit linear congruential generator feeding an unsigned long
// (64 bits here) that each draw shifts and mixes.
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

// A double to a C long as the x86 conversion does it: values it cannot
// hold become LONG_MIN.
long to_long(double v) {
  if (!(v > -9.2233720368547758e18 && v < 9.2233720368547758e18)) return LONG_MIN;
  return long(v);
}

}  // namespace

struct Machine::State {
  std::shared_ptr<const Program> program;
  std::vector<Instruction> code;
  std::vector<Complex> slots;
  ImageValues values;
  RandomState random;
  bool overflow = false;

  void seed_from(Complex a) {
    unsigned long n = (unsigned long)(to_long(a.x * 65536)) ^ (unsigned long)(to_long(a.y * 65536));
    random.num = n;
    random.state = std::uint32_t(n ^ (n >> 16));
    for (int i = 0; i < 3; ++i) random.next15();
    random.seeded = true;
  }

  void run(std::uint32_t begin);
};

// The machine's one loop: every instruction reads its operands before it
// writes its result, so results may go to an operand's slot.
void Machine::State::run(std::uint32_t begin) {
  const Instruction* pc = code.data() + begin;
  Complex* v = slots.data();
  const int version = values.version;
  for (;;) {
    const Instruction& i = *pc;
    switch (i.op) {
      case Code::end: return;
      case Code::copy: v[i.d] = v[i.a]; break;
      case Code::add: v[i.d] = c_add(v[i.a], v[i.b]); break;
      case Code::sub: v[i.d] = c_sub(v[i.a], v[i.b]); break;
      case Code::mul: v[i.d] = c_mul(v[i.a], v[i.b]); break;
      case Code::div: v[i.d] = c_div(v[i.a], v[i.b], overflow); break;
      case Code::pow: v[i.d] = c_pow(v[i.a], v[i.b], overflow, version); break;
      case Code::neg: v[i.d] = c_neg(v[i.a]); break;
      case Code::mod: v[i.d] = c_modulus(v[i.a]); break;
      case Code::eq: v[i.d] = c_bool(v[i.a].x == v[i.b].x); break;
      case Code::ne: v[i.d] = c_bool(v[i.a].x != v[i.b].x); break;
      case Code::lt: v[i.d] = c_bool(v[i.a].x < v[i.b].x); break;
      case Code::le: v[i.d] = c_bool(v[i.a].x <= v[i.b].x); break;
      case Code::gt: v[i.d] = c_bool(v[i.a].x > v[i.b].x); break;
      case Code::ge: v[i.d] = c_bool(v[i.a].x >= v[i.b].x); break;
      case Code::and_: v[i.d] = c_bool(v[i.a].x != 0 && v[i.b].x != 0); break;
      case Code::or_: v[i.d] = c_bool(v[i.a].x != 0 || v[i.b].x != 0); break;
      case Code::jump: pc = code.data() + i.d; continue;
      case Code::jump_if_false:
        if (v[i.a].x == 0) {
          pc = code.data() + i.d;
          continue;
        }
        break;
      case Code::real: v[i.d] = {v[i.a].x, 0}; break;
      case Code::imag: v[i.d] = {v[i.a].y, 0}; break;
      case Code::srand: {
        seed_from(v[i.a]);
        Complex r = random.draw();
        v[std::size_t(Predefined::rand)] = r;
        v[i.d] = r;
        break;
      }
      case Code::sqr_last: {
        Complex a = v[i.a];
        v[std::size_t(Predefined::lastsqr)] = c_modulus(a);
        v[i.d] = c_sqr(a);
        break;
      }
      case Code::sqr_add: v[i.d] = c_add(c_sqr(v[i.a]), v[i.b]); break;
      case Code::mul_add: v[i.d] = c_add(c_mul(v[i.a], v[i.c]), v[i.b]); break;
      case Code::mod_lt: v[i.d] = c_bool(c_modulus(v[i.a]).x < v[i.b].x); break;
      case Code::mod_le: v[i.d] = c_bool(c_modulus(v[i.a]).x <= v[i.b].x); break;
      case Code::mod_gt: v[i.d] = c_bool(c_modulus(v[i.a]).x > v[i.b].x); break;
      case Code::mod_ge: v[i.d] = c_bool(c_modulus(v[i.a]).x >= v[i.b].x); break;
      case Code::fn1:
      case Code::fn2:
      case Code::fn3:
      case Code::fn4:
        // Only before begin_image: the functions are the defaults then.
        v[i.d] = apply_choice(ImageValues{}.fn[int(i.op) - int(Code::fn1)], v[i.a], overflow);
        break;
      default: {
        auto f = FunctionChoice(int(i.op) - int(Code::choice));
        if (f == FunctionChoice::sqr) v[i.d] = c_sqr(v[i.a]);
        else v[i.d] = apply_choice(f, v[i.a], overflow);
        break;
      }
    }
    ++pc;
  }
}

Machine::Machine(std::shared_ptr<const Program> program) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.program = std::move(program);
  const CompiledCode& c = s.program->code();
  s.code = c.code;
  s.slots.assign(c.slot_count, Complex{});
  begin_image(ImageValues{});
}

Machine::~Machine() = default;
Machine::Machine(Machine&&) noexcept = default;
Machine& Machine::operator=(Machine&&) noexcept = default;

void Machine::begin_image(const ImageValues& values) {
  State& s = *state_;
  s.values = values;
  const CompiledCode& c = s.program->code();
  // fn1..fn4 become the picture's functions; sqr keeps setting LastSqr
  // where the formula reads it.
  for (std::size_t k = 0; k < s.code.size(); ++k) {
    Code op = c.code[k].op;
    if (op >= Code::fn1 && op <= Code::fn4) {
      FunctionChoice f = values.fn[int(op) - int(Code::fn1)];
      s.code[k].op = (f == FunctionChoice::sqr && c.uses_lastsqr) ? Code::sqr_last : choice_code(f);
    }
  }
  reset_variables();
}

void Machine::reset_variables() {
  State& s = *state_;
  const CompiledCode& c = s.program->code();
  std::fill(s.slots.begin(), s.slots.end(), Complex{});
  for (std::size_t k = 0; k < c.constants.size(); ++k) s.slots[c.variable_count + k] = c.constants[k];
  const ImageValues& iv = s.values;
  Complex* v = s.slots.data();
  auto set = [&](Predefined p, Complex value) { v[std::size_t(p)] = value; };
  set(Predefined::p1, iv.p[0]);
  set(Predefined::p2, iv.p[1]);
  set(Predefined::p3, iv.p[2]);
  set(Predefined::p4, iv.p[3]);
  set(Predefined::p5, iv.p[4]);
  set(Predefined::pi, {4 * std::atan(1.0), 0});
  set(Predefined::e, {std::exp(1.0), 0});
  set(Predefined::maxit, iv.maxit);
  set(Predefined::scrnmax, iv.scrnmax);
  set(Predefined::center, iv.center);
  set(Predefined::magxmag, iv.magxmag);
  set(Predefined::rotskew, iv.rotskew);
  set(Predefined::ismand, iv.ismand);
  s.random = RandomState{};
  // Without srand the sequence starts from the picture's seed.
  if (c.uses_rand && !c.uses_srand) {
    s.random.state = iv.random_seed;
    s.random.num = iv.random_seed;
    s.random.seeded = true;
  }
  s.overflow = false;
}

void Machine::begin_pixel(Complex pixel, Complex whitesq, Complex scrnpix) {
  State& s = *state_;
  s.overflow = false;
  Complex* v = s.slots.data();
  v[std::size_t(Predefined::pixel)] = pixel;
  v[std::size_t(Predefined::whitesq)] = whitesq;
  v[std::size_t(Predefined::scrnpix)] = scrnpix;
}

void Machine::run_init() {
  State& s = *state_;
  s.run(s.program->code().init_begin);
}

Complex Machine::run_loop() {
  State& s = *state_;
  const CompiledCode& c = s.program->code();
  if (c.uses_rand && s.random.seeded) s.slots[std::size_t(Predefined::rand)] = s.random.draw();
  s.run(c.loop_begin);
  return s.slots[c.result_slot];
}

Complex Machine::z() const { return state_->slots[std::size_t(Predefined::z)]; }
bool Machine::overflow() const { return state_->overflow; }

}  // namespace tessera::language
