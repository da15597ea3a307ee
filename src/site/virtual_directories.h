// The site's directory calls on a VirtualPlatform, for tests.
#pragma once

#include <string>
#include <vector>

#include "platform/virtual_platform.h"
#include "site/site_directories.h"

namespace tessera::site {

// Directories of a VirtualPlatform (its `directories` set), for tests.
class VirtualDirectories : public SiteDirectories {
 public:
  explicit VirtualDirectories(VirtualPlatform& platform) : platform_(platform) {}
  bool make_directory(const std::string& path) override;
  bool list_all(const std::string& path, std::vector<std::string>& names) override;
  bool exists(const std::string& path) override;
  bool list_subdirectories(const std::string& path, std::vector<std::string>& names) override;
  // make_directory fails for this path.
  std::string refuse;

 private:
  VirtualPlatform& platform_;
};

}  // namespace tessera::site
