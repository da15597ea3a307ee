/*
 * Reads the calling thread's own processor time, kernel and user together on Windows, and gives 0
 * when the system refuses, so a caller can't tell a failure from no time used.
 */
#include "platform/cpu_clock.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#endif

namespace tessera {

double thread_cpu_seconds() {
#ifdef _WIN32
  FILETIME created, ended, kernel, user;
  if (!GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user)) return 0;
  auto ticks = [](const FILETIME& t) {
    return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  // FILETIME counts units of 100 ns: 10,000,000 ticks make 1 second.
  return static_cast<double>(ticks(kernel) + ticks(user)) * 1e-7;
#else
  timespec t{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0) return 0;
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
#endif
}

}  // namespace tessera
