// Loop runs per second of compiled formulas against a hand-written C++ loop
// of the same Mandelbrot iteration (same numerics, same compiler flags): the
// ceiling for the formula machine. Also the whole check of the shared corpus.
//
//   cmake -S . -B build-bench -DTESSERA_BENCH=ON -DTESSERA_TESTS=OFF -DCMAKE_BUILD_TYPE=Release
//   cmake --build build-bench --target formula_engine_perftest
//   build-bench/formula_engine_perftest
#include <benchmark/benchmark.h>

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

void run_formula(benchmark::State& state, const std::string& text) {
  CompileResult r = Program::compile_text(text);
  if (!r.ok()) {
    state.SkipWithError("formula does not compile");
    return;
  }
  Machine m(r.program);
  ImageValues values;
  values.p[0] = {0.5, 0.25};
  values.maxit = {kMaxIter, 0};
  m.begin_image(values);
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

void BM_Mandelbrot(benchmark::State& state) { run_formula(state, mandelbrot_text()); }
BENCHMARK(BM_Mandelbrot);

void BM_Fn1(benchmark::State& state) {
  run_formula(state, "LambdaFn { z = pixel: z = p1*fn1(z), |z| < 64 }");
}
BENCHMARK(BM_Fn1);

void BM_If(benchmark::State& state) {
  run_formula(state,
              "IfMandel { z = 0, c = pixel:\n"
              "  IF (real(z) < 0)\n    z = z*z + c\n  ELSE\n    z = z*z + conj(c)\n  ENDIF\n"
              "  |z| <= 4 }");
}
BENCHMARK(BM_If);

void BM_ComplexPower(benchmark::State& state) {
  run_formula(state, "PowMandel { z = 0, c = pixel: z = z^(2.5,0.5) + c, |z| < 4 }");
}
BENCHMARK(BM_ComplexPower);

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
      entries += std::int64_t(
          tessera::gallery::check_bytes(name, bytes, file_kind_for(name)).size());
  }
  state.SetItemsProcessed(entries);
}
BENCHMARK(BM_CheckSharedCorpus)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
