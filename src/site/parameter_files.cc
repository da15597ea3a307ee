/*
 * Builds the ordered, duplicate-free list of parameter files for views. One collector serves the
 * inputs and then the --pars paths, so a file met in both keeps its earlier place. Inputs are
 * searched one level deep, while --pars directories are walked recursively.
 */
#include "site/parameter_files.h"

#include <unordered_set>

#include "language/entry_finder.h"
#include "platform/paths.h"

namespace tessera::site {
namespace {

class Collector {
 public:
  Collector(Platform& platform, const UnreadableReport& unreadable)
      : platform_(platform), unreadable_(unreadable) {}

  // Sameness is judged by the exact path string. Given "lib" and then "lib/a", the second walk
  // lists the folder again but adds nothing new.
  void add(const std::string& path) {
    if (seen_.insert(path).second) files_.push_back({path, std::string(base_name(path))});
  }

  // The .par files directly in the directory; false when it cannot be
  // listed (last_error() says why).
  bool add_files_in(const std::string& dir) {
    std::vector<std::string> names;
    if (!platform_.directory_files(dir, names)) return false;
    for (const std::string& n : names)
      if (is_parameter_file_name(n)) add(path_in(dir, n, platform_.path_style()));
    return true;
  }

  void walk(const std::string& dir, int depth) {
    if (!add_files_in(dir)) {
      report(dir);
      return;
    }
    // The check comes after the folder's own files are added, so with the starting directory at
    // depth 0, files at depth 32 are still collected but nothing below them.
    if (depth >= kParsDepth) return;
    std::vector<std::string> subdirectories;
    if (!platform_.directory_subdirectories(dir, subdirectories)) {
      report(dir);
      return;
    }
    for (const std::string& sub : subdirectories)
      walk(path_in(dir, sub, platform_.path_style()), depth + 1);
  }

  std::vector<ParameterFile> files_;

 private:
  // Has to run straight after the failed call, since the reason is taken from the platform's last
  // error.
  void report(const std::string& dir) {
    unreadable_(dir, platform_.error_text(platform_.last_error()));
  }

  Platform& platform_;
  // Held by reference, so the caller's callback must outlive the collector.
  const UnreadableReport& unreadable_;
  std::unordered_set<std::string> seen_;
};

}  // namespace

bool is_parameter_file_name(std::string_view name) {
  return language::file_kind_for(name) == language::FileKind::parameter;
}

std::vector<ParameterFile> collect_parameter_files(Platform& platform,
                                                   const std::vector<std::string>& inputs,
                                                   const std::vector<std::string>& pars,
                                                   const UnreadableReport& unreadable) {
  Collector c(platform, unreadable);
  for (const std::string& path : inputs) {
    if (!platform.is_directory(path)) {
      if (is_parameter_file_name(base_name(path))) c.add(path);
      continue;
    }
    // A directory that cannot be listed was reported with the inputs.
    c.add_files_in(path);
  }
  for (const std::string& path : pars) {
    if (platform.is_directory(path))
      c.walk(path, 0);
    else
      c.add(path);  // a file named is read whatever its name; one missing is reported then
  }
  // A member of a local is not moved implicitly on return; without std::move the list would be
  // copied.
  return std::move(c.files_);
}

}  // namespace tessera::site
