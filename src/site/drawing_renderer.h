// The site's pictures as tessera-gallery render draws them: every formula at
// the successor's defaults with its shipped settings (inside colour 0,
// solid guessing, periodicity checking, the formula's symmetry, the default
// palette), one picture per thread (the site shares entries out over the
// cores itself); a view with every key of its parameter set, within its
// budget.
#pragma once

#include <string>
#include <vector>

#include "site/thumbnail_renderer.h"

namespace tessera::site {

class DrawingRenderer : public ThumbnailRenderer {
 public:
  std::string identity() const override;
  RenderedPicture render(const language::Program& program, int width, int height) override;
  std::vector<int> probe(const language::Program& program, const ProbeSet& probes) override;
  RenderedPicture render_view(const language::Program& program, const render::Picture& picture,
                              const Palette& palette, double budget_seconds) override;
};

}  // namespace tessera::site
