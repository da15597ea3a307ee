// The text the program prints for a system error number, the same on every
// platform that reports errors through the C library's numbers.
#pragma once

#include <string>

namespace tessera {

// The C library's text for error_number; "Unknown error" for a number
// outside the system's table, whatever the library itself says of it.
std::string system_error_text(int error_number);

}  // namespace tessera
