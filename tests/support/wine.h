// Running the Windows build's programs under wine from the tests (Linux
// programs): the wine to use, its prefix, the environment and address-space
// layout every start gets, and a wine process of the suite's own that keeps
// wine's server and services up between the runs. Header only, so that
// every test program can use it whatever it links.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/personality.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/spawn.h"

namespace tessera::testing {

struct WineSetup {
  std::string wine;    // the wine command: $TESSERA_WINE, else "wine"
  std::string prefix;  // WINEPREFIX: as set, else /tmp/tessera-wine-UID
};

namespace wine_detail {

inline std::string env_or(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : fallback;
}

inline bool keeper_alive(const std::string& pid_file) {
  std::ifstream f(pid_file);
  long pid = 0;
  return (f >> pid) && pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0;
}

}  // namespace wine_detail

inline const WineSetup& wine_setup_of_suite() {
  static const WineSetup setup{
      wine_detail::env_or("TESSERA_WINE", "wine"),
      wine_detail::env_or("WINEPREFIX", "/tmp/tessera-wine-" + std::to_string(::getuid()))};
  return setup;
}

// In a child process before it execs wine: its environment, and a fixed
// address-space layout. Wine's loader may run without its preloader (as
// Debian 12's does), and then nothing keeps the loader's heap, which the
// kernel puts at a random place up to 1 GB above the loader, off the address
// where wine maps the system's shared data for the program: about one start
// in 3,000 ended at once with exit code 1 and no output (with WINEDEBUG on:
// "failed to map the shared user data"). Without address randomisation the
// heap starts right after the loader, far below that address.
inline void enter_wine_environment(const WineSetup& w) {
  const int current = ::personality(0xffffffff);
  if (current != -1) ::personality(static_cast<unsigned long>(current) | ADDR_NO_RANDOMIZE);
  ::setenv("WINEPREFIX", w.prefix.c_str(), 1);
  ::setenv("WINEDEBUG", "-all", 1);
  ::setenv("WINEDLLOVERRIDES", "winemenubuilder.exe=d", 1);
  ::setenv("LC_ALL", "C.UTF-8", 1);  // Unix names and arguments are UTF-8
  // faketime leaves file times and the wine server alone.
  ::setenv("NO_FAKE_STAT", "1", 1);
  ::setenv("FAKETIME_SKIP_CMDS", "wineserver,wineserver64", 1);
}

// Wine's own helper processes (its server, the services) must not see a
// frozen clock, or their timers never fire: so one wine process of the
// suite's own, started outside faketime, is kept alive (the "keeper"), and
// with it the wine server and services it started; the runs only join
// them. Starts the keeper when none is alive (its start makes the prefix,
// the first time) and waits until wine is ready. Test processes run in
// parallel, so this happens under a file lock. .ci/extra/windows.sh ends
// the keeper after the suite.
inline void prepare_wine(const WineSetup& w) {
  int lock = ::open((w.prefix + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
  if (lock < 0) throw std::runtime_error("cannot open the wine prefix lock");
  ::flock(lock, LOCK_EX);
  const std::string pid_file = w.prefix + ".keeper";
  if (!wine_detail::keeper_alive(pid_file)) {
    // Detached, so the keeper is nobody's zombie; it leads its own process
    // group, which .ci/extra/windows.sh ends after the suite.
    SpawnOptions options;
    options.detach = true;
    options.in_child = [&w, &pid_file] {
      ::setsid();
      enter_wine_environment(w);
      std::ofstream(pid_file) << ::getpid() << "\n";
    };
    spawn({"/bin/sh", "-c", "sleep 1800 | " + w.wine + " cmd"}, options);
    for (int i = 0; i < 100 && !wine_detail::keeper_alive(pid_file); ++i) ::usleep(10000);
    SpawnOptions quiet;
    quiet.search_path = true;
    quiet.in_child = [&w] { enter_wine_environment(w); };
    wait_for(spawn({w.wine, "cmd", "/c", "exit"}, quiet));  // the services are up
  }
  ::close(lock);
}

// A Unix path as a Windows program under wine names it (wine's Z: drive is
// the Unix root).
inline std::string windows_path(const std::string& unix_path) {
  std::string p = "Z:" + std::filesystem::absolute(unix_path).string();
  std::replace(p.begin(), p.end(), '/', '\\');
  return p;
}

// Whether a run under wine's output says that wine never started the
// program ("wine: ..." or "wine client error" from wine itself): nothing in
// the directory has changed then, and the run can be made again.
inline bool wine_refused_to_start(const std::string& out, const std::string& err) {
  for (const std::string* text : {&err, &out})
    for (std::string_view mark : {"wine: ", "wine client error"})
      if (text->starts_with(mark) || text->find("\n" + std::string(mark)) != std::string::npos)
        return true;
  return false;
}

}  // namespace tessera::testing
