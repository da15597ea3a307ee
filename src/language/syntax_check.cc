/*
 * Checks the grammar of a formula body from its tokens alone, without building a tree. run hands
 * each token to token, which tracks whether an operand or an operator is due and which parentheses
 * and bars are open; separators and the closing brace go through end_statement, which judges the
 * statement and resets that state. The stack of open ifs, the jump count and the colon flag last
 * for the whole body. After an error, skipping_ keeps the rest of the statement from being judged.
 */
#include "language/syntax_check.h"

namespace tessera::language {
namespace {

class Checker {
 public:
  explicit Checker(const std::vector<Token>& tokens) : t_(tokens) {}

  SyntaxOutcome run() {
    // The third error ends the pass, so token_text then covers only the tokens up to that point.
    for (std::size_t i = 0; i < t_.size() && !stopped(); ++i) {
      const Token& tok = t_[i];
      out_.token_text += tok.length;
      switch (tok.kind) {
        case TokenKind::separator:
          // A run right before the closing brace vanishes, ':' included;
          // the statement's end is still reported where the run began.
          if (i + 1 < t_.size() && t_[i + 1].kind == TokenKind::end) {
            last_run_at_ = tok.at;
            break;
          }
          separator(tok, i == 0);
          break;
        case TokenKind::end:
          end_statement(i > 0 && t_[i - 1].kind == TokenKind::separator ? last_run_at_ : tok.at);
          // end_statement has just cleared skipping_, so an open if is reported even when the last
          // statement had its own error, as long as the limit allows.
          if (!ifs_.empty()) error(ErrorCode::if_without_endif, tok.at);
          break;
        default:
          out_.has_instructions = true;
          if (!skipping_) token(tok, i);
          break;
      }
    }
    return std::move(out_);
  }

 private:
  struct OpenIf {
    bool else_seen = false;
  };

  bool stopped() const { return int(out_.errors.size()) >= kMaxErrors; }

  void error(ErrorCode code, std::uint32_t at) {
    if (stopped()) return;
    out_.errors.push_back({code, at});
    skipping_ = true;
  }

  // What a statement's end demands: no operand due, nothing left open.
  void end_statement(std::uint32_t at) {
    if (!skipping_ && !statement_start_) {
      if (expect_operand_) {
        error(ErrorCode::should_be_argument, at);
      } else if (!open_.empty()) {
        error(
            open_.back() == '|' ? ErrorCode::unmatched_modulus : ErrorCode::need_more_close_parens,
            at);
      }
    }
    open_.clear();
    depth_ = 0;
    expect_operand_ = true;
    statement_start_ = true;
    names_only_ = true;
    after_power_ = false;
    // Must come after the checks above, since error sets skipping_ and the next statement has to
    // be judged afresh.
    skipping_ = false;
  }

  void separator(const Token& tok, bool leading) {
    if (leading) return;  // separators at the start of the body are ignored
    // Closing the statement first puts its error ahead of one about the colon.
    end_statement(tok.at);
    if (tok.flag) {
      if (colon_seen_)
        error(ErrorCode::second_colon, tok.colon_at);
      else if (!ifs_.empty())
        error(ErrorCode::if_open_at_colon, tok.colon_at);
      colon_seen_ = true;
      // A colon error belongs to no statement, so it must not silence the one that follows.
      skipping_ = false;
    }
  }

  void open(char what, std::uint32_t at) {
    // Bars do not count towards the depth. The 65th nested parenthesis fails; the depth_ it leaves
    // raised is reset at the statement's end.
    if (what == '(' && ++depth_ > kMaxParenDepth) {
      error(ErrorCode::nesting_too_deep, at);
      return;
    }
    open_.push_back(what);
  }

