#include "language/machine.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "language/complex_math.h"
#include "language/jit.h"
#include "language/program.h"

namespace tessera::language {
namespace {

constexpr FunctionChoice kDefaultFunctions[4] = {FunctionChoice::sin, FunctionChoice::sqr,
                                                 FunctionChoice::sinh, FunctionChoice::cosh};

}  // namespace

void RandomState::seed(Complex a) {
  std::uint64_t n = (std::uint64_t)(truncated_to_long(a.x * 65536)) ^
                    (std::uint64_t)(truncated_to_long(a.y * 65536));
  num = n;
  state = std::uint32_t(n ^ (n >> 16));
  for (int i = 0; i < 3; ++i) next15();
  seeded = true;
}

// An instruction with its operands resolved to the machine's own slots.
// A fused pair keeps its second instruction's place (and skips it), so the
// steps stay numbered as the instructions are.
struct Step {
  Code op = Code::end;
  std::uint32_t target = 0;  // jumps: the step to go to
  Complex* d = nullptr;
  const Complex* a = nullptr;
  const Complex* b = nullptr;
  const Complex* c = nullptr;
  Complex* r = nullptr;        // fused pairs: the comparison's result
  const Complex* k = nullptr;  // and its right operand
};

// Stores a result as two 8-byte stores: a later 8-byte load of either part
// is then forwarded from its store at once, where a 16-byte store makes the
// load of the imaginary part wait (the loop-carried z of every formula goes
// through this).
inline void put(Complex* d, Complex v) {
  d->x = v.x;
  asm volatile("" ::: "memory");  // keeps the compiler from merging the two
  d->y = v.y;
}

// The machine's one loop, threaded: every step jumps straight to the next
// one's code. Every step reads its operands before it writes its result,
// so results may go to an operand's slot.
void Machine::run(std::uint32_t begin) {
  static const void* const kLabels[] = {
      &&op_end,
      &&op_copy,
      &&op_add,
      &&op_sub,
      &&op_mul,
      &&op_div,
      &&op_pow,
      &&op_neg,
      &&op_mod,
      &&op_eq,
      &&op_ne,
      &&op_lt,
      &&op_le,
      &&op_gt,
      &&op_ge,
      &&op_and,
      &&op_or,
      &&op_jump,
      &&op_jump_if_false,
      &&op_real,
      &&op_imag,
      &&op_srand,
      &&op_sqr_last,
      &&op_fn,
      &&op_fn,
      &&op_fn,
      &&op_fn,
      &&op_sqr_add,
      &&op_mul_add,
      &&op_mod_lt,
      &&op_mod_le,
      &&op_mod_gt,
      &&op_mod_ge,
      &&op_sqr_add_mod_lt,
      &&op_sqr_add_mod_le,
      &&op_mul_add_mod_lt,
      &&op_mul_add_mod_le,
      // Code::choice + FunctionChoice: the functions themselves.
      &&op_choice,
      &&op_choice,
      &&op_choice,
      &&op_choice,
      &&op_choice,
      &&op_choice,
      &&op_choice,
      &&op_choice,
      &&op_choice,
      &&op_choice,
      &&op_choice,
      &&op_choice,
      &&op_choice,
      &&op_choice,
      &&op_choice,
      &&op_choice,
      &&op_choice,
      &&op_choice,
      &&op_choice,
      &&op_choice,
      &&op_choice,
      &&op_choice,
      &&op_choice,
      &&op_choice,
      &&op_choice,
      &&op_choice,
      &&op_choice,
      &&op_choice,
      &&op_choice,
      &&op_choice,
      &&op_choice,
  };
  static_assert(sizeof kLabels / sizeof kLabels[0] == std::size_t(Code::choice) + kChoiceCount);
  const Step* const code = code_.get();
  const Step* s = code + begin;
  bool& overflow = overflow_;
#define NEXT(n)                \
  do {                         \
    s += (n);                  \
    goto* kLabels[int(s->op)]; \
  } while (0)
#define DISPATCH() goto* kLabels[int(s->op)]
  DISPATCH();
op_end:
  return;
op_copy:
  put(s->d, *s->a);
  NEXT(1);
op_add:
  put(s->d, c_add(*s->a, *s->b));
  NEXT(1);
op_sub:
  put(s->d, c_sub(*s->a, *s->b));
  NEXT(1);
op_mul:
  put(s->d, c_mul(*s->a, *s->b));
  NEXT(1);
op_div:
  put(s->d, c_div(*s->a, *s->b, overflow));
  NEXT(1);
op_pow:
  put(s->d, c_pow(*s->a, *s->b, overflow, values_.version));
  NEXT(1);
op_neg:
  put(s->d, c_neg(*s->a));
  NEXT(1);
op_mod:
  put(s->d, c_modulus(*s->a));
  NEXT(1);
op_eq:
  put(s->d, c_bool(s->a->x == s->b->x));
  NEXT(1);
op_ne:
  put(s->d, c_bool(s->a->x != s->b->x));
  NEXT(1);
op_lt:
  put(s->d, c_bool(s->a->x < s->b->x));
  NEXT(1);
op_le:
  put(s->d, c_bool(s->a->x <= s->b->x));
  NEXT(1);
op_gt:
  put(s->d, c_bool(s->a->x > s->b->x));
  NEXT(1);
op_ge:
  put(s->d, c_bool(s->a->x >= s->b->x));
  NEXT(1);
op_and:
  put(s->d, c_bool(s->a->x != 0 && s->b->x != 0));
  NEXT(1);
op_or:
  put(s->d, c_bool(s->a->x != 0 || s->b->x != 0));
  NEXT(1);
op_jump:
  s = code + s->target;
  DISPATCH();
op_jump_if_false:
  if (s->a->x == 0) {
    s = code + s->target;
    DISPATCH();
  }
  NEXT(1);
op_real:
  put(s->d, {s->a->x, 0});
  NEXT(1);
op_imag:
  put(s->d, {s->a->y, 0});
  NEXT(1);
op_srand : {
  random_.seed(*s->a);
  Complex r = random_.draw();
  v_[kRand] = r;
  put(s->d, r);
  NEXT(1);
}
op_sqr_last : {
  Complex a = *s->a;
  v_[kLastSqr] = c_modulus(a);
  put(s->d, c_sqr(a));
  NEXT(1);
}
op_fn:
  // Only before begin_image: the functions are the defaults then.
  put(s->d, apply_choice(kDefaultFunctions[int(s->op) - int(Code::fn1)], *s->a, overflow));
  NEXT(1);
op_sqr_add:
  put(s->d, c_add(c_sqr(*s->a), *s->b));
  NEXT(1);
op_mul_add:
  put(s->d, c_add(c_mul(*s->a, *s->c), *s->b));
  NEXT(1);
op_mod_lt:
  put(s->d, c_bool(c_modulus(*s->a).x < s->b->x));
  NEXT(1);
op_mod_le:
  put(s->d, c_bool(c_modulus(*s->a).x <= s->b->x));
  NEXT(1);
op_mod_gt:
  put(s->d, c_bool(c_modulus(*s->a).x > s->b->x));
  NEXT(1);
op_mod_ge:
  put(s->d, c_bool(c_modulus(*s->a).x >= s->b->x));
  NEXT(1);
op_sqr_add_mod_lt : {
  Complex z = c_add(c_sqr(*s->a), *s->b);
  put(s->d, z);
  put(s->r, c_bool(c_modulus(z).x < s->k->x));
  NEXT(2);
}
op_sqr_add_mod_le : {
  Complex z = c_add(c_sqr(*s->a), *s->b);
  put(s->d, z);
  put(s->r, c_bool(c_modulus(z).x <= s->k->x));
  NEXT(2);
}
op_mul_add_mod_lt : {
  Complex z = c_add(c_mul(*s->a, *s->c), *s->b);
  put(s->d, z);
  put(s->r, c_bool(c_modulus(z).x < s->k->x));
  NEXT(2);
}
op_mul_add_mod_le : {
  Complex z = c_add(c_mul(*s->a, *s->c), *s->b);
  put(s->d, z);
  put(s->r, c_bool(c_modulus(z).x <= s->k->x));
  NEXT(2);
}
op_choice:
  if (s->op == choice_code(FunctionChoice::sqr))
    put(s->d, c_sqr(*s->a));
  else
    put(s->d, apply_choice(FunctionChoice(int(s->op) - int(Code::choice)), *s->a, overflow));
  NEXT(1);
#undef NEXT
#undef DISPATCH
}

namespace {

// The fused form of an instruction and the mod_lt/mod_le after it, if any.
Code fused(Code first, Code second) {
  bool lt = second == Code::mod_lt, le = second == Code::mod_le;
  if (!lt && !le) return Code::end;
  if (first == Code::sqr_add) return lt ? Code::sqr_add_mod_lt : Code::sqr_add_mod_le;
  if (first == Code::mul_add) return lt ? Code::mul_add_mod_lt : Code::mul_add_mod_le;
  return Code::end;
}

}  // namespace

Machine::Machine(std::shared_ptr<const Program> program, Engine engine)
    : program_(std::move(program)), engine_(engine) {
  const CompiledCode& c = program_->code();
  const std::size_t n = c.code.size();
  code_ = std::make_unique<Step[]>(n);
  slots_ = std::make_unique<Complex[]>(c.slot_count);
  v_ = slots_.get();
  std::vector<bool> targeted(n + 1);
  for (const Instruction& i : c.code)
    if (i.op == Code::jump || i.op == Code::jump_if_false) targeted[i.d] = true;
  for (std::size_t k = 0; k < n; ++k) {
    const Instruction& i = c.code[k];
    Step& s = code_[k];
    s.op = i.op;
    s.target = i.d;
    s.d = v_ + i.d;
    s.a = v_ + i.a;
    s.b = v_ + i.b;
    s.c = v_ + i.c;
    if (i.op == Code::jump || i.op == Code::jump_if_false) s.d = v_;
    // The pair runs as one step when nothing jumps between them and the
    // comparison reads the value just computed.
    if (k + 1 < n && !targeted[k + 1]) {
      const Instruction& j = c.code[k + 1];
      Code f = fused(i.op, j.op);
      if (f != Code::end && j.a == i.d) {
        s.op = f;
        s.r = v_ + j.d;
        s.k = v_ + j.b;
      }
    }
  }
  init_begin_ = c.init_begin;
  loop_begin_ = c.loop_begin;
  result_slot_ = c.result_slot;
  draws_rand_ = c.uses_rand;
  frame_ = std::make_unique<JitFrame>();
  frame_->v = v_;
  begin_image(ImageValues{});
}

Machine::~Machine() = default;
Machine::Machine(Machine&&) noexcept = default;
Machine& Machine::operator=(Machine&&) noexcept = default;

void Machine::begin_image(const ImageValues& values) {
  values_ = values;
  frame_->version = values.version;
  choose_native_code();
  const CompiledCode& c = program_->code();
  // fn1..fn4 become the picture's functions; sqr keeps setting LastSqr
  // where the formula reads it.
  for (std::size_t k = 0; k < c.code.size(); ++k) {
    Code op = c.code[k].op;
    if (op >= Code::fn1 && op <= Code::fn4) {
      FunctionChoice f = values.fn[int(op) - int(Code::fn1)];
      code_[k].op = (f == FunctionChoice::sqr && c.uses_lastsqr) ? Code::sqr_last : choice_code(f);
    }
  }
  reset_variables();
}

void Machine::reset_variables() {
  const CompiledCode& c = program_->code();
  std::fill(v_, v_ + c.slot_count, Complex{});
  for (std::size_t k = 0; k < c.constants.size(); ++k) v_[c.variable_count + k] = c.constants[k];
  const ImageValues& iv = values_;
  Complex* v = v_;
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
  random_ = RandomState{};
  // Without srand the sequence starts from the picture's seed.
  if (c.uses_rand && !c.uses_srand) {
    random_.state = iv.random_seed;
    random_.num = iv.random_seed;
    random_.seeded = true;
  }
  overflow_ = false;
}

// Native code is made for the picture's fn1..fn4 (the calls they stand for
// are part of it), again only when one the formula calls changes.
void Machine::choose_native_code() {
  if (engine_ != Engine::native) return;
  if (native_tried_) {
    bool same = true;
    for (int k = 0; k < 4; ++k)
      if ((program_->functions_used() >> k) & 1) same = same && native_fn_[k] == values_.fn[k];
    if (same) return;
  }
  native_ = program_->native_code(values_.fn);
  native_fn_ = values_.fn;
  native_tried_ = true;
  native_init_ = native_ ? native_->init() : nullptr;
  native_loop_ = native_ ? native_->loop() : nullptr;
  native_orbit_ = native_ ? native_->orbit() : nullptr;
  native_orbit_derivative_ = nullptr;
  native_derivative_tried_ = false;
}

#if defined(__clang__)
// The generated code carries no type signature for clang's check of
// indirect calls to read in front of it.
__attribute__((no_sanitize("function")))
#endif
void Machine::run_native(NativeEntry entry) {
  JitFrame& f = *frame_;
  f.random = &random_;
  f.overflow = overflow_;
  entry(&f);
  overflow_ = f.overflow != 0;
}

#if defined(__clang__)
__attribute__((no_sanitize("function")))
#endif
OrbitResult
Machine::run_orbit(Complex pixel, Complex whitesq, Complex scrnpix, int old, const OrbitParams& p) {
  // One result object, made in the caller's place: the native code writes
  // its fields there, and a copy would read them back at once in wider
  // loads than it stored them.
  OrbitResult r;
  NativeOrbitEntry entry = native_orbit_;
  if (p.too_big > 0 && entry) {
    if (!native_derivative_tried_) {
      native_orbit_derivative_ = native_->orbit_with_derivative();
      native_derivative_tried_ = true;
    }
    entry = native_orbit_derivative_;
  }
  if (entry) {
    JitFrame& f = *frame_;
    f.random = &random_;
    entry(&f, &p, &r, old, pixel.x, pixel.y, whitesq.x, whitesq.y, scrnpix.x, scrnpix.y);
    overflow_ = f.overflow != 0;
  } else {
    run_orbit_interpreted(pixel, whitesq, scrnpix, old, p, r);
  }
  return r;
}

// The same orbit through run_init and run_loop.
void Machine::run_orbit_interpreted(Complex pixel, Complex whitesq, Complex scrnpix, int old,
                                    const OrbitParams& p, OrbitResult& r) {
  begin_pixel(pixel, whitesq, scrnpix);
  run_init();
  if (overflow_) {
    r.count = 1;
    r.z = v_[kZ];
    return;
  }
  const int maxiter = p.maxiter, incr = p.incr;
  const double close = p.close;
  Complex saved{0, 0};
  int saved_and = p.first_saved_and, saved_incr = 1, saved_at = 0;
  const bool derivative = p.too_big > 0;
  Derivative d;
  for (int i = 1;; ++i) {
    if (i >= maxiter) {
      r.count = i;
      r.inside = true;
      break;
    }
    if (derivative && !d.step(v_[kZ], p.too_big)) {
      r.count = i;
      break;
    }
    Complex v = run_loop();
    r.iterations = i;
    if (overflow_ || v.x == 0) {
      r.count = i;
      break;
    }
    if (i <= old) continue;
    const Complex z = v_[kZ];
    if ((i & saved_and) == 0) {
      saved = z;
      saved_at = i;
      if (--saved_incr == 0) {
        saved_and = 2 * saved_and + 1;
        saved_incr = incr;
      }
    } else if (std::fabs(saved.x - z.x) < close && std::fabs(saved.y - z.y) < close) {
      r.count = maxiter;
      r.inside = true;
      r.caught = true;
      r.cycle_length = i - saved_at;
      break;
    }
  }
  r.z = v_[kZ];
  r.derivative = d.d;
}

}  // namespace tessera::language
