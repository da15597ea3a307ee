// The drawing code against a hand-written loop: the Mandelbrot set at
// 800x600, maxiter 150, inside colour 0, periodicity checking on, every
// pixel computed row by row (the picture passes=1 gives), on one thread and
// on all; and the default solid guessing with the same formula.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "language/entry_finder.h"
#include "language/machine.h"
#include "language/program.h"
#include "platform/thread_pool.h"
#include "render/fake_machines.h"
#include "render/render.h"

namespace {

using namespace tessera::render;
using M = fake::Machine<fake::Mandel>;

Picture mandel_picture(PassMode mode) {
  Picture p = shipped_defaults();
  set_passes(p, mode == PassMode::one        ? "1"
                : mode == PassMode::guess    ? "g"
                : mode == PassMode::boundary ? "b"
                                             : "t");
  p.formula_symmetry = "";  // the hand-written loop has no symmetry either
  // Boundary tracing refuses the shipped inside colour 0.
  if (mode == PassMode::boundary) p.inside_colour = 1;
  return p;
}

// passes=1 hands control back after every 80 iterations; the next pixel then
// starts periodicity checking afresh. Returns the `old` that pixel starts
// from.
struct Pauses {
  int left = 80;
  int after(int iterations, int old) {
    left -= iterations;
    if (left > 0) return old;
    left = 80;
    return 255;
  }
};

// The same picture written out by hand: rows, periodicity restarting at each
// row and after each pause, the escape test on |z|^2 after each step.
std::vector<std::uint8_t> hand_written(int threads) {
  const int w = 800, h = 600, maxiter = 150;
  const double dx = static_cast<double>(4.0L / 799), dy = static_cast<double>(3.0L / 599);
  const int incr = 4, first = 9;
  const double close = std::min(dx, dy) / 2;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h);
  auto rows = [&](int from, int step) {
    // On threads the rows share out only without the pauses, which run on
    // from row to row: the same work, another picture.
    Pauses pauses;
    for (int r = from; r < h; r += step) {
      int old = 255;
      const double y0 = 1.5 - r * dy;
      for (int c = 0; c < w; ++c) {
        old = std::max(old, first);
        const double x0 = -2.0 + c * dx;
        double zx = 0, zy = 0, sx = 0, sy = 0;
        int saved_and = first, saved_incr = 1, i = 0;
        bool in = false;
        for (;;) {
          if (++i >= maxiter) {
            in = true;
            break;
          }
          double nx = zx * zx - zy * zy + x0;
          zy = zx * zy + zy * zx + y0;
          zx = nx;
          if (!(zx * zx + zy * zy <= 4)) break;
          if (i > old) {
            if ((i & saved_and) == 0) {
              sx = zx, sy = zy;
              if (--saved_incr == 0) saved_and = 2 * saved_and + 1, saved_incr = incr;
            } else if (std::fabs(sx - zx) < close && std::fabs(sy - zy) < close) {
              in = true;
              break;
            }
          }
        }
        old = in ? 0 : i + 10;
        old = pauses.after(in ? maxiter : i, old);
        out[static_cast<std::size_t>(r) * w + c] = static_cast<std::uint8_t>(in ? 0 : i);
      }
    }
  };
  if (threads == 1) {
    rows(0, 1);
  } else {
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) pool.emplace_back(rows, t, threads);
    for (auto& t : pool) t.join();
  }
  return out;
}