  void jump(const Token& tok, std::size_t i) {
    if (!statement_start_) return error(ErrorCode::jump_preceded, tok.at);
    statement_start_ = false;
    // Rules out an assignment in the rest of the statement, the condition included.
    names_only_ = false;
    // The count runs over the whole body. A block of if, elseif, else and endif costs 5, so 39
    // blocks make 195 and the endif of the 40th, at 200, is the first jump refused.
    jumps_ += tok.keyword() == Keyword::elseif ? 2 : 1;
    if (jumps_ > kMaxJumps) return error(ErrorCode::too_many_jumps, tok.at);
    // Needs a token after the keyword, so the list must close with its end token.
    const Token& next = t_[i + 1];
    switch (tok.keyword()) {
      case Keyword::if_:
        // Pushed before the condition is checked, so that the matching endif does not bring a
        // second error.
        ifs_.push_back({});
        if (!tok.flag) return error(ErrorCode::jump_missing_condition, tok.at);
        break;
      case Keyword::elseif:
        if (ifs_.empty()) return error(ErrorCode::misplaced_else, tok.at);
        if (ifs_.back().else_seen) return error(ErrorCode::jump_after_else, tok.at);
        if (!tok.flag) return error(ErrorCode::jump_missing_condition, tok.at);
        break;
      case Keyword::else_:
        if (ifs_.empty()) return error(ErrorCode::misplaced_else, tok.at);
        if (ifs_.back().else_seen) return error(ErrorCode::jump_after_else, tok.at);
        ifs_.back().else_seen = true;
        // An else is complete by itself; left true, this would make end_statement ask for an
        // operand.
        expect_operand_ = false;
        if (next.kind != TokenKind::separator && next.kind != TokenKind::end)
          return error(ErrorCode::jump_followed, next.at);
        return;
      case Keyword::endif:
        if (ifs_.empty()) return error(ErrorCode::endif_without_if, tok.at);
        ifs_.pop_back();
        expect_operand_ = false;
        if (next.kind != TokenKind::separator && next.kind != TokenKind::end)
          return error(ErrorCode::jump_followed, next.at);
        return;
    }
    // An if or elseif is followed by its condition, an expression.
    expect_operand_ = true;
  }

  void operand(const Token& tok) {
    if (!expect_operand_) return error(ErrorCode::should_be_operator, tok.at);
    expect_operand_ = false;
  }

  void token(const Token& tok, std::size_t i) {
    // The flag covers just the token right after '^', so it is taken and cleared before anything
    // else.
    bool was_after_power = after_power_;
    after_power_ = false;
    if (tok.kind == TokenKind::keyword) return jump(tok, i);
    statement_start_ = false;
    // Lets a = b = 1 through but stops a + b = 1 at its '=', because the '+' has cleared the flag.
    if (tok.kind != TokenKind::name && !(tok.kind == TokenKind::op && tok.op() == Op::assign))
      names_only_ = false;
    switch (tok.kind) {
      case TokenKind::bad: return error(tok.error(), tok.at);
      case TokenKind::number:
      case TokenKind::complex:
      case TokenKind::name: return operand(tok);
      // A function token opens a parenthesis itself and needs its own ')'. An operand stays due,
      // so an empty pair fails at the ')'.
      case TokenKind::function:
      case TokenKind::open_paren:
        if (!expect_operand_) return error(ErrorCode::should_be_operator, tok.at);
        return open('(', tok.at);
      case TokenKind::close_paren:
        if (expect_operand_) return error(ErrorCode::should_be_argument, tok.at);
        if (open_.empty()) return error(ErrorCode::unmatched_close_paren, tok.at);
        if (open_.back() == '|') return error(ErrorCode::unmatched_modulus, tok.at);
        open_.pop_back();
        --depth_;
        return;
      case TokenKind::bar:
        // The same character opens and closes: it opens where an operand is due and closes after
        // one, provided the innermost opening is a bar. In "|(z|" the second bar meets '(' and
        // gives should_be_operator.
        if (expect_operand_) return open('|', tok.at);
        if (!open_.empty() && open_.back() == '|') {
          open_.pop_back();
          return;
        }
        return error(ErrorCode::should_be_operator, tok.at);
      case TokenKind::op:
        if (tok.op() == Op::assign) {
          if (!names_only_) return error(ErrorCode::assignment_to_non_variable, tok.at);
          expect_operand_ = true;
          return;
        }
        // The operand stays due after a unary minus, so several may follow each other. z^-1 is
        // refused, while z^(-1) passes because the '(' has used up the flag.
        if (tok.op() == Op::sub && expect_operand_) {  // unary minus
          if (was_after_power) return error(ErrorCode::negative_exponent, tok.at);
          return;
        }
        if (expect_operand_) return error(ErrorCode::should_be_argument, tok.at);
        expect_operand_ = true;
        after_power_ = tok.op() == Op::pow;
        return;
      default: return;
    }
  }

  const std::vector<Token>& t_;
  SyntaxOutcome out_;
  std::vector<char> open_;  // '(' or '|', innermost last
  int depth_ = 0;
  std::vector<OpenIf> ifs_;
  int jumps_ = 0;
  bool colon_seen_ = false;
  bool expect_operand_ = true;
  bool statement_start_ = true;
  bool names_only_ = true;  // the statement so far holds only names and '='
  bool after_power_ = false;
  bool skipping_ = false;  // the statement already has its error
  std::uint32_t last_run_at_ = 0;
};

}  // namespace

// A Checker serves one run: its state is not reset and run moves the outcome out.
SyntaxOutcome check_syntax(const std::vector<Token>& tokens) { return Checker(tokens).run(); }

}  // namespace tessera::language
