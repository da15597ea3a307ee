// Where the files a parameter set names are found, as the successor's
// library layout keeps them: a name as given, beside the parameter file, in
// a sibling folder of the parameter file's folder (AUTHOR/par/x.par beside
// AUTHOR/formula/x.frm and AUTHOR/maps/x.map), then in folders the user
// names and their subfolders of the same kind. File names match ignoring
// letter case on every system: these files come from DOS and Windows, where
// a set's "34Carr.frm" is the "34carr.frm" on disk.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace tessera::render {

// What the search asks of the file system.
class LibraryFiles {
 public:
  virtual ~LibraryFiles() = default;
  // The path of the file that `path` names, its last name matched ignoring
  // letter case; "" when there is none.
  virtual std::string existing_file(const std::string& path) = 0;
};

// The file `path` names on the platform: the path itself when it is a file,
// else the first name of its folder (in byte order) that differs from its
// last name only in letter case; "" when there is none.
std::string existing_file_ignoring_case(Platform& platform, const std::string& path);

class PlatformLibraryFiles : public LibraryFiles {
 public:
  explicit PlatformLibraryFiles(Platform& platform) : platform_(platform) {}
  std::string existing_file(const std::string& path) override {
    return existing_file_ignoring_case(platform_, path);
  }

 private:
  Platform& platform_;
};

// The kinds of file, by the names of the subfolders that hold them.
struct LibraryKind {
  std::vector<std::string> subfolders;  // e.g. "formula", "formulas"
};
const LibraryKind& formula_library();
const LibraryKind& map_library();

// The places a file named `named` by a key of the parameter file
// `par_file` ("" for none) is looked for first: the name as given (a
// backslash taken as a separator), then beside the parameter file.
std::vector<std::string> named_places(const std::string& named, const std::string& par_file);
// The places looked at after those, in order: each subfolder of the kind
// beside the parameter file's folder, then each folder of `folders` and its
// subfolders of the kind (by the name without its directory part).
std::vector<std::string> library_places(const std::string& named, const std::string& par_file,
                                        const std::vector<std::string>& folders,
                                        const LibraryKind& kind);

// The first of named_places and library_places that exists, each looked at
// once and added to `tried`.
std::optional<std::string> find_library_file(const std::string& named, const std::string& par_file,
                                             const std::vector<std::string>& folders,
                                             const LibraryKind& kind, LibraryFiles& files,
                                             std::vector<std::string>* tried = nullptr);

// A map file named by map=, colors=@ or --map: found as library_places
// says, under its name or, when the name has no extension, with ".map".
std::optional<std::string> find_map_file(const std::string& named, const std::string& par_file,
                                         const std::vector<std::string>& folders,
                                         LibraryFiles& files,
                                         std::vector<std::string>* tried = nullptr);

// The folder part of a path ("" or ending in a separator), and a folder and
// name joined ("." is the current folder).
std::string folder_of(std::string_view path);
std::string join_path(const std::string& folder, const std::string& name);

}  // namespace tessera::render
