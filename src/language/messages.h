// The texts of every message the formula reader and the syntax check give,
// word for word as the drawing program shows them, by error number (the
// numbers it prints as "Error(N)"); messages without a number have their
// own negative codes.
#pragma once

#include <string_view>

namespace tessera::language {

// The value is the number shown to the user, so an entry keeps its value for good. Each one is
// written out because the numbering has gaps (6 to 13, 22 and 24), and a new entry without a value
// would take the number after its neighbour.
enum class ErrorCode : int {
  should_be_argument = 0,
  should_be_operator = 1,
  unmatched_close_paren = 2,
  need_more_close_parens = 3,
  undefined_operator = 4,
  undefined_function = 5,
  jump_preceded = 14,
  jump_followed = 15,
  jump_missing_condition = 16,
  jump_after_else = 17,
  endif_without_if = 18,
  misplaced_else = 19,
  if_open_at_colon = 20,
  if_without_endif = 21,
  too_many_jumps = 23,
  assignment_to_non_variable = 25,
  illegal_variable_name = 26,
  invalid_constant = 27,
  unsupported_character = 28,
  nesting_too_deep = 29,
  unmatched_modulus = 30,
  function_as_variable = 31,
  negative_exponent = 32,
  name_too_long = 33,
  second_colon = 34,
  // Messages without a number.
  formula_name_too_long = -1,
  // Being below zero, these codes cannot collide with a printed number, and the sign alone tells
  // whether there is one to print.
  no_open_brace = -2,
  no_symmetry_close = -3,
  invalid_symmetry = -4,
  unexpected_eof = -5,
  no_instructions = -6,
  jump_parse_error = -7,
  formula_too_large = -8,
};

// The views point at string literals, so they stay valid for the whole run. The switch has no
// default, which lets a compiler warn when an enumerator lacks its text.
constexpr std::string_view message_text(ErrorCode code) {
  switch (code) {
    case ErrorCode::should_be_argument: return "Should be an Argument";
    case ErrorCode::should_be_operator: return "Should be an Operator";
    case ErrorCode::unmatched_close_paren: return "')' needs a matching '('";
    case ErrorCode::need_more_close_parens: return "Need more ')'";
    case ErrorCode::undefined_operator: return "Undefined Operator";
    case ErrorCode::undefined_function: return "Undefined Function";
    case ErrorCode::jump_preceded: return "No characters may precede jump instruction";
    case ErrorCode::jump_followed: return "No characters may follow this jump instruction";
    case ErrorCode::jump_missing_condition:
      return "Jump instruction missing required (boolean argument)";
    case ErrorCode::jump_after_else: return "Next jump after \"else\" must be \"endif\"";
    case ErrorCode::endif_without_if: return "\"endif\" has no matching \"if\"";
    case ErrorCode::misplaced_else: return "Misplaced \"else\" or \"elseif()\"";
    case ErrorCode::if_open_at_colon:
      return "\"if ()\" in initialization has no matching \"endif\"";
    case ErrorCode::if_without_endif: return "\"if ()\" has no matching \"endif\"";
    case ErrorCode::too_many_jumps: return "Formula has too many jump commands";
    case ErrorCode::assignment_to_non_variable:
      return "Only variables are allowed to the left of assignment";
    case ErrorCode::illegal_variable_name: return "Illegal variable name";
    case ErrorCode::invalid_constant: return "Invalid constant expression";
    case ErrorCode::unsupported_character: return "This character not supported by parser";
    case ErrorCode::nesting_too_deep: return "Nesting of parentheses exceeds maximum depth";
    case ErrorCode::unmatched_modulus: return "Unmatched modulus operator \"|\" in this expression";
    case ErrorCode::function_as_variable: return "Can't use function name as variable";
    case ErrorCode::negative_exponent: return "Negative exponent must be enclosed in parens";
    case ErrorCode::name_too_long: return "Variable or constant exceeds 32 character limit";
    case ErrorCode::second_colon: return "Only one \":\" permitted in a formula";
    case ErrorCode::formula_name_too_long: return "Formula name has too many characters";
    case ErrorCode::no_open_brace: return "No '{' found on first line";
    case ErrorCode::no_symmetry_close: return "Didn't find matching ')' in symmetry declaration";
    // parse_formula does not put this among its errors: read_symmetry sets nosym, marks the header
    // with symmetry_invalid and lets the formula go on.
    case ErrorCode::invalid_symmetry: return "Symmetry below is invalid, will use NOSYM";
    case ErrorCode::unexpected_eof: return "Unexpected EOF!";
    case ErrorCode::no_instructions: return "Formula has no executable instructions";
    case ErrorCode::jump_parse_error: return "Error in parsing jump statements";
    case ErrorCode::formula_too_large: return "Formula is too large";
  }
  // Reached only by a number that is no enumerator, such as ErrorCode(6), which gives an empty
  // text.
  return "";
}

// One message about a formula: where it points (line of the file and byte
// column, both from 1) and what it says.
struct Diagnostic {
  // Real positions count from 1, so 0 means that no place has been set.
  int line = 0;
  int column = 0;
  // The default is code 0, a real message, so a Diagnostic that was never filled in cannot be told
  // by its code.
  ErrorCode code = ErrorCode::should_be_argument;
  // The text is looked up on each call and not stored, so comparing two diagnostics compares place
  // and code.
  std::string_view message() const { return message_text(code); }
  friend bool operator==(const Diagnostic&, const Diagnostic&) = default;
};

}  // namespace tessera::language
