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
// Boundary tracing is driven the same way, its dry runs looking some rows
// ahead of the row it has reached.
#pragma once

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/thread_pool.h"
#include "render/boundary_trace.h"
#include "render/draw_progress.h"
#include "render/drawing_stop.h"
#include "render/frame.h"
#include "render/guess.h"
#include "render/pauses.h"
#include "render/pixel.h"
#include "render/symmetry.h"
#include "render/tesseral.h"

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
  // For measuring what the carried starting value of periodicity checking
  // changes: every pixel starts as at the start of a run (one thread).
  bool fresh_old_each_pixel = false;
  // Computes ahead (guessing, tesseral) even for a cheap formula, so that
  // tests see that path with small pictures.
  bool always_compute_ahead = false;
  // Told how far the drawing has come, row by row; may be null.
  DrawProgress* progress = nullptr;
  // Asked before every pixel computed and within long orbits; when it says
  // stop, draw_picture throws DrawingStopped. A drawing that may be stopped
  // is drawn on one thread, the one whose time a TimeBudget counts.
  DrawingStop* stop = nullptr;
};

struct DrawStats {
  std::int64_t computed = 0;    // pixel computations in the picture's order
  std::int64_t prefetched = 0;  // pixels computed ahead by the workers
  std::int64_t recomputed = 0;  // of those asked for, computed again in order
  // Of the pixels computed again, those whose colour differs from the one
  // computed ahead without periodicity checking: what ignoring the carried
  // starting value would have changed.
  std::int64_t guess_differs = 0;
  std::int64_t missed = 0;  // asked for before being computed ahead
  int threads = 1;
};

// The values the formula sees for the whole picture.
language::ImageValues image_values(const Picture& p, const Corners& used);

namespace detail {

template <class FormulaMachine>
class SequentialComputer {
 public:
  SequentialComputer(FormulaMachine& m, const Frame& f, int& old, DrawStats& stats, bool fresh_old,
                     DrawingStop* stop = nullptr)
      : m_(m), f_(f), old_(old), stats_(stats), fresh_old_(fresh_old), stop_(stop) {}
  static constexpr bool kSpeculates = false;
  void set_plotter(Plotter* p) { plot_ = p; }
  void begin_item() { pause_ = PauseCounter{}; }
  void reset() { reset_ = true; }
  void prefetch(const RequestList&) {}
  int compute(int x, int y) {
    if (stop_ && stop_->stop_now()) throw DrawingStopped();
    int o = start_old(f_, old_, reset_ || fresh_old_);
    reset_ = false;
    PixelResult r = compute_pixel(m_, f_, x, y, o, stop_);
    old_ = r.old_after(o);
    if (f_.pauses) reset_ = pause_.after(r);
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
  bool fresh_old_ = false;
  PauseCounter pause_;
  DrawingStop* stop_ = nullptr;
};

template <class FormulaMachine>
class SpeculativeComputer {
 public:
  // Results kept per pixel: after an inside pixel, at the start of a run,
  // for the value a dry run predicted, and without any checking.
  static constexpr int kGuesses = 4;
  static constexpr int kFree = 3;
  static constexpr bool kSpeculates = true;

  SpeculativeComputer(FormulaMachine& main, std::vector<FormulaMachine>& workers, ThreadPool& pool,
                      const Frame& f, int& old, DrawStats& stats)
      : main_(main),
        workers_(workers),
        pool_(pool),
        f_(f),
        old_(old),
        stats_(stats),
        rows_(static_cast<std::size_t>(f.height)) {
    busy_ = std::make_unique<std::atomic<std::int64_t>[]>(static_cast<std::size_t>(pool.size()));
    if (f.fixed_old >= 0) {
      after_inside_ = run_start_ = start_old(f, 0, false);
      free_ = after_inside_;
    } else {
      after_inside_ = start_old(f, 0, false);
      run_start_ = start_old(f, 0, true);
      free_ = INT_MAX;
    }
  }
  // The workers may still be computing ahead for this cache.
  ~SpeculativeComputer() { pool_.wait(); }
  SpeculativeComputer(const SpeculativeComputer&) = delete;
  SpeculativeComputer& operator=(const SpeculativeComputer&) = delete;

