/*
 * Builds a Program from one formula entry and works out what the formula uses. compile parses the
 * entry, stops there if the parser reports errors, and otherwise compiles the tree and runs
 * analyse, which needs both the tree and the compiled code in place. ReadBeforeSet does the
 * path-dependent part of that analysis, walking the init section and then one pass of the loop.
 * Native code comes later, on request: native_code fills a cache behind a mutex, the one part of a
 * Program it changes.
 */
#include "language/program.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "language/jit.h"

namespace tessera::language {

// Native code made for the formula, one for each set of function choices
// seen, kept as long as the program.
struct Program::NativeCache {
  std::mutex mutex;
  // Held under the reduced key that native_code builds, not under the choices as the caller passed
  // them.
  std::vector<std::pair<std::array<FunctionChoice, 4>, std::shared_ptr<const NativeCode>>> made;
};

// The cache sits behind a pointer, so native_code can lock and extend it although it is const, and
// shared_ptr lets the header leave NativeCache undefined.
Program::Program() : native_cache_(std::make_shared<NativeCache>()) {}

std::shared_ptr<const NativeCode> Program::native_code(
    const std::array<FunctionChoice, 4>& fn) const {
  // Choices of functions the formula does not call make no difference.
  std::array<FunctionChoice, 4> key = fn;
  // Slots the formula does not call are all set to sin so that they compare equal. If only fn2 is
  // called, functions_used_ is 2 and slots 0, 2 and 3 become sin; two requests that differ only in
  // fn1 then share one entry.
  for (int k = 0; k < 4; ++k)
    if (((functions_used_ >> k) & 1) == 0) key[static_cast<std::size_t>(k)] = FunctionChoice::sin;
  // Held during generation too, so a second thread asking for the same choices waits and finds the
  // finished code instead of making it again.
  std::lock_guard<std::mutex> hold(native_cache_->mutex);
  for (const auto& [choices, code] : native_cache_->made)
    if (choices == key) return code;
  std::shared_ptr<const NativeCode> code = NativeCode::generate(code_, fn);
  // A null result is stored as well, so a formula without native code is not tried again for the
  // same choices.
  native_cache_->made.emplace_back(key, code);
  return code;
}
namespace {

// Follows one run through init and the first loop: which variables are
// read before an assignment on every path has set them.
class ReadBeforeSet {
 public:
  ReadBeforeSet(const Tree& tree, std::vector<std::string>& out) : t_(tree), out_(out) {
    std::vector<bool> assigned_anywhere(tree.variables.size());
    for (const Node& n : tree.nodes)
      if (n.kind == Node::Kind::assign) assigned_anywhere[std::size_t(n.index)] = true;
    // set_ starts with the variables that must not be listed. The formula's own variables stay
    // candidates even if nothing assigns them.
    for (std::size_t i = 0; i < tree.variables.size(); ++i) {
      bool candidate = true;
      if (i < kPredefinedCount) {
        switch (Predefined(i)) {
          case Predefined::pixel:
          case Predefined::whitesq:
          case Predefined::scrnpix: candidate = false; break;
          case Predefined::z:
          case Predefined::lastsqr:
          case Predefined::rand: break;
          default: candidate = assigned_anywhere[i]; break;  // a value of the picture
        }
      }
      if (!candidate) set_.insert(int(i));
    }
  }

  void run(bool uses_rand) {
    section(t_.init);
    // The place between the sections matters: a read of rand in init can still be listed, one in
    // the loop cannot.
    if (uses_rand) set_.insert(int(Predefined::rand));  // new before every loop run
    // One pass is enough, since set_ never shrinks over a section and later passes start with at
    // least as much set.
    section(t_.loop);
  }

 private:
  struct Frame {
    // What is set once the condition of the if has run; each later branch starts from it.
    std::set<int> before;
    std::vector<std::set<int>> branches = {};
    bool has_else = false;
  };

  void read(int var) {
    if (set_.count(var)) return;
    const std::string& name = t_.variables[std::size_t(var)];
    if (std::find(out_.begin(), out_.end(), name) == out_.end()) out_.push_back(name);
  }

  void expression(int i) {
    const Node& n = t_.nodes[std::size_t(i)];
    switch (n.kind) {
      case Node::Kind::constant: return;
      case Node::Kind::variable: return read(n.index);
      case Node::Kind::assign:
        // The value is walked before its target counts as set, so z = z + 1 reads z first.
        expression(n.a);
        set_.insert(n.index);
        return;
      case Node::Kind::binary:
        expression(n.a);
        expression(n.b);
        return;
      case Node::Kind::call:
        expression(n.a);
        // Added after the argument, so sqr(lastsqr) still counts as a read of the old value.
        if (n.function() == Function::sqr) set_.insert(int(Predefined::lastsqr));
        return;
      case Node::Kind::negate:
      case Node::Kind::modulus: expression(n.a); return;
    }
  }

