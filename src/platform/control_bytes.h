// Text from files shown in a report: a name or a line of a shared file may
// hold control bytes, and on a terminal an escape sequence among them could
// rewrite or hide what the report says; a binary file named like a formula
// file is full of them. Each such byte is shown as its code instead
// ("\x1B"), on a terminal or not, so that a report reads the same wherever
// it goes.
#pragma once

#include <string>
#include <string_view>

namespace tessera {

// The text with printable ASCII and well-formed UTF-8 characters as they
// are, and every other byte (below 0x20, 0x7F, the C1 controls U+0080 to
// U+009F, bytes of no well-formed UTF-8 character, such as a lone Latin-1
// byte) written as \xHH (upper-case hex).
std::string escape_control_bytes(std::string_view text);

}  // namespace tessera
