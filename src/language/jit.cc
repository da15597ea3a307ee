#include "language/jit.h"

#include <cfloat>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "language/complex_math.h"

#ifdef TESSERA_HAVE_ASMJIT
#include <asmjit/x86.h>
#endif

namespace tessera::language {

#ifdef TESSERA_HAVE_ASMJIT

struct NativeCode::Runtime {
  asmjit::JitRuntime rt;
  std::once_flag derivative_made;
};

namespace {

using namespace asmjit;

// These index the same slot array as the operands of the instructions, so they must agree with the
// numbering used by the compiled code.
constexpr std::uint32_t kPixelSlot = 0, kZSlot = 3, kLastSqrSlot = 4, kRandSlot = 7,
                        kWhitesqSlot = 9, kScrnpixSlot = 10;
// Formulas longer than this are interpreted: the register allocator's time
// grows faster than the code (about 0.1 s at this length, 0.1 ms for a
// typical formula), and the longest formula of the shared corpus has 856.
constexpr std::size_t kMaxInstructions = 2000;

// The calls native code makes for what it does not do inline. Each reads
// its operands from frame->arg, leaves its value in frame->ret and returns
// 1 when it raised the overflow flag.
using Helper = int (*)(JitFrame*);

// The flag starts false on each call, so the return value speaks for this power alone; call() ORs
// it into the flag gathered so far.
int call_pow(JitFrame* f) {
  bool overflow = false;
  f->ret = c_pow(f->arg[0], f->arg[1], overflow, f->version);
  return overflow;
}

// Seeding draws at once, and the value left in ret serves twice: emit loads it into the target
// slot and into the rand slot.
int call_srand(JitFrame* f) {
  f->random->seed(f->arg[0]);
  f->ret = f->random->draw();
  return 0;
}

// rand's next value before a loop run, once a seed is set.
int call_rand(JitFrame* f) {
  // Before a seed is set the slot's own value, passed in arg[0], is handed back, so loading ret
  // leaves the rand slot as it was.
  f->ret = f->random->seeded ? f->random->draw() : f->arg[0];
  return 0;
}

// One function per choice: the choice is fixed by the address called and need not be passed in the
// frame.
template <int F>
int call_choice(JitFrame* f) {
  bool overflow = false;
  f->ret = apply_choice(FunctionChoice(F), f->arg[0], overflow);
  return overflow;
}

template <int... F>
constexpr std::array<Helper, sizeof...(F)> choice_helpers(std::integer_sequence<int, F...>) {
  return {&call_choice<F>...};
}
// Indexed by the numeric value of a FunctionChoice, since the sequence runs from 0 to kChoiceCount
// - 1.
constexpr auto kChoiceHelpers = choice_helpers(std::make_integer_sequence<int, kChoiceCount>());

// Tells call() whether to look at the helper's return value. A function that can raise the flag
// has to be listed, or its overflow would be dropped and orbit() might leave out the test for it.
// recip is emitted inline and sets the flag itself.
bool choice_may_overflow(FunctionChoice f) {
  using F = FunctionChoice;
  return f == F::recip || f == F::tan || f == F::tanh || f == F::cotan || f == F::cotanh;
}

// The real and imaginary part of a complex value, each in the low double of its own register.
struct Pair {
  x86::Xmm x, y;
};

// The emitting calls do not have their return values checked one by one; asmjit reports errors
// here, and add_function looks at the flag once the code is finished.
class ErrorFlag : public ErrorHandler {
 public:
  bool failed = false;
  void handleError(Error, const char*, BaseEmitter*) override { failed = true; }
};

// What an instruction reads and writes, with fn1..fn4 already chosen.
template <class Read, class Write>
void operands(const Instruction& i, Code op, Read&& read, Write&& write) {
  // Reads are reported before writes. For z = z + c this lets read_before_assigned see z being
  // read while it is still unassigned, so its old value gets loaded.
  switch (op) {
    case Code::end:
    case Code::jump: return;
    // For both jumps d is an instruction index, not a slot, so it is not reported.
    case Code::jump_if_false: read(i.a); return;
    case Code::add:
    case Code::sub:
    case Code::mul:
    case Code::div:
    case Code::pow:
    case Code::eq:
    case Code::ne:
    case Code::lt:
    case Code::le:
    case Code::gt:
    case Code::ge:
    case Code::and_:
    case Code::or_:
    case Code::sqr_add:
    case Code::mod_lt:
    case Code::mod_le:
    case Code::mod_gt:
    case Code::mod_ge:
      read(i.a);
      read(i.b);
      write(i.d);
      return;
    // The value is a * c + b, so all three operands are read.
    case Code::mul_add:
      read(i.a);
      read(i.c);
      read(i.b);
      write(i.d);
      return;
    case Code::srand:
      read(i.a);
      write(i.d);
      write(kRandSlot);
      return;
    case Code::sqr_last:
      read(i.a);
      write(i.d);
      write(kLastSqrSlot);
      return;
    // The functions zero and one ignore their operand but are counted as reading it, which costs
    // at most a needless load.
    default:  // copy, neg, mod, real, imag and the functions
      read(i.a);
      write(i.d);
      return;
  }
}

// Instructions whose value is 1 or 0. emit sends them to truth(), and orbit() may replace the last
// one of the loop by a branch.
bool is_comparison(Code op) {
  switch (op) {
    case Code::eq:
    case Code::ne:
    case Code::lt:
    case Code::le:
    case Code::gt:
    case Code::ge:
    case Code::and_:
    case Code::or_:
    case Code::mod_lt:
    case Code::mod_le:
    case Code::mod_gt:
    case Code::mod_ge: return true;
    default: return false;
  }
}

// One function of native code. The formula's slots live in virtual
// registers (two doubles each) that asmjit's allocator places, spilling
// around calls; they are loaded from the machine's slots on entry (but for
// those the code assigns before it reads them) and the ones written go back
// on exit. Temporaries (slots from temp_base on) live within their
// statement and stay in registers, but for the loop's value in run_loop.
class Generator {
 public:
  // Stands for no slot: no temporary to keep in epilogue(), or a call whose value stays in the
  // frame.
  static constexpr std::uint32_t kNone = 0xffffffffu;

