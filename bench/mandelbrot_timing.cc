// The Mandelbrot picture of render_perftest (800x600, maxiter 150, passes=1
// and passes=g, compiled to native code where asmjit is there, no symmetry)
// drawn on one thread again and again, timed with the clock alone: so that
// it runs where Google Benchmark has no build, in the Windows build under
// wine as in the Linux build, and the two can be set side by side.
//
//   tessera-mandelbrot-timing [RUNS]
//
// Prints one line per pass mode: the median and the fastest run in ms.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "language/machine.h"
#include "language/program.h"
#include "render/render.h"

namespace {

using namespace tessera;

double run_ms(const render::Picture& p, const std::shared_ptr<const language::Program>& program) {
  const auto start = std::chrono::steady_clock::now();
  render::Image img = render::draw_picture<language::Machine>(
      p, [&] { return language::Machine(program); }, render::DrawOptions{1});
  const auto end = std::chrono::steady_clock::now();
  if (img.pixels.empty()) std::abort();
  return std::chrono::duration<double, std::milli>(end - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  auto compiled = language::Program::compile_text("Mandel { z = 0: z = z*z + pixel, |z| <= 4 }");
  if (!compiled.ok()) return 1;
  for (render::PassMode mode : {render::PassMode::one, render::PassMode::guess}) {
    render::Picture p = render::shipped_defaults();
    render::set_passes(p, mode == render::PassMode::one ? "1" : "g");
    p.formula_symmetry = "";
    p.reads_before_set = compiled.program->reads_before_set();
    for (int k = 0; k < 3; ++k) run_ms(p, compiled.program);  // warm up
    std::vector<double> ms;
    for (int k = 0; k < runs; ++k) ms.push_back(run_ms(p, compiled.program));
    std::sort(ms.begin(), ms.end());
    std::printf(
        "mandelbrot 800x600 maxiter 150 passes=%s, 1 thread: median %.2f ms, fastest %.2f ms "
        "(%d runs)\n",
        mode == render::PassMode::one ? "1" : "g", ms[ms.size() / 2], ms.front(), runs);
  }
  return 0;
}
