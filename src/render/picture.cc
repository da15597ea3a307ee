/*
 * Turns the text values of picture keys into the fields of a Picture, and choices back into names
 * for display. Words are looked up in constant tables, or compared directly where a key has few;
 * what is not a word goes to parse_long. Each setter writes to the Picture only once the value has
 * been accepted, so a false return leaves it as it was. drawn_passes and boundary_tracing_refused
 * work from several fields together, so their answers hold only once the keys that set those
 * fields have been applied.
 */
#include "render/picture.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace tessera::render {

namespace {

struct FunctionName {
  std::string_view name;
  FunctionChoice choice;
};

// Searched from the top in both directions, by name and by choice, so a second entry for the same
// choice would be accepted as input but never given back as its name. The views point at string
// literals, so a returned name stays valid.
constexpr FunctionName kFunctions[] = {
    {"sin", FunctionChoice::sin},     {"cosxx", FunctionChoice::cosxx},
    {"sinh", FunctionChoice::sinh},   {"cosh", FunctionChoice::cosh},
    {"exp", FunctionChoice::exp},     {"log", FunctionChoice::log},
    {"sqr", FunctionChoice::sqr},     {"recip", FunctionChoice::recip},
    {"ident", FunctionChoice::ident}, {"cos", FunctionChoice::cos},
    {"tan", FunctionChoice::tan},     {"tanh", FunctionChoice::tanh},
    {"cotan", FunctionChoice::cotan}, {"cotanh", FunctionChoice::cotanh},
    {"flip", FunctionChoice::flip},   {"conj", FunctionChoice::conj},
    {"zero", FunctionChoice::zero},   {"asin", FunctionChoice::asin},
    {"asinh", FunctionChoice::asinh}, {"acos", FunctionChoice::acos},
    {"acosh", FunctionChoice::acosh}, {"atan", FunctionChoice::atan},
    {"atanh", FunctionChoice::atanh}, {"cabs", FunctionChoice::cabs},
    {"abs", FunctionChoice::abs},     {"sqrt", FunctionChoice::sqrt},
    {"floor", FunctionChoice::floor}, {"ceil", FunctionChoice::ceil},
    {"trunc", FunctionChoice::trunc}, {"round", FunctionChoice::round},
    {"one", FunctionChoice::one},
};

struct SymmetryName {
  std::string_view name;
  SymmetryKind kind;
};

// Names here must be in capitals and without blanks, since symmetry_from_header compares them with
// the output of upper. symmetry_name reads this table too, so a kind left out of it would be shown
// as "?".
constexpr SymmetryName kHeaderSymmetries[] = {
    {"NOSYM", SymmetryKind::none},
    {"XAXIS", SymmetryKind::xaxis},
    {"XAXIS_NOPARM", SymmetryKind::xaxis_noparm},
    {"XAXIS_NOREAL", SymmetryKind::xaxis_noreal},
    {"XAXIS_NOIMAG", SymmetryKind::xaxis_noimag},
    {"YAXIS", SymmetryKind::yaxis},
    {"YAXIS_NOPARM", SymmetryKind::yaxis_noparm},
    {"XYAXIS", SymmetryKind::xyaxis},
    {"XYAXIS_NOPARM", SymmetryKind::xyaxis_noparm},
    {"ORIGIN", SymmetryKind::origin},
    {"ORIGIN_NOPARM", SymmetryKind::origin_noparm},
    {"PI_SYM", SymmetryKind::pi},
    {"PI_SYM_NOPARM", SymmetryKind::pi_noparm},
    {"NOPLOT", SymmetryKind::noplot},
};

// Matched exactly as written, lower case only. These kinds are still shown by their header names:
// "pi" comes back from symmetry_name as "PI_SYM".
constexpr SymmetryName kForcedSymmetries[] = {
    {"none", SymmetryKind::none},     {"xaxis", SymmetryKind::xaxis},
    {"yaxis", SymmetryKind::yaxis},   {"xyaxis", SymmetryKind::xyaxis},
    {"origin", SymmetryKind::origin}, {"pi", SymmetryKind::pi},
};

struct InsideName {
  std::string_view name;
  InsideMethod method;
};
// InsideMethod::colour has no entry on purpose: a colour is given by its number, and inside_name
// falls back to "colour" when nothing here matches. kOutsides follows the same rule.
constexpr InsideName kInsides[] = {
    {"maxiter", InsideMethod::maxiter},
    {"zmag", InsideMethod::zmag},
    {"bof60", InsideMethod::bof60},
    {"bof61", InsideMethod::bof61},
    {"epsiloncross", InsideMethod::epsiloncross},
    {"startrail", InsideMethod::startrail},
    {"period", InsideMethod::period},
    {"atan", InsideMethod::atan},
    {"fmod", InsideMethod::fmod},
};

struct OutsideName {
  std::string_view name;
  OutsideMethod method;
};
constexpr OutsideName kOutsides[] = {
    {"iter", OutsideMethod::iter}, {"real", OutsideMethod::real}, {"imag", OutsideMethod::imag},
    {"mult", OutsideMethod::mult}, {"summ", OutsideMethod::summ}, {"atan", OutsideMethod::atan},
    {"fmod", OutsideMethod::fmod}, {"tdis", OutsideMethod::tdis},
};

// Drops blanks and tabs anywhere, not just at the ends, so "x axis" becomes "XAXIS". Only a to z
// are changed, whatever the locale.
std::string upper(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == ' ' || c == '\t') continue;
    out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return out;
}

}  // namespace