// The same loop driving the formula machine the drawing code uses: what
// the drawing code adds to a formula's own cost.
std::vector<std::uint8_t> hand_written_machine() {
  const int w = 800, h = 600, maxiter = 150;
  const double dx = static_cast<double>(4.0L / 799), dy = static_cast<double>(3.0L / 599);
  const int incr = 4, first = 9;
  const double close = std::min(dx, dy) / 2;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h);
  M m;
  Pauses pauses;
  for (int r = 0; r < h; ++r) {
    int old = 255;
    const double y0 = 1.5 - r * dy;
    for (int c = 0; c < w; ++c) {
      old = std::max(old, first);
      m.begin_pixel({-2.0 + c * dx, y0}, {double((c + r) & 1), 0}, {double(c), double(r)});
      m.run_init();
      Complex saved{0, 0};
      int saved_and = first, saved_incr = 1, i = 0;
      bool in = false;
      for (;;) {
        if (++i >= maxiter) {
          in = true;
          break;
        }
        Complex v = m.run_loop();
        Complex z = m.z();
        if (m.overflow() || v.x == 0) break;
        if (i > old) {
          if ((i & saved_and) == 0) {
            saved = z;
            if (--saved_incr == 0) saved_and = 2 * saved_and + 1, saved_incr = incr;
          } else if (std::fabs(saved.x - z.x) < close && std::fabs(saved.y - z.y) < close) {
            in = true;
            break;
          }
        }
      }
      old = in ? 0 : i + 10;
      old = pauses.after(in ? maxiter : i, old);
      out[static_cast<std::size_t>(r) * w + c] = static_cast<std::uint8_t>(in ? 0 : i);
    }
  }
  return out;
}

void BM_HandWrittenMachine(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(hand_written_machine());
}

int all_threads() { return tessera::hardware_threads(); }

// Each timed pass includes allocating the picture and, for more than one thread, starting and
// joining them.
void BM_HandWritten(benchmark::State& state) {
  int threads = static_cast<int>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(hand_written(threads));
}

void BM_Draw(benchmark::State& state) {
  int threads = static_cast<int>(state.range(0));
  PassMode mode = state.range(1) == 0 ? PassMode::one : PassMode::guess;
  Picture p = mandel_picture(mode);
  // Declared outside the loop so the counters can be read once timing is over; they are reported
  // as they stand, not divided by the number of iterations.
  DrawStats stats;
  for (auto _ : state) {
    Image img = draw_picture<M>(
        p, [] { return M(); }, DrawOptions{threads}, &stats);
    benchmark::DoNotOptimize(img.pixels.data());
  }
  state.counters["computed"] = static_cast<double>(stats.computed);
  state.counters["prefetched"] = static_cast<double>(stats.prefetched);
  state.counters["recomputed"] = static_cast<double>(stats.recomputed);
  state.counters["guess_differs"] = static_cast<double>(stats.guess_differs);
  state.counters["missed"] = static_cast<double>(stats.missed);
}

void thread_args(benchmark::internal::Benchmark* b) {
  // Real time is used because CPU time is by default that of the main thread alone, which would
  // leave out the workers' share.
  b->Arg(1)->Arg(all_threads())->UseRealTime()->Unit(benchmark::kMillisecond);
}
void draw_args(benchmark::internal::Benchmark* b) {
  for (int mode : {0, 1}) {
    // The order is thread count, then mode, as `BM_Draw` reads them through `range(0)` and
    // `range(1)`.
    b->Args({1, mode})->Args({all_threads(), mode});
  }
  b->UseRealTime()->Unit(benchmark::kMillisecond);
}

// A formula about as costly per iteration as an interpreted one.
void BM_DrawHeavy(benchmark::State& state) {
  using H = fake::Machine<fake::Heavy>;
  int threads = static_cast<int>(state.range(0));
  Picture p = mandel_picture(state.range(1) == 0   ? PassMode::one
                             : state.range(1) == 1 ? PassMode::guess
                             : state.range(1) == 2 ? PassMode::tesseral
                                                   : PassMode::boundary);
  DrawStats stats;
  for (auto _ : state) {
    Image img = draw_picture<H>(
        p, [] { return H(); }, DrawOptions{threads}, &stats);
    benchmark::DoNotOptimize(img.pixels.data());
  }
  state.counters["computed"] = static_cast<double>(stats.computed);
  state.counters["prefetched"] = static_cast<double>(stats.prefetched);
  state.counters["recomputed"] = static_cast<double>(stats.recomputed);
  state.counters["guess_differs"] = static_cast<double>(stats.guess_differs);
  state.counters["missed"] = static_cast<double>(stats.missed);
}
void heavy_args(benchmark::internal::Benchmark* b) {
  for (int mode : {0, 1, 2, 3}) b->Args({1, mode})->Args({all_threads(), mode});
  b->UseRealTime()->Unit(benchmark::kMillisecond);
}

