// tessera with a chosen number of worker threads, for the benchmark:
//   tessera_with_workers N [arguments of tessera ...]
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/posix_platform.h"
#include "run/tessera_main.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const int workers = std::atoi(argv[1]);
  std::vector<std::string> args{"tessera"};
  args.insert(args.end(), argv + 2, argv + argc);
  tessera::PosixPlatform platform;
  return tessera::tessera_main(platform, std::move(args), true, workers);
}
