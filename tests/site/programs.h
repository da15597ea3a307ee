// What the site's end-to-end tests share: a scratch directory, running a
// program with its output caught, and finding programs on PATH.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/spawn.h"
#include "support/temp_dir.h"

namespace tessera::site_testing {

namespace fs = std::filesystem;

using testing::read_file;
using testing::write_file;

using Scratch = testing::TempDir;

struct Result {
  int code = -1;
  std::string out, err;
};

// Runs argv[0] (a path) in `dir` with no standard input; `in_child` runs
// in the child first (its environment), and standard output goes to
// `stdout_path` when one is given (a device such as /dev/full).
inline Result run(const fs::path& dir, const std::vector<std::string>& argv,
                  const std::function<void()>& in_child = {}, const std::string& stdout_path = "") {
  fs::path out = dir / ".run.out", err = dir / ".run.err";
  testing::SpawnOptions options;
  options.directory = dir.string();
  options.search_path = true;
  options.in_child = in_child;
  options.out = stdout_path.empty() ? testing::StreamTarget::file(out.string())
                                    : testing::StreamTarget::existing(stdout_path);
  options.err = testing::StreamTarget::file(err.string());
  Result r;
  r.code = testing::wait_for(testing::spawn(argv, options));
  r.out = read_file(out);
  r.err = read_file(err);
  fs::remove(out);
  fs::remove(err);
  return r;
}

// The full path of a program on PATH, or "".
inline std::string on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  std::string d;
  while (std::getline(dirs, d, ':')) {
    fs::path p = fs::path(d) / name;
    if (!d.empty() && ::access(p.c_str(), X_OK) == 0) return p.string();
  }
  return "";
}

// True in continuous integration, where a missing tool is a failure, not
// a reason to skip.
inline bool in_ci() {
  const char* ci = std::getenv("CI");
  return ci && std::string(ci) == "true";
}

}  // namespace tessera::site_testing
