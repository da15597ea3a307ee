// tessera-render-dev FILE NAME [options]: the render subcommand with the
// hand-coded formulas (mandel, whitesq, scrnpix, carry) in place of the
// formula engine. FILE must hold an entry NAME (a .frm entry or a .par
// parameter set); its body is not read.
#include <string>
#include <vector>

#include "gallery/dispatch.h"
#include "gallery/fake_engine.h"
#include "gallery/host.h"
#include "gallery/render_command.h"

namespace {

int render_with_fakes(tessera::Platform& platform, const std::vector<std::string>& args) {
  tessera::render::fake::FakeEngine engine(platform);
  return tessera::gallery::render_command(args, platform, engine);
}

}  // namespace

int main(int argc, char** argv) {
  std::unique_ptr<tessera::Platform> platform = tessera::gallery::host_platform();
  const std::vector<std::string> args = tessera::gallery::host_arguments(argc, argv);
  return tessera::gallery::run_command(*platform, tessera::gallery::kRenderCommand,
                                       render_with_fakes, args);
}
