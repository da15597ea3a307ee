/*
 * Walks the text once, copying printable ASCII and whole UTF-8 characters and writing any other
 * byte as four characters. The helper decodes one character from a lead byte of 0x80 or above, and
 * its 0 sends just that byte to the escape.
 */
#include "platform/control_bytes.h"

namespace tessera {
namespace {

// The length of the well-formed UTF-8 character at the start of `s` that is
// no C1 control, or 0.
std::size_t printable_character(std::string_view s) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b = byte(0);
  std::size_t n = 0;
  char32_t c = 0, least = 0;
  // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII.
  if (b >= 0xc2 && b <= 0xdf) {
    n = 2, c = b & 0x1f, least = 0xa0;  // U+0080..U+009F are the C1 controls
  } else if (b >= 0xe0 && b <= 0xef) {
    n = 3, c = b & 0x0f, least = 0x800;
  } else if (b >= 0xf0 && b <= 0xf4) {
    n = 4, c = b & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  if (s.size() < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((byte(i) & 0xc0) != 0x80) return 0;
    c = (c << 6) | (byte(i) & 0x3f);
  }
  const bool surrogate = c >= 0xd800 && c <= 0xdfff;
  // E0 80 AF decodes to 0x2F, below the least 0x800, so it is refused as overlong.
  return c < least || c > 0x10ffff || surrogate ? 0 : n;
}

}  // namespace

std::string escape_control_bytes(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7f) {
      out += char(c);
      ++i;
      continue;
    }
    const std::size_t n = c >= 0x80 ? printable_character(text.substr(i)) : 0;
    if (n > 0) {
      out.append(text.substr(i, n));
      i += n;
      continue;
    }
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 15];
    // Only one byte is passed, so in E2 96 'x' the 'x' is still looked at afresh and kept.
    ++i;
  }
  return out;
}

}  // namespace tessera