  // targeted_ and labels_ have one element more than there are instructions, so the index just
  // past the last one is valid too. Registers are not made here but on first use, by reg().
  Generator(x86::Compiler& cc, const CompiledCode& code, const std::array<FunctionChoice, 4>& fn)
      : cc_(cc),
        code_(code),
        fn_(fn),
        regs_(code.slot_count),
        has_regs_(code.slot_count),
        preset_(code.slot_count),
        targeted_(code.code.size() + 1),
        labels_(code.code.size() + 1) {
    // Collected before any code is emitted, so that labels are bound only where a jump lands and
    // orbit() can ask whether the loop's end is a target.
    for (const Instruction& i : code.code)
      if (i.op == Code::jump || i.op == Code::jump_if_false) targeted_[i.d] = true;
  }

  // run_init or run_loop: one section, from `begin` to its end. keep is a
  // slot to store although it is a temporary (the loop's value).
  void section(std::uint32_t begin, std::uint32_t keep) {
    std::uint32_t end = section_end(begin);
    func_ = cc_.addFunc(FuncSignatureT<void, JitFrame*>(CallConvId::kHost));
    // The overflow flag is loaded from the frame and not cleared, so one raised by an earlier
    // section stays raised.
    prologue({{begin, end}}, {}, keep, begin, end, false);
    sets_overflow_ = false;
    emit_range(begin, end);
    // A jump may aim at the section's end, which emit_range stops short of.
    bind_label(end);
    epilogue();
    cc_.ret();
    cc_.endFunc();
  }

