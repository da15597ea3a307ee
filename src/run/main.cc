#include <unistd.h>

#include <new>
#include <string>
#include <vector>

#include "platform/posix_platform.h"
#include "run/tessera_main.h"

int main(int argc, char** argv) {
  std::vector<std::string> args;
  try {
    args.assign(argv, argv + argc);
  } catch (const std::bad_alloc&) {
    static const char kAbnormal[] = "Abnormal program termination\r\n";
    ssize_t ignored = ::write(2, kAbnormal, sizeof kAbnormal - 1);
    (void)ignored;
    return 3;
  }
  tessera::PosixPlatform platform;
  return tessera::tessera_main(platform, std::move(args));
}
