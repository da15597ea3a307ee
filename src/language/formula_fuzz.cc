// Fuzzes the formula language end to end: the entry finder over arbitrary
// bytes (as a formula file and as a parameter file), the reader and syntax
// check of every entry found, the compiler, and the machine running what
// compiles for a few pixels and iterations, with and without fused steps
// (which must give the same bits), and as native code against the
// interpreter (the same bits but for NaN payloads, the same orbits).
#include <bit>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "language/machine.h"
#include "language/program.h"

using namespace tessera::language;

namespace {

bool same_bits(Complex a, Complex b) {
  return std::bit_cast<std::uint64_t>(a.x) == std::bit_cast<std::uint64_t>(b.x) &&
         std::bit_cast<std::uint64_t>(a.y) == std::bit_cast<std::uint64_t>(b.y);
}

// Native code and the interpreter may leave different NaN payloads, which
// never change anything but NaNs.
bool same_value(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) ||
         (std::isnan(a) && std::isnan(b));
}
bool same_value(Complex a, Complex b) { return same_value(a.x, b.x) && same_value(a.y, b.y); }

bool same_state(const Program& p, const Machine& a, const Machine& b) {
  for (std::uint32_t s = 0; s < p.code().temp_base; ++s)
    if (!same_value(a.slot(s), b.slot(s))) return false;
  return a.overflow() == b.overflow();
}

// Native code against the interpreter: section by section, then whole
// orbits with periodicity checking.
void compare_native(const std::shared_ptr<const Program>& program, const ImageValues& values) {
  Machine n(program), i(program, Engine::interpreter);
  n.begin_image(values);
  i.begin_image(values);
  for (int pixel = 0; pixel < 3; ++pixel) {
    Complex p{-1.5 + pixel * 1.25, pixel == 1 ? 0.0 : 0.75 - pixel * 0.5};
    Complex whitesq{double(pixel & 1), 0}, scrnpix{double(pixel), 0};
    n.begin_pixel(p, whitesq, scrnpix);
    i.begin_pixel(p, whitesq, scrnpix);
    n.run_init();
    i.run_init();
    if (!same_state(*program, n, i)) std::abort();
    for (int k = 0; k < 16; ++k) {
      if (!same_value(n.run_loop(), i.run_loop()) || !same_state(*program, n, i)) std::abort();
    }
    OrbitParams params;
    params.maxiter = 24;
    params.close = 0.01;
    int old = pixel == 2 ? INT_MAX : 9;
    OrbitResult a = n.run_orbit(p, whitesq, scrnpix, old, params);
    OrbitResult b = i.run_orbit(p, whitesq, scrnpix, old, params);
    if (a.count != b.count || a.inside != b.inside || a.caught != b.caught ||
        a.cycle_length != b.cycle_length || a.iterations != b.iterations || !same_value(a.z, b.z) ||
        !same_state(*program, n, i))
      std::abort();
  }
}

void run(std::string_view bytes, const FoundEntry& entry, std::uint8_t seed, bool native) {
  LineTable lines(bytes);
  CompileResult fused = Program::compile(bytes, entry, lines);
  if (!fused.ok()) return;
  CompileResult plain = Program::compile(bytes, entry, lines, {.fuse = false});
  if (!plain.ok()) std::abort();
  ImageValues values;
  for (int k = 0; k < 4; ++k) values.fn[std::size_t(k)] = FunctionChoice((seed + 7 * k) % 31);
  values.p[0] = {0.5, -0.25};
  values.version = seed & 1 ? 1730 : 0;
  values.random_seed = seed;
  Machine a(fused.program, Engine::interpreter), b(plain.program, Engine::interpreter);
  a.begin_image(values);
  b.begin_image(values);
  for (int pixel = 0; pixel < 3; ++pixel) {
    Complex p{-1.5 + pixel * 1.25, 0.75 - pixel * 0.5};
    a.begin_pixel(p, {double(pixel & 1), 0}, {double(pixel), 0});
    b.begin_pixel(p, {double(pixel & 1), 0}, {double(pixel), 0});
    a.run_init();
    b.run_init();
    for (int i = 0; i < 16; ++i) {
      Complex va = a.run_loop(), vb = b.run_loop();
      if (!same_bits(va, vb) || !same_bits(a.z(), b.z()) || a.overflow() != b.overflow())
        std::abort();
      if (a.overflow() || va.x == 0) break;
    }
  }
  if (native) compare_native(fused.program, values);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::uint8_t seed = size ? data[0] : 0;
  for (FileKind kind : {FileKind::formula, FileKind::parameter}) {
    int n = 0;
    for (const FoundEntry& e : find_entries(bytes, kind)) {
      if (++n > 16) break;
      // Making native code costs more than the rest: the first few only.
      run(bytes, e, seed, n <= 4);
    }
  }
  return 0;
}
