// The formula reader's first stage: the body of an entry as tokens.
//
// Blanks (space, tab, CR) vanish everywhere, also inside names, numbers and
// two-character operators; letters are folded to lower case; ';' starts a
// comment to the line's end; '\' drops the next line end when only blanks
// or a comment come before it. Tokens that cannot be valid (a bad number, a
// character the language does not have, ...) are kept as `bad` tokens with
// their error, so the syntax check reports them in their place.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "language/messages.h"
#include "language/names.h"

namespace tessera::language {

enum class TokenKind : std::uint8_t {
  number,    // text: the number as written, without blanks
  complex,   // "(a,b)": text and text2 are the two parts (with their '-')
  name,      // a variable
  function,  // a function name with its '(' (sub: Function)
  keyword,   // sub: Keyword; flag: followed by '(' on the same line
  op,        // sub: Op
  open_paren,
  close_paren,
  bar,        // '|'
  separator,  // a run of ',', ':' and line ends; flag: it holds a ':'
  end,        // the closing brace
  bad,        // sub: ErrorCode
};

enum class Keyword : std::uint8_t { if_, elseif, else_, endif };

enum class Op : std::uint8_t { add, sub, mul, div, pow, assign, eq, ne, lt, le, gt, ge, and_, or_ };

struct Token {
  TokenKind kind = TokenKind::bad;
  std::uint8_t sub = 0;
  bool flag = false;
  std::uint32_t at = 0;        // byte offset in the file of the first character
  std::uint32_t colon_at = 0;  // separator: offset of its first ':'
  std::uint32_t length = 0;    // characters, blanks not counted
  std::string text = {};
  std::string text2 = {};

  Op op() const { return Op(sub); }
  Keyword keyword() const { return Keyword(sub); }
  Function function() const { return Function(sub); }
  ErrorCode error() const { return ErrorCode(sub); }
};

// The tokens of the body bytes[begin, end) of a file; `end` is the offset of
// the closing brace. The last two tokens are always a separator (the line
// end the reader puts before the brace) and the end token.
std::vector<Token> tokenize(std::string_view bytes, std::size_t begin, std::size_t end);

}  // namespace tessera::language
