#include <new>
#include <string>
#include <vector>

#include "run/tessera_main.h"

// tessera_reference, built from this same file, runs the straightforward
// lookups that the tests and benchmarks hold the indexed run against.
#ifdef TESSERA_REFERENCE_LOOKUP
constexpr bool kUseIndex = false;
#else
constexpr bool kUseIndex = true;
#endif

#ifdef _WIN32

#include <windows.h>

#include "platform/windows_platform.h"

// The command shell leaves wildcards to the program: the argument list is
// built from the raw command line.
int main() {
  std::vector<std::string> args;
  try {
    args = tessera::WindowsPlatform::argument_list();
  } catch (const std::bad_alloc&) {
    static const char kAbnormal[] = "Abnormal program termination\r\n";
    DWORD ignored = 0;
    ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), kAbnormal, sizeof kAbnormal - 1, &ignored,
                nullptr);
    return 3;
  }
  tessera::WindowsPlatform platform;
  return tessera::tessera_main(platform, std::move(args), kUseIndex,
                               kUseIndex ? tessera::default_workers() : 0);
}

#else

#include <unistd.h>

#include "platform/posix_platform.h"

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
  return tessera::tessera_main(platform, std::move(args), kUseIndex,
                               kUseIndex ? tessera::default_workers() : 0);
}

#endif
