// One pixel: the formula's init section, then its loop section until the
// orbit escapes, reaches the iteration limit or is caught in a cycle by
// periodicity checking, then the colour of how it ended.
//
// Periodicity checking starts only after iteration `old`, a value carried
// from the pixel computed before (see PixelResult::old_after), so a pixel's
// colour can depend on the order of computation. compute_pixel_multi runs
// one orbit for several starting values of `old` at once (the orbit itself
// does not depend on it; only where checking stops it does), which lets
// threads compute pixels ahead of knowing the value.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "language/machine.h"
#include "render/distance_estimator.h"
#include "render/drawing_stop.h"
#include "render/frame.h"

namespace tessera::render {

struct PixelResult {
  std::uint8_t colour = 0;
  bool inside = false;
  bool keep_old = false;  // epsiloncross ended it: old stays as at its start
  bool complete = true;   // false: the orbit was left before this result was known
  int count = 0;          // escape count, or the iteration it ended at
  // `old` for the next pixel, given the value this pixel started with.
  int old_after(int old_at_start) const {
    if (keep_old) return old_at_start;
    return inside ? 0 : count + 10;
  }
  friend bool operator==(const PixelResult&, const PixelResult&) = default;
};

// The value periodicity checking starts from, at a pixel that is the first
// of a run (reset) or follows a pixel that left `carried`.
inline int start_old(const Frame& f, int carried, bool reset) {
  std::int64_t old = f.fixed_old >= 0 ? f.fixed_old : (reset ? 255 : carried);
  return static_cast<int>(std::max<std::int64_t>(old, f.first));
}

// The point a pixel stands for, inverted when the picture is.
inline Complex pixel_at(const Frame& f, int col, int row) {
  const Complex p{f.grid.x(col, row), f.grid.y(col, row)};
  if (f.inversion.on) [[unlikely]]
    return f.inversion.apply(p);
  return p;
}

// Orbits longer than this may be stopped part way when the drawing has a
// stop: they run iteration by iteration (a machine's whole-orbit call
// cannot be left half way), asking the stop every kStopEvery iterations.
inline constexpr int kLongOrbit = 1 << 16;
inline constexpr int kStopEvery = 1 << 12;

namespace detail {

// The orbit loop; Track says whether any inside or outside method needs
// more than the last z (compiled out when none does).
template <bool Track, class FormulaMachine, int N>
void orbit(FormulaMachine& m, const Frame& f, int col, int row, const int (&olds)[N],
           PixelResult (&out)[N], unsigned needed) {
  struct Checker {
    Complex saved;
    int saved_and;
    int saved_incr;
    int saved_at;
    bool live;
  };
  Checker ck[N];
  for (int k = 0; k < N; ++k) ck[k] = Checker{{0, 0}, f.first_saved_and, 1, 0, true};
  // The orbit goes on while a needed result is open; the others are then
  // marked incomplete.
  int live = 0;
  for (int k = 0; k < N; ++k) live += (needed >> k) & 1;
  int check_from = olds[0];
  for (int k = 1; k < N; ++k) check_from = std::min(check_from, olds[k]);

  const Complex pixel = pixel_at(f, col, row);
  m.begin_pixel(pixel, Complex{static_cast<double>((col + row) & 1), 0},
                Complex{static_cast<double>(col), static_cast<double>(row)});
  m.run_init();

  OrbitEnd e;
  auto finish_all = [&](bool keep_old, int count) {
    std::uint8_t colour = colour_of(f, e);
    for (int k = 0; k < N; ++k) {
      if (ck[k].live) out[k] = PixelResult{colour, e.inside, keep_old, true, count};
    }
  };
  if (m.overflow()) {
    e.count = 1;
    e.z = m.z();
    e.overflowed = true;
    finish_all(false, 1);
    return;
  }
  // Constants in locals: the machine's stores cannot be taken for changes
  // to them.
  const int maxiter = f.maxiter;
  const double close = f.close;
  const int incr = f.incr;
  [[maybe_unused]] const bool track_bof = f.track_bof, track_tdis = f.track_tdis,
                              track_fmod = f.track_fmod, track_epsilon = f.track_epsilon;
  [[maybe_unused]] const double proximity = f.proximity;
  [[maybe_unused]] const bool track_derivative = f.track_derivative;
  [[maybe_unused]] const double too_big = f.distest.too_big;
  [[maybe_unused]] Derivative derivative;
  [[maybe_unused]] Complex zprev = m.z();
  for (int i = 1;; ++i) {
    if (i >= maxiter) {
      e.inside = true;
      e.z = m.z();
      finish_all(false, i);
      return;
    }
    if constexpr (Track) {
      if (track_derivative && !derivative.step(m.z(), too_big)) {
        e.count = i;
        e.z = m.z();
        e.derivative = derivative.d;
        finish_all(false, i);
        return;
      }
    }
    const Complex v = m.run_loop();
    const Complex zn = m.z();
    if (m.overflow() || v.x == 0) {
      e.count = i;
      e.z = zn;
      e.overflowed = m.overflow();
      if constexpr (Track) e.derivative = derivative.d;
      finish_all(false, i);
      return;
    }
    if constexpr (Track) {
      if (track_bof) {
        double mag = zn.x * zn.x + zn.y * zn.y;
        if (mag < e.bof_min) {
          e.bof_min = mag;
          e.bof_iter = i;
        }
      }
      if (track_tdis) {
        double ddx = zn.x - zprev.x, ddy = zn.y - zprev.y;
        e.tdis += std::sqrt(ddx * ddx + ddy * ddy);
        zprev = zn;
      }
      if (track_fmod) {
        double mag = zn.x * zn.x + zn.y * zn.y;
        if (mag < proximity) e.fmod_m = mag;
      }
      if (track_epsilon) {
        double prox = std::fabs(proximity);
        int hit = std::fabs(zn.x) < prox ? 2 : (std::fabs(zn.y) < prox ? 6 : 0);
        if (hit) {
          e.inside = true;
          e.epsilon_colour = hit;
          e.z = zn;
          finish_all(true, i);
          return;
        }
      }
    }
    if (i <= check_from) continue;
    for (int k = 0; k < N; ++k) {
      Checker& c = ck[k];
      if (!c.live || i <= olds[k]) continue;
      if ((i & c.saved_and) == 0) {
        c.saved = zn;
        c.saved_at = i;
        if (--c.saved_incr == 0) {
          c.saved_and = 2 * c.saved_and + 1;
          c.saved_incr = incr;
        }
      } else if (std::fabs(c.saved.x - zn.x) < close && std::fabs(c.saved.y - zn.y) < close) {
        // Caught: this starting value ends here as inside.
        OrbitEnd caught = e;
        caught.inside = true;
        caught.caught = true;
        caught.cycle_length = i - c.saved_at;
        caught.z = zn;
        out[k] = PixelResult{colour_of(f, caught), true, false, true, maxiter};
        c.live = false;
        if (((needed >> k) & 1) && --live == 0) {
          for (int j = 0; j < N; ++j) {
            if (ck[j].live) out[j] = PixelResult{0, false, false, false, 0};
          }
          return;
        }
      }
    }
  }
}

// Whether the machine runs whole orbits itself (in native code, z kept in
// registers), with the same periodicity rules and distance estimation's
// derivative.
template <class FormulaMachine>
constexpr bool runs_whole_orbits = requires(FormulaMachine& m) {
  m.run_orbit(Complex{}, Complex{}, Complex{}, 0, language::OrbitParams{});
};

// Whether the orbit is stepped here, one run of the loop at a time, and
// keeps distance estimation's derivative here: a stoppable orbit is always
// stepped here, so that the stop is asked part way.
template <bool Stoppable, class FormulaMachine>
bool steps_orbit(const Frame& f) {
  return f.tracks_methods() ||
         (f.track_derivative && (Stoppable || !runs_whole_orbits<FormulaMachine>));
}

// The orbit for one starting value, written as plainly as a hand-written
// loop: this is the loop that draws most pictures. Plain says the colour is
// the escape count or the inside colour (Frame::plain_colours). Stoppable
// asks `stop` now and then, and throws DrawingStopped when it says so.
template <bool Track, bool Plain, bool Stoppable, class FormulaMachine>
PixelResult orbit_single(FormulaMachine& m, const Frame& f, int col, int row, int old,
                         [[maybe_unused]] DrawingStop* stop) {
  const Complex pixel = pixel_at(f, col, row);
  // A machine that runs the whole orbit itself (in native code, z kept in
  // registers) does the loop below in one
  // call; only the colouring is left here.
  if constexpr (!Track && !Stoppable && runs_whole_orbits<FormulaMachine>) {
    const language::OrbitParams params{f.maxiter, f.close, f.incr, f.first_saved_and,
                                       f.track_derivative ? f.distest.too_big : 0};
    const language::OrbitResult r =
        m.run_orbit(pixel, Complex{static_cast<double>((col + row) & 1), 0},
                    Complex{static_cast<double>(col), static_cast<double>(row)}, old, params);
    if constexpr (Plain) {
      if (r.inside) return PixelResult{f.inside_index, true, false, true, r.count};
      if (f.track_derivative) {
        // Near the set a point takes the inside colour, far off a band.
        const DistanceColour d = distance_colour(f.distest, r.z, r.derivative, m.overflow());
        if (d.verdict == DistanceVerdict::as_inside)
          return PixelResult{f.inside_index, false, false, true, r.count};
        if (d.verdict == DistanceVerdict::colour)
          return PixelResult{final_index(d.colour), false, false, true, r.count};
      }
      return PixelResult{final_index(r.count), false, false, true, r.count};
    } else {
      OrbitEnd e;
      e.inside = r.inside;
      e.caught = r.caught;
      e.cycle_length = r.cycle_length;
      e.count = r.inside ? 0 : r.count;
      e.z = r.z;
      e.derivative = r.derivative;
      e.overflowed = m.overflow();
      return PixelResult{colour_of(f, e), e.inside, false, true, r.count};
    }
  }
  m.begin_pixel(pixel, Complex{static_cast<double>((col + row) & 1), 0},
                Complex{static_cast<double>(col), static_cast<double>(row)});
  m.run_init();
  // How the orbit ended, for colourings that need more than the count.
  auto coloured = [&](OrbitEnd e, bool keep_old, int count) {
    return PixelResult{colour_of(f, e), e.inside, keep_old, true, count};
  };
  if (m.overflow()) {
    if constexpr (Plain) return PixelResult{1, false, false, true, 1};
    OrbitEnd e;
    e.count = 1;
    e.z = m.z();
    e.overflowed = true;
    return coloured(e, false, 1);
  }
  const int maxiter = f.maxiter;
  const double close = f.close;
  const int incr = f.incr;
  Complex saved{0, 0};
  int saved_and = f.first_saved_and, saved_incr = 1, saved_at = 0;
  [[maybe_unused]] OrbitEnd track;
  [[maybe_unused]] Complex zprev = m.z();
  [[maybe_unused]] Derivative derivative;
  int i = 0;
  Complex zn;
  for (;;) {
    if (++i >= maxiter) {
      if constexpr (Plain) return PixelResult{f.inside_index, true, false, true, i};
      OrbitEnd e = track;
      e.inside = true;
      e.z = m.z();
      return coloured(e, false, i);
    }
    if constexpr (Track) {
      // Too steep a derivative ends the orbit as escaped, before the run.
      if (f.track_derivative && !derivative.step(m.z(), f.distest.too_big)) {
        OrbitEnd e = track;
        e.count = i;
        e.z = m.z();
        e.derivative = derivative.d;
        return coloured(e, false, i);
      }
    }
    if constexpr (Stoppable) {
      if ((i & (kStopEvery - 1)) == 0 && stop->stop_now()) throw DrawingStopped();
    }
    const Complex v = m.run_loop();
    zn = m.z();
    if (m.overflow() || v.x == 0) break;
    if constexpr (Track) {
      if (f.track_bof) {
        double mag = zn.x * zn.x + zn.y * zn.y;
        if (mag < track.bof_min) {
          track.bof_min = mag;
          track.bof_iter = i;
        }
      }
      if (f.track_tdis) {
        double ddx = zn.x - zprev.x, ddy = zn.y - zprev.y;
        track.tdis += std::sqrt(ddx * ddx + ddy * ddy);
        zprev = zn;
      }
      if (f.track_fmod) {
        double mag = zn.x * zn.x + zn.y * zn.y;
        if (mag < f.proximity) track.fmod_m = mag;
      }
      if (f.track_epsilon) {
        double prox = std::fabs(f.proximity);
        int hit = std::fabs(zn.x) < prox ? 2 : (std::fabs(zn.y) < prox ? 6 : 0);
        if (hit) {
          OrbitEnd e = track;
          e.inside = true;
          e.epsilon_colour = hit;
          e.z = zn;
          return coloured(e, true, i);
        }
      }
    }
    if (i > old) {
      if ((i & saved_and) == 0) {
        saved = zn;
        saved_at = i;
        if (--saved_incr == 0) {
          saved_and = 2 * saved_and + 1;
          saved_incr = incr;
        }
      } else if (std::fabs(saved.x - zn.x) < close && std::fabs(saved.y - zn.y) < close) {
        if constexpr (Plain) return PixelResult{f.inside_index, true, false, true, maxiter};
        OrbitEnd e = track;
        e.inside = true;
        e.caught = true;
        e.cycle_length = i - saved_at;
        e.z = zn;
        return coloured(e, false, maxiter);
      }
    }
  }
  // Escape counts run from 1 to maxiter-1, inside the range of colours.
  if constexpr (Plain) return PixelResult{final_index(i), false, false, true, i};
  OrbitEnd e = track;
  e.count = i;
  e.z = zn;
  e.overflowed = m.overflow();
  if constexpr (Track) e.derivative = derivative.d;
  return coloured(e, false, i);
}

// One pixel for one starting value of old, with the loop the colouring
// needs.
template <bool Stoppable, class FormulaMachine>
PixelResult single_pixel(FormulaMachine& m, const Frame& f, int col, int row, int old,
                         DrawingStop* stop) {
  if (steps_orbit<Stoppable, FormulaMachine>(f))
    return orbit_single<true, false, Stoppable>(m, f, col, row, old, stop);
  if (f.plain_colours) return orbit_single<false, true, Stoppable>(m, f, col, row, old, stop);
  return orbit_single<false, false, Stoppable>(m, f, col, row, old, stop);
}

}  // namespace detail

// Runs one pixel's orbit once for N starting values of old (already passed
// through start_old); out[k] is the result for olds[k]. The orbit may stop
// once the results whose bits are set in `needed` are known.
template <class FormulaMachine, int N>
void compute_pixel_multi(FormulaMachine& m, const Frame& f, int col, int row, const int (&olds)[N],
                         PixelResult (&out)[N], unsigned needed = (1u << N) - 1) {
  if (f.tracks_methods() || f.track_derivative) {
    detail::orbit<true>(m, f, col, row, olds, out, needed);
  } else {
    detail::orbit<false>(m, f, col, row, olds, out, needed);
  }
}

// One pixel for one starting value of old. With a stop, an orbit that may
// run long asks it now and then (and throws DrawingStopped when it says so).
template <class FormulaMachine>
PixelResult compute_pixel(FormulaMachine& m, const Frame& f, int col, int row, int old,
                          DrawingStop* stop = nullptr) {
  if (stop && f.maxiter > kLongOrbit) return detail::single_pixel<true>(m, f, col, row, old, stop);
  return detail::single_pixel<false>(m, f, col, row, old, nullptr);
}

}  // namespace tessera::render
