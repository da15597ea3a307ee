#include "language/parser.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "language/syntax_check.h"

namespace tessera::language {
namespace {

// A name of 18 characters passes and one of 19 is an error.
constexpr std::size_t kMaxFormulaName = 18;

// read_symmetry compares whole texts, so XAXIS and XAXIS_NOPARM cannot be mixed up and the order
// is free. An entry must be in upper case without blanks to match at all.
constexpr std::array<std::pair<std::string_view, Symmetry>, 14> kSymmetries{{
    {"NOSYM", Symmetry::nosym},
    {"XAXIS_NOPARM", Symmetry::xaxis_noparm},
    {"XAXIS", Symmetry::xaxis},
    {"YAXIS_NOPARM", Symmetry::yaxis_noparm},
    {"YAXIS", Symmetry::yaxis},
    {"XYAXIS_NOPARM", Symmetry::xyaxis_noparm},
    {"XYAXIS", Symmetry::xyaxis},
    {"ORIGIN_NOPARM", Symmetry::origin_noparm},
    {"ORIGIN", Symmetry::origin},
    {"PI_SYM_NOPARM", Symmetry::pi_sym_noparm},
    {"PI_SYM", Symmetry::pi_sym},
    {"XAXIS_NOIMAG", Symmetry::xaxis_noimag},
    {"XAXIS_NOREAL", Symmetry::xaxis_noreal},
    {"NOPLOT", Symmetry::noplot},
}};

// `at` is a byte offset into the whole text, which parse_formula turns into line and column.
struct HeaderError {
  ErrorCode code;
  std::size_t at;
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool is_line_end(char c) { return c == '\n'; }

// Passes over anything up to `stop` (or '{') on the header's line; false,
// with the error, at a line end or the end of the text.
bool pass_to(std::string_view b, std::size_t& i, char stop, HeaderError& err) {
  // The stopping character is not consumed. A search for '(' may thus end at '{', the case of a
  // header without symmetry, and the caller looks at b[i] to tell which it was.
  while (i < b.size() && b[i] != stop && b[i] != '{') {
    if (is_line_end(b[i])) {
      err = {ErrorCode::no_open_brace, i};
      return false;
    }
    ++i;
  }
  if (i >= b.size()) {
    err = {ErrorCode::unexpected_eof, i};
    return false;
  }
  return true;
}

// The symmetry from after '(' to ')', blanks dropped, in upper case; i is
// left at the ')'.
bool read_symmetry(std::string_view b, std::size_t& i, Header& h, HeaderError& err) {
  std::string sym;
  while (i < b.size() && b[i] != ')') {
    if (b[i] == '{') {
      err = {ErrorCode::no_symmetry_close, i};
      return false;
    }
    if (is_line_end(b[i])) {
      err = {ErrorCode::no_open_brace, i};
      return false;
    }
    // Blanks go even from the middle of the word: "xaxis _noparm" becomes XAXIS_NOPARM.
    char c = b[i++];
    if (c == ' ' || c == '\t') continue;
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    sym.push_back(c);
  }
  if (i >= b.size()) {
    err = {ErrorCode::unexpected_eof, i};
    return false;
  }
  h.symmetry_text = sym;
  // Stands unless a table entry matches below. An unknown symmetry is no error here: the function
  // still returns true and the caller sees symmetry_invalid.
  h.symmetry = Symmetry::nosym;
  h.symmetry_invalid = true;
  for (auto& [text, kind] : kSymmetries) {
    if (text == sym) {
      h.symmetry = kind;
      h.symmetry_invalid = false;
    }
  }
  return true;
}

// The header from the name to the '{': the name runs to the first blank,
// '(' or '{'; after a blank anything up to '(' or '{' is passed over; the
// symmetry is what stands between '(' and ')', blanks dropped; anything
// between ')' and '{' is passed over.
bool read_header(std::string_view b, std::size_t from, Header& h, HeaderError& err) {
  std::size_t i = from;
  while (i < b.size() && !is_blank(b[i]) && b[i] != '(' && b[i] != '{' && !is_line_end(b[i])) ++i;
  h.name = std::string(b.substr(from, i - from));
  // Tested before the search for '{', so a name that is too long is reported even when the brace
  // is missing too.
  if (h.name.size() > kMaxFormulaName) {
    err = {ErrorCode::formula_name_too_long, from};
    return false;
  }
  if (!pass_to(b, i, '(', err)) return false;
  if (b[i] == '(') {
    ++i;
    if (!read_symmetry(b, i, h, err)) return false;
    if (!pass_to(b, i, '{', err)) return false;
  }
  return true;
}

// Builds the tree from tokens that passed the syntax check.
class TreeBuilder {
 public:
  // Entering the predefined names first into an empty tree makes their indexes equal to the
  // Predefined values: pixel is 0, z is 3, p5 is 18, and the formula's first own variable gets 19.
  explicit TreeBuilder(Tree& tree) : tree_(tree) {
    for (std::string_view n : kPredefinedNames) variable(std::string(n));
  }

