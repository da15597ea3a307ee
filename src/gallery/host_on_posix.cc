/*
 * Supplies the POSIX platform and copies argv past the program's name, which needs argc at least
 * 1.
 */
#include "gallery/host.h"
#include "platform/posix_platform.h"

namespace tessera::gallery {

std::unique_ptr<Platform> host_platform() { return std::make_unique<PosixPlatform>(); }

std::vector<std::string> host_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace tessera::gallery
