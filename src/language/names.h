// The names the formula language knows: its callable functions and its
// predefined variables. Every other name is a user variable.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tessera::language {

enum class Function : std::uint8_t {
  sin,
  sinh,
  cos,
  cosh,
  sqr,
  log,
  exp,
  abs,
  conj,
  real,
  imag,
  fn1,
  fn2,
  fn3,
  fn4,
  flip,
  tan,
  tanh,
  cotan,
  cotanh,
  cosxx,
  srand,
  asin,
  asinh,
  acos,
  acosh,
  atan,
  atanh,
  sqrt,
  cabs,
  floor,
  ceil,
  trunc,
  round,
};

inline constexpr std::array<std::string_view, 34> kFunctionNames{
    "sin",   "sinh",   "cos",   "cosh",  "sqr",  "log",   "exp",  "abs",   "conj",
    "real",  "imag",   "fn1",   "fn2",   "fn3",  "fn4",   "flip", "tan",   "tanh",
    "cotan", "cotanh", "cosxx", "srand", "asin", "asinh", "acos", "acosh", "atan",
    "atanh", "sqrt",   "cabs",  "floor", "ceil", "trunc", "round"};

// Lower-case name to function; ident, one, zero and recip are not callable.
constexpr std::optional<Function> function_named(std::string_view name) {
  for (std::size_t i = 0; i < kFunctionNames.size(); ++i)
    if (kFunctionNames[i] == name) return Function(i);
  return std::nullopt;
}
constexpr std::string_view function_name(Function f) { return kFunctionNames[std::size_t(f)]; }

// The predefined variables, in the order of their slots (a user variable's
// slot comes after them).
enum class Predefined : std::uint8_t {
  pixel,
  p1,
  p2,
  z,
  lastsqr,
  pi,
  e,
  rand,
  p3,
  whitesq,
  scrnpix,
  scrnmax,
  maxit,
  ismand,
  center,
  magxmag,
  rotskew,
  p4,
  p5,
};
inline constexpr std::array<std::string_view, 19> kPredefinedNames{
    "pixel",  "p1",      "p2",      "z",       "lastsqr", "pi",    "e",
    "rand",   "p3",      "whitesq", "scrnpix", "scrnmax", "maxit", "ismand",
    "center", "magxmag", "rotskew", "p4",      "p5"};
inline constexpr std::size_t kPredefinedCount = kPredefinedNames.size();

// The FunctionChoice names, as a parameter set's function= gives them.
inline constexpr std::array<std::string_view, 31> kFunctionChoiceNames{
    "sin",   "cosxx", "sinh",   "cosh", "exp",   "log",  "sqr",   "recip", "ident", "cos",   "tan",
    "tanh",  "cotan", "cotanh", "flip", "conj",  "zero", "asin",  "asinh", "acos",  "acosh", "atan",
    "atanh", "cabs",  "abs",    "sqrt", "floor", "ceil", "trunc", "round", "one"};

}  // namespace tessera::language
