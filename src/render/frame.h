// What every pixel of one picture shares: the grid, the iteration limit, the
// colouring methods with their constants, the periodicity constants and the
// logarithmic colour table. Built once per picture from its description.
#pragma once

#include <climits>
#include <cstdint>
#include <vector>

#include "language/complex_math.h"
#include "render/corners.h"
#include "render/inversion.h"
#include "render/picture.h"

namespace tessera::render {

struct Frame {
  PixelGrid grid;
  Inversion inversion;
  int width = 0;
  int height = 0;
  int maxiter = 150;
  InsideMethod inside = InsideMethod::colour;
  std::int64_t inside_colour = 0;
  OutsideMethod outside = OutsideMethod::iter;
  std::int64_t outside_colour = 0;
  int periodicity = 1;
  double proximity = 0.01;
  int version = kCurrentVersion;

  // Periodicity: the check starts after iteration max(old, first); a value
  // of fixed_old >= 0 replaces the carried one at every pixel.
  int first = 9;
  int incr = 4;
  double close = 0;
  std::int64_t fixed_old = -1;
  int first_saved_and = 9;

  // What the loop must keep track of besides z.
  bool track_bof = false;
  bool track_tdis = false;
  bool track_fmod = false;
  bool track_epsilon = false;

  // Escape counts as colours and one inside colour, nothing else but
  // distance estimation's verdicts: the colour is worked out in the loop
  // itself.
  bool plain_colours = false;
  std::uint8_t inside_index = 0;

  // Colourings of escaped points after the loop, in the successor's order:
  // potential (which leaves out everything else), distance estimation,
  // then decomposition or else biomorph.
  PotentialKey potential;
  bool track_derivative = false;  // distance estimation is on
  DistanceEstimator distest;
  std::int64_t decomp = 0;
  std::int64_t biomorph = -1;
  double biomorph_limit = 10;  // a part of z below this takes biomorph's colour

  // Passes that give control back every kPauseIterations iterations, so
  // that the next pixel starts periodicity checking afresh.
  bool pauses = false;

  // Whether a colouring method needs more of the orbit than its end (the
  // derivative aside, which a machine may keep itself).
  bool tracks_methods() const { return track_bof || track_tdis || track_fmod || track_epsilon; }

  // Logarithmic colours, or the colours of ranges= in their place: a byte
  // table indexed by min(count, maxiter), or the mapping itself above 32767
  // iterations.
  bool logmap_on = false;
  bool logmap_direct = false;
  std::int64_t logmap = 0;
  std::vector<std::int64_t> ranges;
  std::vector<std::uint8_t> logmap_table;
};

Frame make_frame(const Picture& p, const PixelGrid& grid);

// The magnitude limit that biomorph and distance estimation take: the
// potential's bailout when it applies, else bailout=, else 100.
double magnitude_limit(const Picture& p);

// The successor's one- and two-pass drawing gives control back to its main
// loop once the pixels since the last time have taken this many
// iterations.
inline constexpr int kPauseIterations = 80;

// How a pixel's orbit ended, as the colouring needs it.
struct OrbitEnd {
  bool inside = false;
  bool caught = false;  // a cycle was caught by periodicity checking
  int count = 0;        // escape count (1 .. maxiter-1)
  Complex z;            // z at the end
  double bof_min = 100000;
  int bof_iter = -1;  // iteration of bof_min, -1 while none
  double tdis = 0;
  double fmod_m = 0;
  int cycle_length = 0;
  int epsilon_colour = 0;   // 2 or 6 when epsiloncross ended the pixel
  Complex derivative;       // with distance estimation
  bool overflowed = false;  // the formula overflowed at the end
};

// The colour index (0..255) of an orbit's end.
std::uint8_t colour_of(const Frame& f, const OrbitEnd& end);

// The conversion of a double to a 64-bit integer as x86-64 makes it, as the
// formula language has it.
using language::truncated_to_long;

// The index of a colour value: its absolute value, wrapped past 255 so that
// the wrap skips 0.
inline std::uint8_t final_index(std::int64_t c) {
  std::uint64_t index =
      c < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(c) : static_cast<std::uint64_t>(c);
  if (index >= 256) index = ((index - 1) % 255) + 1;
  return static_cast<std::uint8_t>(index & 255);
}

// The logarithmic mapping of a colour value, before the table's byte cut.
std::int64_t logmap_value(std::int64_t logmap, std::int64_t c, int maxiter, int version);

}  // namespace tessera::render
