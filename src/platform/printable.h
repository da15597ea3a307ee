// Bytes of a file or of a directory listing made safe to show on a
// terminal: a formula file may be anything (a picture saved as .frm, a file
// cut short in a download), and its bytes written raw could move the
// cursor, change the colours or scramble the terminal.
#pragma once

#include <string>
#include <string_view>

namespace tessera {

// Printable ASCII and well-formed UTF-8 characters stay as they are; every
// other byte (control characters, DEL, the C1 controls U+0080 to U+009F,
// bytes of no well-formed UTF-8 character) becomes "\xHH" with two
// upper-case hexadecimal digits.
std::string printable(std::string_view bytes);

}  // namespace tessera
