// The entry writer: the only way entries are written, with or without the
// tag line that names the file an entry came from.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/text_stream.h"

namespace tessera {

class Diagnostics;

// Appends the entry whose text starts at start_pos in source to the end of
// destination: a line end, the text through the opening brace unchanged, the
// body, then "}\n\n" without a tag, or the tag line "  ;SOURCE: <tag>" and a
// closing brace on a line of its own. Nothing after the closing brace is
// copied. Leaves source right after the entry's closing brace.
void copy_entry(Diagnostics& diag, TextStream& destination, TextStream& source,
                std::int64_t start_pos, std::optional<std::string_view> tag);

// 0 when the file's base name is a form file's name with "!" in place of
// its leading underscore (its entries keep the tag lines they have), else 1.
int needs_source_tag(std::string_view file_name);

}  // namespace tessera