  void set_plotter(Plotter* p) { plot_ = p; }
  void begin_item() {}  // guessing and tesseral never pause
  void reset() { reset_ = true; }
  // Whether dry runs pay: they run on this thread and cost about as much
  // as the pass's own logic, so the pixels they find must cost more. Decided
  // on the times measured so far; the picture is the same either way.
  bool speculating() const { return speculating_; }
  void dry_run_took(double seconds) { dry_seconds_ += seconds; }
  // Waits until every pixel asked for has been computed.
  void wait_prefetched() { pool_.wait(); }
  // After the first pixels (all computed ahead): a cheap formula, or a
  // picture that is quick to draw anyway, is not worth predicting: the dry
  // runs and the hand-over cost this thread more than the workers save it.
  // Measured: at 3 us a pixel (CGNewtonSinExp at its defaults) predicting
  // doubled the time of a picture, and a picture of 10 ms took 30; a
  // parameter set at maxiter 25000 (50 us a pixel, 5.7 s on one thread)
  // took half the time.
  static constexpr double kWorthPredicting = 10e-6;  // seconds a pixel
  static constexpr double kWorthThreads = 0.2;       // seconds of the whole picture
  void judge_by_pixel_cost(std::size_t pixels, std::size_t picture_pixels) {
    pool_.wait();
    if (always_) return;
    const double per_pixel = pixels > 0 ? work_seconds() / static_cast<double>(pixels) : 0;
    // Guessing computes about a quarter of a picture's pixels.
    const double picture = per_pixel * static_cast<double>(picture_pixels) / 4;
    speculating_ = per_pixel > kWorthPredicting && picture > kWorthThreads;
  }
  // After a dry run: the work it sent ahead must outweigh it.
  void judge_by_dry_runs() {
    pool_.wait();
    if (always_) return;
    speculating_ = speculating_ && work_seconds() > 1.5 * dry_seconds_;
  }
  void always_compute_ahead() { always_ = true; }

  // The computer of a dry run: it follows `old` as the real run will, uses
  // the results known so far, takes the colour on the scratch screen for a
  // pixel not known yet, and lists what it was asked for.
  class Predictor {
   public:
    static constexpr bool kSpeculates = false;
    Predictor(SpeculativeComputer& real, Screen& scratch, Plotter& plot)
        : real_(real), scratch_(scratch), plot_(plot), old_(real.old_) {}
    void reset() { reset_ = true; }
    void set_plotter(Plotter*) {}
    int compute(int x, int y) {
      int o = start_old(real_.f_, old_, reset_);
      reset_ = false;
      Entry& e = real_.entry(x, y);
      int c;
      if (e.ready.load(std::memory_order_acquire) == 1) {
        std::optional<PixelResult> r = real_.pick(e, o);
        if (!r) {
          wanted.push_back(PixelRequest{x, y, o});
          r = e.r[2].complete ? e.r[2] : e.r[0];
        }
        c = r->colour;
        old_ = r->old_after(o);
      } else {
        wanted.push_back(PixelRequest{x, y, o});
        c = scratch_.get(x, y);
      }
      plot_.plot(x, y, static_cast<std::uint8_t>(c));
      return c;
    }
    RequestList wanted;

   private:
    SpeculativeComputer& real_;
    Screen& scratch_;
    Plotter& plot_;
    int old_;
    bool reset_ = false;
  };
  Predictor predictor(Screen& scratch, Plotter& plot) { return Predictor(*this, scratch, plot); }

  // Starts computing the pixels on the workers, in the order given; the
  // caller goes on meanwhile (compute waits for a pixel still queued).
  void prefetch(const RequestList& requests) {
    auto todo = std::make_shared<RequestList>();
    for (const auto& rq : requests) {
      Entry& e = entry(rq.x, rq.y);
      std::uint8_t state = e.ready.load(std::memory_order_acquire);
      if (state == 2) continue;  // queued already
      if (state == 1 && (rq.old < 0 || pick(e, rq.old))) continue;
      e.ready.store(2, std::memory_order_relaxed);
      e.queued_old = rq.old;
      todo->push_back(rq);
    }
    stats_.prefetched += static_cast<std::int64_t>(todo->size());
    constexpr std::size_t kChunk = 16;
    std::size_t chunks = (todo->size() + kChunk - 1) / kChunk;
    pool_.start(chunks, [this, todo](int w, std::size_t chunk) {
      auto start = std::chrono::steady_clock::now();
      std::size_t end = std::min(todo->size(), (chunk + 1) * kChunk);
      for (std::size_t k = chunk * kChunk; k < end; ++k) {
        const PixelRequest& rq = (*todo)[k];
        Entry& e = rows_[static_cast<std::size_t>(rq.y)][static_cast<std::size_t>(rq.x)];
        int olds[kGuesses] = {after_inside_, run_start_, rq.old < 0 ? after_inside_ : rq.old,
                              free_};
        // With a predicted value the orbit need not run on for the others.
        unsigned needed = rq.old < 0 ? 0xFu : 0x5u;
        compute_pixel_multi<FormulaMachine, kGuesses>(workers_[static_cast<std::size_t>(w)], f_,
                                                      rq.x, rq.y, olds, e.r, needed);
        e.predicted_old = olds[2];
        e.ready.store(1, std::memory_order_release);
      }
      busy_[static_cast<std::size_t>(w)] += std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                std::chrono::steady_clock::now() - start)
                                                .count();
    });
  }