// The formula engine itself: formulas compiled from their text and drawn
// with language::Machine (native code where asmjit is there), the Mandelbrot
// set as above and three formulas of the shared corpus at their defaults.
std::shared_ptr<const tessera::language::Program> compiled(const std::string& text) {
  auto r = tessera::language::Program::compile_text(text);
  // Used for text built into this program, so a failure is a mistake in the source and ends the
  // run instead of skipping a benchmark.
  if (!r.ok()) {
    std::fprintf(stderr, "render_perftest: a formula does not parse\n");
    std::abort();
  }
  return r.program;
}

// The Mandelbrot set, as the hand-written loop draws it, then three formulas
// of the shared corpus: functions, an if, and log with complex powers.
struct EngineFormula {
  const char* file;  // in ../shared/corpus; null for the text itself
  const char* name;  // or the text
};
// Indexed by position: `SamePicture` relies on entry 0 being the built-in Mandelbrot, and
// `compiled_args` counts to 4, so a new entry needs that bound raised.
const EngineFormula kEngineFormulas[] = {
    {nullptr, "Mandel { z = 0: z = z*z + pixel, |z| <= 4 }"},
    {"iterated-dynamics/home/extra/frmtutor.frm", "CGNewtonSinExp"},
    {"iterated-dynamics/home/extra/frmtutor.frm", "IfThen-C1"},
    {"fotd/grouped/fotdv4.frm", "MandelbrotBC"},
};

// The formula's program, or null when the shared corpus is absent.
std::shared_ptr<const tessera::language::Program> engine_formula(int i) {
  const EngineFormula& f = kEngineFormulas[i];
  if (!f.file) return compiled(f.name);
  const std::string path = std::string(TESSERA_SOURCE_DIR) + "/../shared/corpus/" + f.file;
  std::string bytes;
  if (FILE* in = std::fopen(path.c_str(), "rb")) {
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0;) bytes.append(buf, n);
    std::fclose(in);
  } else {
    return nullptr;
  }
  auto entry = tessera::language::find_entry(bytes, tessera::language::FileKind::formula, f.name);
  // An absent entry and, below, one that does not compile also give null, so the caller skips the
  // benchmark where built-in text would abort.
  if (!entry) return nullptr;
  auto r = tessera::language::Program::compile(bytes, *entry);
  return r.ok() ? r.program : nullptr;
}

