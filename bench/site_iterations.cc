// tessera-gallery site with every picture's orbit iterations and processor
// time counted, for the benchmark:
//   site_iterations [arguments of tessera-gallery site ...]
// builds the site as the real command does (the same pictures, byte for
// byte) and then writes to standard error, for the default thumbnails, the
// views' sketches, the views' thumbnails drawn and those over the budget:
// how many pictures, their iterations (runs of the loop section) and the
// processor time of the threads that drew them. With SITE_ITERATIONS_PAIRS=FILE
// it also writes a line per view thumbnail to FILE: the seconds of its
// sketch, of the thumbnail (up to the budget), whether it was drawn, and
// its maxiter.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gallery/site_command.h"
#include "language/machine.h"
#include "platform/cpu_clock.h"
#include "platform/posix_platform.h"
#include "render/picture.h"
#include "render/render.h"
#include "site/drawing_renderer.h"
#include "site/site_directories.h"

namespace {

using namespace tessera;

// What one kind of picture cost, summed over the threads.
struct Tally {
  std::atomic<long> pictures{0};
  std::atomic<long long> iterations{0};
  std::atomic<long long> microseconds{0};
  void add(long long iterations_done, double seconds) {
    ++pictures;
    iterations += iterations_done;
    microseconds += static_cast<long long>(seconds * 1e6);
  }
  void print(const char* what) const {
    const long n = pictures.load();
    const double its = static_cast<double>(iterations.load());
    const double s = static_cast<double>(microseconds.load()) / 1e6;
    std::fprintf(stderr, "%-24s %8ld pictures %16.0f iterations %12.0f per picture %10.1f s CPU\n",
                 what, n, its, n ? its / static_cast<double>(n) : 0.0, s);
  }
};

// The drawing code's machine, counting the runs of the loop section it
// makes for the picture being drawn (one thread draws each picture).
class CountingMachine : public language::Machine {
 public:
  CountingMachine(std::shared_ptr<const language::Program> program, long long* count)
      : Machine(std::move(program)), count_(count) {}
  language::Complex run_loop() {
    ++*count_;
    return Machine::run_loop();
  }
  language::OrbitResult run_orbit(language::Complex pixel, language::Complex whitesq,
                                  language::Complex scrnpix, int old,
                                  const language::OrbitParams& params) {
    language::OrbitResult r = Machine::run_orbit(pixel, whitesq, scrnpix, old, params);
    *count_ += r.iterations;
    return r;
  }

 private:
  long long* count_;
};

// The site's renderer, its pictures drawn again with the counting machine
// after each one it draws: the cost of the count stays out of the times.
class CountingRenderer : public site::ThumbnailRenderer {
 public:
  explicit CountingRenderer(int thumb_width) : thumb_width_(thumb_width) {}
  std::string identity() const override { return real_.identity(); }
  site::RenderedPicture render(const language::Program& program, int width, int height) override {
    const double started = thread_cpu_seconds();
    site::RenderedPicture p = real_.render(program, width, height);
    const double seconds = thread_cpu_seconds() - started;
    render::Picture picture = render::shipped_defaults();
    picture.width = width;
    picture.height = height;
    // The thumbnail and the entry page's picture of twice its size.
    (width < 2 * thumb_width_ ? thumbs_ : larges_).add(count(program, picture, nullptr), seconds);
    return p;
  }
  std::vector<int> probe(const language::Program& program, const site::ProbeSet& probes) override {
    return real_.probe(program, probes);
  }
  site::RenderedPicture render_view(const language::Program& program,
                                    const render::Picture& picture, const site::Palette& palette,
                                    double budget_seconds) override {
    // A quarter of the thumbnail's width, or the full-size picture (--large).
    const bool sketch = picture.width<thumb_width_, large = picture.width> thumb_width_;
    Tally& drawn = sketch ? sketches_ : large ? large_views_ : views_;
    Tally& over = sketch ? sketches_over_ : large ? large_over_ : over_;
    const double started = thread_cpu_seconds();
    try {
      site::RenderedPicture p = real_.render_view(program, picture, palette, budget_seconds);
      const double seconds = thread_cpu_seconds() - started;
      if (!large) pair(sketch, seconds, true, picture.maxiter);
      drawn.add(count(program, picture, nullptr), seconds);
      return p;
    } catch (const site::ViewOverBudget&) {
      const double seconds = thread_cpu_seconds() - started;
      if (!large) pair(sketch, seconds, false, picture.maxiter);
      // As far as the budget let it go.
      render::TimeBudget budget(budget_seconds);
      over.add(count(program, picture, &budget), seconds);
      throw;
    }
  }
  void print() const {
    thumbs_.print("default thumbnails");
    larges_.print("default large pictures");
    sketches_.print("view sketches in budget");
    sketches_over_.print("view sketches over");
    views_.print("view thumbnails drawn");
    over_.print("view thumbnails over");
    large_views_.print("view full size drawn");
    large_over_.print("view full size over");
  }

 private:
  // A sketch's time is held until its thread draws the thumbnail after it.
  void pair(bool sketch, double seconds, bool drawn, int maxiter) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (!pairs_) return;
    double& last = sketch_seconds_[std::this_thread::get_id()];
    if (sketch && !drawn) {
      std::fprintf(pairs_, "%.6f 0 sketch-over %d\n", seconds, maxiter);
    } else if (sketch) {
      last = seconds;
    } else {
      std::fprintf(pairs_, "%.6f %.6f %s %d\n", last, seconds, drawn ? "drawn" : "over", maxiter);
      last = 0;
    }
  }
  static long long count(const language::Program& program, render::Picture p,
                         render::DrawingStop* stop) {
    p.formula_symmetry = program.symmetry_name();
    p.reads_before_set = program.reads_before_set();
    std::shared_ptr<const language::Program> shared(&program, [](const language::Program*) {});
    long long n = 0;
    render::DrawOptions options{1};
    options.stop = stop;
    try {
      render::draw_picture<CountingMachine>(
          p, [&] { return CountingMachine(shared, &n); }, options);
    } catch (const render::DrawingStopped&) {
    }
    return n;
  }

  const int thumb_width_;
  std::mutex mutex_;
  std::FILE* pairs_ = std::getenv("SITE_ITERATIONS_PAIRS")
                          ? std::fopen(std::getenv("SITE_ITERATIONS_PAIRS"), "w")
                          : nullptr;
  std::map<std::thread::id, double> sketch_seconds_;
  site::DrawingRenderer real_;
  Tally thumbs_, larges_, sketches_, sketches_over_, views_, over_, large_views_, large_over_;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  PosixPlatform platform;
  site::PosixDirectories dirs;
  const site::SiteOptions options = gallery::parse_site_arguments(args);
  CountingRenderer renderer(options.sizes.thumb_width);
  const int code = gallery::run_site(platform, dirs, renderer, options);
  renderer.print();
  return code;
}