  // A whole orbit: the init section, then the loop as Machine::run_orbit
  // describes it. The function reads the picture's OrbitParams and writes
  // the OrbitResult itself. With `derivative`, the orbit also keeps the
  // derivative of distance estimation (OrbitParams::too_big).
  void orbit(bool derivative) {
    const std::uint32_t init_end = section_end(code_.init_begin);
    const std::uint32_t loop_end = section_end(code_.loop_begin);
    func_ =
        cc_.addFunc(FuncSignatureT<void, JitFrame*, const OrbitParams*, OrbitResult*, int, double,
                                   double, double, double, double, double>(CallConvId::kHost));
    x86::Gp params = cc_.newIntPtr("params"), out = cc_.newIntPtr("out");
    x86::Gp old = cc_.newGpd("old");
    func_->setArg(1, params);
    func_->setArg(2, out);
    func_->setArg(3, old);
    // pixel, whitesq and scrnpix come as arguments (begin_pixel's values)
    // and go to the slots at the end.
    const std::uint32_t from_args[] = {kPixelSlot, kWhitesqSlot, kScrnpixSlot};
    for (std::uint32_t k = 0; k < 3; ++k) {
      Pair r = reg(from_args[k]);
      func_->setArg(4 + 2 * k, r.x);
      func_->setArg(5 + 2 * k, r.y);
      preset_[from_args[k]] = true;
    }
    // The loop's value may be a slot no instruction touches (a bailout of
    // `1`).
    std::vector<std::uint32_t> extra = {kZSlot, code_.result_slot};
    if (code_.uses_rand) extra.push_back(kRandSlot);
    prologue({{code_.init_begin, init_end}, {code_.loop_begin, loop_end}}, extra, kNone,
             code_.init_begin, init_end, /*clear_overflow=*/true);
    if (code_.uses_rand) written_[kRandSlot] = true;
    for (std::uint32_t s : from_args) written_[s] = true;

    Label escaped = cc_.newLabel(), inside = cc_.newLabel(), exit = cc_.newLabel(),
          top = cc_.newLabel(), compare = cc_.newLabel(), init_overflow = cc_.newLabel();
    x86::Gp i = cc_.newGpd("i");
    auto result = [&](std::size_t offset, std::uint32_t size) {
      return x86::ptr(out, std::int32_t(offset), size);
    };

    // The derivative, stepped with the z entering each run, as
    // 2*(w.x*d.x - w.y*d.y) + 1 and 2*(w.y*d.x + w.x*d.y); (1, 0) on every
    // way out before the first run.
    Pair deriv;
    x86::Xmm too_big;
    Label steep;
    if (derivative) {
      steep = cc_.newLabel();
      deriv = Pair{cc_.newXmmSd("deriv_x"), cc_.newXmmSd("deriv_y")};
      too_big = cc_.newXmmSd("too_big");
      cc_.movsd(too_big, x86::ptr(params, offsetof(OrbitParams, too_big), 8));
      cc_.movsd(deriv.x, constant(1.0));
      cc_.xorpd(deriv.y, deriv.y);
    }

    sets_overflow_ = false;
    emit_range(code_.init_begin, init_end);
    bind_label(init_end);
    if (sets_overflow_) {
      cc_.test(ovf_, ovf_);
      cc_.jnz(init_overflow);
    }

    x86::Gp maxiter = cc_.newGpd("maxiter"), incr = cc_.newGpd("incr");
    x86::Gp saved_and = cc_.newGpd("saved_and"), saved_incr = cc_.newGpd("saved_incr"),
            saved_at = cc_.newGpd("saved_at"), t = cc_.newGpd("t");
    x86::Xmm close = cc_.newXmmSd("close");
    Pair saved{cc_.newXmmSd("saved_x"), cc_.newXmmSd("saved_y")};
    cc_.mov(maxiter, x86::ptr(params, offsetof(OrbitParams, maxiter), 4));
    cc_.mov(incr, x86::ptr(params, offsetof(OrbitParams, incr), 4));
    cc_.mov(saved_and, x86::ptr(params, offsetof(OrbitParams, first_saved_and), 4));
    cc_.movsd(close, x86::ptr(params, offsetof(OrbitParams, close), 8));
    cc_.mov(saved_incr, 1);
    cc_.xor_(saved_at, saved_at);
    cc_.xor_(i, i);
    cc_.xorpd(saved.x, saved.x);
    cc_.xorpd(saved.y, saved.y);

    cc_.bind(top);
    cc_.inc(i);
    cc_.cmp(i, maxiter);
    cc_.jge(inside);
    if (derivative) {
      const Pair w = reg(kZSlot);
      auto product = [&](x86::Xmm u, x86::Xmm v) {
        x86::Xmm r = cc_.newXmmSd();
        cc_.movapd(r, u);
        cc_.mulsd(r, v);
        return r;
      };
      x86::Xmm x = product(w.x, deriv.x);
      cc_.subsd(x, product(w.y, deriv.y));
      cc_.addsd(x, x);
      cc_.addsd(x, constant(1.0));
      x86::Xmm y = product(w.y, deriv.x);
      cc_.addsd(y, product(w.x, deriv.y));
      cc_.addsd(y, y);
      cc_.movapd(deriv.x, x);
      cc_.movapd(deriv.y, y);
      for (x86::Xmm part : {x, y}) {
        cc_.andpd(part, abs_mask());
        cc_.ucomisd(part, too_big);  // |part| > too_big (not when NaN)
        cc_.ja(steep);
      }
    }
    if (code_.uses_rand) call(&call_rand, {reg(kRandSlot)}, kRandSlot, false);
    sets_overflow_ = false;
    // The loop's value decides the escape: when its last instruction is a
    // comparison whose value nothing else reads, the comparison itself
    // branches.
    const std::uint32_t last = loop_end - 1;
    const bool fused = loop_end > code_.loop_begin && !targeted_[loop_end] &&
                       code_.result_slot >= code_.temp_base &&
                       code_.code[last].d == code_.result_slot &&
                       is_comparison(code_.code[last].op);
    if (fused) {
      emit_range(code_.loop_begin, last);
      bind_label(last);
      branch_if_false(code_.code[last], escaped);
    } else {
      emit_range(code_.loop_begin, loop_end);
      bind_label(loop_end);
      jump_if_zero(reg(code_.result_slot).x, escaped);
    }
    if (sets_overflow_) {
      cc_.test(ovf_, ovf_);
      cc_.jnz(escaped);
    }
    // Periodicity checking, after iteration `old`.
    const Pair z = reg(kZSlot);
    cc_.cmp(i, old);
    cc_.jle(top);
    cc_.mov(t, i);
    cc_.and_(t, saved_and);
    cc_.jnz(compare);
    cc_.movapd(saved.x, z.x);
    cc_.movapd(saved.y, z.y);
    cc_.mov(saved_at, i);
    cc_.dec(saved_incr);
    cc_.jnz(top);
    cc_.add(saved_and, saved_and);
    cc_.inc(saved_and);
    cc_.mov(saved_incr, incr);
    cc_.jmp(top);
    cc_.bind(compare);
    {
      x86::Xmm d = cc_.newXmmSd();
      cc_.movapd(d, saved.x);
      cc_.subsd(d, z.x);
      cc_.andpd(d, abs_mask());
      cc_.ucomisd(close, d);  // |saved.x - z.x| < close
      cc_.jbe(top);
      x86::Xmm e = cc_.newXmmSd();
      cc_.movapd(e, saved.y);
      cc_.subsd(e, z.y);
      cc_.andpd(e, abs_mask());
      cc_.ucomisd(close, e);
      cc_.jbe(top);
    }
    // The ways out, each with what OrbitResult says besides z.
    auto end = [&](const auto& count, const auto& iterations, int in, int caught,
                   const auto& cycle_length) {
      cc_.mov(result(offsetof(OrbitResult, count), 4), count);
      cc_.mov(result(offsetof(OrbitResult, iterations), 4), iterations);
      cc_.mov(result(offsetof(OrbitResult, inside), 1), in);
      cc_.mov(result(offsetof(OrbitResult, caught), 1), caught);
      cc_.mov(result(offsetof(OrbitResult, cycle_length), 4), cycle_length);
    };
    // Caught: inside, with the count maxiter.
    cc_.mov(t, i);
    cc_.sub(t, saved_at);
    end(maxiter, i, 1, 1, t);
    cc_.jmp(exit);

    cc_.bind(inside);  // at maxiter
    cc_.mov(t, i);
    cc_.dec(t);
    end(i, t, 1, 0, 0);
    cc_.jmp(exit);

    cc_.bind(init_overflow);  // escaped before the first run, with count 1
    end(1, 0, 0, 0, 0);
    cc_.jmp(exit);

    if (derivative) {
      // Escaped before the run: the count stands, z is the one it entered with.
      cc_.bind(steep);
      cc_.mov(t, i);
      cc_.dec(t);
      end(i, t, 0, 0, 0);
      cc_.jmp(exit);
    }

    cc_.bind(escaped);
    end(i, i, 0, 0, 0);

    cc_.bind(exit);
    cc_.movsd(result(offsetof(OrbitResult, z), 8), z.x);
    cc_.movsd(result(offsetof(OrbitResult, z) + 8, 8), z.y);
    if (derivative) {
      cc_.movsd(result(offsetof(OrbitResult, derivative), 8), deriv.x);
      cc_.movsd(result(offsetof(OrbitResult, derivative) + 8, 8), deriv.y);
    }
    epilogue();
    cc_.ret();
    cc_.endFunc();
  }

  // False when the code holds an instruction this generator does not know.
  bool ok() const { return !failed_; }

 private:
  // Needs an end instruction at or after begin, as nothing else stops the search.
  std::uint32_t section_end(std::uint32_t begin) const {
    std::uint32_t k = begin;
    while (code_.code[k].op != Code::end) ++k;
    return k;
  }

  // Resolves fn1 to fn4 to the chosen function, fn2 using fn_[1], so the native code holds only
  // for that set of choices. sqr becomes sqr_last when the formula reads the last square, which
  // must then be recorded as well.
  Code effective(const Instruction& i) const {
    if (i.op >= Code::fn1 && i.op <= Code::fn4) {
      FunctionChoice f = fn_[std::size_t(int(i.op) - int(Code::fn1))];
      return (f == FunctionChoice::sqr && code_.uses_lastsqr) ? Code::sqr_last : choice_code(f);
    }
    return i.op;
  }

  bool is_temp(std::uint32_t slot) const { return slot >= code_.temp_base; }
  // Constants follow the variables: with 20 variables and 3 constants they are slots 20 to 22.
  bool is_constant(std::uint32_t slot) const {
    return slot >= code_.variable_count && slot < code_.variable_count + code_.constants.size();
  }