  int compute(int x, int y) {
    int o = start_old(f_, old_, reset_);
    reset_ = false;
    ++stats_.computed;
    std::optional<PixelResult> r;
    auto& row = rows_[static_cast<std::size_t>(y)];
    if (!row) {
      // Never asked for ahead.
      ++stats_.missed;
      PixelResult direct = compute_pixel(main_, f_, x, y, o);
      old_ = direct.old_after(o);
      plot_->plot(x, y, direct.colour);
      return direct.colour;
    }
    Entry& e = row[static_cast<std::size_t>(x)];
    std::uint8_t state = e.ready.load(std::memory_order_acquire);
    while (state == 2) {
      std::this_thread::yield();
      state = e.ready.load(std::memory_order_acquire);
    }
    if (state == 1) r = pick(e, o);
    if (!r) {
      r = compute_pixel(main_, f_, x, y, o);
      if (state == 1) {
        ++stats_.recomputed;
        const PixelResult& guess = e.r[kFree].complete ? e.r[kFree] : e.r[2];
        if (r->colour != guess.colour) ++stats_.guess_differs;
      } else {
        ++stats_.missed;
      }
    }
    old_ = r->old_after(o);
    plot_->plot(x, y, r->colour);
    return r->colour;
  }

 private:
  struct Entry {
    PixelResult r[kGuesses];
    int predicted_old = -1;
    int queued_old = -1;
    std::atomic<std::uint8_t> ready{0};  // 0 not asked for, 2 queued, 1 computed
  };
  // Rows of the cache are made when first asked for, on the main thread.
  Entry& entry(int x, int y) {
    auto& row = rows_[static_cast<std::size_t>(y)];
    if (!row) row = std::make_unique<Entry[]>(static_cast<std::size_t>(f_.width));
    return row[static_cast<std::size_t>(x)];
  }

  // The result for a starting value o, when the results kept settle it.
  std::optional<PixelResult> pick(const Entry& e, int o) const {
    const int olds[kGuesses] = {after_inside_, run_start_, e.predicted_old, free_};
    for (int k = 0; k < kGuesses; ++k) {
      if (o == olds[k] && e.r[k].complete) return e.r[k];
    }
    // Without any checking the orbit ran `count` iterations; checking that
    // starts after them changes nothing.
    const PixelResult& free_run = e.r[kFree];
    if (!free_run.complete) return std::nullopt;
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
  bool speculating_ = true;
  bool always_ = false;
  double work_seconds() const {
    double work = 0;
    for (std::size_t w = 0; w < static_cast<std::size_t>(pool_.size()); ++w)
      work += 1e-9 * static_cast<double>(busy_[w]);
    return work;
  }
  std::unique_ptr<std::atomic<std::int64_t>[]> busy_;
  double dry_seconds_ = 0;
  int after_inside_ = 0, run_start_ = 0, free_ = 0;
  std::vector<std::unique_ptr<Entry[]>> rows_;
};

// passes=1 on the workers, one row each: rows start afresh, so this is the
// picture the successor's order gives.
template <class FormulaMachine>
void rows_in_parallel(std::vector<FormulaMachine>& workers, FormulaMachine& main, ThreadPool& pool,
                      const Frame& f, Plotter& plot, const WorkItem& area, DrawStats& stats) {
  int rows = area.ey - area.sy + 1;
  stats.computed += static_cast<std::int64_t>(rows) * (area.ex - area.sx + 1);
  if (f.pauses) {
    rows_with_pauses(workers, main, pool, f, plot, area, stats.recomputed);
    return;
  }
  std::atomic<int> done{0};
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
    plot.rows_done(1, 1, ++done, rows);
  });
}

template <class Computer>
void draw_item(PassMode mode, Screen& screen, Plotter& plot, Computer& comp, const ItemPlan& plan,
               std::int64_t fill_colour) {
  comp.set_plotter(&plot);
  comp.begin_item();
  switch (mode) {
    case PassMode::one:
      for (int y = plan.area.sy; y <= plan.area.ey; ++y) {
        comp.reset();
        for (int x = plan.area.sx; x <= plan.area.ex; ++x) comp.compute(x, y);
        plot.rows_done(1, 1, y - plan.area.sy + 1, plan.area.ey - plan.area.sy + 1);
      }
      return;
    case PassMode::guess: SolidGuess<Computer>(screen, plot, comp, plan).run(); return;
    case PassMode::tesseral:
      Tesseral<Computer>(screen, plot, comp, plan, fill_colour).run();
      return;
    case PassMode::boundary:
      BoundaryTrace<Computer>(screen, plot, comp, plan, fill_colour).run();
      return;
  }
}

