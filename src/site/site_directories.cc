/*
 * Makes, lists and looks up directories in two ways: through the system's calls, and on the names
 * a virtual platform holds in memory. The virtual lookups consult both the platform's directories
 * and its files, which are kept apart.
 */
#include "site/site_directories.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <set>

namespace tessera::site {

bool PosixDirectories::make_directory(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    errno = ENOTDIR;
    return false;
  }
  std::size_t slash = path.find_last_of('/');
  // Parents come first: a/b/c leads to a/b, and that to a. A slash at position 0 ends the
  // recursion, so /a never asks for an empty path.
  if (slash != std::string::npos && slash > 0 && !make_directory(path.substr(0, slash)))
    return false;
  return ::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
}

bool PosixDirectories::list_all(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return false;
  for (;;) {
    errno = 0;
    struct dirent* ent = ::readdir(dir);
    if (!ent) break;
    std::string n = ent->d_name;
    if (n != "." && n != "..") names.push_back(std::move(n));
  }
  // closedir and the sort may change errno, so the reason readdir stopped is kept here and put
  // back before the return.
  int error = errno;
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  errno = error;
  return error == 0;
}

bool PosixDirectories::exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool VirtualDirectories::make_directory(const std::string& path) {
  if (path == refuse) return false;
  if (platform_.exists(path)) return false;
  platform_.directories.insert(path);
  return true;
}

bool VirtualDirectories::list_all(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  if (!platform_.directories.count(path)) return false;
  std::string prefix = path + "/";
  std::set<std::string> found;
  auto add = [&](const std::string& name) {
    if (!name.starts_with(prefix)) return;
    std::string rest = name.substr(prefix.size());
    // Cutting at the next slash turns site/thumbs/a.png into thumbs, and the set keeps that name
    // once however many files lie below it.
    found.insert(rest.substr(0, rest.find('/')));
  };
  for (const std::string& f : platform_.file_names()) add(f);
  for (const std::string& d : platform_.directories) add(d);
  names.assign(found.begin(), found.end());
  return true;
}

bool VirtualDirectories::exists(const std::string& path) {
  return platform_.directories.count(path) || platform_.exists(path);
}

}  // namespace tessera::site
