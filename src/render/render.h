// Draws a picture with a formula machine: the work list with its symmetry
// cuts, and for each item the pass mode's order of computation.
//
// FormulaMachine is any type with language::Machine's member functions
// (begin_image, reset_variables, begin_pixel, run_init, run_loop, z,
// overflow); the drawing code calls them directly, with no virtual call per
// iteration. One machine is made per thread by the factory.
//
// Threads. A formula that reads a variable before setting it sees what the
// previously computed pixel left, so it is drawn on one thread in the
// successor's order. Any other formula's pixels depend on the order only
// through periodicity checking, whose starting point `old` is carried from
// pixel to pixel. With passes=1 every row starts afresh (the reset flag), so
// rows are drawn on all threads and the picture is the same. Guessing and
// tesseral are driven in their order on one thread while the workers
// compute, ahead, every pixel the next pass may ask for, each for the few
// values of `old` it is likely to start from (one orbit serves them all); a
// pixel asked for with any other value that could matter is computed again
// in order. So those pictures are also the same on any number of threads.
#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "render/frame.h"
#include "render/guess.h"
#include "render/pixel.h"
#include "render/symmetry.h"
#include "render/tesseral.h"
#include "render/thread_pool.h"

namespace tessera::render {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // colour indexes, row after row
  Corners used;                      // the corners the grid really has
  std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

struct DrawOptions {
  int threads = 0;  // 0: every core
};

struct DrawStats {
  long computed = 0;     // pixel computations in the picture's order
  long prefetched = 0;   // pixels computed ahead by the workers
  long recomputed = 0;   // of those asked for, computed again in order
  int threads = 1;
};

// The values the formula sees for the whole picture.
language::ImageValues image_values(const Picture& p, const Corners& used);

namespace detail {

template <class FormulaMachine>
class SequentialComputer {
 public:
  SequentialComputer(FormulaMachine& m, const Frame& f, int& old, DrawStats& stats)
      : m_(m), f_(f), old_(old), stats_(stats) {}
  void set_plotter(Plotter* p) { plot_ = p; }
  void reset() { reset_ = true; }
  void prefetch(const PixelList&) {}
  int compute(int x, int y) {
    int o = start_old(f_, old_, reset_);
    reset_ = false;
    PixelResult r = compute_pixel(m_, f_, x, y, o);
    old_ = r.old_after(o);
    ++stats_.computed;
    plot_->plot(x, y, r.colour);
    return r.colour;
  }

 private:
  FormulaMachine& m_;
  const Frame& f_;
  int& old_;
  DrawStats& stats_;
  Plotter* plot_ = nullptr;
  bool reset_ = false;
};

template <class FormulaMachine>
class SpeculativeComputer {
 public:
  static constexpr int kGuesses = 3;

  SpeculativeComputer(FormulaMachine& main, std::vector<FormulaMachine>& workers,
                      ThreadPool& pool, const Frame& f, int& old, DrawStats& stats)
      : main_(main), workers_(workers), pool_(pool), f_(f), old_(old), stats_(stats),
        cache_(static_cast<std::size_t>(f.width) * f.height) {
    if (f.fixed_old >= 0) {
      int o = start_old(f, 0, false);
      olds_[0] = olds_[1] = olds_[2] = o;
    } else {
      olds_[0] = start_old(f, 0, false);  // after an inside pixel
      olds_[1] = start_old(f, 0, true);   // at the start of a run
      olds_[2] = INT_MAX;                 // no checking at all
    }
  }
  void set_plotter(Plotter* p) { plot_ = p; }
  void reset() { reset_ = true; }

  void prefetch(const PixelList& points) {
    PixelList todo;
    for (const auto& pt : points) {
      if (!entry(pt.first, pt.second).ready) todo.push_back(pt);
    }
    constexpr std::size_t kChunk = 32;
    std::size_t chunks = (todo.size() + kChunk - 1) / kChunk;
    pool_.parallel_for(chunks, [&](int w, std::size_t chunk) {
      std::size_t end = std::min(todo.size(), (chunk + 1) * kChunk);
      for (std::size_t k = chunk * kChunk; k < end; ++k) {
        Entry& e = entry(todo[k].first, todo[k].second);
        compute_pixel_multi<FormulaMachine, kGuesses>(workers_[static_cast<std::size_t>(w)], f_,
                                                      todo[k].first, todo[k].second, olds_, e.r);
        e.ready = 1;
      }
    });
    stats_.prefetched += static_cast<long>(todo.size());
  }

  int compute(int x, int y) {
    int o = start_old(f_, old_, reset_);
    reset_ = false;
    ++stats_.computed;
    std::optional<PixelResult> r;
    Entry& e = entry(x, y);
    if (e.ready) r = pick(e, o);
    if (!r) {
      if (e.ready) ++stats_.recomputed;
      r = compute_pixel(main_, f_, x, y, o);
    }
    old_ = r->old_after(o);
    plot_->plot(x, y, r->colour);
    return r->colour;
  }

 private:
  struct Entry {
    PixelResult r[kGuesses];
    std::uint8_t ready = 0;
  };
  Entry& entry(int x, int y) { return cache_[static_cast<std::size_t>(y) * f_.width + x]; }

