// A fresh empty directory under /tmp for one test, removed with everything
// in it at the end. Header only, so that every test program can use it
// whatever it links.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <system_error>

#include "support/files.h"

namespace tessera::testing {

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/tessera-test-XXXXXX";
    if (!::mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  // Writes bytes exactly as given (creating parent directories).
  void write(const std::string& name, const std::string& bytes) const {
    write_file(path_ / name, bytes);
  }
  // Every file below the directory with its bytes, by its path relative to
  // the directory.
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> all;
    for (const auto& e : std::filesystem::recursive_directory_iterator(path_))
      if (e.is_regular_file())
        all[std::filesystem::relative(e.path(), path_).string()] = read_file(e.path());
    return all;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace tessera::testing