  // Relies on balanced markers: elseif, else and endif use frames.back() unchecked.
  void section(const std::vector<Statement>& list) {
    std::vector<Frame> frames;
    for (const Statement& st : list) {
      switch (st.kind) {
        case Statement::Kind::expression: expression(st.expr); break;
        case Statement::Kind::if_:
          expression(st.expr);
          frames.push_back({set_});
          break;
        case Statement::Kind::elseif:
          frames.back().branches.push_back(set_);
          set_ = frames.back().before;
          expression(st.expr);
          break;
        case Statement::Kind::else_:
          frames.back().branches.push_back(set_);
          set_ = frames.back().before;
          frames.back().has_else = true;
          break;
        case Statement::Kind::endif: {
          Frame& f = frames.back();
          f.branches.push_back(set_);
          // Without an else, the run may skip every branch, so the state before them is one more
          // path.
          if (!f.has_else) f.branches.push_back(f.before);
          std::set<int> all = f.branches[0];
          // Only what every path sets stays set. With x set before, a branch that sets a and b and
          // an else that sets b leave x and b.
          for (const auto& b : f.branches) {
            std::set<int> both;
            std::set_intersection(all.begin(), all.end(), b.begin(), b.end(),
                                  std::inserter(both, both.begin()));
            all = std::move(both);
          }
          set_ = std::move(all);
          frames.pop_back();
          break;
        }
      }
    }
  }

  const Tree& t_;
  std::vector<std::string>& out_;
  std::set<int> set_;  // set on every path so far (or never to be listed)
};

}  // namespace

CompileResult Program::compile(std::string_view file_bytes, const FoundEntry& entry) {
  return compile(file_bytes, entry, LineTable(file_bytes));
}

CompileResult Program::compile(std::string_view file_bytes, const FoundEntry& entry,
                               const LineTable& lines, CompileOptions options) {
  CompileResult result;
  ParseOutcome parsed = parse_formula(file_bytes, entry, lines);
  if (!parsed.errors.empty()) {
    result.errors = std::move(parsed.errors);
    return result;
  }
  // The constructor is private, which rules out make_shared; the object is filled in here and
  // handed out as const.
  std::shared_ptr<Program> p(new Program());
  p->header_ = std::move(parsed.header);
  p->tree_ = std::move(parsed.tree);
  p->brace_in_comment_ = parsed.brace_in_comment;
  p->successor_crashes_ = parsed.successor_crashes;
  p->code_ = compile_tree(p->tree_, options);
  p->analyse();
  result.program = std::move(p);
  return result;
}

CompileResult Program::compile_text(std::string_view text, CompileOptions options) {
  std::vector<FoundEntry> entries = find_entries(text, FileKind::formula);
  // ok() is true for this result although program is null, so callers must test program too.
  if (entries.empty()) return {};
  return compile(text, entries.front(), LineTable(text), options);
}

// Looks at every node whatever its branch, so a function in a branch that never runs still counts.
// A call of fn3 sets bit 2, value 4.
void Program::analyse() {
  for (const Node& n : tree_.nodes) {
    if (n.kind == Node::Kind::call) {
      Function f = n.function();
      if (f >= Function::fn1 && f <= Function::fn4)
        functions_used_ |= 1u << (int(f) - int(Function::fn1));
    }
    if (n.kind == Node::Kind::variable || n.kind == Node::Kind::assign) {
      static constexpr Predefined kP[] = {Predefined::p1, Predefined::p2, Predefined::p3,
                                          Predefined::p4, Predefined::p5};
      // An assignment to a parameter counts as naming it. A formula with p2 and p5 gives 2 + 16 =
      // 18.
      for (int k = 0; k < 5; ++k)
        if (n.index == int(kP[k])) parameters_used_ |= 1u << k;
    }
  }
  ReadBeforeSet(tree_, read_before_set_).run(code_.uses_rand);
}

int Program::highest_function() const {
  for (int n = 4; n >= 1; --n)
    if (functions_used_ & (1u << (n - 1))) return n;
  return 0;
}

int Program::variable_slot(std::string_view name) const {
  for (std::size_t i = 0; i < tree_.variables.size(); ++i)
    if (tree_.variables[i] == name) return int(i);
  return -1;
}

}  // namespace tessera::language
