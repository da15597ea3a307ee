// Native code for a compiled formula (x86-64, made with asmjit): the init
// section, the loop section, and a whole orbit (init, then the loop with
// its escape test and periodicity check) as functions of their own. The
// formula's variables live in registers while a function runs (an orbit's
// z stays in registers from iteration to iteration) and go back to the
// machine's slots when it returns, so the machine can switch between this
// code and its interpreter at any call.
//
// The code computes exactly what the interpreter computes: the same
// operations in the same order on scalar doubles (no fused multiply-add),
// the same special cases (products with a zero imaginary part, division's
// overflow case, comparisons on real parts, && and || evaluating both
// sides); powers, the transcendental functions and everything rare are
// calls into complex_math.
//
// A build without asmjit, a formula too large to be worth it, or code the
// generator fails to make gives no NativeCode: the machine interprets.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "language/compiler.h"
#include "language/machine.h"

namespace tessera::language {

// What native code reads and writes besides the slots: the machine keeps
// one and fills it in for each call. The layout is known to the generated
// code.
struct JitFrame {
  Complex* v = nullptr;  // the machine's slots
  RandomState* random = nullptr;
  int version = 0;             // ImageValues::version, for powers
  std::uint32_t overflow = 0;  // in and out
  Complex arg[2];              // a call's operands
  Complex ret;                 // and its value
};

class NativeCode {
 public:
  // Null when there is no native code for this formula (see above). fn are
  // the picture's choices for fn1..fn4. With `listing`, the generated code
  // is written there as assembly text (for tests and debugging).
  static std::unique_ptr<NativeCode> generate(const CompiledCode& code,
                                              const std::array<FunctionChoice, 4>& fn,
                                              std::string* listing = nullptr);
  ~NativeCode();
  NativeCode(const NativeCode&) = delete;
  NativeCode& operator=(const NativeCode&) = delete;

  NativeEntry init() const { return init_; }
  NativeEntry loop() const { return loop_; }
  NativeOrbitEntry orbit() const { return orbit_; }
  // The orbit that also keeps distance estimation's derivative
  // (OrbitParams::too_big); made on the first call, by any thread.
  NativeOrbitEntry orbit_with_derivative() const;

  struct Runtime;  // where the code lives

 private:
  NativeCode() = default;
  std::unique_ptr<Runtime> runtime_;
  NativeEntry init_ = nullptr, loop_ = nullptr;
  NativeOrbitEntry orbit_ = nullptr;
  CompiledCode code_;  // for the code made later
  std::array<FunctionChoice, 4> fn_{};
  mutable NativeOrbitEntry orbit_derivative_ = nullptr;
};

// Whether this build makes native code at all.
bool native_code_available();

}  // namespace tessera::language
