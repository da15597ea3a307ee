#include "platform/error_text.h"

#include <cstring>
#include <string_view>

namespace tessera {

std::string system_error_text(int error_number) {
  // An error number outside the system's table has no text of its own.
  const char* text = std::strerror(error_number);
  std::string_view s = text ? text : "";
  if (s.empty() || s.starts_with("Unknown error")) return "Unknown error";
  return std::string(s);
}

}  // namespace tessera