  // What is known of a slot's imaginary part when the code is made.
  enum class Known { zero, nonzero, unknown };
  // Lets product() and quotient() leave out run-time tests. A -0.0 counts as zero and a NaN as
  // nonzero, just as in the tests emitted for unknown slots.
  Known imaginary(std::uint32_t slot) const {
    if (!is_constant(slot)) return Known::unknown;
    return code_.constants[slot - code_.variable_count].y == 0 ? Known::zero : Known::nonzero;
  }

  // A slot keeps the same registers throughout the function, so the init code, the loop and the
  // epilogue all work on one copy.
  Pair reg(std::uint32_t slot) {
    if (!has_regs_[slot]) {
      regs_[slot] = {cc_.newXmmSd(), cc_.newXmmSd()};
      has_regs_[slot] = true;
    }
    return regs_[slot];
  }

  x86::Mem field(std::size_t offset, std::uint32_t size) {
    return x86::ptr(frame_, std::int32_t(offset), size);
  }

  // Which slots the code from `begin` to `end` (one section, whose jumps
  // all go forward) may read before it has assigned them, or may leave
  // unassigned: those hold the machine's values when it starts.
  std::vector<bool> read_before_assigned(std::uint32_t begin, std::uint32_t end) {
    // A single forward pass follows the set of slots assigned so far. At each jump the set is
    // merged into its target, and on arrival there it is cut down to what all incoming paths have
    // assigned. Jumps have to go forward and stay within the section, since `at` covers only begin
    // to end and a target is looked at once.
    const std::size_t n = code_.slot_count;
    std::vector<bool> early(n), assigned(n);
    // The slots assigned on every path to a jump's target, as far as seen.
    std::vector<std::vector<bool>> at(end + 1 - begin);
    std::vector<bool> seen(end + 1 - begin);
    bool reachable = true;
    auto merge = [&](std::uint32_t k) {
      std::size_t j = k - begin;
      if (!seen[j]) {
        at[j] = assigned;
        seen[j] = true;
      } else {
        // Another jump already reaches this target, so only slots assigned on both paths remain.
        for (std::size_t s = 0; s < n; ++s) at[j][s] = at[j][s] && assigned[s];
      }
    };
    for (std::uint32_t k = begin;; ++k) {
      std::size_t j = k - begin;
      // When the code before this point falls through, its set is cut with that of the jumps;
      // after an unconditional jump only the jumps count.
      if (seen[j]) {
        if (reachable) {
          for (std::size_t s = 0; s < n; ++s) assigned[s] = assigned[s] && at[j][s];
        } else {
          assigned = at[j];
        }
        reachable = true;
      }
      // The end is handled before stopping, so that jumps straight to it take part in the final
      // set.
      if (k == end) break;
      // Code behind an unconditional jump that no jump has reached cannot run, so its reads and
      // writes are left out.
      if (!reachable) continue;
      const Instruction& i = code_.code[k];
      operands(
          i, effective(i),
          [&](std::uint32_t s) {
            if (!assigned[s]) early[s] = true;
          },
          [&](std::uint32_t s) { assigned[s] = true; });
      if (i.op == Code::jump || i.op == Code::jump_if_false) merge(i.d);
      if (i.op == Code::jump) reachable = false;
    }
    // A slot assigned in only one branch of an if also counts: epilogue() stores it whichever way
    // was taken, so its register must hold the old value when the branch was skipped.
    for (std::size_t s = 0; s < n; ++s) early[s] = early[s] || !assigned[s];
    return early;
  }

  // Loads the slots the ranges use (those the section from first to
  // first_end assigns before any read excepted), and the overflow flag.
  void prologue(std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges,
                const std::vector<std::uint32_t>& extra, std::uint32_t keep, std::uint32_t first,
                std::uint32_t first_end, bool clear_overflow) {
    frame_ = cc_.newIntPtr("frame");
    func_->setArg(0, frame_);
    ovf_ = cc_.newGpd("overflow");
    std::vector<bool> used(code_.slot_count);
    written_.assign(code_.slot_count, false);
    for (auto [b, e] : ranges) {
      for (std::uint32_t k = b; k < e; ++k) {
        const Instruction& i = code_.code[k];
        operands(
            i, effective(i), [&](std::uint32_t s) { used[s] = true; },
            [&](std::uint32_t s) {
              used[s] = true;
              written_[s] = true;
            });
      }
    }
    for (std::uint32_t s : extra) used[s] = true;
    const std::vector<bool> early = read_before_assigned(first, first_end);
    keep_ = keep;
    x86::Gp v = cc_.newIntPtr("v");
    cc_.mov(v, field(offsetof(JitFrame, v), 8));
    for (std::uint32_t s = 0; s < code_.slot_count; ++s) {
      // Temporaries are set within the statement that uses them, preset slots hold arguments
      // already, and slots not in `early` are assigned before they matter.
      if (!used[s] || is_temp(s) || preset_[s] || !early[s]) continue;
      Pair r = reg(s);
      // A slot is 16 bytes, two doubles: slot 3 has its real part at byte 48 and its imaginary
      // part at 56.
      cc_.movsd(r.x, x86::ptr(v, std::int32_t(16 * s), 8));
      cc_.movsd(r.y, x86::ptr(v, std::int32_t(16 * s + 8), 8));
    }
    if (clear_overflow)
      cc_.xor_(ovf_, ovf_);
    else
      cc_.mov(ovf_, field(offsetof(JitFrame, overflow), 4));
  }

  // Stores only slots that some instruction, or orbit() itself, marked as written. Temporaries are
  // dropped except keep_, through which run_loop's value gets out.
  void epilogue() {
    x86::Gp v = cc_.newIntPtr("v");
    cc_.mov(v, field(offsetof(JitFrame, v), 8));
    for (std::uint32_t s = 0; s < code_.slot_count; ++s) {
      if (!written_[s] || (is_temp(s) && s != keep_)) continue;
      Pair r = reg(s);
      cc_.movsd(x86::ptr(v, std::int32_t(16 * s), 8), r.x);
      cc_.movsd(x86::ptr(v, std::int32_t(16 * s + 8), 8), r.y);
    }
    cc_.mov(field(offsetof(JitFrame, overflow), 4), ovf_);
  }