void BM_DrawCompiled(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  Picture p = mandel_picture(state.range(1) == 0 ? PassMode::one : PassMode::guess);
  auto program = engine_formula(static_cast<int>(state.range(2)));
  if (!program) {
    state.SkipWithError("the shared corpus is absent");
    return;
  }
  state.SetLabel(kEngineFormulas[state.range(2)].file ? kEngineFormulas[state.range(2)].name
                                                      : "Mandel");
  p.formula_symmetry = "";
  p.reads_before_set = program->reads_before_set();
  for (auto _ : state) {
    Image img = draw_picture<tessera::language::Machine>(
        p, [&] { return tessera::language::Machine(program); }, DrawOptions{threads});
    benchmark::DoNotOptimize(img.pixels.data());
  }
}
// The colourings that change the loop or its end, against the same picture
// without them: the compiled Mandelbrot formula on one thread. Distance
// estimation steps the orbit one run at a time (its derivative goes beside
// the formula's own loop); potential colours the native orbit's end.
void BM_DrawColouring(benchmark::State& state) {
  Picture p = mandel_picture(state.range(0) == 0 ? PassMode::one : PassMode::guess);
  const char* labels[] = {"none",         "potential=255/300/0", "distest=1/71",
                          "distest=2/71", "decomp=256",          "biomorph=0"};
  switch (state.range(1)) {
    case 1: p.potential = PotentialKey{255, 300, 0, false}; break;
    case 2: p.distest = DistanceEstimatorKey{1, 71, 0, 0}; break;
    case 3: p.distest = DistanceEstimatorKey{2, 71, 0, 0}; break;
    case 4: p.decomp = 256; break;
    case 5: p.biomorph = 0; break;
    default: break;
  }
  state.SetLabel(labels[state.range(1)]);
  auto program = engine_formula(0);
  DrawStats stats;
  for (auto _ : state) {
    Image img = draw_picture<tessera::language::Machine>(
        p, [&] { return tessera::language::Machine(program); }, DrawOptions{1}, &stats);
    benchmark::DoNotOptimize(img.pixels.data());
  }
  // Guessing computes what the colours ask for: a smooth potential, many
  // more pixels than the escape counts.
  state.counters["computed"] = static_cast<double>(stats.computed);
}
void colouring_args(benchmark::internal::Benchmark* b) {
  for (int mode : {0, 1})
    for (int key = 0; key < 6; ++key) b->Args({mode, key});
  b->UseRealTime()->Unit(benchmark::kMillisecond);
}

void compiled_args(benchmark::internal::Benchmark* b) {
  for (int formula = 0; formula < 4; ++formula)
    for (int mode : {0, 1}) b->Args({1, mode, formula})->Args({all_threads(), mode, formula});
  b->UseRealTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_HandWritten)->Apply(thread_args);
BENCHMARK(BM_DrawCompiled)->Apply(compiled_args);
BENCHMARK(BM_HandWrittenMachine)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Draw)->Apply(draw_args);
BENCHMARK(BM_DrawHeavy)->Apply(heavy_args);
BENCHMARK(BM_DrawColouring)->Apply(colouring_args);

// The hand-written loop must draw the very picture it is measured against.
struct SamePicture {
  // Runs while the global `same_picture` is constructed, before `main()`, so a mismatch aborts
  // before anything is reported or timed.
  SamePicture() {
    Image img = draw_picture<M>(
        mandel_picture(PassMode::one), [] { return M(); }, DrawOptions{1});
    Picture p = mandel_picture(PassMode::one);
    // Entry 0 is built-in text, so this needs no corpus and is not null.
    auto program = engine_formula(0);
    Image engine = draw_picture<tessera::language::Machine>(
        p, [&] { return tessera::language::Machine(program); }, DrawOptions{1});
    // Exact equality of every pixel. All three are compared with the same image, so passing means
    // that all four pictures agree.
    if (img.pixels != hand_written(1) || img.pixels != hand_written_machine() ||
        engine.pixels != img.pixels) {
      std::fprintf(stderr, "render_perftest: the hand-written loop draws another picture\n");
      std::abort();
    }
  }
} same_picture;

// How many pixels each way of sharing the work changes, at 800x600 with the
// default settings (guessing, the formula's symmetry).
template <class Formula>
Image picture_of(Picture p, DrawOptions o) {
  using F = fake::Machine<Formula>;
  // Overwrites both settings with the formula's own, whatever the caller put in `p`. Pictures that
  // need other values, such as `cleared` and `shared` below, call `draw_picture` directly.
  p.formula_symmetry = std::string(Formula::symmetry);
  p.reads_before_set = Formula::reads_before_set;
  return draw_picture<F>(
      p, [] { return F(); }, o);
}

// A machine that forgets its variables at every pixel.
template <class Formula>
struct Forgetful : fake::Machine<Formula> {
  void begin_pixel(Complex pixel, Complex whitesq, Complex scrnpix) {
    // Clearing comes first so that whatever the base `begin_pixel()` sets is kept.
    fake::Machine<Formula>::reset_variables();
    fake::Machine<Formula>::begin_pixel(pixel, whitesq, scrnpix);
  }
};