// Whether guessing or tesseral are worth sharing out over threads: the
// order of their computation stays on one thread, and the machinery that
// lets workers compute ahead for it costs that thread milliseconds of its
// own, so a picture that is quick to draw anyway is drawn on one thread.
// The cost is sampled on a sparse grid of pixels with a worker's machine
// (whose variables are reset afterwards). The median is taken, not the
// mean: the costly pixels are mostly inside, in the solid areas that
// guessing fills without computing them. Measured at 800x600: pictures of
// 7-25 ms on one thread took 25-40 ms on 15 when shared; one of 5.6 s
// (maxiter 25000) took 2.8 s.
template <class FormulaMachine>
bool slow_enough_to_share(FormulaMachine& m, const Frame& f, const Picture& p) {
  constexpr double kWorthThreads = 0.3;  // seconds, estimated for the picture
  const int step = std::max(1, guess_block_size(p.width, p.height) * 4);
  std::vector<double> costs;
  for (int y = step / 2; y < p.height; y += step) {
    for (int x = step / 2; x < p.width; x += step) {
      const auto start = std::chrono::steady_clock::now();
      compute_pixel(m, f, x, y, start_old(f, 0, true));
      costs.push_back(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
  }
  m.reset_variables();
  if (costs.empty()) return false;
  std::nth_element(costs.begin(), costs.begin() + costs.size() / 2, costs.end());
  // Guessing computes about a quarter of a picture's pixels where it is busy.
  const double picture = costs[costs.size() / 2] * p.width * p.height / 4;
  return picture > kWorthThreads;
}

}  // namespace detail

// The prepared constants of a picture: adjusted corners, grid and frame.
struct PreparedPicture {
  Frame frame;
  language::ImageValues values;
  SymmetryKind symmetry = SymmetryKind::none;
  PassMode passes = PassMode::guess;
};
PreparedPicture prepare_picture(const Picture& p);

template <class FormulaMachine, class Factory>
Image draw_picture(const Picture& p, Factory&& make_machine, const DrawOptions& options = {},
                   DrawStats* stats_out = nullptr) {
  PreparedPicture prep = prepare_picture(p);
  const Frame& f = prep.frame;
  DrawStats stats;
  int threads = options.threads > 0 ? options.threads : hardware_threads();
  if (p.reads_before_set || options.fresh_old_each_pixel || options.stop) threads = 1;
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
  detail::SequentialComputer<FormulaMachine> sequential(main, f, old, stats,
                                                        options.fresh_old_each_pixel, options.stop);
  std::optional<detail::SpeculativeComputer<FormulaMachine>> speculative;
  if (threads > 1 && prep.passes != PassMode::one &&
      (options.always_compute_ahead || detail::slow_enough_to_share(workers[0], f, p)))
    speculative.emplace(main, workers, *pool, f, old, stats);

  if (speculative && options.always_compute_ahead) speculative->always_compute_ahead();
  if (speculative) {
    // A sample of the picture's cost: the coarse grid of guessing, which
    // guessing computes anyway. Computing ahead pays only for formulas that
    // are not cheap.
    int b = guess_block_size(p.width, p.height);
    PixelList grid;
    for (int y = 0; y < p.height; y += b) {
      for (int x = 0; x < p.width; x += b) grid.emplace_back(x, y);
    }
    speculative->prefetch(to_requests(grid));
    speculative->judge_by_pixel_cost(grid.size(), static_cast<std::size_t>(p.width) * p.height);
    if (!speculative->speculating()) speculative.reset();
  }
  std::vector<WorkItem> work{WorkItem{0, 0, p.width - 1, p.height - 1, 0}};
  if (boundary_tracing_refused(p)) work.clear();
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
    plot.set_progress(options.progress);
    if (threads > 1 && prep.passes == PassMode::one) {
      detail::rows_in_parallel(workers, main, *pool, f, plot, plan.area, stats);
    } else if (speculative) {
      detail::draw_item(prep.passes, screen, plot, *speculative, plan, p.fill_colour);
    } else {
      detail::draw_item(prep.passes, screen, plot, sequential, plan, p.fill_colour);
    }
  }
  if (stats_out) *stats_out = stats;
  return Image{p.width, p.height, std::move(screen.pixels), f.grid.used};
}

}  // namespace tessera::render
