// Text from files shown in a report: a name or a line of a shared file may
// hold control bytes, and on a terminal an escape sequence among them could
// rewrite or hide what the report says. Each control byte is shown as its
// code instead ("\x1B"), on a terminal or not, so that a report reads the
// same wherever it goes.
#pragma once

#include <string>
#include <string_view>

namespace tessera {

// The text with every byte below 0x20 and 0x7F written as \xHH (upper-case
// hex); every other byte as it is.
std::string escape_control_bytes(std::string_view text);

}  // namespace tessera