  // The result for a starting value o, when the guesses settle it.
  std::optional<PixelResult> pick(const Entry& e, int o) const {
    for (int k = 0; k < kGuesses; ++k) {
      if (olds_[k] == o) return e.r[k];
    }
    // Without any checking the orbit ran `count` iterations; checking that
    // starts after them changes nothing.
    const PixelResult& free_run = e.r[kGuesses - 1];
    if (free_run.count - 1 <= o) return free_run;
    // An orbit that stayed in to the limit is inside however checking goes;
    // with a colour that does not depend on where it stopped, that settles it.
    if (free_run.inside && !free_run.keep_old && f_.periodicity > 0 &&
        (f_.inside == InsideMethod::colour || f_.inside == InsideMethod::maxiter ||
         f_.inside == InsideMethod::epsiloncross)) {
      return free_run;
    }
    return std::nullopt;
  }

  FormulaMachine& main_;
  std::vector<FormulaMachine>& workers_;
  ThreadPool& pool_;
  const Frame& f_;
  int& old_;
  DrawStats& stats_;
  Plotter* plot_ = nullptr;
  bool reset_ = false;
  int olds_[kGuesses];
  std::vector<Entry> cache_;
};

// passes=1 on the workers, one row each: rows start afresh, so this is the
// picture the successor's order gives.
template <class FormulaMachine>
void rows_in_parallel(std::vector<FormulaMachine>& workers, ThreadPool& pool, const Frame& f,
                      Plotter& plot, const WorkItem& area, DrawStats& stats) {
  int rows = area.ey - area.sy + 1;
  pool.parallel_for(static_cast<std::size_t>(rows), [&](int w, std::size_t k) {
    FormulaMachine& m = workers[static_cast<std::size_t>(w)];
    int y = area.sy + static_cast<int>(k);
    int old = 0;
    bool reset = true;
    for (int x = area.sx; x <= area.ex; ++x) {
      int o = start_old(f, old, reset);
      reset = false;
      PixelResult r = compute_pixel(m, f, x, y, o);
      old = r.old_after(o);
      plot.plot(x, y, r.colour);
    }
  });
  stats.computed += static_cast<long>(rows) * (area.ex - area.sx + 1);
}

template <class Computer>
void draw_item(PassMode mode, Screen& screen, Plotter& plot, Computer& comp,
               const ItemPlan& plan) {
  comp.set_plotter(&plot);
  switch (mode) {
    case PassMode::one:
      for (int y = plan.area.sy; y <= plan.area.ey; ++y) {
        comp.reset();
        for (int x = plan.area.sx; x <= plan.area.ex; ++x) comp.compute(x, y);
      }
      return;
    case PassMode::guess:
      SolidGuess<Computer>(screen, plot, comp, plan).run();
      return;
    case PassMode::tesseral:
      Tesseral<Computer>(screen, plot, comp, plan).run();
      return;
  }
}

}  // namespace detail

// The prepared constants of a picture: adjusted corners, grid and frame.
struct PreparedPicture {
  Frame frame;
  language::ImageValues values;
  SymmetryKind symmetry = SymmetryKind::none;
};
PreparedPicture prepare_picture(const Picture& p);

template <class FormulaMachine, class Factory>
Image draw_picture(const Picture& p, Factory&& make_machine, const DrawOptions& options = {},
                   DrawStats* stats_out = nullptr) {
  PreparedPicture prep = prepare_picture(p);
  const Frame& f = prep.frame;
  DrawStats stats;
  int threads = options.threads > 0 ? options.threads : hardware_threads();
  if (p.reads_before_set) threads = 1;
  stats.threads = threads;

  Screen screen(p.width, p.height);
  FormulaMachine main = make_machine();
  main.begin_image(prep.values);
  std::vector<FormulaMachine> workers;
  std::unique_ptr<ThreadPool> pool;
  if (threads > 1) {
    for (int w = 0; w < threads; ++w) {
      workers.push_back(make_machine());
      workers.back().begin_image(prep.values);
    }
    pool = std::make_unique<ThreadPool>(threads);
  }
  int old = 0;
  detail::SequentialComputer<FormulaMachine> sequential(main, f, old, stats);
  std::optional<detail::SpeculativeComputer<FormulaMachine>> speculative;
  if (threads > 1 && p.passes != PassMode::one) speculative.emplace(main, workers, *pool, f, old, stats);

  std::vector<WorkItem> work{WorkItem{0, 0, p.width - 1, p.height - 1, 0}};
  while (!work.empty()) {
    WorkItem item = work.front();
    work.erase(work.begin());
    ItemPlan plan = plan_item(item, prep.symmetry, f.grid.used, p.width, p.height);
    for (const auto& n : plan.new_items) insert_item(work, n);
    if (plan.kind == PlotKind::nothing) continue;
    // Every item starts the formula afresh.
    main.reset_variables();
    for (auto& w : workers) w.reset_variables();
    Plotter plot(screen, plan);
    if (threads > 1 && p.passes == PassMode::one) {
      detail::rows_in_parallel(workers, *pool, f, plot, plan.area, stats);
    } else if (speculative) {
      detail::draw_item(p.passes, screen, plot, *speculative, plan);
    } else {
      detail::draw_item(p.passes, screen, plot, sequential, plan);
    }
  }
  if (stats_out) *stats_out = stats;
  return Image{p.width, p.height, std::move(screen.pixels), f.grid.used};
}

}  // namespace tessera::render
