// Everything that decides the pixels of a picture of type=formula: its size
// and region, the iteration limit, the colouring methods, periodicity
// checking, the order of computation (passes), symmetry, the formula's
// parameters and function choices, and the version whose rules it follows.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "language/machine.h"
#include "render/corners.h"
#include "render/distance_estimator.h"
#include "render/potential.h"

namespace tessera::render {

using language::Complex;
using language::FunctionChoice;

enum class InsideMethod {
  colour,
  maxiter,
  zmag,
  bof60,
  bof61,
  epsiloncross,
  startrail,
  period,
  atan,
  fmod,
};
enum class OutsideMethod { colour, iter, real, imag, mult, summ, atan, fmod, tdis };

// How the pixels are computed. Passes that compute every pixel in another
// order (2, 3, d) are drawn one pixel after another, as `one`, and so are
// the orbit passes (o, s), which are reported as not drawn.
enum class PassMode { one, guess, tesseral, boundary };

enum class SymmetryKind {
  none,
  xaxis,
  xaxis_noparm,
  xaxis_noreal,
  xaxis_noimag,
  yaxis,
  yaxis_noparm,
  xyaxis,
  xyaxis_noparm,
  origin,
  origin_noparm,
  pi,
  pi_noparm,
  noplot,
};

// Versions: 0 is the current successor; 1000 and up are Fractint versions
// times 100 (1960 is 19.60); 100 to 999 are successor versions (101 is 1.1).
inline constexpr int kCurrentVersion = 0;
inline bool fractint_before(int version, int fractint) {
  return version >= 1000 && version < fractint;
}
// Map files are read as 6-bit palettes for every version before 1.3.1 of the
// successor, which is every Fractint version.
inline bool reads_maps_six_bit(int version) {
  return version >= 1000 || (version >= 100 && version <= 103);
}

struct Picture {
  int width = 800;
  int height = 600;
  Corners corners;
  int maxiter = 150;
  InsideMethod inside = InsideMethod::colour;
  std::int64_t inside_colour = 1;
  OutsideMethod outside = OutsideMethod::iter;
  std::int64_t outside_colour = 0;
  int periodicity = 1;
  std::int64_t logmap = 0;
  // ranges=: counts to colours by ranges, in place of logmap (empty: none).
  std::vector<std::int64_t> ranges;
  PassMode passes = PassMode::guess;
  char passes_key = 'g';  // as given, for the picture's description
  // fillcolor=: what tesseral and boundary tracing fill with; -1 (normal)
  // is the colour of the edge.
  std::int64_t fill_colour = -1;
  // invert=: the radius (0 for none) and the centre, if given (else the
  // region's).
  double invert_radius = 0;
  std::optional<Complex> invert_centre;
  std::optional<SymmetryKind> forced_symmetry;
  // The symmetry named in the formula's header, as written there.
  std::string formula_symmetry;
  double proximity = 0.01;
  std::array<FunctionChoice, 4> functions{FunctionChoice::sin, FunctionChoice::sqr,
                                          FunctionChoice::sinh, FunctionChoice::cosh};
  std::array<double, 10> params{};
  int version = kCurrentVersion;
  // True when the formula reads a variable before it sets it, so that a
  // pixel sees what the pixel computed before it left: such pictures are
  // computed in the successor's order on one thread.
  bool reads_before_set = false;
  std::uint32_t random_seed = 0;
  bool ismand = true;

  // Colourings of escaped points after the loop (decomp and biomorph -1:
  // off; decomp 0 is off too).
  PotentialKey potential;
  DistanceEstimatorKey distest;
  bool old_distest_colours = false;  // olddemmcolors=
  std::int64_t decomp = 0;
  std::int64_t biomorph = -1;
  // bailout=: the magnitude limit biomorph and distest take (0: none given).
  double bailout = 0;
};

// The built-in defaults with the successor's shipped settings applied, as a
// picture made from command-line keys starts (inside colour 0).
Picture shipped_defaults();
// The built-in defaults alone, as `reset=` restores them (inside colour 1).
Picture built_in_defaults();

// Parsers for the values of the keys; each returns nothing for a value it
// does not know.
std::optional<FunctionChoice> function_choice(std::string_view name);
std::string_view function_choice_name(FunctionChoice f);
std::optional<SymmetryKind> symmetry_from_header(std::string_view name);
std::optional<SymmetryKind> forced_symmetry_name(std::string_view name);
std::string_view symmetry_name(SymmetryKind kind);

// Applies an inside= value (a colour number or a method name); false when
// the value is not one of them.
bool set_inside(Picture& p, std::string_view value);
bool set_outside(Picture& p, std::string_view value);
bool set_passes(Picture& p, std::string_view value);
bool set_fill_colour(Picture& p, std::string_view value);
// The pass mode the picture is drawn with.
PassMode drawn_passes(const Picture& p);
// Boundary tracing cannot be used with a plain inside or outside colour of
// 0: the successor then leaves the picture blank (all colour 0).
bool boundary_tracing_refused(const Picture& p);
bool set_logmap(Picture& p, std::string_view value);
bool set_periodicity(Picture& p, std::string_view value);
std::string_view inside_name(InsideMethod m);
std::string_view outside_name(OutsideMethod m);

// Parses a decimal number the way the successor's key reader does (C
// strtod); false when the text is not a whole number.
bool parse_double(std::string_view text, double& out);
bool parse_long(std::string_view text, std::int64_t& out);
// C atoi and atof: the number the text begins with (0 when none).
std::int64_t leading_long(std::string_view text);
double leading_double(std::string_view text);
// Splits a value at '/'.
std::vector<std::string> split_slashes(std::string_view text);

}  // namespace tessera::render
