#include "site/virtual_directories.h"

#include <set>

namespace tessera::site {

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

bool VirtualDirectories::list_subdirectories(const std::string& path,
                                             std::vector<std::string>& names) {
  names.clear();
  if (!platform_.directories.count(path)) return false;
  const std::string prefix = path + "/";
  for (const std::string& d : platform_.directories) {
    if (!d.starts_with(prefix)) continue;
    std::string rest = d.substr(prefix.size());
    if (!rest.empty() && rest.find('/') == std::string::npos && !rest.starts_with("."))
      names.push_back(rest);
  }
  return true;
}

}  // namespace tessera::site
