// Solid guessing: computes a coarse grid, then refines it in passes of
// halving blocks, computing a pixel only where its neighbours' colours
// differ and filling the rest. Which pixels it fills depends on the exact
// order of its steps and reads, so they are kept as the successor has them.
//
// The Computer computes one pixel and plots it (compute) and starts a run
// (reset). One that computes ahead (kSpeculates) also computes lists of
// pixels on other threads (prefetch) and makes the computer for dry runs
// of a pass (predictor), which lists the pixels the pass will ask for.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "render/symmetry.h"

namespace tessera::render {

// Block size of the first pass for a picture of this size.
inline int guess_block_size(int width, int height) {
  int b = 4;
  for (int t = 300; t <= height; t *= 2) b *= 2;
  while (200 * b < width || 80 * b < height) b *= 2;
  return b;
}

using PixelList = std::vector<std::pair<int, int>>;

// A pixel to compute ahead, with the starting value of old it will most
// likely be asked for (-1 when not known).
struct PixelRequest {
  int x, y, old;
};
using RequestList = std::vector<PixelRequest>;
inline RequestList to_requests(const PixelList& points) {
  RequestList r;
  r.reserve(points.size());
  for (const auto& p : points) r.push_back(PixelRequest{p.first, p.second, -1});
  return r;
}

template <class Computer>
class SolidGuess {
 public:
  SolidGuess(Screen& screen, Plotter& plot, Computer& comp, const ItemPlan& plan)
      : s_(screen), plot_(plot), comp_(comp), plan_(plan) {
    block_ = guess_block_size(screen.width, screen.height);
    sx_ = plan.area.sx / block_ * block_;
    sy_ = plan.area.sy / block_ * block_;
    ex_ = plan.area.ex;
    ey_ = plan.area.ey;
    buffered_ = plot.kind() == PlotKind::none || plot.kind() == PlotKind::xaxis ||
                plot.kind() == PlotKind::origin;
    bx0_ = sx_ / block_ - 1;
    by0_ = sy_ / block_ - 1;
    nbx_ = ex_ / block_ + 2 - bx0_ + 1;
    nby_ = ey_ / block_ + 3 - by0_ + 1;
    marked_.assign(static_cast<std::size_t>(nbx_) * nby_, 0);
    buffer_[0].assign(static_cast<std::size_t>(ex_) + 2, 0);
    buffer_[1].assign(static_cast<std::size_t>(ex_) + 2, 0);
  }

  void run() {
    const int b = block_;
    for (int bs = b; bs >= 2; bs /= 2) ++passes_;
    predict(b, true);
    first_pass();
    build_skip_map();
    for (int bs = b / 2; bs >= 2; bs /= 2) {
      predict(bs, false);
      ++pass_;
      later_pass(bs);
    }
  }

 private:
  template <class Other>
  friend class SolidGuess;

  void first_pass() {
    const int b = block_;
    comp_.reset();
    for (int x = sx_; x <= ex_; x += b) comp_.compute(x, sy_);
    for (int y = sy_; y <= ey_; y += b) {
      if (y + b <= ey_) {
        comp_.reset();
        for (int x = sx_; x <= ex_; x += b) comp_.compute(x, y + b);
      }
      guess_row(y, b, true);
      rows_done(y, b);
    }
  }
  void later_pass(int b) {
    for (int y = sy_; y <= ey_; y += b) {
      guess_row(y, b, false);
      rows_done(y, b);
    }
  }
  // The rows from the item's first through the block row at y.
  void rows_done(int y, int b) const {
    plot_.rows_done(pass_, passes_, std::min(y + b, ey_ + 1) - sy_, ey_ - sy_ + 1);
  }

