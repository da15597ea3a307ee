// A formula parsed and compiled, ready for Machine (machine.h) to run.
//
//   std::string bytes = ...;                       // a .frm or .par file
//   auto entry = find_entry(bytes, file_kind_for(path), "Mandelbrot");
//   CompileResult r = Program::compile(bytes, *entry);
//   if (!r.ok()) ... r.errors ...;                // the successor's messages
//   Machine m(r.program);
//
// A Program is immutable and can be shared by the machines of many threads.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "language/compiler.h"
#include "language/entry_finder.h"
#include "language/messages.h"
#include "language/parser.h"

namespace tessera::language {

class Program;
class NativeCode;  // jit.h

struct CompileResult {
  // At most three, as the successor reports them; empty when it compiled.
  std::vector<Diagnostic> errors;
  std::shared_ptr<const Program> program;  // null when there are errors
  bool ok() const { return errors.empty(); }
};

class Program {
 public:
  // Reads the entry's header and body from the bytes of its file.
  static CompileResult compile(std::string_view file_bytes, const FoundEntry& entry);
  // The same with the file's line table made once for all its entries.
  static CompileResult compile(std::string_view file_bytes, const FoundEntry& entry,
                               const LineTable& lines, CompileOptions options = {});
  // The first entry of `text` (read as a formula file), e.g.
  // "Mandel { z = 0: z = z*z + pixel, |z| < 4 }". With no entry in it the
  // result has no program and no errors.
  static CompileResult compile_text(std::string_view text, CompileOptions options = {});

  const std::string& name() const { return header_.name; }
  // The symmetry named in the header: its text (blanks dropped, upper case;
  // empty without parentheses) and its kind (Symmetry::none without
  // parentheses, nosym when the name is empty or unknown).
  const std::string& symmetry_name() const { return header_.symmetry_text; }
  Symmetry symmetry() const { return header_.symmetry; }
  bool symmetry_invalid() const { return header_.symmetry_invalid; }

  bool has_init() const { return tree_.has_init; }
  // Which of fn1..fn4 the formula calls (bit n-1 for fnN), and the highest
  // (0 when none): a parameter set asks for that many functions.
  unsigned functions_used() const { return functions_used_; }
  int highest_function() const;
  // Which of p1..p5 the formula names (bit n-1 for pN).
  unsigned parameters_used() const { return parameters_used_; }
  bool uses_rand() const { return code_.uses_rand; }
  bool uses_srand() const { return code_.uses_srand; }

  // Variables the formula may read in a pixel before it sets them there:
  // they then hold what the previous pixel left, so the picture depends on
  // the order in which pixels are computed. Predefined values the formula
  // never assigns, and pixel, whitesq and scrnpix, are not listed.
  const std::vector<std::string>& read_before_set() const { return read_before_set_; }
  bool reads_before_set() const { return !read_before_set_.empty(); }

  // The successor reads this formula differently (its reader would cut the
  // body at a '}' in a comment, or its compile stage fails on it); see
  // ParseOutcome.
  bool brace_in_comment() const { return brace_in_comment_; }
  bool successor_crashes() const { return successor_crashes_; }

  const Tree& tree() const { return tree_; }
  const CompiledCode& code() const { return code_; }
  // The native code of this formula for these choices of fn1..fn4 (only the
  // ones it calls count), made on first use and then shared by every
  // machine that runs the formula, on any thread; null where there is none.
  std::shared_ptr<const NativeCode> native_code(const std::array<FunctionChoice, 4>& fn) const;
  // Slot of a variable by its lower-case name, or -1 (for tests and tools).
  int variable_slot(std::string_view name) const;

 private:
  Program();
  void analyse();
  struct NativeCache;

  Header header_;
  Tree tree_;
  CompiledCode code_;
  unsigned functions_used_ = 0;
  unsigned parameters_used_ = 0;
  std::vector<std::string> read_before_set_;
  bool brace_in_comment_ = false;
  bool successor_crashes_ = false;
  std::shared_ptr<NativeCache> native_cache_;
};

}  // namespace tessera::language
