/*
 * Draws pictures and sample counts by running a compiled formula in a language::Machine under the
 * render layer. The two picture calls meet in one helper, which hands the render layer a factory
 * for machines and moves the finished pixels into a RenderedPicture with its palette. Probing
 * skips whole-picture drawing: it prepares the frame once and computes single pixels on one
 * machine. The formula is borrowed throughout, so it has to stay alive until the call returns.
 */
#include "site/drawing_renderer.h"

#include <memory>

#include "language/machine.h"
#include "render/drawing_stop.h"
#include "render/palette.h"
#include "render/picture.h"
#include "render/pixel.h"
#include "render/render.h"

namespace tessera::site {
namespace {

// The program for machines made during one call; the caller keeps it alive.
std::shared_ptr<const language::Program> borrowed(const language::Program& program) {
  // The deleter does nothing, so when the last machine drops its pointer the caller's program is
  // not destroyed.
  return std::shared_ptr<const language::Program>(&program, [](const language::Program*) {});
}

render::Picture defaults_for(const language::Program& program, int width, int height) {
  render::Picture p = render::shipped_defaults();
  p.width = width;
  p.height = height;
  p.formula_symmetry = program.symmetry_name();
  p.reads_before_set = program.reads_before_set();
  return p;
}

// The picture drawn with the formula's own symmetry, in the palette given.
RenderedPicture draw(const language::Program& program, render::Picture picture,
                     const render::DrawOptions& options, const Palette& palette) {
  // The picture is a by-value copy, so these two fields are replaced without touching the
  // caller's. A view's picture thus takes them from the program, whatever it arrived with.
  picture.formula_symmetry = program.symmetry_name();
  picture.reads_before_set = program.reads_before_set();
  auto shared = borrowed(program);
  render::Image image = render::draw_picture<language::Machine>(
      picture, [&] { return language::Machine(shared); }, options);
  RenderedPicture result;
  result.width = image.width;
  result.height = image.height;
  result.pixels = std::move(image.pixels);
  result.palette = palette;
  return result;
}

}  // namespace

std::string DrawingRenderer::identity() const {
  // Bump the number whenever the drawing code may give other pixels.
  return "render 3: shipped defaults (corners -2/2/-1.5/1.5, maxiter 150, inside 0, outside "
         "iter, passes g, periodicity 1, header symmetry), default.map";
}

RenderedPicture DrawingRenderer::render(const language::Program& program, int width, int height) {
  return draw(program, defaults_for(program, width, height), render::DrawOptions{1},
              render::default_palette());
}

RenderedPicture DrawingRenderer::render_view(const language::Program& program,
                                             const render::Picture& picture, const Palette& palette,
                                             double budget_seconds) {
  // Declared before the options that point to it, and in the same scope as the draw, so the
  // pointer stays valid throughout.
  render::TimeBudget budget(budget_seconds);
  render::DrawOptions options{1};
  options.stop = &budget;
  try {
    return draw(program, picture, options, palette);
  } catch (const render::DrawingStopped&) {
    // Turns the render layer's stop into the exception of the site's own interface; other
    // exceptions pass through unchanged.
    throw ViewOverBudget();
  }
}

std::vector<int> DrawingRenderer::probe(const language::Program& program, const ProbeSet& probes) {
  render::Picture p = defaults_for(program, probes.width, probes.height);
  p.maxiter = probes.maxiter;
  // Overrides the shipped periodicity setting for probes, and must precede prepare_picture, which
  // takes the picture as it then stands.
  p.periodicity = 0;
  const render::PreparedPicture prep = render::prepare_picture(p);
  language::Machine machine(borrowed(program));
  machine.begin_image(prep.values);
  std::vector<int> counts;
  counts.reserve(probes.points.size());
  for (const ProbePoint& at : probes.points) {
    // Each point from fresh variables, so that the count is the point's own
    // whatever was probed before it.
    machine.reset_variables();
    const render::PixelResult r = render::compute_pixel(machine, prep.frame, at.column, at.row,
                                                        render::start_old(prep.frame, 0, true));
    // An inside point is reported as the probe's maxiter, whatever count the pixel result carries:
    // with maxiter 500 it gives 500.
    counts.push_back(r.inside ? probes.maxiter : r.count);
  }
  return counts;
}

}  // namespace tessera::site
