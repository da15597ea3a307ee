// How the gallery reads a collection while tessera may be at work in it.
// tessera holds its directory's lock alone while it files or sorts; a
// reader holds the same lock shared (several readers at once, tessera kept
// out and refused as when another tessera runs) for as long as it reads the
// directory's files and no longer, so a long build keeps tessera out for
// moments only. A reader that finds tessera at work waits for it to end,
// and says so once.
//
// Where the lock cannot be had at all (a file system without locks, a
// directory the reader may not open), tessera could not take it there
// either, so the files are read without it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/console.h"
#include "platform/paths.h"
#include "platform/platform.h"

namespace tessera {

class ReadingHolds {
 public:
  ReadingHolds(Platform& platform, Console& console) : platform_(platform), console_(console) {}
  // Holds the directory for reading until `lock` goes (it stays null where
  // the directory is read without a hold: see above, and `held_already`).
  // False, with last_error() saying why, only when tessera was found at
  // work and the wait for it failed: the directory must not be read then.
  bool hold(const std::string& directory, std::unique_ptr<DirectoryLock>& lock);
  // The directory in which a file given by its path lies ("." for a bare
  // name), as the system writes paths.
  std::string directory_of(const std::string& file_path) const {
    return tessera::directory_of(file_path, platform_.path_style());
  }
  // Directories this program holds alone already (a site's own): holding
  // them again would wait for itself.
  std::function<bool(const std::string& directory)> held_already;

 private:
  Platform& platform_;
  Console& console_;
  bool said_ = false;
};

}  // namespace tessera
