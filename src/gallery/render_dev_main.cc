// tessera-render-dev FILE NAME [options]: the render subcommand with the
// hand-coded formulas (mandel, whitesq, scrnpix, carry) in place of the
// formula engine. FILE must hold an entry NAME (a .frm entry or a .par
// parameter set); its body is not read.
#include <string>
#include <vector>

#include "gallery/fake_engine.h"
#include "gallery/host.h"
#include "gallery/render_command.h"

int main(int argc, char** argv) {
  std::unique_ptr<tessera::Platform> platform = tessera::gallery::host_platform();
  tessera::render::fake::FakeEngine engine(*platform);
  const std::vector<std::string> args = tessera::gallery::host_arguments(argc, argv);
  return tessera::gallery::render_command(args, *platform, engine);
}