  void build(std::vector<Token> tokens, bool& crash) {
    // The list must finish with an end token: the scan for a statement's end further down has no
    // other bound.
    tokens_ = split_signed_exponents(std::move(tokens));
    std::size_t i = 0;
    std::size_t n = tokens_.size();
    // Separators at the start are ignored; the run before the brace
    // vanishes (so its ':' makes no init section).
    if (i < n && tokens_[i].kind == TokenKind::separator) ++i;
    bool in_init = false;
    // Where the colon is, if any: then the statements before it are the
    // init section.
    for (std::size_t j = i; j + 1 < n; ++j) {
      // A flagged separator is one that holds the ':'. Directly before the end it does not count,
      // so "z = pixel: }" has no init section and its statement goes to the loop.
      if (tokens_[j].kind == TokenKind::separator && tokens_[j].flag &&
          tokens_[j + 1].kind != TokenKind::end)
        in_init = true;
    }
    tree_.has_init = in_init;
    bool first = true;
    while (i < n && tokens_[i].kind != TokenKind::end) {
      std::size_t e = i;
      while (tokens_[e].kind != TokenKind::separator && tokens_[e].kind != TokenKind::end) ++e;
      // This only marks the outcome; the statement is still read and the tree is built in full.
      if (first && tokens_[i].kind == TokenKind::number) crash = true;
      first = false;
      statement(i, e, in_init ? tree_.init : tree_.loop, crash);
      if (tokens_[e].kind == TokenKind::separator) {
        if (tokens_[e].flag) in_init = false;
        ++e;
      }
      i = e;
    }
  }

 private:
  // The successor's compile stage reads a number only through letters,
  // digits and '.', so "1e-5" becomes the constant "1e" (with the value of
  // the whole text), a minus and the constant 5.
  static std::vector<Token> split_signed_exponents(std::vector<Token> in) {
    std::vector<Token> out;
    out.reserve(in.size());
    for (Token& t : in) {
      // Only t.text is searched, so in a complex constant just the real part is split, and an
      // exponent in the imaginary part stays whole.
      std::size_t e = std::string::npos;
      if (t.kind == TokenKind::number || t.kind == TokenKind::complex) {
        std::size_t p = t.text.find('e');
        if (p != std::string::npos && p + 1 < t.text.size() &&
            (t.text[p + 1] == '+' || t.text[p + 1] == '-'))
          e = p;
      }
      if (e == std::string::npos) {
        out.push_back(std::move(t));
        continue;
      }
      std::string digits = t.text.substr(e + 2);
      Token num = t;
      num.kind = TokenKind::number;
      num.text2 = t.text;  // the whole text gives the value
      num.text = t.text.substr(0, e + 1);
      Token sign = t;
      sign.kind = TokenKind::op;
      sign.sub = std::uint8_t(t.text[e + 1] == '+' ? Op::add : Op::sub);
      if (t.kind == TokenKind::complex && digits.empty()) {
        out.push_back(std::move(t));
        continue;
      }
      // As separate tokens the parts follow the usual precedence: 2*1e-5 is read as (2*1e) - 5,
      // where 1e has the value 0.00001. A complex (1e-5,2) becomes 1e, minus and (5,2).
      out.push_back(num);
      if (digits.empty()) continue;  // a sign without digits adds nothing
      out.push_back(sign);
      Token rest = t;
      rest.text = digits;
      rest.text2 = t.kind == TokenKind::complex ? t.text2 : std::string();
      out.push_back(std::move(rest));
    }
    return out;
  }

