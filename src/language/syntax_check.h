// The syntax check: one pass over a body's tokens that finds what keeps a
// formula from running, as the drawing program's own check does: at most
// three errors, at most one per statement (the rest of a statement with an
// error is passed over).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "language/lexer.h"

namespace tessera::language {

inline constexpr int kMaxErrors = 3;
inline constexpr int kMaxParenDepth = 64;  // the bits of a C long on 64-bit Unix
inline constexpr int kMaxJumps = 199;      // "elseif" counts twice
inline constexpr std::size_t kMaxTokenText = 8190;

struct SyntaxError {
  ErrorCode code;
  std::uint32_t at;  // byte offset in the file
};

struct SyntaxOutcome {
  std::vector<SyntaxError> errors;
  // Characters of every token read: names and numbers as written, operators,
  // 1 for each run of separators and 1 for the closing brace.
  std::size_t token_text = 0;
  // Whether any token other than separators comes before the closing brace.
  bool has_instructions = false;
};

SyntaxOutcome check_syntax(const std::vector<Token>& tokens);

}  // namespace tessera::language