  // Made on first request, because a forward jump needs its label before the target is reached.
  Label& label(std::uint32_t k) {
    if (!labels_[k].isValid()) labels_[k] = cc_.newLabel();
    return labels_[k];
  }
  void bind_label(std::uint32_t k) {
    if (targeted_[k]) cc_.bind(label(k));
  }

  void emit_range(std::uint32_t begin, std::uint32_t end) {
    for (std::uint32_t k = begin; k < end; ++k) {
      bind_label(k);
      // Each instruction starts over with the same pool, so a register from temp() must not be
      // relied on in the next one.
      temps_used_ = 0;
      emit(code_.code[k]);
    }
    temps_used_ = 0;
  }

  // Values.
  // Registers for values within one instruction's code, used again by the
  // next: fewer virtual registers make the allocator's work smaller (its
  // cost grows with blocks times live registers).
  x86::Xmm temp() {
    if (temps_used_ == temps_.size()) temps_.push_back(cc_.newXmmSd());
    return temps_[temps_used_++];
  }
  // For callers that go on to change the value, which must not disturb the slot's own register.
  x86::Xmm copy_of(x86::Xmm a) {
    x86::Xmm t = temp();
    cc_.movapd(t, a);
    return t;
  }
  x86::Xmm zero() {
    x86::Xmm t = temp();
    cc_.xorpd(t, t);
    return t;
  }
  // andpd and xorpd read a full 16 bytes from memory, so masks are made that wide although only
  // the low double counts.
  x86::Mem constant128(std::uint64_t lo, std::uint64_t hi) {
    std::uint64_t data[2] = {lo, hi};
    return cc_.newConst(ConstPoolScope::kLocal, data, 16);
  }
  x86::Mem abs_mask() { return constant128(0x7fffffffffffffffull, 0x7fffffffffffffffull); }
  x86::Mem sign_mask() { return constant128(0x8000000000000000ull, 0x8000000000000000ull); }
  x86::Mem one_mask() { return constant128(0x3ff0000000000000ull, 0); }
  x86::Mem constant(double v) { return cc_.newDoubleConst(ConstPoolScope::kLocal, v); }

  // The real part is written before y is read, so y must not be the real register of d. That is
  // why flip copies both parts before calling this.
  void set(std::uint32_t d, x86::Xmm x, x86::Xmm y) {
    Pair r = reg(d);
    cc_.movapd(r.x, x);
    cc_.movapd(r.y, y);
  }

  // a OP b for one part, as written (a is the first operand), into a new
  // register or `into`.
  x86::Xmm arith(InstId op, x86::Xmm a, x86::Xmm b, x86::Xmm into = {}) {
    // When `into` is b but not a, copying a there first would destroy b, so the work is done in a
    // temporary and moved afterwards.
    x86::Xmm t = into.isValid() && (into == a || into != b) ? into : temp();
    if (t != a) cc_.movapd(t, a);
    cc_.emit(op, t, b);
    if (into.isValid() && t != into) cc_.movapd(into, t);
    return into.isValid() ? into : t;
  }
  x86::Xmm mul(x86::Xmm a, x86::Xmm b, x86::Xmm into = {}) {
    return arith(x86::Inst::kIdMulsd, a, b, into);
  }
  x86::Xmm add(x86::Xmm a, x86::Xmm b, x86::Xmm into = {}) {
    return arith(x86::Inst::kIdAddsd, a, b, into);
  }
  x86::Xmm sub(x86::Xmm a, x86::Xmm b, x86::Xmm into = {}) {
    return arith(x86::Inst::kIdSubsd, a, b, into);
  }
  x86::Xmm div(x86::Xmm a, x86::Xmm b, x86::Xmm into = {}) {
    return arith(x86::Inst::kIdDivsd, a, b, into);
  }
  x86::Xmm negated(x86::Xmm a) {
    // Flipping the sign bit turns 0 into -0, which subtracting from zero would not do.
    x86::Xmm t = copy_of(a);
    cc_.xorpd(t, sign_mask());
    return t;
  }
  // x*x + y*y
  x86::Xmm modulus(Pair a) { return add(mul(a.x, a.x), mul(a.y, a.y)); }

  // Jumps to `to` when v == 0 (a NaN is not 0).
  void jump_if_zero(x86::Xmm v, Label to) {
    // ucomisd sets the zero flag for equal and for unordered operands, and the parity flag only
    // for unordered ones. The jne leaves for unequal values and the jnp then jumps only if neither
    // is a NaN.
    Label not_zero = cc_.newLabel();
    cc_.ucomisd(v, zero());
    cc_.jne(not_zero);
    cc_.jnp(to);
    cc_.bind(not_zero);
  }
  void jump_if_not_zero(x86::Xmm v, Label to) {
    cc_.ucomisd(v, zero());
    cc_.jne(to);
    cc_.jp(to);
  }

  // The two real parts a comparison looks at.
  std::pair<x86::Xmm, x86::Xmm> compared(const Instruction& i, Code op) {
    // The mod_ forms set the squared modulus of a against the real part of b; imaginary parts play
    // no role in the plain forms.
    switch (op) {
      case Code::mod_lt:
      case Code::mod_le:
      case Code::mod_gt:
      case Code::mod_ge: return {modulus(reg(i.a)), reg(i.b).x};
      default: return {reg(i.a).x, reg(i.b).x};
    }
  }

