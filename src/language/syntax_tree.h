// A formula parsed into a tree: expressions as nodes in one array, the
// statements of the init and loop sections as flat lists in which if /
// elseif / else / endif are markers (their nesting is known to be sound).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "language/lexer.h"
#include "language/machine.h"
#include "language/names.h"

namespace tessera::language {

struct Node {
  enum class Kind : std::uint8_t { constant, variable, negate, modulus, call, binary, assign };
  Kind kind;
  std::uint8_t sub = 0;  // binary: Op; call: Function
  int a = -1;            // operand / left operand / assigned value
  int b = -1;            // right operand
  int index = -1;        // constant: its index; variable and assign: the variable's index

  Op op() const { return Op(sub); }
  Function function() const { return Function(sub); }
};

struct Statement {
  enum class Kind : std::uint8_t { expression, if_, elseif, else_, endif };
  Kind kind;
  int expr = -1;  // expression, if_ and elseif: the expression or condition
};

struct Tree {
  std::vector<Node> nodes;
  std::vector<Statement> init;
  std::vector<Statement> loop;
  bool has_init = false;  // the body has a ':' (that did not vanish)
  // Variable names by index; the predefined ones come first, in the order
  // of Predefined.
  std::vector<std::string> variables;
  std::vector<Complex> constants;
  std::vector<std::string> constant_texts;

  // The tree as text, for tests and debugging: one line per statement,
  // expressions in prefix form, e.g. "(= z (+ (* z z) pixel))".
  std::string dump() const;
  std::string dump_expression(int node) const;
};

}  // namespace tessera::language
