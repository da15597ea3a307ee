// Text handed on in pieces (a console written a buffer at a time) may have a
// UTF-8 sequence cut in two at the end of a piece. Converted on its own, each
// half would become a replacement character; so the unfinished sequence is
// kept back and goes out with the next piece.
#pragma once

#include <cstddef>
#include <string_view>

namespace tessera {

// The length of the text without an unfinished UTF-8 sequence at its end: a
// lead byte followed by fewer continuation bytes than it announces. Bytes
// that are no UTF-8 at all count as finished (they cannot become a
// character by waiting).
std::size_t finished_utf8_length(std::string_view text);

}  // namespace tessera
