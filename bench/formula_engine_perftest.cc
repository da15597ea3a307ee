// Loop runs per second of compiled formulas against hand-written C++ loops
// of the same iterations (same numerics, same compiler flags): one run per
// run_loop() call (native and interpreted), whole orbits through run_orbit()
// with periodicity checking on and off against the same orbit loop written
// out in C++ (BM_HandOrbit*), and the whole check of the shared corpus.
//
//   cmake -S . -B build-bench -DTESSERA_BENCH=ON -DTESSERA_TESTS=OFF -DCMAKE_BUILD_TYPE=Release
//   cmake --build build-bench --target formula_engine_perftest
//   build-bench/formula_engine_perftest
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gallery/check_command.h"
#include "language/complex_math.h"
#include "language/machine.h"
#include "language/program.h"

namespace {

using namespace tessera::language;
namespace fs = std::filesystem;

constexpr int kWidth = 80, kHeight = 60, kMaxIter = 200;

Complex pixel_at(int col, int row) {
  return {-2.0 + col * (3.0 / (kWidth - 1)), 1.2 - row * (2.4 / (kHeight - 1))};
}

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

fs::path corpus_dir() { return fs::path(TESSERA_SOURCE_DIR) / ".." / "shared" / "corpus"; }

// frmtutor.frm's Mandelbrot from the shared corpus when it is there, else
// the same text.
std::string mandelbrot_text() {
  fs::path f = corpus_dir() / "iterated-dynamics" / "home" / "extra" / "frmtutor.frm";
  if (fs::exists(f)) {
    std::string bytes = read(f);
    if (auto e = find_entry(bytes, FileKind::formula, "Mandelbrot"))
      return bytes.substr(e->header_pos, e->close_brace + 1 - e->header_pos);
  }
  return "Mandelbrot (xaxis) {\n  z = 0, c = pixel:\n    z = z*z + c\n    |z| < 4\n}";
}

void BM_HandWrittenMandelbrot(benchmark::State& state) {
  std::int64_t runs = 0;
  for (auto _ : state) {
    for (int row = 0; row < kHeight; ++row) {
      for (int col = 0; col < kWidth; ++col) {
        Complex c = pixel_at(col, row), z{0, 0};
        for (int i = 1; i < kMaxIter; ++i) {
          ++runs;
          z = c_add(c_mul(z, z), c);
          if (!(c_modulus(z).x < 4)) break;
        }
        benchmark::DoNotOptimize(z);
      }
    }
  }
  state.SetItemsProcessed(runs);
}
BENCHMARK(BM_HandWrittenMandelbrot);

// The same iteration as one call per loop run with z kept in memory between
// calls, as any machine with Machine's interface keeps it (compiled code
// included): the floor for run_loop().
struct MemoryState {
  Complex slots[2];
};
[[gnu::noinline]] bool step_in_memory(MemoryState& m) {
  Complex z = c_add(c_mul(m.slots[0], m.slots[0]), m.slots[1]);
  m.slots[0] = z;
  return c_modulus(z).x < 4;
}

void BM_HandWrittenThroughMemory(benchmark::State& state) {
  std::int64_t runs = 0;
  MemoryState m;
  for (auto _ : state) {
    for (int row = 0; row < kHeight; ++row) {
      for (int col = 0; col < kWidth; ++col) {
        m.slots[0] = {0, 0};
        m.slots[1] = pixel_at(col, row);
        for (int i = 1; i < kMaxIter; ++i) {
          ++runs;
          if (!step_in_memory(m)) break;
        }
        benchmark::DoNotOptimize(m);
      }
    }
  }
  state.SetItemsProcessed(runs);
}
BENCHMARK(BM_HandWrittenThroughMemory);

const char* const kFn1Text = "LambdaFn { z = pixel: z = p1*fn1(z), |z| < 64 }";
const char* const kIfText =
    "IfMandel { z = 0, c = pixel:\n"
    "  IF (real(z) < 0)\n    z = z*z + c\n  ELSE\n    z = z*z + conj(c)\n  ENDIF\n"
    "  |z| <= 4 }";
// z starts at the pixel: 0^w overflows, so from 0 every orbit would end at
// once.
const char* const kPowerText = "PowMandel { z = pixel, c = pixel: z = z^(2.5,0.5) + c, |z| < 4 }";
constexpr Complex kP1{0.5, 0.25};

std::shared_ptr<const Program> compiled(benchmark::State& state, const std::string& text) {
  CompileResult r = Program::compile_text(text);
  if (!r.ok()) state.SkipWithError("formula does not compile");
  return r.program;
}

ImageValues image_values() {
  ImageValues values;
  values.p[0] = kP1;
  values.maxit = {kMaxIter, 0};
  return values;
}

// One loop run per call, as a drawing loop over run_loop() makes them.
void run_formula(benchmark::State& state, const std::string& text, Engine engine) {
  auto program = compiled(state, text);
  if (!program) return;
  Machine m(program, engine);
  m.begin_image(image_values());
  std::int64_t runs = 0;
  for (auto _ : state) {
    for (int row = 0; row < kHeight; ++row) {
      for (int col = 0; col < kWidth; ++col) {
        m.begin_pixel(pixel_at(col, row), {double((col + row) & 1), 0}, {double(col), double(row)});
        m.run_init();
        for (int i = 1; i < kMaxIter && !m.overflow(); ++i) {
          ++runs;
          if (m.run_loop().x == 0) break;
        }
      }
    }
  }
  state.SetItemsProcessed(runs);
}

void BM_Mandelbrot(benchmark::State& state) {
  run_formula(state, mandelbrot_text(), Engine(state.range(0)));
}
BENCHMARK(BM_Mandelbrot)->ArgName("interpreted")->Arg(0)->Arg(1);

void BM_Fn1(benchmark::State& state) { run_formula(state, kFn1Text, Engine(state.range(0))); }
BENCHMARK(BM_Fn1)->ArgName("interpreted")->Arg(0)->Arg(1);

void BM_If(benchmark::State& state) { run_formula(state, kIfText, Engine(state.range(0))); }
BENCHMARK(BM_If)->ArgName("interpreted")->Arg(0)->Arg(1);

void BM_ComplexPower(benchmark::State& state) {
  run_formula(state, kPowerText, Engine(state.range(0)));
}
BENCHMARK(BM_ComplexPower)->ArgName("interpreted")->Arg(0)->Arg(1);

// Whole orbits, as the drawing code runs the plain loop of a picture: the
// escape test, and periodicity checking with `old` carried from pixel to
// pixel (255 at the start of a row), or none. The same for the machine's
// run_orbit and for the hand-written loops below.
constexpr int kIncr = 4, kFirstSavedAnd = 9;
const double kClose = std::min(3.0 / (kWidth - 1), 2.4 / (kHeight - 1)) / 2;

template <class Orbit>
void draw_orbits(benchmark::State& state, bool periodicity, Orbit&& orbit) {
  std::int64_t runs = 0;
  for (auto _ : state) {
    for (int row = 0; row < kHeight; ++row) {
      int old = 255;
      for (int col = 0; col < kWidth; ++col) {
        int start = periodicity ? std::max(old, 2 * kIncr + 1) : 2147483647;
        OrbitResult r = orbit(col, row, start);
        runs += r.iterations;
        old = r.inside ? 0 : r.count + 10;
        benchmark::DoNotOptimize(r);
      }
    }
  }
  state.SetItemsProcessed(runs);
}

void run_orbits(benchmark::State& state, const std::string& text, Engine engine) {
  auto program = compiled(state, text);
  if (!program) return;
  Machine m(program, engine);
  m.begin_image(image_values());
  if (engine == Engine::native && !m.native()) state.SkipWithError("no native code");
  OrbitParams p;
  p.maxiter = kMaxIter;
  p.close = kClose;
  p.incr = kIncr;
  p.first_saved_and = kFirstSavedAnd;
  draw_orbits(state, state.range(0) != 0, [&](int col, int row, int old) {
    return m.run_orbit(pixel_at(col, row), {double((col + row) & 1), 0}, {double(col), double(row)},
                       old, p);
  });
}

// The loop of Machine::run_orbit written out in C++ for one iteration
// (`step` computes the next z and returns the escape test's verdict).
template <class Step>
inline OrbitResult hand_orbit(Complex z, int old, Step&& step) {
  Complex saved{0, 0};
  int saved_and = kFirstSavedAnd, saved_incr = 1, saved_at = 0;
  for (int i = 1;; ++i) {
    if (i >= kMaxIter) return {i, true, false, 0, i - 1, z};
    if (!step(z)) return {i, false, false, 0, i, z};
    if (i <= old) continue;
    if ((i & saved_and) == 0) {
      saved = z;
      saved_at = i;
      if (--saved_incr == 0) {
        saved_and = 2 * saved_and + 1;
        saved_incr = kIncr;
      }
    } else if (std::fabs(saved.x - z.x) < kClose && std::fabs(saved.y - z.y) < kClose) {
      return {kMaxIter, true, true, i - saved_at, i, z};
    }
  }
}

void BM_OrbitMandelbrot(benchmark::State& state) {
  run_orbits(state, mandelbrot_text(), Engine::native);
}
void BM_OrbitMandelbrotInterpreted(benchmark::State& state) {
  run_orbits(state, mandelbrot_text(), Engine::interpreter);
}
void BM_HandOrbitMandelbrot(benchmark::State& state) {
  draw_orbits(state, state.range(0) != 0, [](int col, int row, int old) {
    Complex c = pixel_at(col, row);
    return hand_orbit({0, 0}, old, [c](Complex& z) {
      z = c_add(c_mul(z, z), c);
      return c_modulus(z).x < 4;
    });
  });
}

void BM_OrbitFn1(benchmark::State& state) { run_orbits(state, kFn1Text, Engine::native); }
void BM_OrbitFn1Interpreted(benchmark::State& state) {
  run_orbits(state, kFn1Text, Engine::interpreter);
}
void BM_HandOrbitFn1(benchmark::State& state) {
  draw_orbits(state, state.range(0) != 0, [](int col, int row, int old) {
    return hand_orbit(pixel_at(col, row), old, [](Complex& z) {
      z = c_mul(kP1, c_sin(z));
      return c_modulus(z).x < 64;
    });
  });
}

void BM_OrbitIf(benchmark::State& state) { run_orbits(state, kIfText, Engine::native); }
void BM_OrbitIfInterpreted(benchmark::State& state) {
  run_orbits(state, kIfText, Engine::interpreter);
}
void BM_HandOrbitIf(benchmark::State& state) {
  draw_orbits(state, state.range(0) != 0, [](int col, int row, int old) {
    Complex c = pixel_at(col, row);
    return hand_orbit({0, 0}, old, [c](Complex& z) {
      if (z.x < 0)
        z = c_add(c_mul(z, z), c);
      else
        z = c_add(c_mul(z, z), Complex{c.x, -c.y});
      return c_modulus(z).x <= 4;
    });
  });
}

void BM_OrbitComplexPower(benchmark::State& state) {
  run_orbits(state, kPowerText, Engine::native);
}
void BM_OrbitComplexPowerInterpreted(benchmark::State& state) {
  run_orbits(state, kPowerText, Engine::interpreter);
}
void BM_HandOrbitComplexPower(benchmark::State& state) {
  draw_orbits(state, state.range(0) != 0, [](int col, int row, int old) {
    Complex c = pixel_at(col, row);
    return hand_orbit(c, old, [c](Complex& z) {
      bool overflow = false;
      z = c_add(c_pow(z, {2.5, 0.5}, overflow, 0), c);
      return !overflow && c_modulus(z).x < 4;
    });
  });
}

#define TESSERA_ORBIT_BENCHMARKS(name)                                   \
  BENCHMARK(BM_HandOrbit##name)->ArgName("periodicity")->Arg(1)->Arg(0); \
  BENCHMARK(BM_Orbit##name)->ArgName("periodicity")->Arg(1)->Arg(0);     \
  BENCHMARK(BM_Orbit##name##Interpreted)->ArgName("periodicity")->Arg(1)->Arg(0)
TESSERA_ORBIT_BENCHMARKS(Mandelbrot);
TESSERA_ORBIT_BENCHMARKS(Fn1);
TESSERA_ORBIT_BENCHMARKS(If);
TESSERA_ORBIT_BENCHMARKS(ComplexPower);

// Every .frm and .par of the shared corpus, read from memory and checked.
void BM_CheckSharedCorpus(benchmark::State& state) {
  std::vector<std::pair<std::string, std::string>> files;
  if (fs::is_directory(corpus_dir()))
    for (const auto& e : fs::recursive_directory_iterator(corpus_dir())) {
      std::string p = e.path().string();
      if (e.is_regular_file() && (p.ends_with(".frm") || p.ends_with(".par")))
        files.emplace_back(p, read(e.path()));
    }
  if (files.empty()) {
    state.SkipWithError("the shared corpus is absent");
    return;
  }
  std::int64_t entries = 0;
  for (auto _ : state) {
    for (const auto& [name, bytes] : files)
      entries +=
          std::int64_t(tessera::gallery::check_bytes(name, bytes, file_kind_for(name)).size());
  }
  state.SetItemsProcessed(entries);
}
BENCHMARK(BM_CheckSharedCorpus)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
