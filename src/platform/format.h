// printf-style formatting over typed arguments. The program's texts are C
// printf formats ("%5ld", "%2d", "%12s", "%.0f" ...); this formats them
// without the C library's varargs, and a %s argument is a string_view, so a
// NUL byte in a name is printed like any other character.
#pragma once

#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

namespace tessera {

struct FormatArg {
  enum class Kind { integer, real, text } kind;
  std::int64_t integer = 0;
  double real = 0;
  std::string_view text;

  template <class T>
  requires std::is_integral_v<T> FormatArg(T v)
      : kind(Kind::integer), integer(static_cast<std::int64_t>(v)) {}
  FormatArg(double v) : kind(Kind::real), real(v) {}
  FormatArg(std::string_view v) : kind(Kind::text), text(v) {}
  FormatArg(const char* v) : kind(Kind::text), text(v) {}
  FormatArg(const std::string& v) : kind(Kind::text), text(v) {}
};

// Appends the formatted text to out. Supports the flags "-0 +", a width, a
// precision, the length modifiers h, l and ll (ignored) and the conversions
// d i u x c s f and %%. A missing argument formats as 0 or "".
void format_append(std::string& out, std::string_view format,
                   std::initializer_list<FormatArg> args);

// Appends n in decimal, as "%d" would, without a format to interpret: for
// texts put together on a hot path.
template <class N>
requires std::is_integral_v<N>
inline void append_decimal(std::string& out, N n) {
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, n);
  out.append(digits, end);
}

template <class... A>
std::string format_text(std::string_view format, const A&... args) {
  std::string out;
  format_append(out, format, {FormatArg(args)...});
  return out;
}

}  // namespace tessera
