// Which files of the paths given hold the entries that check, site and same
// read: the one rule of all three.
//
// A file named is read whatever its name (reconstr.frm and notes.frm too).
// A directory is searched at every depth, each directory on its own: one
// that holds any of the collection's form files (_a.frm ... _chr.frm, their
// _dup twins, _extra.frm) gives those form files only, since its other
// .frm files are inputs already filed or the reconstructions of the
// collection's own entries; any other directory gives its .frm and .par
// files (any letter case) but reconstr.frm. Hidden files and directories
// are passed over, and symbolic links to directories are not followed.
// Files come in byte order of their names, a directory's files before its
// subdirectories.
//
// While tessera files or sorts a collection, a form file can be missing
// from its directory for a moment: a reader lists each directory, and reads
// the files found there, under one hold of that directory's lock
// (platform/reading_holds.h), and never holds two at once.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "site/site_model.h"

namespace tessera::site {

// The role of a base name: main, twin or extra for the names of the
// collection's form files (lower case only), else given.
FileRole role_of(std::string_view base_name);

// What went wrong with a path: it does not exist or cannot be read (the
// reason is the system's), or it is a directory that holds no formula or
// parameter file at any depth.
enum class PathFault { unreadable, empty };
using PathReport =
    std::function<void(const std::string& path, const std::string& reason, PathFault fault)>;

// The reason given for a directory that holds nothing to read.
inline constexpr const char* kNoFormulaFiles = "no .frm or .par file in it or below it";

// What a walk does in each directory it lists (and in the directory of a
// file named): `hold` first (false: the directory is not read, and is
// reported with the platform's last error), then `read` with the entry
// files found there, while the hold lasts. Either may be empty.
struct DirectoryReading {
  std::function<bool(const std::string& directory, std::unique_ptr<DirectoryLock>& hold)> hold;
  std::function<void(const std::vector<InputFile>& files)> read;
};

// Appends the entry files of one path given to `files`. A subdirectory that
// cannot be listed is reported and passed over. False when the path itself
// does not exist, cannot be listed, or gives no file (each reported).
bool add_entry_files(Platform& platform, const std::string& path, std::vector<InputFile>& files,
                     const PathReport& report, const DirectoryReading& reading = {});

}  // namespace tessera::site
