/*
 * Lowers a formula's tree to a flat instruction list in one recursive walk, first the init
 * section, then the loop. Slots are numbered variables, constants, an optional slot for the loop's
 * kept value, then temporaries, which work as a stack that each statement resets. section handles
 * statements and patches their jumps, while expression returns the slot that holds a value and
 * takes an optional target to write it to. run() moves the result out, so a Compiler serves for a
 * single run.
 */
#include "language/compiler.h"

#include <algorithm>
#include <optional>

namespace tessera::language {
namespace {

// Stands for "no slot" as a target and for "no jump to patch" in OpenIf.
constexpr std::uint32_t kNoTarget = 0xffffffffu;

std::optional<FunctionChoice> choice_named(std::string_view name) {
  for (std::size_t i = 0; i < kFunctionChoiceNames.size(); ++i)
    if (kFunctionChoiceNames[i] == name) return FunctionChoice(i);
  return std::nullopt;
}

class Compiler {
 public:
  // The flags must be complete before any code is emitted: one mention of LastSqr anywhere in the
  // tree changes how every sqr compiles, including those before it.
  Compiler(const Tree& tree, CompileOptions options) : t_(tree), options_(options) {
    out_.variable_count = std::uint32_t(tree.variables.size());
    out_.constants = tree.constants;
    temp_base_ = out_.variable_count + std::uint32_t(tree.constants.size());
    temp_top_ = temp_max_ = temp_base_;
    for (const Node& n : tree.nodes) {
      if (n.kind == Node::Kind::variable || n.kind == Node::Kind::assign) {
        if (n.index == int(Predefined::rand)) out_.uses_rand = true;
        if (n.index == int(Predefined::lastsqr)) out_.uses_lastsqr = true;
      }
      if (n.kind == Node::Kind::call && n.function() == Function::srand) out_.uses_srand = true;
    }
  }

  CompiledCode run() {
    const bool last_is_expression =
        !t_.loop.empty() && t_.loop.back().kind == Statement::Kind::expression;
    // A loop that ends in an endif gives the value of the last statement or
    // condition it ran: each of them leaves its value in one slot.
    if (!last_is_expression) {
      // Raising temp_base_ keeps this slot out of the reach of temporaries. With 5 variables and 3
      // constants it is slot 8 and temporaries start at 9. It has to happen before the first
      // section, whose code already uses the numbers.
      dedicated_ = temp_base_++;
      temp_top_ = temp_max_ = temp_base_;
    }
    out_.init_begin = 0;
    section(t_.init, false);
    emit(Code::end);
    out_.loop_begin = std::uint32_t(out_.code.size());
    std::uint32_t last = section(t_.loop, !last_is_expression);
    emit(Code::end);
    // A last statement z = z*z + c gives the slot of z itself, so the result need not be a
    // temporary.
    out_.result_slot = last_is_expression ? last : dedicated_;
    out_.slot_count = std::max(temp_max_, temp_top_);
    out_.temp_base = temp_base_;
    return std::move(out_);
  }

 private:
  // One record per if that is still open; section keeps them on a stack, so the innermost is at
  // the back.
  struct OpenIf {
    std::uint32_t pending = kNoTarget;  // jump_if_false to patch
    std::vector<std::uint32_t> to_end;  // jumps to the endif
  };

  // Returns the instruction's index, which is how a forward jump is found again once its
  // destination is known.
  std::uint32_t emit(Code op, std::uint32_t d = 0, std::uint32_t a = 0, std::uint32_t b = 0,
                     std::uint32_t c = 0) {
    Instruction ins{op};
    ins.d = d, ins.a = a, ins.b = b, ins.c = c;
    out_.code.push_back(ins);
    return std::uint32_t(out_.code.size() - 1);
  }

  std::uint32_t here() const { return std::uint32_t(out_.code.size()); }

  std::uint32_t temp() {
    std::uint32_t s = temp_top_++;
    temp_max_ = std::max(temp_max_, temp_top_);
    return s;
  }