  // Before a pass, when pixels are computed ahead on other threads: runs
  // the pass on a copy of the screen to see which pixels it will ask for,
  // computes those, and again with what is now known.
  void predict(int b, bool first) {
    if constexpr (Computer::kSpeculates) {
      if (first) {
        // The coarse grid is always computed.
        PixelList grid;
        for (int y = sy_; y <= ey_; y += b) {
          for (int x = sx_; x <= ex_; x += b) grid.emplace_back(x, y);
        }
        comp_.prefetch(to_requests(grid));
      }
      if (!comp_.speculating()) return;
      // Two rounds: the second sees what the first computed (a computed
      // pixel leads to its neighbours being computed).
      const int rounds = 2;
      for (int round = 0; round < rounds; ++round) {
        auto started = std::chrono::steady_clock::now();
        Screen scratch = s_;
        Plotter plot(scratch, plan_);
        auto pred = comp_.predictor(scratch, plot);
        SolidGuess<decltype(pred)> dry(scratch, plot, pred, plan_);
        dry.marked_ = marked_;
        dry.active_ = active_;
        if (first) {
          dry.first_pass();
        } else {
          dry.later_pass(b);
        }
        comp_.dry_run_took(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        if (pred.wanted.empty()) break;
        comp_.prefetch(pred.wanted);
        // The last round is computed while the pass itself runs.
        if (round + 1 < rounds) {
          comp_.judge_by_dry_runs();
          if (!comp_.speculating()) break;
        }
      }
    }
  }

  int P(int x, int y) const { return s_.get(x, y); }

  std::uint8_t& marked(int bx, int by) {
    return marked_[static_cast<std::size_t>(by - by0_) * nbx_ + (bx - bx0_)];
  }
  bool active(int bx, int by) const {
    if (bx < bx0_ || bx >= bx0_ + nbx_ || by < by0_ || by >= by0_ + nby_) return false;
    return active_[static_cast<std::size_t>(by - by0_) * nbx_ + (bx - bx0_)] != 0;
  }

  void build_skip_map() {
    for (int by = by0_; by < by0_ + nby_; ++by) marked(ex_ / block_ + 1, by) = 1;
    active_.assign(marked_.size(), 0);
    for (int by = by0_ + 1; by < by0_ + nby_ - 1; ++by) {
      for (int bx = bx0_ + 1; bx < bx0_ + nbx_ - 1; ++bx) {
        bool any = false;
        for (int j = -1; j <= 1 && !any; ++j) {
          for (int i = -1; i <= 1 && !any; ++i) any = marked(bx + i, by + j) != 0;
        }
        active_[static_cast<std::size_t>(by - by0_) * nbx_ + (bx - bx0_)] = any ? 1 : 0;
      }
    }
  }

  // Paints an h x h quadrant (clipped to the area). Straight paints go
  // through the plot and leave the quadrant's corner pixel alone; buffered
  // ones go to the row buffer of the first pass.
  void paint(int x, int y, int h, int c, bool first, int half_row) {
    if (c < 0) return;
    int xlim = std::min(x + h, ex_ + 1);
    if (first && buffered_) {
      for (int i = x; i < xlim; ++i)
        buffer_[half_row][static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(c);
      return;
    }
    paint_straight(x, y, h, c);
  }
  void paint_straight(int x, int y, int h, int c) {
    if (c < 0 || y > ey_) return;
    int xlim = std::min(x + h, ex_ + 1);
    int ylim = std::min(y + h, ey_ + 1);
    auto colour = static_cast<std::uint8_t>(c);
    for (int i = x + 1; i < xlim; ++i) plot_.plot(i, y, colour);
    for (int j = y + 1; j < ylim; ++j) {
      for (int i = x; i < xlim; ++i) plot_.plot(i, j, colour);
    }
  }

  void guess_row(int y, int b, bool first) {
    const int h = b / 2;
    const int B = block_;
    int prev = -1;
    int c22 = P(sx_, y);
    int c12 = c22, c13 = c22;
    int c21 = P(sx_, y > 0 ? y - h : 0), c31 = c21;
    int c24 = y + b <= ey_ ? P(sx_, y + b) : -1;
    int c41 = 0, c42 = 0, c44 = 0;
    int g12 = 0, g13 = 0;
    for (int x = sx_; x <= ex_;) {
      if (!first && x % B == 0 && !active(x / B, y / B)) {
        c13 = c12 = c24 = c21 = c31 = prev = c22;
        g12 = g13 = 0;
        x += B;
        continue;
      }
      if (first) paint(x, y, h, c22, true, 0);
      if (x + h > ex_) {
        c31 = -1;
      } else if (y > 0) {
        c31 = P(x + h, y - h);
      }
      if (x + b <= ex_) {
        if (y + b <= ey_) c44 = P(x + b, y + b);
        c41 = P(x + b, y > 0 ? y - h : 0);
        c42 = P(x + b, y);
      } else {
        c41 = c42 = c44 = -1;
      }
      if (y + b > ey_) c44 = -1;

      int c23 = c22, c32 = c22, c33 = c22;
      int g23 = 1, g32 = 1, g33 = 1;
      if (y + h > ey_) {
        c23 = c33 = -1;
        g23 = g33 = -1;
        g13 = 0;
      }
      if (x + h > ex_) {
        c32 = c33 = -1;
        g32 = g33 = -1;
      }
      while (true) {
        if (g33 == 1 && (c33 != c44 || c33 != c42 || c33 != c24 || c33 != c32 || c33 != c23)) {
          c33 = comp_.compute(x + h, y + h);
          g33 = 0;
        }
        if (g32 == 1 &&
            (c32 != c33 || c32 != c42 || c32 != c31 || c32 != c21 || c32 != c41 || c32 != c23)) {
          c32 = comp_.compute(x + h, y);
          g32 = 0;
          continue;
        }
        if (g23 == 1 && (c23 != c33 || c23 != c24 || c23 != c13 || c23 != c12 || c23 != c32)) {
          c23 = comp_.compute(x, y + h);
          g23 = 0;
          continue;
        }
        break;
      }

      if (first && (g23 == 0 || g32 == 0 || g33 == 0)) marked(x / B, y / B) = 1;
      if (h > 1) {
        if (first) {
          // Painted straight, a quadrant leaves its corner pixel alone: the
          // corners still guessed get the guessed colour first, or they
          // would keep the screen's 0.
          if (!buffered_) {
            const auto guessed = static_cast<std::uint8_t>(c22);
            if (g23 == 1) plot_.plot(x, y + h, guessed);
            if (g32 == 1) plot_.plot(x + h, y, guessed);
            if (g33 == 1) plot_.plot(x + h, y + h, guessed);
          }
          paint(x, y + h, h, c23, true, 1);
          paint(x + h, y, h, c32, true, 0);
          paint(x + h, y + h, h, c33, true, 1);
        } else {
          if (c23 != c22) paint_straight(x, y + h, h, c23);
          if (c32 != c22) paint_straight(x + h, y, h, c32);
          if (c33 != c22) paint_straight(x + h, y + h, h, c33);
        }
      }

      bool fix21 = (c22 != c12 || c22 != c32) && c21 == c22 && c31 == c22 && prev == c22 && y > 0 &&
                   (x == sx_ || c21 == P(x - h, y - b)) &&
                   (x + h > ex_ || c21 == P(x + h, y - b)) && c21 == P(x, y - b);
      bool fix31 = c22 != c32 && c31 == c22 && c42 == c22 && c21 == c22 && c41 == c22 && y > 0 &&
                   x + h <= ex_ && c31 == P(x + h, y - b) &&
                   (x + b > ex_ || c31 == P(x + b, y - b)) && c31 == P(x, y - b);
      prev = c31;
      if (fix21) {
        c21 = comp_.compute(x, y - h);
        if (h > 1 && c21 != c22) paint_straight(x, y - h, h, c21);
      }
      if (fix31) {
        c31 = comp_.compute(x + h, y - h);
        if (h > 1 && c31 != c22) paint_straight(x + h, y - h, h, c31);
      }
      if (c23 != c22) {
        if (g12 == 1) {
          c12 = comp_.compute(x - h, y);
          if (h > 1 && c12 != c22) paint_straight(x - h, y, h, c12);
        }
        if (g13 == 1) {
          c13 = comp_.compute(x - h, y + h);
          if (h > 1 && c13 != c22) paint_straight(x - h, y + h, h, c13);
        }
      }
      c22 = c42;
      c24 = c44;
      c13 = c33;
      c21 = c31 = c41;
      c12 = c32;
      g12 = g32;
      g13 = g33;
      x += b;
    }
    if (first) flush_buffer(y, b);
  }

  // The first pass writes its rows after the whole row of blocks.
  void flush_buffer(int y, int b) {
    if (!buffered_) return;
    int h = b / 2;
    for (int j = y; j < y + b && j <= ey_; ++j) {
      const auto& row = buffer_[j < y + h ? 0 : 1];
      for (int i = sx_; i <= ex_; ++i) plot_.plot(i, j, row[static_cast<std::size_t>(i)]);
    }
  }

  Screen& s_;
  int pass_ = 1, passes_ = 0;  // the pass being drawn, of how many
  Plotter& plot_;
  Computer& comp_;
  const ItemPlan& plan_;
  int block_ = 16;
  int sx_ = 0, sy_ = 0, ex_ = 0, ey_ = 0;
  bool buffered_ = true;
  int bx0_ = 0, by0_ = 0, nbx_ = 0, nby_ = 0;
  std::vector<std::uint8_t> marked_;
  std::vector<std::uint8_t> active_;
  std::vector<std::uint8_t> buffer_[2];
};

}  // namespace tessera::render
