// A plain escape-time renderer on the formula machine: every pixel computed
// on its own, one after another, at the default region (x -2 .. 2,
// y -1.5 .. 1.5), 150 iterations, inside colour 0 and the escape count as
// the colour index, a plain cycle check (see escape_count); no guessing or
// symmetry. The tests draw with it: its pictures depend on nothing but the
// formula. (tessera-gallery draws with DrawingRenderer.)
#pragma once

#include "site/thumbnail_renderer.h"

namespace tessera::site {

class PreviewRenderer : public ThumbnailRenderer {
 public:
  std::string identity() const override;
  RenderedPicture render(const language::Program& program, int width, int height) override;
  std::vector<int> probe(const language::Program& program, const ProbeSet& probes) override;
  // The formula as render() draws it at the picture's size, in the view's
  // colours (no other key counts).
  RenderedPicture render_view(const language::Program& program, const render::Picture& picture,
                              const Palette& palette, double budget_seconds) override;
};

// The palette of PreviewRenderer: black at 0, then bands of colour.
const Palette& preview_palette();

}  // namespace tessera::site
