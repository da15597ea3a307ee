// The tag line: the comment line the sorting run puts at the end of an
// entry's body to name the file the entry came from, "  ;SOURCE: <tag>".
// The entry writer writes it; reconstruction looks for its mark.
#pragma once

#include <string_view>

namespace tessera {

// What marks a line as a tag line wherever it stands in the line.
inline constexpr std::string_view kTagMark = ";SOURCE:";

// How the writer starts a tag line; the tag follows, then the line end.
inline constexpr std::string_view kTagLineStart = "  ;SOURCE: ";

}  // namespace tessera