long differing(const Image& a, const Image& b) {
  long n = 0;
  // Both images must have the same size, since `b` is indexed by the length of `a`; each mismatch
  // adds 1.
  for (std::size_t k = 0; k < a.pixels.size(); ++k) n += a.pixels[k] != b.pixels[k];
  return n;
}

void report_differences() {
  int all = all_threads();
  std::printf("Pixels that differ from the successor's order, 800x600 (of 480000):\n");
  for (PassMode mode : {PassMode::guess, PassMode::tesseral, PassMode::boundary, PassMode::one}) {
    const char* name = mode == PassMode::guess      ? "g"
                       : mode == PassMode::tesseral ? "t"
                       : mode == PassMode::boundary ? "b"
                                                    : "1";
    Picture p = shipped_defaults();
    set_passes(p, name);
    if (mode == PassMode::boundary) p.inside_colour = 1;
    Image exact = picture_of<fake::Mandel>(p, DrawOptions{1});
    Image threads = picture_of<fake::Mandel>(p, DrawOptions{all});
    Image fresh = picture_of<fake::Mandel>(p, DrawOptions{1, true});
    std::printf("  mandel passes=%s: on %d threads %ld; periodicity's old not carried %ld\n", name,
                all, differing(exact, threads), differing(exact, fresh));
    Picture q = p;
    q.corners = Corners{-0.7454, -0.7434, 0.1124, 0.1139, -0.7454, 0.1124};
    q.maxiter = 1000;
    Image exact2 = picture_of<fake::Mandel>(q, DrawOptions{1});
    std::printf(
        "  mandel passes=%s, seahorse valley maxiter 1000: on %d threads %ld; old not carried "
        "%ld\n",
        name, all, differing(exact2, picture_of<fake::Mandel>(q, DrawOptions{all})),
        differing(exact2, picture_of<fake::Mandel>(q, DrawOptions{1, true})));
  }
  Picture p = shipped_defaults();
  Image one = picture_of<fake::Mandel>(
      [] {
        Picture x = shipped_defaults();
        set_passes(x, "1");
        return x;
      }(),
      DrawOptions{1});
  std::printf("  mandel guessing against every pixel computed: %ld\n",
              differing(picture_of<fake::Mandel>(p, DrawOptions{1}), one));
  // A formula that reads a variable before setting it.
  Image carry = picture_of<fake::Carry>(p, DrawOptions{1});
  using CF = Forgetful<fake::Carry>;
  Picture pc = p;
  pc.formula_symmetry = "XAXIS";
  Image cleared = draw_picture<CF>(
      pc, [] { return CF(); }, DrawOptions{1});
  Picture free_order = pc;
  free_order.reads_before_set = false;  // as if it did not: threads in any order
  using C = fake::Machine<fake::Carry>;
  Image shared = draw_picture<C>(
      free_order, [] { return C(); }, DrawOptions{all});
  Picture rows = free_order;
  set_passes(rows, "1");
  Image rows_exact = picture_of<fake::Carry>(
      [&] {
        Picture x = p;
        set_passes(x, "1");
        return x;
      }(),
      DrawOptions{1});
  Image rows_shared = draw_picture<C>(
      rows, [] { return C(); }, DrawOptions{all});
  std::printf(
      "  carry: variables cleared at every pixel %ld; drawn on %d threads as if it did not "
      "read first %ld; passes=1 rows on %d threads %ld\n",
      differing(carry, cleared), all, differing(carry, shared), all,
      differing(rows_exact, rows_shared));
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before the flags are read, so the report is printed on every run, even when a filter
  // selects few benchmarks.
  report_differences();
  benchmark::Initialize(&argc, argv);
  // `Initialize` has removed the flags it knows, so whatever is left is an error; checking before
  // it would reject valid flags.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