  // Returns the slot of the last statement's value.
  std::uint32_t section(const std::vector<Statement>& list, bool keep_last) {
    std::vector<OpenIf> ifs;
    std::uint32_t last = dedicated_ == kNoTarget ? temp_base_ : dedicated_;
    auto keep = [&](std::uint32_t slot) {
      if (keep_last && slot != dedicated_) emit(Code::copy, dedicated_, slot);
    };
    for (const Statement& st : list) {
      // No temporary lives past its statement, so each one starts again at the bottom of the
      // stack.
      temp_top_ = temp_base_;
      switch (st.kind) {
        case Statement::Kind::expression:
          last = expression(st.expr, kNoTarget);
          keep(last);
          break;
        case Statement::Kind::if_: {
          ifs.emplace_back();
          std::uint32_t c = expression(st.expr, kNoTarget);
          // The copy comes before the jump, so the condition's value is kept whether or not the
          // branch runs.
          keep(c);
          ifs.back().pending = emit(Code::jump_if_false, 0, c);
          break;
        }
        case Statement::Kind::elseif: {
          OpenIf& f = ifs.back();
          // This jump closes the branch above. It is emitted before the patch so that a false
          // condition lands behind it, on the next test.
          f.to_end.push_back(emit(Code::jump));
          out_.code[f.pending].d = here();
          std::uint32_t c = expression(st.expr, kNoTarget);
          keep(c);
          f.pending = emit(Code::jump_if_false, 0, c);
          break;
        }
        case Statement::Kind::else_: {
          OpenIf& f = ifs.back();
          f.to_end.push_back(emit(Code::jump));
          out_.code[f.pending].d = here();
          // An else has no condition, so the endif finds only the to_end jumps to patch.
          f.pending = kNoTarget;
          break;
        }
        case Statement::Kind::endif: {
          OpenIf& f = ifs.back();
          // With a variable as condition and one instruction in each branch, if/else/endif gives
          // jump_if_false at 0, the body at 1, jump at 2 and the else body at 3. The else sets the
          // first jump's d to 3, the endif the second's to 4.
          if (f.pending != kNoTarget) out_.code[f.pending].d = here();
          for (std::uint32_t j : f.to_end) out_.code[j].d = here();
          ifs.pop_back();
          break;
        }
      }
    }
    return last;
  }

  std::uint32_t place(std::uint32_t slot, std::uint32_t target) {
    if (target == kNoTarget || target == slot) return slot;
    emit(Code::copy, target, slot);
    return target;
  }

  // The slot the result goes to: the target, else a temporary (which may be
  // one an operand used: every instruction reads its operands first).
  std::uint32_t result_slot(std::uint32_t saved_top, std::uint32_t target) {
    // Dropping back to saved_top frees the operands' temporaries. In a*b - c*d the products take
    // temporaries T and T+1, and the difference goes into T again.
    temp_top_ = saved_top;
    return target == kNoTarget ? temp() : target;
  }

  const Node& node(int i) const { return t_.nodes[std::size_t(i)]; }

  bool is_call(int i, Function f) const {
    return node(i).kind == Node::Kind::call && node(i).function() == f;
  }

  Code call_code(Function f) const {
    switch (f) {
      case Function::real: return Code::real;
      case Function::imag: return Code::imag;
      case Function::srand: return Code::srand;
      case Function::fn1: return Code::fn1;
      case Function::fn2: return Code::fn2;
      case Function::fn3: return Code::fn3;
      case Function::fn4: return Code::fn4;
      case Function::sqr:
        // Only sqr_last sets LastSqr, so it replaces the plain function when the formula reads
        // that variable.
        if (out_.uses_lastsqr) return Code::sqr_last;
        break;
      default: break;
    }
    // A function without a case above needs its name in kFunctionChoiceNames; its position there
    // selects the code after Code::choice.
    return choice_code(*choice_named(function_name(f)));
  }

