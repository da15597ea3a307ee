// Formula equivalence: an entry's body reduced to a compact formula text,
// user identifiers replaced by numbered placeholders, and the comparison of
// two formula texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text_stream.h"

namespace tessera {

class Diagnostics;

// Formula texts are compared on their first 8190 characters.
inline constexpr std::size_t kFormulaTextLimit = 8190;
inline constexpr std::size_t kIdentifierLimit = 199;
inline constexpr int kIdentifierSlots = 249;

// The 51 words of the formula language, in order, then an empty string.
extern const char* const formula_keywords[52];

// Fills buffer with the formula text of the entry whose text starts at
// position: blanks and comments dropped, line ends and commas made single
// commas, backslash continuations joined, lower case, at most 8190
// characters. Leaves the stream right after the body's closing brace (also
// when the text was cut at its limit).
void read_formula_text(Diagnostics& diag, std::string& buffer, TextStream& stream,
                       std::int64_t position);

// Replaces every identifier that is not a keyword by A<n>, numbering the
// distinct ones in order of first appearance (A0 to A248; A249 for all the
// rest). The text may grow.
void normalize_formula(std::string& text);

// Whether word is one of the formula_keywords.
bool is_keyword(std::string_view word);

// Whether the two formula texts are not equivalent. May leave both texts
// normalised.
bool formulas_differ(std::string& text_a, std::string& text_b);

}  // namespace tessera
