/*
 * Turns the body of a formula into a list of tokens in two passes. The first pass strips blanks,
 * comments and joined line ends and pairs each remaining character with its byte offset in the
 * file; the second walks that list with one cursor, picking the token kind from the character
 * under it. A token's text therefore comes from the stripped characters, while its position points
 * into the original bytes. Malformed input does not stop the walk: it becomes a bad token, and
 * reading goes on after it.
 */
#include "language/lexer.h"

namespace tessera::language {
namespace {

// A character of the body as the reader hands it on: blanks gone, letters
// in lower case, every line end (also one that ends a comment) as '\n'.
struct Cooked {
  char c;
  std::uint32_t at;
};

std::vector<Cooked> cook(std::string_view b, std::size_t begin, std::size_t end) {
  std::vector<Cooked> out;
  // Each input byte yields at most one character, and one more line end is added at the close, so
  // the vector never has to grow.
  out.reserve(end - begin + 1);
  bool continuation = false;  // a '\' waits for its line end
  std::size_t i = begin;
  while (i < end) {
    char c = b[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    if (c == ';' || c == '\n') {
      // The line end is placed where the line stops being code: at the ';' of a comment, at the CR
      // of a CR LF pair, or at the '\n' itself.
      std::size_t at = i;
      if (c == ';') {
        while (i < end && b[i] != '\n') ++i;
      } else if (i > begin && b[i - 1] == '\r') {
        at = i - 1;
      }
      if (i < end) ++i;  // the line end
      // The waiting '\' swallows this line end, so a name split over two lines is read as one. Any
      // other character that is not a blank cancels the wait, and the '\' itself is never passed
      // on.
      if (continuation) {
        continuation = false;
        continue;
      }
      out.push_back({'\n', std::uint32_t(at)});
      continue;
    }
    if (c == '\\') {
      continuation = true;
      ++i;
      continue;
    }
    continuation = false;
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    out.push_back({c, std::uint32_t(i)});
    ++i;
  }
  // The reader ends every body with a line end before the closing brace.
  out.push_back({'\n', std::uint32_t(end)});
  return out;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || c == '_'; }
bool is_name_char(char c) { return is_letter(c) || is_digit(c); }

class Lexer {
 public:
  Lexer(std::vector<Cooked> chars, std::uint32_t end_at) : c_(std::move(chars)), end_at_(end_at) {}

  // Ends because each call of next() consumes at least one character. The last cooked character is
  // a line end, which only a separator takes, so a separator always comes just before the end
  // token.
  std::vector<Token> run() {
    std::vector<Token> tokens;
    while (i_ < c_.size()) {
      tokens.push_back(next());
      // These belong directly behind the token that brought them and must be moved out before the
      // next call.
      for (Token& t : pending_) tokens.push_back(std::move(t));
      pending_.clear();
    }
    Token end{TokenKind::end};
    end.at = end_at_;
    end.length = 1;
    tokens.push_back(end);
    return tokens;
  }

 private:
  // Past the end this gives '\0', which is no digit, letter or operator, so look-ahead needs no
  // bounds check of its own.
  char peek(std::size_t k = 0) const { return i_ + k < c_.size() ? c_[i_ + k].c : '\0'; }
  char at_index(std::size_t j) const { return j < c_.size() ? c_[j].c : '\0'; }

  // Scans a number starting at j; returns the index after it and whether it
  // is well formed (see the language notes: one '.', an exponent 'e' after
  // a digit with an optional sign, no letter or '.' right after it).
  std::size_t scan_number(std::size_t j, bool& valid) const {
    valid = true;
    bool dot = false, digit = false;
    for (;; ++j) {
      char ch = at_index(j);
      if (is_digit(ch)) {
        digit = true;
      } else if (ch == '.') {
        // The scan goes on after a second '.', so that the returned index lies behind the whole
        // run of digits and dots.
        if (dot) valid = false;
        dot = true;
      } else {
        break;
      }
    }
    if (!digit) valid = false;
    if (valid && at_index(j) == 'e') {
      ++j;
      bool sign = false;
      if (at_index(j) == '+' || at_index(j) == '-') {
        sign = true;
        ++j;
      }
      bool exp_digit = false;
      while (is_digit(at_index(j))) {
        exp_digit = true;
        ++j;
      }
      // A bare 'e' spoils the number, but a sign without digits passes: "1e" is bad, "1e+" is well
      // formed.
      if (!sign && !exp_digit) valid = false;
    }
    char after = at_index(j);
    // With blanks gone, "2 x" arrives here as "2x" and is refused. The '.' test catches one after
    // an exponent, as in "1e5.2".
    if (is_letter(after) || after == '.') valid = false;
    return j;
  }

  std::string text_of(std::size_t from, std::size_t to) const {
    std::string s;
    s.reserve(to - from);
    for (std::size_t j = from; j < to; ++j) s.push_back(c_[j].c);
    return s;
  }

  // Moves the cursor to `to`, whatever it was before. The length counts cooked characters, so "a
  // b" in the file has length 2 though it spans three bytes.
  Token make(TokenKind kind, std::size_t from, std::size_t to, std::uint8_t sub = 0) {
    Token t{kind};
    t.sub = sub;
    t.at = c_[from].at;
    t.length = std::uint32_t(to - from);
    i_ = to;
    return t;
  }

  Token bad(ErrorCode code, std::size_t from, std::size_t to) {
    Token t = make(TokenKind::bad, from, to);
    t.sub = std::uint8_t(int(code));
    return t;
  }

  Token number() {
    std::size_t from = i_;
    bool valid = false;
    std::size_t to = scan_number(from, valid);
    if (!valid) {
      // The whole run of number-like characters is the bad constant.
      while (is_name_char(at_index(to)) || at_index(to) == '.') ++to;
      // For "1.5x+2" the scan stops at 'x' and the loop at '+', so the bad token is "1.5x" and
      // reading resumes with the operator.
      return bad(ErrorCode::invalid_constant, from, to);
    }
    if (to - from > 32) return bad(ErrorCode::name_too_long, from, to);
    Token t = make(TokenKind::number, from, to);
    t.text = text_of(from, to);
    return t;
  }

  // "(a,b)" with two plain numbers (each may have a leading '-') is one
  // complex constant; anything else makes the '(' an ordinary parenthesis.
  bool complex_constant(Token& out) {
    std::size_t j = i_ + 1;
    std::size_t a_from = j;
    if (at_index(j) == '-') ++j;
    if (!(is_digit(at_index(j)) || at_index(j) == '.')) return false;
    bool valid = false;
    std::size_t a_to = scan_number(j, valid);
    if (!valid || at_index(a_to) != ',') return false;
    j = a_to + 1;
    std::size_t b_from = j;
    if (at_index(j) == '-') ++j;
    if (!(is_digit(at_index(j)) || at_index(j) == '.')) return false;
    std::size_t b_to = scan_number(j, valid);
    if (!valid || at_index(b_to) != ')') return false;
    std::size_t from = i_;
    std::string a = text_of(a_from, a_to), b = text_of(b_from, b_to);
    // The sign does not count towards the limit of 32. Both strings hold at least one digit here,
    // so reading their first character is valid.
    if (a.size() - (a[0] == '-') > 32 || b.size() - (b[0] == '-') > 32) {
      out = bad(ErrorCode::name_too_long, from, b_to + 1);
      return true;
    }
    out = make(TokenKind::complex, from, b_to + 1);
    out.text = std::move(a);
    out.text2 = std::move(b);
    return true;
  }

  Token name() {
    std::size_t from = i_;
    std::size_t to = from;
    while (is_name_char(at_index(to))) ++to;
    std::string text = text_of(from, to);
    if (to - from > 32) return bad(ErrorCode::name_too_long, from, to);
    // Only the name is consumed. "z.x" gives two bad tokens, since ".x" is then read as a
    // malformed number.
    if (at_index(to) == '.') return bad(ErrorCode::illegal_variable_name, from, to);
    bool paren = at_index(to) == '(';
    Keyword kw;
    bool is_keyword = true;
    if (text == "if")
      kw = Keyword::if_;
    else if (text == "elseif")
      kw = Keyword::elseif;
    else if (text == "else")
      kw = Keyword::else_;
    else if (text == "endif")
      kw = Keyword::endif;
    else
      is_keyword = false;
    if (is_keyword) {
      Token t = make(TokenKind::keyword, from, to, std::uint8_t(kw));
      t.flag = paren;
      t.text = std::move(text);
      return t;
    }
    if (auto f = function_named(text)) {
      if (!paren) return bad(ErrorCode::function_as_variable, from, to);
      // A complex constant right after the name is the whole argument:
      // exp(1.,0.) is exp of (1,0). Its parentheses are the call's.
      Token arg;
      // complex_constant() reads from the cursor, so it is set on the '(' for the attempt.
      std::size_t saved = i_;
      i_ = to;
      if (complex_constant(arg) && arg.kind == TokenKind::complex) {
        std::size_t after = i_;
        i_ = saved;
        // The function token leaves out its '(' here because the constant's token covers it.
        // "exp(1.,0.)" becomes a function of length 3, a constant of length 7 and a closing
        // parenthesis of length 0.
        Token t = make(TokenKind::function, from, to, std::uint8_t(*f));
        t.text = std::move(text);
        pending_.push_back(std::move(arg));
        Token close;
        close.kind = TokenKind::close_paren;
        close.at = c_[after - 1].at;
        pending_.push_back(close);
        // make() has put the cursor back behind the name; without this the constant would be read
        // a second time.
        i_ = after;
        return t;
      }
      // Also reached when a part was too long: that bad token is dropped, and the parts are read
      // again one by one, where number() reports the length.
      i_ = saved;
      Token t = make(TokenKind::function, from, to + 1, std::uint8_t(*f));
      t.text = std::move(text);
      return t;
    }
    if (paren) return bad(ErrorCode::undefined_function, from, to);
    Token t = make(TokenKind::name, from, to);
    t.text = std::move(text);
    return t;
  }

  Token op(Op o, std::size_t n) { return make(TokenKind::op, i_, i_ + n, std::uint8_t(o)); }

  Token next() {
    char c = peek();
    if (c == '\n' || c == ',' || c == ':') {
      std::size_t from = i_;
      Token t{TokenKind::separator};
      t.at = c_[from].at;
      t.length = 1;
      // A whole run becomes one token of length 1 at its first character, so blank lines never
      // produce empty statements. Only the first ':' sets colon_at.
      while (i_ < c_.size() && (peek() == '\n' || peek() == ',' || peek() == ':')) {
        if (peek() == ':' && !t.flag) {
          t.flag = true;
          t.colon_at = c_[i_].at;
        }
        ++i_;
      }
      return t;
    }
    if (is_digit(c) || c == '.') return number();
    if (is_letter(c)) return name();
    switch (c) {
      case '(': {
        Token t{TokenKind::open_paren};
        if (complex_constant(t)) return t;
        return make(TokenKind::open_paren, i_, i_ + 1);
      }
      case ')': return make(TokenKind::close_paren, i_, i_ + 1);
      case '|':
        // The longer operator is tried first, so the middle of "|a||b|" is read as an or, not as
        // two bars.
        if (peek(1) == '|') return op(Op::or_, 2);
        return make(TokenKind::bar, i_, i_ + 1);
      case '&':
        if (peek(1) == '&') return op(Op::and_, 2);
        return bad(ErrorCode::undefined_operator, i_, i_ + 1);
      case '!':
        if (peek(1) == '=') return op(Op::ne, 2);
        return bad(ErrorCode::undefined_operator, i_, i_ + 1);
      case '=':
        if (peek(1) == '=') return op(Op::eq, 2);
        return op(Op::assign, 1);
      case '<':
        if (peek(1) == '=') return op(Op::le, 2);
        return op(Op::lt, 1);
      case '>':
        if (peek(1) == '=') return op(Op::ge, 2);
        return op(Op::gt, 1);
      case '+': return op(Op::add, 1);
      // A minus is an operator even before a number: "-1" gives two tokens. Only the parts of a
      // complex constant keep their sign.
      case '-': return op(Op::sub, 1);
      case '*': return op(Op::mul, 1);
      case '/': return op(Op::div, 1);
      case '^': return op(Op::pow, 1);
      // Works byte by byte, so a character encoded in several bytes gives one bad token for each.
      default: return bad(ErrorCode::unsupported_character, i_, i_ + 1);
    }
  }

  std::vector<Cooked> c_;
  std::vector<Token> pending_;  // tokens that the last one brought along
  std::uint32_t end_at_;
  // An index into c_, not a file offset; the offset is c_[i_].at.
  std::size_t i_ = 0;
};

}  // namespace

// Needs begin <= end <= bytes.size(), and offsets that fit in 32 bits. Positions count from the
// start of `bytes`, not from `begin`.
std::vector<Token> tokenize(std::string_view bytes, std::size_t begin, std::size_t end) {
  return Lexer(cook(bytes, begin, end), std::uint32_t(end)).run();
}

}  // namespace tessera::language
