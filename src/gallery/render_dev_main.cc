// tessera-render-dev FILE NAME [options]: the render subcommand with the
// hand-coded formulas (mandel, whitesq, scrnpix, carry) in place of the
// formula engine. FILE must hold an entry NAME (a .frm entry or a .par
// parameter set); its body is not read.
#include <string>
#include <vector>

#include "gallery/fake_engine.h"
#include "gallery/render_command.h"
#include "platform/posix_platform.h"

int main(int argc, char** argv) {
  tessera::PosixPlatform platform;
  tessera::render::fake::FakeEngine engine(platform);
  std::vector<std::string> args(argv + 1, argv + argc);
  return tessera::gallery::render_command(args, platform, engine);
}