  int variable(const std::string& name) {
    // The size before the insertion is the index of the new name, so map and list must grow
    // together.
    auto [it, added] = variable_index_.try_emplace(name, int(tree_.variables.size()));
    if (added) tree_.variables.push_back(name);
    return it->second;
  }

  // Constants with the same text share one value: the one of the first.
  int constant(const std::string& key, Complex value) {
    // A split number has only its short text as key: after 1e-5, a later 1e-3 finds the key "1e"
    // again and is read as 1e-5 minus 3.
    auto [it, added] = constant_index_.try_emplace(key, int(tree_.constants.size()));
    if (added) {
      tree_.constants.push_back(value);
      tree_.constant_texts.push_back(key);
    }
    return it->second;
  }

  static double value_of(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

  int add(Node n) {
    // Callers keep the index and no reference, as push_back may move the nodes. Operands are added
    // before the node that uses them, so a child's index is lower than its parent's.
    tree_.nodes.push_back(n);
    return int(tree_.nodes.size()) - 1;
  }

  void statement(std::size_t b, std::size_t e, std::vector<Statement>& out, bool& crash) {
    const Token& t = tokens_[b];
    if (t.kind == TokenKind::keyword) {
      switch (t.keyword()) {
        case Keyword::if_:
          pos_ = b + 1, end_ = e;
          out.push_back({Statement::Kind::if_, expression(0)});
          return;
        case Keyword::elseif:
          pos_ = b + 1, end_ = e;
          out.push_back({Statement::Kind::elseif, expression(0)});
          return;
        case Keyword::else_: out.push_back({Statement::Kind::else_}); return;
        case Keyword::endif: out.push_back({Statement::Kind::endif}); return;
      }
    }
    // expression() reads from pos_ and stops at end_, so both must be set before each call; end_
    // is one past the statement's last token.
    pos_ = b, end_ = e;
    // A statement that starts with '=' passes the check but has nothing to
    // assign to; it is read as the expression after it.
    while (pos_ < end_ && tokens_[pos_].kind == TokenKind::op && tokens_[pos_].op() == Op::assign) {
      crash = true;
      ++pos_;
    }
    if (pos_ == end_) return;
    out.push_back({Statement::Kind::expression, expression(0)});
  }

  // Assignment binds loosest: the whole right-hand side, comparisons and
  // && / || included, is computed before it is stored, so `t = a == b`
  // stores the comparison. (The help text's table puts '=' above the
  // comparisons, but that is not how the successor computes it.)
  static int binding(Op op) {
    switch (op) {
      case Op::assign: return 1;
      case Op::and_:
      case Op::or_: return 2;
      case Op::eq:
      case Op::ne:
      case Op::lt:
      case Op::le:
      case Op::gt:
      case Op::ge: return 3;
      case Op::add:
      case Op::sub: return 4;
      case Op::mul:
      case Op::div: return 5;
      case Op::pow: return 6;
    }
    return 0;
  }

  const Token* peek() const { return pos_ < end_ ? &tokens_[pos_] : nullptr; }

  // Every binary operator associates to the left, '^' too; a chain of
  // assignments gives every name the value. The syntax check allows '='
  // only after names, so an assignment is always the outermost operation.
  int expression(int min_binding) {
    int lhs = prefix();
    while (const Token* t = peek()) {
      if (t->kind != TokenKind::op) break;
      int bp = binding(t->op());
      if (bp < min_binding) break;
      Op op = t->op();
      ++pos_;
      if (op == Op::assign) {
        int rhs = expression(bp);
        Node n{Node::Kind::assign};
        n.a = rhs;
        n.index = tree_.nodes[lhs].index;
        lhs = add(n);
      } else if (op == Op::pow && power_meets_modulus()) {
        lhs = power_before_modulus(lhs);
      } else {
        pending_.push_back(lhs);
        int rhs = expression(bp + 1);
        Node n{Node::Kind::binary, std::uint8_t(op)};
        n.a = pending_.back();
        n.b = rhs;
        pending_.pop_back();
        lhs = add(n);
      }
    }
    return lhs;
  }

  // The successor computes an operator as soon as the operators after it
  // bind no tighter, and the opening '|' binds as tightly as '^'. So in
  // `x * a^|b|` the '^' is computed before the modulus, on the two values
  // computed last: x and a. x^a takes x's place, and |b| stands where the
  // power stood: (x^a) * |b|. (Fractint's own pictures of such formulas
  // are drawn that way.) With no such x, the operand of an operator still
  // to come, the power is read as written.
  bool power_meets_modulus() const {
    const Token* next = peek();
    return next && next->kind == TokenKind::bar && !pending_.empty();
  }
  int power_before_modulus(int lhs) {
    Node n{Node::Kind::binary, std::uint8_t(Op::pow)};
    n.a = pending_.back();
    n.b = lhs;
    pending_.back() = add(n);
    return prefix();  // the modulus
  }

  int number_node(const Token& t, bool negative) {
    // The sign is part of the key, so -2 and 2 are two constants. text2 replaces the text as the
    // value's source only for a number whose exponent was split.
    std::string key;
    if (negative) key.push_back('-');
    key.append(t.text);
    double v = value_of(t.text2.empty() || t.kind != TokenKind::number ? t.text : t.text2);
    Node n{Node::Kind::constant};
    n.index = constant(key, {negative ? -v : v, 0});
    return add(n);
  }

  // Unary minus binds as tightly as '^' and comes first: -a^b is (-a)^b.
  int prefix() {
    const Token& t = tokens_[pos_++];
    switch (t.kind) {
      case TokenKind::op: {  // unary minus
        // A minus before a number makes one negative constant and no negate node, so -2^2 raises
        // the constant -2 and gives 4.
        if (peek() && peek()->kind == TokenKind::number) return number_node(tokens_[pos_++], true);
        Node n{Node::Kind::negate};
        n.a = prefix();
        return add(n);
      }
      case TokenKind::number: return number_node(t, false);
      case TokenKind::complex: {
        Node n{Node::Kind::constant};
        std::string key = "(";
        key.append(t.text).append(",").append(t.text2).append(")");
        n.index = constant(key, {value_of(t.text), value_of(t.text2)});
        return add(n);
      }
      case TokenKind::name: {
        Node n{Node::Kind::variable};
        n.index = variable(t.text);
        return add(n);
      }
      case TokenKind::function: {
        // The function token stands for the name and its '(' together, so the argument starts at
        // the very next token.
        int arg = expression(0);
        ++pos_;  // ')'
        Node n{Node::Kind::call, t.sub};
        n.a = arg;
        return add(n);
      }
      case TokenKind::open_paren: {
        int inner = expression(0);
        ++pos_;  // ')'
        return inner;
      }
      case TokenKind::bar: {
        // A bar where an operand is due opens a modulus; one after an operand ends the inner
        // expression and so closes it.
        int inner = expression(0);
        ++pos_;  // closing '|'
        Node n{Node::Kind::modulus};
        n.a = inner;
        return add(n);
      }
      default: {
        Node n{Node::Kind::constant};
        n.index = constant("0", {});
        return add(n);
      }
    }
  }

  Tree& tree_;
  std::vector<Token> tokens_;
  std::size_t pos_ = 0, end_ = 0;
  // The left operands of the binary operators whose right operand is being
  // read, innermost last.
  std::vector<int> pending_;
  std::map<std::string, int> variable_index_;
  std::map<std::string, int> constant_index_;
};

// Whether a ';' comment inside the body holds a '}'.
bool comment_holds_brace(std::string_view body) {
  // A comment runs from ';' to the end of its line, so a '}' ahead of the ';' does not count.
  bool comment = false;
  for (char c : body) {
    if (c == ';')
      comment = true;
    else if (c == '\n' || c == '\r')
      comment = false;
    else if (c == '}' && comment)
      return true;
  }
  return false;
}

}  // namespace

ParseOutcome parse_formula(std::string_view bytes, const FoundEntry& entry,
                           const LineTable& lines) {
  ParseOutcome out;
  auto report = [&](ErrorCode code, std::size_t at) {
    // Offsets count from the start of bytes, not of the entry, so the line table has to be built
    // from the same text.
    LineTable::Position p = lines.at(at);
    out.errors.push_back({p.line, p.column, code});
  };
  HeaderError herr{};
  if (!read_header(bytes, entry.name_pos, out.header, herr)) {
    report(herr.code, herr.at);
    return out;
  }
  out.brace_in_comment = comment_holds_brace(entry.body(bytes));
  std::vector<Token> tokens = tokenize(bytes, entry.open_brace + 1, entry.close_brace);
  SyntaxOutcome checked = check_syntax(tokens);
  for (const SyntaxError& e : checked.errors) report(e.code, e.at);
  // Syntax errors are all reported together, whereas the header stops at its first. Size and
  // emptiness are looked at only once the syntax is in order.
  if (!out.errors.empty()) return out;
  if (checked.token_text > kMaxTokenText) {
    report(ErrorCode::formula_too_large, entry.close_brace);
    return out;
  }
  if (!checked.has_instructions) {
    report(ErrorCode::no_instructions, entry.name_pos);
    return out;
  }
  TreeBuilder(out.tree).build(std::move(tokens), out.successor_crashes);
  return out;
}

std::string Tree::dump_expression(int i) const {
  // Indexed by the number of the Op, so the texts must stay in the order of that enum.
  static constexpr std::array<std::string_view, 14> kOps{
      "+", "-", "*", "/", "^", "=", "==", "!=", "<", "<=", ">", ">=", "&&", "||"};
  const Node& n = nodes[std::size_t(i)];
  switch (n.kind) {
    case Node::Kind::constant: {
      const Complex& c = constants[std::size_t(n.index)];
      // Seventeen digits give back the exact double. One takes at most 24 characters, so a pair
      // with its brackets and comma fits in 52 bytes.
      char buf[64];
      if (c.y == 0)
        std::snprintf(buf, sizeof buf, "%.17g", c.x);
      else
        std::snprintf(buf, sizeof buf, "(%.17g,%.17g)", c.x, c.y);
      return buf;
    }
    case Node::Kind::variable: return variables[std::size_t(n.index)];
    default: break;
  }
  // Built with append: GCC 12 warns falsely about literal + string here.
  std::string s;
  switch (n.kind) {
    case Node::Kind::negate: s.append("(neg ").append(dump_expression(n.a)).append(")"); break;
    case Node::Kind::modulus: s.append("|").append(dump_expression(n.a)).append("|"); break;
    case Node::Kind::call:
      s.append(function_name(n.function())).append("(").append(dump_expression(n.a)).append(")");
      break;
    // Operators come first: z*z + c is written (+ (* z z) c), so the grouping shows without any
    // rule of precedence.
    case Node::Kind::binary:
      s.append("(").append(kOps[n.sub]).append(" ").append(dump_expression(n.a)).append(" ");
      s.append(dump_expression(n.b)).append(")");
      break;
    case Node::Kind::assign:
      s.append("(= ").append(variables[std::size_t(n.index)]).append(" ");
      s.append(dump_expression(n.a)).append(")");
      break;
    default: return "?";
  }
  return s;
}

std::string Tree::dump() const {
  std::string s;
  auto section = [&](const std::vector<Statement>& list) {
    for (const Statement& st : list) {
      switch (st.kind) {
        case Statement::Kind::expression: s += dump_expression(st.expr); break;
        case Statement::Kind::if_: s += "if " + dump_expression(st.expr); break;
        case Statement::Kind::elseif: s += "elseif " + dump_expression(st.expr); break;
        case Statement::Kind::else_: s += "else"; break;
        case Statement::Kind::endif: s += "endif"; break;
      }
      s += "\n";
    }
  };
  section(init);
  // The colon has a line of its own, and a formula without init section starts directly with its
  // loop statements.
  if (has_init) s += ":\n";
  section(loop);
  return s;
}

}  // namespace tessera::language
