// The formula reader: an entry's header (name and symmetry) and its body,
// through the syntax check, into a tree.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "language/entry_finder.h"
#include "language/messages.h"
#include "language/syntax_tree.h"

namespace tessera::language {

enum class Symmetry : std::uint8_t {
  none,  // no "(...)" in the header
  nosym,
  xaxis_noparm,
  xaxis,
  yaxis_noparm,
  yaxis,
  xyaxis_noparm,
  xyaxis,
  origin_noparm,
  origin,
  pi_sym_noparm,
  pi_sym,
  xaxis_noimag,
  xaxis_noreal,
  noplot,
};

struct Header {
  std::string name;           // as written (after "frm:" in a parameter file)
  std::string symmetry_text;  // between the parentheses, blanks dropped, upper case
  Symmetry symmetry = Symmetry::none;
  // The symmetry was empty or unknown: the formula is drawn with NOSYM.
  bool symmetry_invalid = false;
};

struct ParseOutcome {
  Header header;
  std::vector<Diagnostic> errors;  // empty when the formula can run
  Tree tree;                       // complete when there are no errors
  // Read as written but not as the successor's reader cuts it: a ';'
  // comment in the body holds a '}' (the successor would end the body there).
  bool brace_in_comment = false;
  // The successor's own compile stage fails on it (a statement that starts
  // with '=', or the first statement starting with a number).
  bool successor_crashes = false;
};

ParseOutcome parse_formula(std::string_view bytes, const FoundEntry& entry, const LineTable& lines);

}  // namespace tessera::language