  std::uint32_t binary(const Node& n, std::uint32_t target) {
    std::uint32_t saved = temp_top_;
    Op op = n.op();
    if (options_.fuse) {
      if (op == Op::add) {
        // The first round looks for the pair on the left, the second on the right, so c + z*z
        // fuses as well as z*z + c.
        for (int k = 0; k < 2; ++k) {
          int l = k == 0 ? n.a : n.b, r = k == 0 ? n.b : n.a;
          // Not fused when LastSqr is in use, so that call_code can give the sqr its sqr_last.
          if (is_call(l, Function::sqr) && !out_.uses_lastsqr) {
            std::uint32_t a = expression(node(l).a, kNoTarget);
            std::uint32_t b = expression(r, kNoTarget);
            std::uint32_t d = result_slot(saved, target);
            emit(Code::sqr_add, d, a, b);
            return d;
          }
          if (node(l).kind == Node::Kind::binary && node(l).op() == Op::mul) {
            std::uint32_t a = expression(node(l).a, kNoTarget);
            std::uint32_t a2 = expression(node(l).b, kNoTarget);
            std::uint32_t b = expression(r, kNoTarget);
            std::uint32_t d = result_slot(saved, target);
            // The second factor travels in the c field; b is the term added.
            emit(Code::mul_add, d, a, b, a2);
            return d;
          }
        }
      }
      // Only a modulus on the left fuses: |z| < 4 is one instruction, 4 > |z| takes the general
      // path.
      if ((op == Op::lt || op == Op::le || op == Op::gt || op == Op::ge) &&
          node(n.a).kind == Node::Kind::modulus) {
        std::uint32_t a = expression(node(n.a).a, kNoTarget);
        std::uint32_t b = expression(n.b, kNoTarget);
        std::uint32_t d = result_slot(saved, target);
        Code c = op == Op::lt   ? Code::mod_lt
                 : op == Op::le ? Code::mod_le
                 : op == Op::gt ? Code::mod_gt
                                : Code::mod_ge;
        emit(c, d, a, b);
        return d;
      }
    }
    std::uint32_t a = expression(n.a, kNoTarget);
    std::uint32_t b = expression(n.b, kNoTarget);
    std::uint32_t d = result_slot(saved, target);
    // Indexed by the value of Op, so the order here must follow that enum.
    static constexpr Code kCodes[] = {Code::add,  Code::sub, Code::mul,  Code::div, Code::pow,
                                      Code::copy, Code::eq,  Code::ne,   Code::lt,  Code::le,
                                      Code::gt,   Code::ge,  Code::and_, Code::or_};
    emit(kCodes[int(op)], d, a, b);
    return d;
  }

  // Constants and variables return their own slot and emit nothing unless a target is given, which
  // is why operands are compiled without one.
  std::uint32_t expression(int i, std::uint32_t target) {
    const Node& n = node(i);
    switch (n.kind) {
      case Node::Kind::constant: return place(out_.variable_count + std::uint32_t(n.index), target);
      case Node::Kind::variable: return place(std::uint32_t(n.index), target);
      case Node::Kind::assign: {
        std::uint32_t var = std::uint32_t(n.index);
        // The right side is computed straight into the variable, so z = z*z + c needs no copy. In
        // a = b = 2 the inner assignment fills b, and place then copies b to a.
        expression(n.a, var);
        return place(var, target);
      }
      case Node::Kind::binary: return binary(n, target);
      case Node::Kind::negate:
      case Node::Kind::modulus:
      case Node::Kind::call: {
        // Noted before the operand is compiled, so the result can reuse the operand's temporary.
        std::uint32_t saved = temp_top_;
        std::uint32_t a = expression(n.a, kNoTarget);
        std::uint32_t d = result_slot(saved, target);
        Code c = n.kind == Node::Kind::negate    ? Code::neg
                 : n.kind == Node::Kind::modulus ? Code::mod
                                                 : call_code(n.function());
        emit(c, d, a);
        return d;
      }
    }
    return temp_base_;
  }

  const Tree& t_;
  CompileOptions options_;
  CompiledCode out_;
  // The first temporary, the next free one, and the highest that temp_top_ has reached, which
  // decides slot_count.
  std::uint32_t temp_base_, temp_top_, temp_max_;
  std::uint32_t dedicated_ = kNoTarget;
};

}  // namespace

CompiledCode compile_tree(const Tree& tree, CompileOptions options) {
  return Compiler(tree, options).run();
}

}  // namespace tessera::language
