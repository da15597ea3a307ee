// The compiler: a formula's tree as a flat list of three-address
// instructions over one array of complex slots (variables, then constants,
// then temporaries). The machine (machine.cc) runs it with one switch per
// instruction; operands are slot numbers, so a statement such as
// z = z*z + c is two instructions that read and write the variables in
// place.
#pragma once

#include <cstdint>
#include <vector>

#include "language/machine.h"
#include "language/syntax_tree.h"

namespace tessera::language {

enum class Code : std::uint8_t {
  end,
  copy,  // d = a
  add,
  sub,
  mul,
  div,
  pow,
  neg,
  mod,
  eq,
  ne,
  lt,
  le,
  gt,
  ge,
  and_,
  or_,
  jump,           // to d
  jump_if_false,  // to d when the real part of a is 0
  real,
  imag,
  srand,
  sqr_last,  // sqr that also sets LastSqr
  fn1,
  fn2,
  fn3,
  fn4,  // replaced by the picture's choices (Machine::begin_image)
  // Fused forms of frequent pairs.
  sqr_add,  // d = sqr(a) + b
  mul_add,  // d = a*a' + b, a' in the pad field
  mod_lt,
  mod_le,
  mod_gt,
  mod_ge,  // d = (|a| op b)
  // The machine's own pairs (never emitted by the compiler): sqr_add or
  // mul_add followed by mod_lt or mod_le of its result, run as one step.
  sqr_add_mod_lt,
  sqr_add_mod_le,
  mul_add_mod_lt,
  mul_add_mod_le,
  choice,  // + FunctionChoice: the function itself
};
inline constexpr int kChoiceCount = 31;

inline Code choice_code(FunctionChoice f) { return Code(int(Code::choice) + int(f)); }

struct Instruction {
  Code op;
  std::uint8_t unused = 0;
  std::uint16_t unused2 = 0;
  std::uint32_t d = 0, a = 0, b = 0;
  std::uint32_t c = 0;  // the third operand of fused forms
};

struct CompiledCode {
  std::vector<Instruction> code;  // the init section, its end, the loop section, its end
  std::uint32_t init_begin = 0;
  std::uint32_t loop_begin = 0;
  std::uint32_t result_slot = 0;  // the loop's value: its last statement's
  std::uint32_t variable_count = 0;
  std::uint32_t slot_count = 0;
  // The first temporary: slots from here on hold values within one
  // statement only (the loop's value when its last statement is an
  // expression among them). The slot below it, after the constants, holds
  // the last value of a loop that ends in an endif.
  std::uint32_t temp_base = 0;
  std::vector<Complex> constants;  // slots variable_count ... in order
  bool uses_rand = false;
  bool uses_srand = false;
  bool uses_lastsqr = false;
};

struct CompileOptions {
  bool fuse = true;  // use the fused forms (tests turn it off to compare)
};

CompiledCode compile_tree(const Tree& tree, CompileOptions options = {});

}  // namespace tessera::language
