// The site's directory calls on a VirtualPlatform, for tests.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/virtual_platform.h"
#include "site/site_directories.h"

namespace tessera::site {

// Directories of a VirtualPlatform (its `directories` set), for tests. Each
// call is a call of the platform's, counted and failed as its others are:
// making a directory as an open ("mkdir PATH"), a listing as a list, a look
// at a name as a status.
class VirtualDirectories : public SiteDirectories {
 public:
  explicit VirtualDirectories(VirtualPlatform& platform) : platform_(platform) {}
  bool make_directory(const std::string& path) override;
  Made make_own_directory(const std::string& path) override;
  bool list_all(const std::string& path, std::vector<std::string>& names) override;
  bool exists(const std::string& path) override;
  bool same_directory(const std::string& a, const std::string& b) override;
  // make_directory fails for this path.
  std::string refuse;

 private:
  VirtualPlatform& platform_;
};

}  // namespace tessera::site
