// A renderer for tests: pictures that depend only on the compiled formula
// (its key), drawn at once, with a count of the formulas drawn. A formula
// whose constants include 99 draws a blank picture; one whose constants
// include 666 cannot be drawn (render throws). A view's picture depends on
// the formula, maxiter, the first parameter and the corners; it is blank
// when the first parameter is 99, and over the budget when it would take
// more: a microsecond an iteration at 20x15 pixels, as much more as it has
// more pixels.
#pragma once

#include <atomic>
#include <stdexcept>

#include "site/formula_key.h"
#include "site/thumbnail_renderer.h"

namespace tessera::site {

class FakeRenderer : public ThumbnailRenderer {
 public:
  std::string identity() const override { return "fake 1"; }

  RenderedPicture render(const language::Program& program, int width, int height) override {
    if (has_constant(program, 666)) throw std::runtime_error("the fake cannot draw 666");
    if (width == thumb_width_ || thumb_width_ == 0) thumbs.fetch_add(1);
    RenderedPicture p;
    p.width = width;
    p.height = height;
    p.pixels.resize(std::size_t(width) * std::size_t(height));
    for (int i = 0; i < 256; ++i)
      p.palette[std::size_t(i)] = {std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i / 2)};
    if (has_constant(program, 99)) return p;
    Digest d = formula_key(program, "");
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        p.pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] =
            std::uint8_t((d.lo >> ((x / 8 + y / 8) % 8 * 8)) + std::uint64_t(x * 4 / width));
    return p;
  }

  std::vector<int> probe(const language::Program& program, const ProbeSet& probes) override {
    Digest d = formula_key(program, "");
    std::vector<int> counts;
    for (std::size_t i = 0; i < probes.points.size(); ++i) counts.push_back(int((d.hi >> i) & 255));
    return counts;
  }

  RenderedPicture render_view(const language::Program& program, const render::Picture& picture,
                              const Palette& palette, double budget_seconds) override {
    if (has_constant(program, 666)) throw std::runtime_error("the fake cannot draw 666");
    const bool thumb = picture.width == thumb_width_ || thumb_width_ == 0;
    if (thumb) view_attempts.fetch_add(1);
    if (picture.width < thumb_width_) sketches.fetch_add(1);
    const double pixels = double(picture.width) * double(picture.height);
    if (double(picture.maxiter) * 1e-6 * pixels / 300 > budget_seconds) throw ViewOverBudget();
    if (thumb) views.fetch_add(1);
    RenderedPicture p;
    p.width = picture.width;
    p.height = picture.height;
    p.palette = palette;
    p.pixels.resize(std::size_t(p.width) * std::size_t(p.height));
    if (picture.params[0] == 99) return p;
    const render::Corners& c = picture.corners;
    Digest d = Hasher()
                   .u64(formula_key(program, "").lo)
                   .u64(std::uint64_t(picture.maxiter))
                   .f64(picture.params[0])
                   .f64(c.xmin)
                   .f64(c.xmax)
                   .f64(c.ymin)
                   .f64(c.ymax)
                   .finish();
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x)
        p.pixels[std::size_t(y) * std::size_t(p.width) + std::size_t(x)] =
            std::uint8_t((d.lo >> ((x / 4 + y / 4) % 8 * 8)) + std::uint64_t(x * 4 / p.width));
    return p;
  }

  // Only renders at this width count as thumbnails (0: every render).
  void count_thumbnails_at(int width) { thumb_width_ = width; }
  std::atomic<long> thumbs{0};
  std::atomic<long> views{0};          // views drawn at the thumbnails' width
  std::atomic<long> view_attempts{0};  // views begun at that width
  std::atomic<long> sketches{0};       // views begun narrower than that

 private:
  static bool has_constant(const language::Program& program, double value) {
    for (const language::Complex& c : program.code().constants)
      if (c.x == value) return true;
    return false;
  }
  int thumb_width_ = 0;
};

}  // namespace tessera::site
