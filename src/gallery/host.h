// The system tessera-gallery runs on: its platform and the words of its
// command line (host_on_posix.cc, host_on_windows.cc: the build takes its
// system's).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tessera::gallery {

std::unique_ptr<Platform> host_platform();

// The arguments after the program's name, in UTF-8.
std::vector<std::string> host_arguments(int argc, char** argv);

}  // namespace tessera::gallery
