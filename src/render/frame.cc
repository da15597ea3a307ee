/*
 * Turns a picture's description into the constants its pixels share, and the end of an orbit into
 * a colour index. make_frame must run first: colour_of reads the flags, limits and logarithmic
 * table it leaves in the Frame and changes none of them. A colouring method's value usually passes
 * through logmapped and then final_index, while plain inside and outside numbers skip the mapping.
 */
#include "render/frame.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "render/colour_ranges.h"
#include "render/decomposition.h"

namespace tessera::render {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kColours = 256;

std::int64_t atan_colour(const Frame& f, Complex z) {
  // The absolute angle, as a share of half a turn, is spread over span, so z and its conjugate get
  // one colour. For z = (0.5, 3), 80.5 degrees gives 114 with 256 and 80 with 180.
  double span = (f.version >= 1000 && f.version <= 2002) ? 180 : 256;
  return truncated_to_long(std::fabs(std::atan2(z.y, z.x) * span / kPi));
}

std::int64_t fmod_colour(const Frame& f, const OrbitEnd& e) {
  return truncated_to_long(e.fmod_m * 256 / f.proximity);
}

std::int64_t logmapped(const Frame& f, std::int64_t c) {
  if (!f.logmap_on) return c;
  // Bounds the index to the table's maxiter + 1 entries, since inside methods such as zmag can
  // give values far above maxiter. The direct logarithmic branch takes c unbounded.
  const std::int64_t j = std::clamp<std::int64_t>(c, 0, f.maxiter);
  if (f.logmap_direct) {
    return f.ranges.empty() ? logmap_value(f.logmap, c, f.maxiter, f.version)
                            : range_colour(f.ranges, j) & 255;
  }
  return f.logmap_table[static_cast<std::size_t>(j)];
}

// The colour value of an escaped point by the outside method, with the
// fix for values out of range.
std::int64_t escape_colour(const Frame& f, const OrbitEnd& e) {
  std::int64_t c = 0;
  std::int64_t k = e.count;
  switch (f.outside) {
    case OutsideMethod::colour:
    case OutsideMethod::iter: c = k; break;
    case OutsideMethod::real: c = k + truncated_to_long(e.z.x) + 7; break;
    case OutsideMethod::imag: c = k + truncated_to_long(e.z.y) + 7; break;
    case OutsideMethod::mult:
      c = e.z.y != 0 ? truncated_to_long(static_cast<double>(k) * (e.z.x / e.z.y)) : k;
      break;
    case OutsideMethod::summ: c = k + truncated_to_long(e.z.x + e.z.y); break;
    case OutsideMethod::atan: c = atan_colour(f, e.z); break;
    case OutsideMethod::fmod: c = fmod_colour(f, e); break;
    case OutsideMethod::tdis: c = truncated_to_long(e.tdis); break;
  }
  // With 20 iterations and z = (0.5, -40), summ gives 20 - 39 = -19, which is replaced here. fmod
  // values are left as they are, even 0.
  if (f.outside != OutsideMethod::fmod && (c <= 0 || c > f.maxiter)) {
    c = fractint_before(f.version, 1961) ? 0 : 1;
  }
  return c;
}

// The colour of an inside point (or one that distance estimation puts on
// the edge of the set).
std::uint8_t inside_colour(const Frame& f, const OrbitEnd& e) {
  std::int64_t c = 0;
  // With negative periodicity, colour 7 takes the place of the inside method for caught cycles,
  // though it still goes through the logarithmic mapping.
  if (f.periodicity < 0 && e.caught) {
    c = 7;
  } else {
    switch (f.inside) {
      case InsideMethod::colour:
      case InsideMethod::startrail:  // not drawn by its own rule
        return final_index(f.inside_colour);
      case InsideMethod::maxiter: c = f.maxiter; break;
      case InsideMethod::zmag:
        c = truncated_to_long((e.z.x * e.z.x + e.z.y * e.z.y) * (f.maxiter >> 1) + 1);
        break;
      case InsideMethod::bof60: c = truncated_to_long(std::sqrt(e.bof_min) * 75); break;
      case InsideMethod::bof61: c = e.bof_iter < 0 ? 0 : e.bof_iter + 1; break;
      case InsideMethod::atan: c = atan_colour(f, e.z); break;
      case InsideMethod::fmod: c = fmod_colour(f, e); break;
      case InsideMethod::period: c = e.caught ? e.cycle_length : f.maxiter; break;
      case InsideMethod::epsiloncross: c = e.epsilon_colour ? e.epsilon_colour : f.maxiter; break;
    }
  }
  return final_index(logmapped(f, c));
}

// Passes 1 and 2 (and the pass after guessing of 3) hand control back to the
// main loop from time to time; the others never do.
bool pauses_for_periodicity(const Picture& p) {
  if (p.potential.on() && p.potential.sixteen_bit) return true;  // drawn one pass
  return p.passes == PassMode::one &&
         (p.passes_key == '1' || p.passes_key == '2' || p.passes_key == '3');
}

}  // namespace