  // Jumps to `to` when the comparison's value would be 0.
  void branch_if_false(const Instruction& i, Label to) {
    Code op = i.op;
    auto [a, b] = compared(i, op);
    switch (op) {
      case Code::lt:
      // The operands are swapped because an unordered result sets the carry flag: with a NaN on
      // either side jbe is taken and the comparison is false. The same holds for jb in the cases
      // with equality.
      case Code::mod_lt:  // b > a
        cc_.ucomisd(b, a);
        cc_.jbe(to);
        return;
      case Code::le:
      case Code::mod_le:  // b >= a
        cc_.ucomisd(b, a);
        cc_.jb(to);
        return;
      case Code::gt:
      case Code::mod_gt:
        cc_.ucomisd(a, b);
        cc_.jbe(to);
        return;
      case Code::ge:
      case Code::mod_ge:
        cc_.ucomisd(a, b);
        cc_.jb(to);
        return;
      case Code::eq:
        cc_.ucomisd(a, b);
        cc_.jne(to);
        cc_.jp(to);
        return;
      // A NaN makes the operands unequal, so the jump needs both equality and no parity flag.
      case Code::ne: {
        Label yes = cc_.newLabel();
        cc_.ucomisd(a, b);
        cc_.jne(yes);
        cc_.jnp(to);
        cc_.bind(yes);
        return;
      }
      case Code::and_:
        jump_if_zero(a, to);
        jump_if_zero(b, to);
        return;
      case Code::or_: {
        Label yes = cc_.newLabel();
        jump_if_not_zero(a, yes);
        jump_if_not_zero(b, yes);
        cc_.jmp(to);
        cc_.bind(yes);
        return;
      }
      default: return;
    }
  }

  // The comparison's value, 1 or 0, as a real part.
  x86::Xmm truth(const Instruction& i, Code op) {
    // cmpsd leaves all bits set for true and none for false; the final AND with the bits of 1.0
    // turns that into 1 or 0.
    auto [a, b] = compared(i, op);
    x86::Xmm t;
    switch (op) {
      case Code::lt:
      case Code::mod_lt:
        t = copy_of(a);
        cc_.cmpsd(t, b, 1);  // ordered a < b
        break;
      case Code::le:
      case Code::mod_le:
        t = copy_of(a);
        cc_.cmpsd(t, b, 2);
        break;
      case Code::gt:
      case Code::mod_gt:
        // The basic predicates have less-than but no greater-than, so a > b is computed as b < a;
        // a NaN still gives false.
        t = copy_of(b);
        cc_.cmpsd(t, a, 1);
        break;
      case Code::ge:
      case Code::mod_ge:
        t = copy_of(b);
        cc_.cmpsd(t, a, 2);
        break;
      case Code::eq:
        t = copy_of(a);
        cc_.cmpsd(t, b, 0);
        break;
      case Code::ne:
        t = copy_of(a);
        cc_.cmpsd(t, b, 4);  // unordered counts as not equal
        break;
      case Code::and_:
      case Code::or_: {
        t = copy_of(a);
        // Predicate 4 is true for unordered operands, so a NaN counts as true here, as it does in
        // branch_if_false.
        cc_.cmpsd(t, zero(), 4);
        x86::Xmm u = copy_of(b);
        cc_.cmpsd(u, zero(), 4);
        if (op == Code::and_)
          cc_.andpd(t, u);
        else
          cc_.orpd(t, u);
        break;
      }
      default: t = zero(); break;
    }
    cc_.andpd(t, one_mask());
    return t;
  }

  // a*b into (re, im), with the product's special cases.
  void product(std::uint32_t as, std::uint32_t bs, x86::Xmm re, x86::Xmm im) {
    Pair a = reg(as), b = reg(bs);
    Label done = cc_.newLabel();
    auto b_real = [&] {  // b.y == 0
      mul(a.x, b.x, re);
      mul(a.y, b.x, im);
    };
    auto a_real = [&] {  // a.y == 0
      mul(a.x, b.x, re);
      mul(a.x, b.y, im);
    };
    auto general = [&] {
      sub(mul(a.x, b.x, re), mul(a.y, b.y), re);
      if (as == bs) {
        // x*y + y*x: both products are the same number.
        x86::Xmm p = mul(a.x, b.y, im);
        add(p, p, im);
      } else {
        add(mul(a.x, b.y, im), mul(a.y, b.x), im);
      }
    };
    Known kb = imaginary(bs);
    if (kb == Known::zero) {
      b_real();
      return;
    }
    if (as == bs) {
      // A square needs no test: with y = +-0 the general form gives
      // (x*x - 0, 2*(x*y)), the very bits of (x*x, y*x), infinities and
      // NaNs included; so the loop of z*z + c has no branch in it.
      general();
      return;
    }
    if (kb == Known::unknown) {
      Label next = cc_.newLabel();
      jump_if_not_zero(b.y, next);
      b_real();
      cc_.jmp(done);
      cc_.bind(next);
    }
    Known ka = imaginary(as);
    if (ka == Known::zero) {
      a_real();
    } else if (ka == Known::unknown) {
      Label next = cc_.newLabel();
      jump_if_not_zero(a.y, next);
      a_real();
      cc_.jmp(done);
      cc_.bind(next);
      general();
    } else {
      general();
    }
    cc_.bind(done);
  }

  // Multiplies a by the reciprocal of b. For (1 + 2i) / (3 + 4i), m is 25, u is 0.12 and v is
  // -0.16, giving 0.44 + 0.08i.
  void quotient(std::uint32_t as, std::uint32_t bs, x86::Xmm re, x86::Xmm im) {
    Pair a = reg(as), b = reg(bs);
    Label done = cc_.newLabel(), ok = cc_.newLabel();
    x86::Xmm m = modulus(b);
    x86::Xmm am = copy_of(m);
    cc_.andpd(am, abs_mask());
    x86::Xmm tiny = temp();
    cc_.movsd(tiny, constant(DBL_MIN));
    // The test comes before the case of a real divisor, so 1e-160 overflows too: its square, about
    // 1e-320, is below DBL_MIN. A NaN in m takes the jb and goes through the division.
    cc_.ucomisd(tiny, am);  // |m| <= DBL_MIN, m == 0 among them
    cc_.jb(ok);
    cc_.mov(ovf_, 1);
    cc_.movsd(re, constant(1e300));
    cc_.movsd(im, constant(1e300));
    cc_.jmp(done);
    cc_.bind(ok);
    Known kb = imaginary(bs);
    if (kb != Known::nonzero) {
      Label general = cc_.newLabel();
      // A divisor with no imaginary part divides each part of a directly, without passing through
      // the reciprocal.
      if (kb == Known::unknown) jump_if_not_zero(b.y, general);
      div(a.x, b.x, re);
      div(a.y, b.x, im);
      cc_.jmp(done);
      cc_.bind(general);
    }
    if (kb != Known::zero) {
      x86::Xmm u = div(b.x, m);
      x86::Xmm v = div(negated(b.y), m);
      sub(mul(a.x, u, re), mul(a.y, v), re);
      add(mul(a.x, v, im), mul(a.y, u), im);
    }
    cc_.bind(done);
  }

