/*
 * Answers directory calls from sets of path strings held by the platform object. Each method first
 * asks should_fail, and a true answer ends the call before any path is looked up. The two making
 * methods insert into `directories`, which the listing, existence and comparison methods then
 * read.
 */
#include "site/virtual_directories.h"

#include <set>

namespace tessera::site {
namespace {

// "a//" becomes "a"; the size check keeps "/" from becoming empty.
std::string without_trailing_slashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

bool VirtualDirectories::make_directory(const std::string& path) {
  if (platform_.should_fail(Call::open, "mkdir " + path)) return false;
  if (path == refuse) {
    platform_.set_error(EACCES);
    return false;
  }
  // An entry in `types` blocks the path, so a link fails here, whereas make_own_directory reports
  // it as Made::link.
  if (platform_.exists(path) || platform_.types.count(path)) {
    platform_.set_error(ENOTDIR);
    return false;
  }
  platform_.directories.insert(path);
  return true;
}

Made VirtualDirectories::make_own_directory(const std::string& path) {
  if (platform_.should_fail(Call::open, "mkdir " + path)) return Made::failed;
  if (auto type = platform_.types.find(path); type != platform_.types.end()) {
    // Returns without setting an error or inserting anything.
    if (type->second == FileType::link) return Made::link;
    platform_.set_error(ENOTDIR);
    return Made::failed;
  }
  if (platform_.exists(path)) {
    platform_.set_error(ENOTDIR);
    return Made::failed;
  }
  platform_.directories.insert(path);
  return Made::directory;
}

bool VirtualDirectories::list_all(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  if (platform_.should_fail(Call::list, path)) return false;
  if (!platform_.directories.count(path)) {
    platform_.set_error(ENOENT);
    return false;
  }
  // The added slash keeps "ab/x" out of a listing of "a".
  std::string prefix = path + "/";
  std::set<std::string> found;
  auto add = [&](const std::string& name) {
    if (!name.starts_with(prefix)) return;
    std::string rest = name.substr(prefix.size());
    // For "a", both "a/b" and "a/b/c" yield "b"; the set keeps one and sorts the names.
    found.insert(rest.substr(0, rest.find('/')));
  };
  for (const std::string& f : platform_.file_names()) add(f);
  for (const std::string& d : platform_.directories) add(d);
  for (const auto& [name, type] : platform_.types) add(name);
  names.assign(found.begin(), found.end());
  return true;
}

bool VirtualDirectories::exists(const std::string& path) {
  // A forced failure looks the same as an absent name.
  if (platform_.should_fail(Call::status, path)) return false;
  return platform_.directories.count(path) || platform_.exists(path) || platform_.types.count(path);
}

bool VirtualDirectories::same_directory(const std::string& a, const std::string& b) {
  if (platform_.should_fail(Call::status, a + " " + b)) return false;
  const std::string x = without_trailing_slashes(a), y = without_trailing_slashes(b);
  // Compares text only, so "a/" matches "a" but "./a" does not; "." needs no entry.
  return x == y && (x == "." || platform_.directories.count(x));
}

}  // namespace tessera::site
