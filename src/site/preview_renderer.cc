/*
 * Draws quick pictures of a formula over one fixed window, pixel by pixel, without the render
 * layer's drawing code. Pictures and probes share the same grid and escape loop; a picture turns
 * the counts into palette indexes, while a probe returns them as they are. In both, begin_image
 * comes first and the variables are reset before the pixels that rely on it.
 */
#include "site/preview_renderer.h"

#include <cmath>
#include <memory>

#include "language/machine.h"

namespace tessera::site {
namespace {

using language::Complex;

constexpr double kXmin = -2.0, kXmax = 2.0, kYmin = -1.5, kYmax = 1.5;
constexpr int kMaxiter = 150;

// For the fixed window the centre is (0, 0) and magxmag is (2/3, 3/(0.75*4)) = (0.667, 1),
// whatever the picture's size.
language::ImageValues image_values(int width, int height, int maxiter) {
  language::ImageValues v;
  v.maxit = {double(maxiter), 0};
  v.scrnmax = {double(width), double(height)};
  v.center = {(kXmin + kXmax) / 2, (kYmin + kYmax) / 2};
  v.magxmag = {2 / (kYmax - kYmin), (kYmax - kYmin) / (0.75 * (kXmax - kXmin))};
  return v;
}

// The pixel grid: column 0 is xmin, row 0 is ymax.
struct Grid {
  // The first and last pixels lie on the window's edges: width 5 gives dx = 4/4 = 1 and columns at
  // -2, -1, 0, 1, 2. A width or height of 1 divides by 1 rather than 0.
  double dx, dy;
  Grid(int width, int height)
      : dx((kXmax - kXmin) / (width > 1 ? width - 1 : 1)),
        dy((kYmax - kYmin) / (height > 1 ? height - 1 : 1)) {}
  Complex at(int col, int row) const { return {kXmin + col * dx, kYmax - row * dy}; }
};

// The escape count of one pixel (maxiter when it stays in). With
// `periodic`, an orbit whose z comes back to within 1e-12 of a value saved
// at iteration 2^k is taken as inside at once (z is saved at every power
// of two), which makes the inside of most pictures cheap.
int escape_count(language::Machine& m, const Grid& g, int col, int row, int maxiter,
                 bool periodic) {
  m.begin_pixel(g.at(col, row), Complex{double((col + row) & 1), 0},
                Complex{double(col), double(row)});
  m.run_init();
  // An overflow during initialisation shares count 1 with an orbit that ends in its first
  // iteration.
  if (m.overflow()) return 1;
  Complex saved = m.z();
  int next_save = 2;
  for (int i = 1; i < maxiter; ++i) {
    Complex v = m.run_loop();
    // A loop result whose real part is 0 means the orbit has ended.
    if (m.overflow() || v.x == 0) return i;
    if (!periodic) continue;
    Complex z = m.z();
    if (std::fabs(z.x - saved.x) < 1e-12 && std::fabs(z.y - saved.y) < 1e-12) return maxiter;
    // Saving comes after the comparison, otherwise z would match itself at once. The value from
    // initialisation serves for i = 1 and 2, that of i = 2 for 3 and 4, that of 4 for 5 to 8.
    if (i == next_save) {
      saved = z;
      next_save *= 2;
    }
  }
  return maxiter;
}

std::shared_ptr<const language::Program> unowned(const language::Program& p) {
  return std::shared_ptr<const language::Program>(&p, [](const language::Program*) {});
}

}  // namespace

// The window and maxiter are written out by hand here, so the text has to change along with the
// constants above.
std::string PreviewRenderer::identity() const {
  return "preview 2: x -2..2 y -1.5..1.5, maxiter 150, inside 0, outside iter, passes 1, "
         "periodicity";
}

// Only the size and the palette of the view are used; its corners, parameters and maxiter, and the
// budget, play no part.
RenderedPicture PreviewRenderer::render_view(const language::Program& program,
                                             const render::Picture& picture, const Palette& palette,
                                             double) {
  RenderedPicture p = render(program, picture.width, picture.height);
  p.palette = palette;
  return p;
}

RenderedPicture PreviewRenderer::render(const language::Program& program, int width, int height) {
  RenderedPicture pic;
  pic.width = width;
  pic.height = height;
  pic.palette = preview_palette();
  pic.pixels.resize(std::size_t(width) * std::size_t(height));
  language::Machine m(unowned(program));
  m.begin_image(image_values(width, height, kMaxiter));
  Grid g(width, height);
  std::uint8_t* out = pic.pixels.data();
  for (int row = 0; row < height; ++row) {
    // Variables are reset once per row, so what a formula leaves in them can carry from one pixel
    // to the next within a row, but not into another row.
    m.reset_variables();
    for (int col = 0; col < width; ++col) {
      // Index 0 is kept for inside pixels: count 1 becomes index 2, 149 becomes 150, and 150
      // becomes 0.
      int n = escape_count(m, g, col, row, kMaxiter, true);
      *out++ = n >= kMaxiter ? 0 : std::uint8_t(n % 255 + 1);
    }
  }
  return pic;
}

std::vector<int> PreviewRenderer::probe(const language::Program& program, const ProbeSet& probes) {
  std::vector<int> counts;
  counts.reserve(probes.points.size());
  language::Machine m(unowned(program));
  m.begin_image(image_values(probes.width, probes.height, probes.maxiter));
  Grid g(probes.width, probes.height);
  for (const ProbePoint& p : probes.points) {
    m.reset_variables();
    // Periodicity checking is off, so a nearly repeating orbit is followed until it ends or
    // reaches maxiter.
    counts.push_back(escape_count(m, g, p.column, p.row, probes.maxiter, false));
  }
  return counts;
}

const Palette& preview_palette() {
  // Built on the first call and shared afterwards; the language makes this initialisation happen
  // once even with several threads.
  static const Palette palette = [] {
    Palette p{};
    // Index 0 black; 1..255 walk round a colour wheel every 64 indexes,
    // brightening with the count.
    for (int i = 1; i < 256; ++i) {
      // One turn takes 64 indexes, so index 16 is a quarter turn. Light climbs from about 0.46 at
      // index 1 to 1.0 at index 48 and stays there. The phases 2.094 and 4.189 set the channels a
      // third of a turn apart.
      double t = double(i % 64) / 64.0 * 6.283185307179586;
      double light = 0.45 + 0.55 * std::min(1.0, i / 48.0);
      auto channel = [&](double phase) {
        double v = (0.5 + 0.5 * std::cos(t + phase)) * light * 255.0;
        return std::uint8_t(std::lround(std::min(255.0, std::max(0.0, v))));
      };
      p[std::size_t(i)] = {channel(0.0), channel(2.094), channel(4.189)};
    }
    return p;
  }();
  return palette;
}

}  // namespace tessera::site
