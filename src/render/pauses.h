// The successor's one- and two-pass drawing hands control back to its main
// loop whenever the pixels computed since the last time have taken
// kPauseIterations iterations; when it resumes, its row loop starts again
// and the next pixel starts periodicity checking afresh, as the first of a
// row does. After every pixel of 80 iterations or more (every inside pixel
// at the usual limits) the next one is thus never checked early, and far
// fewer near-cycles are caught than the rule for a row alone would catch.
//
// The counter runs on from row to row, so rows are no longer independent.
// On several threads each row is computed as if the counter started full;
// then, in order, a pixel whose checking really starts elsewhere is computed
// again, unless its orbit ended before any check was made (most escaping
// pixels do).
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/thread_pool.h"
#include "render/pixel.h"
#include "render/symmetry.h"

namespace tessera::render {

struct PauseCounter {
  int left = kPauseIterations;
  // The iterations the last pixel is counted with: an epsiloncross ending
  // leaves it as the pixel before left it.
  int last = 0;
  // After a pixel: whether the next one starts afresh.
  bool after(const PixelResult& r) {
    if (!r.keep_old) last = r.count;
    left -= last;
    if (left > 0) return false;
    left = kPauseIterations;
    return true;
  }
  friend bool operator==(const PauseCounter&, const PauseCounter&) = default;
};

namespace detail {

// A pixel as computed ahead, with where its checking started.
struct PausedPixel {
  PixelResult r;
  int old = 0;
};

// Whether a pixel computed ahead from `ahead` is also the pixel for
// `really`: the same start, or an orbit that ended before any check was
// made and would again.
inline bool same_for(const PausedPixel& p, int really) {
  if (p.old == really) return true;
  const int last_checked = p.r.count - 1;
  return p.r.complete && last_checked <= p.old && last_checked <= really;
}

// passes=1 with pauses, on the workers a band of rows at a time: each row
// as if its counter started full, then in order with the counter as it
// really runs, computing again (on this thread) only the pixels whose start
// differs and matters; `again` counts them. (Going through one band while
// the workers compute the next was slower: the thread that goes through
// them then shares its core.)
template <class FormulaMachine>
void rows_with_pauses(std::vector<FormulaMachine>& workers, FormulaMachine& main, ThreadPool& pool,
                      const Frame& f, Plotter& plot, const WorkItem& area, std::int64_t& again) {
  const int cols = area.ex - area.sx + 1;
  const int band = std::max(4 * pool.size(), 8);
  std::vector<PausedPixel> cells(static_cast<std::size_t>(band) * cols);
  PauseCounter pause;  // as it really runs
  for (int top = area.sy; top <= area.ey; top += band) {
    const int rows = std::min(band, area.ey - top + 1);
    pool.parallel_for(static_cast<std::size_t>(rows), [&](int w, std::size_t k) {
      FormulaMachine& m = workers[static_cast<std::size_t>(w)];
      const int y = top + static_cast<int>(k);
      PausedPixel* row = &cells[k * static_cast<std::size_t>(cols)];
      PauseCounter ahead;
      int old = 0;
      bool reset = true;
      for (int x = area.sx; x <= area.ex; ++x) {
        PausedPixel& p = row[x - area.sx];
        p.old = start_old(f, old, reset);
        p.r = compute_pixel(m, f, x, y, p.old);
        old = p.r.old_after(p.old);
        reset = ahead.after(p.r);
      }
    });
    for (int k = 0; k < rows; ++k) {
      const int y = top + k;
      PausedPixel* row = &cells[static_cast<std::size_t>(k) * cols];
      int old = 0;
      bool reset = true;
      for (int x = area.sx; x <= area.ex; ++x) {
        PausedPixel& p = row[x - area.sx];
        const int o = start_old(f, old, reset);
        if (!same_for(p, o)) {
          p.r = compute_pixel(main, f, x, y, o);
          ++again;
        }
        old = p.r.old_after(o);
        reset = pause.after(p.r);
        plot.plot(x, y, p.r.colour);
      }
      plot.rows_done(1, 1, y - area.sy + 1, area.ey - area.sy + 1);
    }
  }
}

}  // namespace detail
}  // namespace tessera::render
