// tessera-gallery: checks, draws and shows the formulas of a collection as
// Fractint's successor reads them. Each command lives in its own
// *_command.{h,cc}; gallery/dispatch.h finds it by name.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "gallery/command.h"
#include "gallery/dispatch.h"
#include "platform/posix_platform.h"

int main(int argc, char** argv) {
  try {
    std::vector<std::string> args(argv + 1, argv + argc);
    tessera::PosixPlatform platform;
    return tessera::gallery::gallery_main(platform, args);
  } catch (const std::bad_alloc&) {
    std::fputs("tessera-gallery: out of memory\n", stderr);
    return tessera::gallery::kExitFailed;
  }
}