double magnitude_limit(const Picture& p) {
  if (p.potential.on() && p.potential.bailout != 0) return p.potential.bailout;
  if (p.bailout != 0) return p.bailout;
  return 100;
}

std::int64_t logmap_value(std::int64_t logmap, std::int64_t c, int maxiter, int version) {
  double m = maxiter;
  if (logmap > 0) {
    std::int64_t f = logmap > 1 ? logmap : 0;
    // Keeps m - f at 1 or more, so the logarithm below is not taken of zero or less.
    if (f > maxiter - 1) f = maxiter - 1;
    double s = (kColours - (f ? 2 : 1)) / std::log(m - f);
    if (c <= f + 1) return 1;
    double d = static_cast<double>(c - f);
    // While the curve s * log(d) would run ahead of the count, the count itself is used, so that
    // low counts skip no colours. With logmap 1 and maxiter 1000, s is 36.9: count 100 stays 100
    // (21.7 <= 36.9), but 500 gives 80.5 and becomes 229 + 1 = 230.
    if (d / std::log(d) <= s) {
      return c - f + ((f > 0 && fractint_before(version, 2002)) ? 1 : 0);
    }
    return truncated_to_long(s * std::log(d)) + 1;
  }
  if (logmap == -1) {
    // No linear part here: with maxiter 1000, count 20 already becomes 110 + 1 = 111, where logmap
    // 1 leaves it at 20.
    double s = (kColours - 1) / std::log(m);
    if (c <= 0) return 1;
    return truncated_to_long(s * std::log(static_cast<double>(c))) + 1;
  }
  std::int64_t f = -logmap;
  double s = (kColours - 2) / std::sqrt(m - f);
  if (c <= f) return 1;
  // s * sqrt(d) is at least d up to d = s * s, so the linear part ends there. With logmap -100 and
  // maxiter 1000, s is 8.47 and the limit 71: count 150 gives 51, count 500 gives 169 + 1 = 170.
  double limit = s * s;
  std::uint64_t ulimit = limit > 0 ? static_cast<std::uint64_t>(limit) : 0;
  if (static_cast<std::uint64_t>(c - f) <= ulimit) return c - f + 1;
  return truncated_to_long(s * std::sqrt(static_cast<double>(c - f))) + 1;
}