  // A call into complex_math: operands through the frame, the value into
  // slot d (kNone: left in the frame).
  void call(Helper h, std::initializer_list<Pair> args, std::uint32_t d, bool may_overflow) {
    int n = 0;
    for (const Pair& p : args) {
      // Each operand takes 16 bytes of arg, in the order given, which is the order the helpers
      // read them.
      std::size_t off = offsetof(JitFrame, arg) + 16 * std::size_t(n++);
      cc_.movsd(field(off, 8), p.x);
      cc_.movsd(field(off + 8, 8), p.y);
    }
    InvokeNode* node = nullptr;
    cc_.invoke(&node, imm(reinterpret_cast<void*>(h)),
               FuncSignatureT<int, JitFrame*>(CallConvId::kHost));
    node->setArg(0, frame_);
    x86::Gp r = cc_.newGpd();
    node->setRet(0, r);
    if (may_overflow) {
      // ORing keeps an overflow raised earlier; the note in sets_overflow_ makes orbit() emit its
      // test.
      cc_.or_(ovf_, r);
      sets_overflow_ = true;
    }
    if (d != kNone) load_ret(d);
  }
  void load_ret(std::uint32_t d) {
    Pair r = reg(d);
    cc_.movsd(r.x, field(offsetof(JitFrame, ret), 8));
    cc_.movsd(r.y, field(offsetof(JitFrame, ret) + 8, 8));
  }

  void emit(const Instruction& i) {
    const Code op = effective(i);
    // Comparisons are picked out first, so the switch below does not have to deal with them.
    if (is_comparison(op)) {
      set(i.d, truth(i, op), zero());
      return;
    }
    switch (op) {
      case Code::end: return;
      case Code::copy: {
        Pair a = reg(i.a);
        if (i.d != i.a) set(i.d, a.x, a.y);
        return;
      }
      case Code::add:
      case Code::sub: {
        InstId id = op == Code::add ? x86::Inst::kIdAddsd : x86::Inst::kIdSubsd;
        Pair a = reg(i.a), b = reg(i.b);
        // Both parts are finished in temporaries before d is written, so d may be the same slot as
        // a or b.
        x86::Xmm x = arith(id, a.x, b.x), y = arith(id, a.y, b.y);
        set(i.d, x, y);
        return;
      }
      case Code::mul: {
        x86::Xmm re = temp(), im = temp();
        product(i.a, i.b, re, im);
        set(i.d, re, im);
        return;
      }
      case Code::mul_add: {
        x86::Xmm re = temp(), im = temp();
        product(i.a, i.c, re, im);
        Pair b = reg(i.b);
        // The product and the sum are rounded separately. A hardware fused multiply-add rounds
        // once and could give different bits.
        cc_.addsd(re, b.x);
        cc_.addsd(im, b.y);
        set(i.d, re, im);
        return;
      }
      case Code::div: {
        x86::Xmm re = temp(), im = temp();
        quotient(i.a, i.b, re, im);
        set(i.d, re, im);
        sets_overflow_ = true;
        return;
      }
      case Code::pow: call(&call_pow, {reg(i.a), reg(i.b)}, i.d, true); return;
      case Code::neg: {
        Pair a = reg(i.a);
        set(i.d, negated(a.x), negated(a.y));
        return;
      }
      case Code::mod: set(i.d, modulus(reg(i.a)), zero()); return;
      case Code::jump: cc_.jmp(label(i.d)); return;
      case Code::jump_if_false: jump_if_zero(reg(i.a).x, label(i.d)); return;
      case Code::real: set(i.d, copy_of(reg(i.a).x), zero()); return;
      case Code::imag: set(i.d, copy_of(reg(i.a).y), zero()); return;
      case Code::srand:
        call(&call_srand, {reg(i.a)}, i.d, false);
        // ret still holds the value just drawn, so the rand slot gets it without a second draw.
        load_ret(kRandSlot);
        return;
      // Squares a and records its squared modulus: 3 + 4i gives -7 + 24i, with 25 in the
      // last-square slot. All results are computed before either slot is written, so a may be one
      // of them.
      case Code::sqr_last: {
        Pair a = reg(i.a);
        x86::Xmm m = modulus(a);
        x86::Xmm re = sub(mul(a.x, a.x), mul(a.y, a.y));
        x86::Xmm p = mul(a.x, a.y);
        x86::Xmm im = add(p, p);
        set(kLastSqrSlot, m, zero());
        set(i.d, re, im);
        return;
      }
      case Code::sqr_add: {
        Pair a = reg(i.a), b = reg(i.b);
        x86::Xmm re = sub(mul(a.x, a.x), mul(a.y, a.y));
        x86::Xmm p = mul(a.x, a.y);
        x86::Xmm im = add(p, p);
        cc_.addsd(re, b.x);
        cc_.addsd(im, b.y);
        set(i.d, re, im);
        return;
      }
      default: break;
    }
    // What is left must be a function choice. Anything else sets failed_, and although emission
    // goes on, add_function then throws the code away.
    if (op < Code::choice || int(op) >= int(Code::choice) + kChoiceCount) {
      failed_ = true;  // not an instruction of the compiler's
      return;
    }
    choice(i, FunctionChoice(int(op) - int(Code::choice)));
  }

