// What every tessera-gallery subcommand shares: the one way a command ends
// early. A bad command line throws UsageError (exit code 2, its message and
// the usage text on standard error); output that cannot be written throws
// OutputError (exit code 1). main() catches both.
#pragma once

#include <stdexcept>
#include <string>

namespace tessera::gallery {

inline constexpr const char* kProgram = "tessera-gallery";

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct OutputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

}  // namespace tessera::gallery
