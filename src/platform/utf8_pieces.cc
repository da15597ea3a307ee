#include "platform/utf8_pieces.h"

namespace tessera {

std::size_t finished_utf8_length(std::string_view text) {
  // Only the last three bytes can belong to a sequence still to be finished.
  const std::size_t n = text.size();
  for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
    const auto c = static_cast<unsigned char>(text[n - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t wanted = (c & 0xE0) == 0xC0   ? 2
                               : (c & 0xF0) == 0xE0 ? 3
                               : (c & 0xF8) == 0xF0 ? 4
                                                    : 1;
    return wanted > back ? n - back : n;
  }
  return n;
}

}  // namespace tessera