  // Short functions are emitted inline and the others go through their helper. Results are built
  // in temporaries or copies before set(), because i.d may be the slot of the operand.
  void choice(const Instruction& i, FunctionChoice f) {
    using F = FunctionChoice;
    Pair a = reg(i.a);
    switch (f) {
      case F::ident:
        if (i.d != i.a) set(i.d, a.x, a.y);
        return;
      case F::conj: set(i.d, copy_of(a.x), negated(a.y)); return;
      case F::flip: {
        x86::Xmm x = copy_of(a.y), y = copy_of(a.x);
        set(i.d, x, y);
        return;
      }
      case F::zero: set(i.d, zero(), zero()); return;
      case F::one: {
        x86::Xmm x = temp();
        cc_.movsd(x, constant(1.0));
        set(i.d, x, zero());
        return;
      }
      case F::sqr: {
        x86::Xmm re = sub(mul(a.x, a.x), mul(a.y, a.y));
        x86::Xmm p = mul(a.x, a.y);
        set(i.d, re, add(p, p));
        return;
      }
      case F::abs: {
        x86::Xmm x = copy_of(a.x), y = copy_of(a.y);
        cc_.andpd(x, abs_mask());
        cc_.andpd(y, abs_mask());
        set(i.d, x, y);
        return;
      }
      case F::cabs: {
        // Taken from the plain sum of squares, so 3 + 4i gives 5 but a part of 1e200 gives
        // infinity.
        x86::Xmm m = modulus(a);
        cc_.sqrtsd(m, m);
        set(i.d, m, zero());
        return;
      }
      case F::recip: {
        // m <= DBL_MIN: overflow and the value unchanged.
        Label done = cc_.newLabel(), ok = cc_.newLabel();
        x86::Xmm m = modulus(a);
        x86::Xmm x = copy_of(a.x), y = copy_of(a.y);
        x86::Xmm tiny = temp();
        cc_.movsd(tiny, constant(DBL_MIN));
        // m is a sum of squares and needs no absolute value. A NaN passes the jb and is divided;
        // otherwise 3 + 4i gives 0.12 - 0.16i.
        cc_.ucomisd(tiny, m);
        cc_.jb(ok);
        cc_.mov(ovf_, 1);
        cc_.jmp(done);
        cc_.bind(ok);
        cc_.divsd(x, m);
        cc_.xorpd(y, sign_mask());
        cc_.divsd(y, m);
        cc_.bind(done);
        set(i.d, x, y);
        sets_overflow_ = true;
        return;
      }
      default: call(kChoiceHelpers[std::size_t(f)], {a}, i.d, choice_may_overflow(f)); return;
    }
  }

  x86::Compiler& cc_;
  // Kept by reference, like the choices below, so both must outlive the generator.
  const CompiledCode& code_;
  const std::array<FunctionChoice, 4>& fn_;
  std::vector<Pair> regs_;
  std::vector<bool> has_regs_;
  std::vector<bool> preset_;  // slots whose registers hold arguments
  // The pool behind temp(); it grows to the largest number one instruction needs.
  std::vector<x86::Xmm> temps_;
  std::size_t temps_used_ = 0;
  std::vector<bool> targeted_;
  std::vector<Label> labels_;
  // Slots that epilogue() has to store; prologue() resets it, so extra marks are made after that
  // call.
  std::vector<bool> written_;
  std::uint32_t keep_ = kNone;
  FuncNode* func_ = nullptr;
  x86::Gp frame_, ovf_;
  bool sets_overflow_ = false;  // by the code emitted since it was cleared
  bool failed_ = false;
};

template <class Entry, class Build>
Entry add_function(JitRuntime& rt, std::string* listing, Build&& build) {
  // The handler is attached before any code is emitted, so that no error goes unnoticed.
  CodeHolder holder;
  holder.init(rt.environment());
  ErrorFlag errors;
  holder.setErrorHandler(&errors);
  StringLogger logger;
  if (listing) holder.setLogger(&logger);
  x86::Compiler cc(&holder);
  bool built = build(cc);
  // Registers are allocated here, which can fail as well, so the error flag is read only after
  // this step. The listing is taken even from a function that is then given up.
  cc.finalize();
  if (listing) listing->append(logger.data(), logger.dataSize());
  if (errors.failed || !built) return nullptr;
  Entry fn = nullptr;
  // Copies the finished code into memory owned by the runtime, so the pointer outlives the holder.
  if (rt.add(&fn, &holder) != kErrorOk) return nullptr;
  return fn;
}

}  // namespace

std::unique_ptr<NativeCode> NativeCode::generate(const CompiledCode& code,
                                                 const std::array<FunctionChoice, 4>& fn,
                                                 std::string* listing) {
  if (code.code.size() > kMaxInstructions || code.code.empty()) return nullptr;
  std::unique_ptr<NativeCode> n(new NativeCode());
  n->runtime_ = std::make_unique<Runtime>();
  JitRuntime& rt = n->runtime_->rt;
  n->init_ = add_function<NativeEntry>(rt, listing, [&](x86::Compiler& cc) {
    Generator g(cc, code, fn);
    g.section(code.init_begin, Generator::kNone);
    return g.ok();
  });
  n->loop_ = add_function<NativeEntry>(rt, listing, [&](x86::Compiler& cc) {
    Generator g(cc, code, fn);
    g.section(code.loop_begin, code.result_slot);
    return g.ok();
  });
  n->orbit_ = add_function<NativeOrbitEntry>(rt, listing, [&](x86::Compiler& cc) {
    Generator g(cc, code, fn);
    g.orbit(false);
    return g.ok();
  });
  if (!n->init_ || !n->loop_ || !n->orbit_) return nullptr;
  n->code_ = code;
  n->fn_ = fn;
  return n;
}

NativeOrbitEntry NativeCode::orbit_with_derivative() const {
  // Made when first asked for: few pictures estimate distances.
  std::call_once(runtime_->derivative_made, [this] {
    orbit_derivative_ =
        add_function<NativeOrbitEntry>(runtime_->rt, nullptr, [&](x86::Compiler& cc) {
          Generator g(cc, code_, fn_);
          g.orbit(true);
          return g.ok();
        });
  });
  return orbit_derivative_;
}

NativeCode::~NativeCode() = default;

bool native_code_available() { return true; }

#else  // no asmjit: every formula is interpreted

// Left empty so that the type is complete for the destructor below.
struct NativeCode::Runtime {};

// Gives the same null as a formula that is too long, so callers need no separate case for a build
// without asmjit.
std::unique_ptr<NativeCode> NativeCode::generate(const CompiledCode&,
                                                 const std::array<FunctionChoice, 4>&,
                                                 std::string*) {
  return nullptr;
}

NativeOrbitEntry NativeCode::orbit_with_derivative() const { return nullptr; }

NativeCode::~NativeCode() = default;

bool native_code_available() { return false; }

#endif

}  // namespace tessera::language
