// Does a form file already hold an entry? The same one, none of that name,
// or only different ones.
#pragma once

#include <cstdint>

#include "formula/entry_scanner.h"
#include "platform/text_stream.h"

namespace tessera {

class Diagnostics;

enum class lookup_result { found_same, not_found, found_different };

// Scans the form file from its start for entries named wanted_name and
// compares each with the entry at position in the input by formula text and
// paren text. Leaves the input right after that entry's closing brace.
lookup_result lookup_entry(Diagnostics& diag, TextStream& form_file, TextStream& input_file,
                           const ShortText& wanted_name, const ShortText& paren_text,
                           std::int64_t position);

}  // namespace tessera
