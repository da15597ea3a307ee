/*
 * Does the site's directory work through POSIX calls, behind the interface system_directories
 * returns. make_directory and same_directory use stat and so go through links; make_own_directory
 * and exists use lstat and look at the name itself.
 */
#include "site/site_directories.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace tessera::site {
namespace {

class PosixDirectories : public SiteDirectories {
 public:
  bool make_directory(const std::string& path) override;
  Made make_own_directory(const std::string& path) override;
  bool list_all(const std::string& path, std::vector<std::string>& names) override;
  bool exists(const std::string& path) override;
  bool same_directory(const std::string& a, const std::string& b) override;
};

bool PosixDirectories::make_directory(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    errno = ENOTDIR;
    return false;
  }
  std::size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !make_directory(path.substr(0, slash)))
    return false;
  // EEXIST counts as made: for a path such as a/ the step above has already made a.
  return ::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
}

Made PosixDirectories::make_own_directory(const std::string& path) {
  // mkdir does not follow a link in the last name but fails with EEXIST, so lstat below can tell a
  // link from a directory.
  if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return Made::failed;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return Made::failed;
  if (S_ISLNK(st.st_mode)) return Made::link;
  if (S_ISDIR(st.st_mode)) return Made::directory;
  errno = ENOTDIR;
  return Made::failed;
}

bool PosixDirectories::list_all(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return false;
  for (;;) {
    // readdir returns null both at the end and on an error; only errno, cleared beforehand, tells
    // them apart.
    errno = 0;
    struct dirent* ent = ::readdir(dir);
    if (!ent) break;
    std::string n = ent->d_name;
    if (n != "." && n != "..") names.push_back(std::move(n));
  }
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

bool PosixDirectories::same_directory(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  // Inode numbers are unique only within a device, so both must match; b is then a directory
  // because a is.
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && S_ISDIR(sa.st_mode) &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

std::unique_ptr<SiteDirectories> system_directories() {
  return std::make_unique<PosixDirectories>();
}

}  // namespace tessera::site
