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
// then, in order, a row that really starts otherwise is computed again from
// its start until its state meets the one computed ahead (usually within a
// few pixels, at the first pixel that takes 80 iterations or more).
#pragma once

#include <algorithm>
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

// A pixel as computed, with the state it was computed from.
struct PausedPixel {
  PixelResult r;
  int old = 0;  // where checking started
  PauseCounter pause;
};

// Computes columns x.. of row y (cells[x - sx] onwards) from the state
// entering x. With `meet`, stops at the first pixel whose state is the one
// recorded there, since the rest of the row is then as recorded; returns
// whether it did.
template <class FormulaMachine>
bool compute_paused_row(FormulaMachine& m, const Frame& f, const WorkItem& area, int y, int x,
                        int old, bool reset, PauseCounter& pause, PausedPixel* cells, bool meet,
                        long* computed = nullptr) {
  for (; x <= area.ex; ++x) {
    PausedPixel& cell = cells[x - area.sx];
    const int o = start_old(f, old, reset);
    if (meet && o == cell.old && pause == cell.pause) return true;
    cell.old = o;
    cell.pause = pause;
    cell.r = compute_pixel(m, f, x, y, o);
    if (computed) ++*computed;
    old = cell.r.old_after(o);
    reset = pause.after(cell.r);
  }
  return false;
}

// passes=1 with pauses, on the workers a band of rows at a time; `again`
// counts the pixels computed again in order.
template <class FormulaMachine>
void rows_with_pauses(std::vector<FormulaMachine>& workers, FormulaMachine& main, ThreadPool& pool,
                      const Frame& f, Plotter& plot, const WorkItem& area, long& again) {
  const int cols = area.ex - area.sx + 1;
  const int band = std::max(4 * pool.size(), 8);
  std::vector<PausedPixel> cells(static_cast<std::size_t>(band) * cols);
  std::vector<PauseCounter> ends(static_cast<std::size_t>(band));
  PauseCounter carried;  // the counter as the next row really starts
  for (int top = area.sy; top <= area.ey; top += band) {
    const int rows = std::min(band, area.ey - top + 1);
    pool.parallel_for(static_cast<std::size_t>(rows), [&](int w, std::size_t k) {
      PauseCounter pause;
      compute_paused_row(workers[static_cast<std::size_t>(w)], f, area, top + static_cast<int>(k),
                         area.sx, 0, true, pause, &cells[k * static_cast<std::size_t>(cols)],
                         false);
      ends[k] = pause;
    });
    for (int k = 0; k < rows; ++k) {
      PausedPixel* row = &cells[static_cast<std::size_t>(k) * cols];
      if (!(carried == PauseCounter{})) {
        PauseCounter pause = carried;
        bool met =
            compute_paused_row(main, f, area, top + k, area.sx, 0, true, pause, row, true, &again);
        if (!met) ends[static_cast<std::size_t>(k)] = pause;
      }
      carried = ends[static_cast<std::size_t>(k)];
      for (int x = area.sx; x <= area.ex; ++x) plot.plot(x, top + k, row[x - area.sx].r.colour);
    }
  }
}

}  // namespace detail
}  // namespace tessera::render