Picture built_in_defaults() { return Picture{}; }

Picture shipped_defaults() {
  Picture p;
  // The method is already InsideMethod::colour in a new Picture, so the number alone takes effect.
  // With it, passes=b is refused until another inside value is set.
  p.inside_colour = 0;
  return p;
}

std::optional<FunctionChoice> function_choice(std::string_view name) {
  for (const auto& f : kFunctions) {
    if (f.name == name) return f.choice;
  }
  return std::nullopt;
}

std::string_view function_choice_name(FunctionChoice choice) {
  for (const auto& f : kFunctions) {
    if (f.choice == choice) return f.name;
  }
  return "?";
}

std::optional<SymmetryKind> symmetry_from_header(std::string_view name) {
  std::string key = upper(name);
  for (const auto& s : kHeaderSymmetries) {
    if (s.name == key) return s.kind;
  }
  return std::nullopt;
}

std::optional<SymmetryKind> forced_symmetry_name(std::string_view name) {
  for (const auto& s : kForcedSymmetries) {
    if (s.name == name) return s.kind;
  }
  return std::nullopt;
}

std::string_view symmetry_name(SymmetryKind kind) {
  for (const auto& s : kHeaderSymmetries) {
    if (s.kind == kind) return s.name;
  }
  return "?";
}

// The whole text must be used up: "1.5x" stops at the x and fails. `out` is written only on
// success.
bool parse_double(std::string_view text, double& out) {
  if (text.empty()) return false;
  // A string_view need not end in a null character, which the C functions rely on, hence the copy.
  std::string s(text);
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size()) return false;
  out = v;
  return true;
}

bool parse_long(std::string_view text, std::int64_t& out) {
  if (text.empty()) return false;
  std::string s(text);
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an ERANGE left by an
  // earlier call would make a good number fail.
  errno = 0;
  std::int64_t v = std::strtoll(s.c_str(), &end, 10);
  if (end != s.c_str() + s.size() || errno == ERANGE) return false;
  out = v;
  return true;
}

// Stops quietly at the first character that does not fit, so "12abc" gives 12. A number out of
// range gives 0, not the nearest limit that strtoll returns.
std::int64_t leading_long(std::string_view text) {
  std::string s(text);
  errno = 0;
  std::int64_t v = std::strtoll(s.c_str(), nullptr, 10);
  return errno == ERANGE ? 0 : v;
}

double leading_double(std::string_view text) {
  std::string s(text);
  return std::strtod(s.c_str(), nullptr);
}