Frame make_frame(const Picture& p, const PixelGrid& grid) {
  Frame f;
  f.grid = grid;
  f.width = p.width;
  f.height = p.height;
  f.maxiter = p.maxiter;
  f.inside = p.inside;
  f.inside_colour = p.inside_colour;
  f.outside = p.outside;
  f.outside_colour = p.outside_colour;
  f.periodicity = p.periodicity;
  f.proximity = p.proximity;
  f.version = p.version;

  // For maxiter 150 the logarithm gives 2, raised to 4, so first is 9; a million gives 6 and 13.
  f.incr = std::max(static_cast<int>(std::floor(std::log10(static_cast<double>(p.maxiter)))), 4);
  f.first = 2 * f.incr + 1;
  double dmin = std::min(std::max(std::fabs(grid.dx), std::fabs(grid.dx2)),
                         std::max(std::fabs(grid.dy), std::fabs(grid.dy2)));
  // The smaller pixel step, halved once per unit of periodicity whatever its sign: a quarter of a
  // step for 2 or -2.
  f.close = dmin * std::ldexp(1.0, -std::abs(p.periodicity));
  if (p.periodicity == 0 || p.inside == InsideMethod::zmag || p.inside == InsideMethod::startrail) {
    // The largest int: a check that waits for this iteration never begins, as maxiter is an int
    // too.
    f.fixed_old = 2147483647;
  } else if (p.inside == InsideMethod::period) {
    f.fixed_old = p.maxiter / 5 * 4;
  }
  f.first_saved_and = p.inside == InsideMethod::period ? 16 : f.first;

  f.track_bof = p.inside == InsideMethod::bof60 || p.inside == InsideMethod::bof61;
  f.track_tdis = p.outside == OutsideMethod::tdis;
  f.track_fmod = p.outside == OutsideMethod::fmod || p.inside == InsideMethod::fmod;
  f.track_epsilon = p.inside == InsideMethod::epsiloncross;

  f.inside_index = final_index(p.inside_colour);

  f.potential = p.potential;
  // A switched-off key is reset, so leftover bailout or 16-bit settings do not reach the frame.
  if (!f.potential.on()) f.potential = PotentialKey{};
  f.track_derivative = p.distest.on() && !p.potential.on();
  if (f.track_derivative) {
    f.distest = distance_estimator(p.distest, grid.used, p.width, p.height, magnitude_limit(p),
                                   p.old_distest_colours);
  }
  f.decomp = p.decomp;
  f.biomorph = p.decomp > 0 ? -1 : p.biomorph;
  f.biomorph_limit = std::sqrt(magnitude_limit(p));
  f.pauses = pauses_for_periodicity(p);

  // logmap=2 and -2 ask for an automatic choice, which is not drawn; ranges
  // take the table's place whatever logmap says.
  f.logmap = p.logmap;
  f.ranges = p.ranges;
  f.logmap_on = (p.logmap != 0 && p.logmap != 2 && p.logmap != -2) || !p.ranges.empty();
  if (f.logmap_on) {
    if (p.maxiter > 32767) {
      f.logmap_direct = true;
    } else {
      f.logmap_table.resize(static_cast<std::size_t>(p.maxiter) + 1);
      for (std::int64_t j = 0; j <= p.maxiter; ++j) {
        const std::int64_t c = p.ranges.empty() ? logmap_value(p.logmap, j, p.maxiter, p.version)
                                                : range_colour(p.ranges, j);
        // The cut turns 256 into 0, while final_index would turn it into 1.
        f.logmap_table[static_cast<std::size_t>(j)] = static_cast<std::uint8_t>(c & 255);
      }
    }
  }
  // A new colouring option that alters a bare count or the inside number has to be added to this
  // test, or the loop's shortcut would bypass it.
  f.plain_colours = p.outside == OutsideMethod::iter && p.inside == InsideMethod::colour &&
                    p.periodicity >= 0 && !f.logmap_on && !f.potential.on() && f.decomp <= 0 &&
                    f.biomorph < 0;
  return f;
}

std::uint8_t colour_of(const Frame& f, const OrbitEnd& e) {
  if (f.potential.on()) {
    // A star trail never stops at escape: every point ends inside.
    const bool inside = e.inside || f.inside == InsideMethod::startrail;
    std::int64_t c =
        inside ? potential_of_inside(f.potential, f.inside == InsideMethod::colour, f.inside_colour)
               : potential_of_escaped(f.potential, e.z.x * e.z.x + e.z.y * e.z.y, e.count);
    return final_index(logmapped(f, c));
  }
  if (e.inside) return inside_colour(f, e);
  if (f.track_derivative) {
    DistanceColour d = distance_colour(f.distest, e.z, e.derivative, e.overflowed);
    if (d.verdict == DistanceVerdict::as_inside) return inside_colour(f, e);
    if (d.verdict == DistanceVerdict::colour) return final_index(d.colour);
  }
  // A plain outside colour wins over decomposition and biomorph, and each of
  // those over the outside method: nothing is worked out that is not used.
  if (f.outside == OutsideMethod::colour) return final_index(f.outside_colour);
  std::int64_t c = 0;
  // Either part of z below the limit is enough for biomorph: at limit 10, z = (0.5, 12) takes its
  // colour and (11, 12) goes to the outside method.
  if (f.decomp > 0) {
    c = decomposition_colour(f.decomp, e.z);
  } else if (f.biomorph >= 0 &&
             (std::fabs(e.z.x) < f.biomorph_limit || std::fabs(e.z.y) < f.biomorph_limit)) {
    c = f.biomorph;
  } else {
    c = escape_colour(f, e);
  }
  return final_index(logmapped(f, c));
}

}  // namespace tessera::render
