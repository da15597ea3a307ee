#include "gallery/host.h"
#include "platform/windows_platform.h"

namespace tessera::gallery {

// Renames that replace (a page, a picture or the cache is renamed over the
// one before), and the console written as Unicode, so that names outside
// ASCII show as they are.
std::unique_ptr<Platform> host_platform() {
  WindowsPlatform::Options options;
  options.replacing_renames = true;
  options.unicode_console = true;
  return std::make_unique<WindowsPlatform>(options);
}

// From the raw command line, as tessera reads it: the command shell leaves
// wildcards and quotes to the program, and the wide-character line keeps
// names outside ASCII.
std::vector<std::string> host_arguments(int, char**) {
  std::vector<std::string> args = WindowsPlatform::argument_list();
  if (!args.empty()) args.erase(args.begin());
  return args;
}

}  // namespace tessera::gallery
