// Preloaded (LD_PRELOAD) into the real tessera by the end-to-end tests, so
// that the system's listing of a directory fails as on a failing disk or in
// a directory without read permission: neither can be arranged for a test
// run by root, who reads every directory. TESSERA_TEST_LISTING_FAILS says
// how: "opendir:N" makes opening a directory for listing fail with errno N,
// "readdir:N" makes its first read fail so. Without it every call goes
// through to the C library.
//
// Built without the sanitizers: it is loaded into faketime too, which has
// no sanitizer runtime.
#include <dirent.h>
#include <dlfcn.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// The errno the named call is to fail with, or 0.
int planned_error(const char* call) {
  const char* plan = std::getenv("TESSERA_TEST_LISTING_FAILS");
  const std::size_t n = std::strlen(call);
  if (plan == nullptr || std::strncmp(plan, call, n) != 0 || plan[n] != ':') return 0;
  return std::atoi(plan + n + 1);
}

// The C library's own function of that name, looked up at each call: no
// static that would need the C++ runtime's guards.
template <class F>
F next(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

DIR* opendir(const char* name) {
  if (const int error = planned_error("opendir")) {
    errno = error;
    return nullptr;
  }
  return next<DIR* (*)(const char*)>("opendir")(name);
}

struct dirent* readdir(DIR* dir) {
  if (const int error = planned_error("readdir")) {
    errno = error;
    return nullptr;
  }
  return next<struct dirent* (*)(DIR*)>("readdir")(dir);
}

struct dirent64* readdir64(DIR* dir) {
  if (const int error = planned_error("readdir")) {
    errno = error;
    return nullptr;
  }
  return next<struct dirent64* (*)(DIR*)>("readdir64")(dir);
}

}  // extern "C"