// Empty parts are kept, so positions hold: "1//2" gives "1", "" and "2", "1/" gives "1" and "",
// and an empty text gives one empty part.
std::vector<std::string> split_slashes(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t slash = text.find('/', start);
    // At the last part slash is npos, and the huge length that results is cut by substr to the end
    // of the text.
    parts.emplace_back(text.substr(start, slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return parts;
}

bool set_inside(Picture& p, std::string_view value) {
  for (const auto& i : kInsides) {
    if (i.name == value) {
      // inside_colour keeps its former number here, so it means something only while the method is
      // colour.
      p.inside = i.method;
      return true;
    }
  }
  // Every number is a colour, negative ones too: the methods are reached
  // only by their names.
  std::int64_t n = 0;
  if (!parse_long(value, n)) return false;
  p.inside = InsideMethod::colour;
  p.inside_colour = n;
  return true;
}

bool set_outside(Picture& p, std::string_view value) {
  for (const auto& o : kOutsides) {
    if (o.name == value) {
      p.outside = o.method;
      return true;
    }
  }
  std::int64_t n = 0;
  // The range is tested only after parsing succeeds; 256 and -9 are refused, while -8 and 255
  // pass.
  if (!parse_long(value, n) || n < -8 || n > 255) return false;
  p.outside = OutsideMethod::colour;
  p.outside_colour = n;
  return true;
}

bool set_passes(Picture& p, std::string_view value) {
  if (value.size() != 1) return false;
  char c = value[0];
  switch (c) {
    // A formula has no perturbation: the successor guesses instead.
    case 'g':
    case 'p': p.passes = PassMode::guess; break;
    case 't': p.passes = PassMode::tesseral; break;
    case 'b': p.passes = PassMode::boundary; break;
    // These compute every pixel, as passes=1 does, in another order.
    case '1':
    case '2':
    case '3':
    case 'd':
    // Orbit drawing is not drawn by its own rules.
    case 'o':
    case 's': p.passes = PassMode::one; break;
    default: return false;
  }
  // Several letters share a mode, so the letter is kept as well: after "p" the mode is guess but
  // the key still reads 'p'.
  p.passes_key = c;
  return true;
}

bool set_fill_colour(Picture& p, std::string_view value) {
  std::int64_t n = 0;
  if (value == "normal") {
    n = -1;
  } else if (!parse_long(value, n)) {
    return false;
  }
  p.fill_colour = n;
  return true;
}

PassMode drawn_passes(const Picture& p) {
  // 16-bit potential is drawn in one pass, whatever passes= says.
  return p.potential.on() && p.potential.sixteen_bit ? PassMode::one : p.passes;
}

// Asks drawn_passes rather than p.passes, so a picture that 16-bit potential forces into one pass
// is not refused. The method is tested with the number because the number can be left over:
// inside=zmag on the shipped defaults still holds inside_colour 0 but does not count.
bool boundary_tracing_refused(const Picture& p) {
  return drawn_passes(p) == PassMode::boundary &&
         ((p.inside == InsideMethod::colour && p.inside_colour == 0) ||
          (p.outside == OutsideMethod::colour && p.outside_colour == 0));
}

// The words are short for numbers: "yes" is the same as 1, "old" as -1 and "no" as 0. Other whole
// numbers are stored unchanged.
bool set_logmap(Picture& p, std::string_view value) {
  if (value == "yes") {
    p.logmap = 1;
  } else if (value == "old") {
    p.logmap = -1;
  } else if (value == "no") {
    p.logmap = 0;
  } else {
    std::int64_t n = 0;
    if (!parse_long(value, n)) return false;
    p.logmap = n;
  }
  return true;
}

bool set_periodicity(Picture& p, std::string_view value) {
  std::int64_t n = 0;
  if (value == "yes") {
    n = 1;
  } else if (value == "no") {
    n = 0;
  } else if (value == "show") {
    // Here "show" equals -1; the limits of -255 and 255 also keep the cast to int below from
    // losing anything.
    n = -1;
  } else if (!parse_long(value, n) || n < -255 || n > 255) {
    return false;
  }
  p.periodicity = static_cast<int>(n);
  return true;
}

std::string_view inside_name(InsideMethod m) {
  for (const auto& i : kInsides) {
    if (i.method == m) return i.name;
  }
  return "colour";
}

std::string_view outside_name(OutsideMethod m) {
  for (const auto& o : kOutsides) {
    if (o.method == m) return o.name;
  }
  return "colour";
}

}  // namespace tessera::render
