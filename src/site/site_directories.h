// The directory calls the site needs that the platform layer does not
// offer: making a directory and listing every name in one (hidden names
// and subdirectories too), so that a directory holding anything else is
// recognised before the site writes into it; making the site's own folders
// without ever going through a link; telling whether two paths name one
// directory.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace tessera::site {

// What making one of the site's own folders found.
enum class Made {
  directory,  // it is a directory now (made, or there already)
  link,       // a symbolic link has the name: nothing was made or followed
  failed,     // errno says why (ENOTDIR: something else has the name)
};

class SiteDirectories {
 public:
  virtual ~SiteDirectories() = default;
  // Makes the directory (and missing parents); true when it is one now.
  virtual bool make_directory(const std::string& path) = 0;
  // Makes the directory unless one is there, looking at the name itself:
  // a link is reported, never followed.
  virtual Made make_own_directory(const std::string& path) = 0;
  // Every name in the directory but "." and "..", in byte order; false when
  // it cannot be read.
  virtual bool list_all(const std::string& path, std::vector<std::string>& names) = 0;
  // Whether anything (file or directory) has this name.
  virtual bool exists(const std::string& path) = 0;
  // Whether both paths name one directory (false when either cannot be
  // looked at).
  virtual bool same_directory(const std::string& a, const std::string& b) = 0;
};

// The directories of the system the program runs on
// (site_directories_on_posix.cc, site_directories_on_windows.cc: the build
// takes its system's).
std::unique_ptr<SiteDirectories> system_directories();

}  // namespace tessera::site
