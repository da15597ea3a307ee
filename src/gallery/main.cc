// tessera-gallery: checks, draws and shows the formulas of a collection as
// Fractint's successor reads them. Each command lives in its own
// *_command.{h,cc}; gallery/dispatch.h finds it by name.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "gallery/command.h"
#include "gallery/dispatch.h"
#include "gallery/host.h"

int main(int argc, char** argv) {
  try {
    const std::vector<std::string> args = tessera::gallery::host_arguments(argc, argv);
    std::unique_ptr<tessera::Platform> platform = tessera::gallery::host_platform();
    return tessera::gallery::gallery_main(*platform, args);
  } catch (const std::bad_alloc&) {
    std::fputs("tessera-gallery: out of memory\n", stderr);
    return tessera::gallery::kExitFailed;
  }
}
