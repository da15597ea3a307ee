// The one door through which the site reaches the drawing code. Everything
// the site and `same` need of a formula's pictures comes through a
// ThumbnailRenderer: a picture at a given size (colour indexes and the
// palette), and iteration counts at probe points. The site never includes
// drawing headers itself, so the drawing engine can be swapped by handing a
// different renderer to SiteBuilder.
//
// render() and probe() are called from several threads at once, each call
// for its own formula: an implementation keeps no state between calls (or
// guards it).
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "language/program.h"
#include "render/picture.h"

namespace tessera::site {

using Rgb = std::array<std::uint8_t, 3>;
using Palette = std::array<Rgb, 256>;

struct RenderedPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // colour indexes, row after row
  Palette palette{};
};

// A pixel of a probe picture: column and row of a picture of
// ProbeSet::width x ProbeSet::height at the formula's default region.
struct ProbePoint {
  int column = 0;
  int row = 0;
};

// Where and how deep formulas are probed: the iteration counts there tell
// apart formulas whose pictures agree at the iteration limit of a
// thumbnail but not beyond it.
struct ProbeSet {
  int width = 64;
  int height = 48;
  int maxiter = 1000;  // iteration limit at the probes
  std::vector<ProbePoint> points;
};

// The probes that `same` and the site use: a 4 x 4 lattice of pixels of a
// 64 x 48 picture that falls between the rows and columns of the thumbnail
// grids, at 1000 iterations, without periodicity checking.
ProbeSet standard_probes();

// What render_view throws when a picture takes longer than its budget:
// nothing of it is kept.
class ViewOverBudget : public std::runtime_error {
 public:
  ViewOverBudget() : std::runtime_error("over the budget") {}
};

class ThumbnailRenderer {
 public:
  virtual ~ThumbnailRenderer() = default;
  // Names the renderer and every setting of it that changes pixels (its
  // version, defaults, palette): part of the cache key, so that a change of
  // renderer or settings draws every picture again.
  virtual std::string identity() const = 0;
  // The formula drawn at its defaults (region, iteration limit, colouring,
  // palette, symmetry as its header names it) at width x height.
  virtual RenderedPicture render(const language::Program& program, int width, int height) = 0;
  // The escape count at each probe point, in order (maxiter for a point that
  // does not escape), with periodicity checking off.
  virtual std::vector<int> probe(const language::Program& program, const ProbeSet& probes) = 0;
  // A parameter set's picture of the formula: `picture` holds every key of
  // the set as the drawing code applies it (and the size), `palette` its
  // colours. Throws ViewOverBudget once the calling thread has spent
  // `budget_seconds` of processor time on it.
  virtual RenderedPicture render_view(const language::Program& program,
                                      const render::Picture& picture, const Palette& palette,
                                      double budget_seconds) = 0;
};

}  // namespace tessera::site
