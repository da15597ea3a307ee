// Fuzzes the formula language end to end: the entry finder over arbitrary
// bytes (as a formula file and as a parameter file), the reader and syntax
// check of every entry found, the compiler, and the machine running what
// compiles for a few pixels and iterations, with and without fused steps
// (which must give the same bits).
#include <bit>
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

void run(std::string_view bytes, const FoundEntry& entry, std::uint8_t seed) {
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
  Machine a(fused.program), b(plain.program);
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
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::uint8_t seed = size ? data[0] : 0;
  for (FileKind kind : {FileKind::formula, FileKind::parameter}) {
    int n = 0;
    for (const FoundEntry& e : find_entries(bytes, kind)) {
      if (++n > 16) break;
      run(bytes, e, seed);
    }
  }
  return 0;
}
