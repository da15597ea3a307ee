/*
 * Turns one path into the list of files whose entries are to be read. A path that is no directory
 * gives itself; a directory is walked recursively, and the roles of the names in it decide whether
 * its form files or its plain formula files are taken. Files found go to the read callback while
 * their directory's hold lasts, and a directory's files join the caller's list once that hold is
 * gone. Faults go to the report callback as they occur.
 */
#include "site/collection_files.h"

#include <array>

#include "language/entry_finder.h"
#include "platform/paths.h"
#include "platform/reading_holds.h"

namespace tessera::site {
namespace {

constexpr std::array<std::string_view, 39> kStems = {
    "a",  "b",   "c",   "d",   "e",   "f",   "g",   "h",   "i",   "j",   "k",   "l",   "m",
    "n",  "o",   "p",   "q",   "r",   "s",   "t",   "u",   "v",   "w",   "x",   "y",   "z",
    "vk", "vk0", "vk1", "vk2", "vk3", "vk4", "vk5", "vk6", "vk7", "vk8", "vk9", "num", "chr"};

// What tessera writes for /r: copies of entries the form files hold.
constexpr std::string_view kReconstruction = "reconstr.frm";

// Call this straight after the call that failed, while the platform's last error is still that
// one's.
std::string reason(Platform& platform) { return platform.error_text(platform.last_error()); }

// Takes the directory's hold as the walk asks; false (reported) when it
// cannot be had.
bool hold_for_reading(Platform& platform, const std::string& directory,
                      std::unique_ptr<DirectoryLock>& hold, const PathReport& report,
                      const std::string& path, const DirectoryReading& reading) {
  if (!reading.hold || reading.hold(directory, hold)) return true;
  report(path, reason(platform), PathFault::unreadable);
  return false;
}

// Adds the entry files of one directory and of those below it; false when
// the directory itself cannot be read.
bool add_directory(Platform& platform, const std::string& path, std::vector<InputFile>& files,
                   const PathReport& report, const DirectoryReading& reading) {
  std::vector<std::string> names, subdirectories;
  std::vector<InputFile> here;
  {
    // The scope ends this hold before the recursion below takes the next one.
    std::unique_ptr<DirectoryLock> hold;
    if (!hold_for_reading(platform, path, hold, report, path, reading)) return false;
    if (!platform.directory_files(path, names) ||
        !platform.directory_subdirectories(path, subdirectories)) {
      report(path, reason(platform), PathFault::unreadable);
      return false;
    }
    // This needs a pass of its own, since one form file anywhere in the list changes which other
    // names count. With _a.frm and in.frm only _a.frm is taken; in.frm alone is taken itself.
    bool form_files = false;
    for (const std::string& n : names) form_files = form_files || role_of(n) != FileRole::given;
    for (const std::string& n : names) {
      const FileRole role = role_of(n);
      const bool entries =
          form_files ? role != FileRole::given
                     : language::is_formula_file_name(n) && to_lower(n) != kReconstruction;
      if (entries) here.push_back({path_in(path, n, platform.path_style()), n, role});
    }
    if (reading.read && !here.empty()) reading.read(here);
  }
  files.insert(files.end(), here.begin(), here.end());
  // A failure below has already been reported and must not fail this directory, so the result is
  // dropped.
  for (const std::string& d : subdirectories)
    add_directory(platform, path_in(path, d, platform.path_style()), files, report, reading);
  return true;
}

}  // namespace

FileRole role_of(std::string_view name) {
  if (name == "_extra.frm") return FileRole::extra;
  if (!name.starts_with("_") || !name.ends_with(".frm")) return FileRole::given;
  // The two checks above ensure at least five characters, so the length cannot wrap.
  // "_vk9_dup.frm" has 12, which leaves the 7 of "vk9_dup", then "vk9" as a twin.
  std::string_view stem = name.substr(1, name.size() - 5);
  bool twin = stem.ends_with("_dup");
  if (twin) stem.remove_suffix(4);
  for (std::string_view s : kStems)
    if (s == stem) return twin ? FileRole::twin : FileRole::main;
  return FileRole::given;
}

bool add_entry_files(Platform& platform, const std::string& path, std::vector<InputFile>& files,
                     const PathReport& report, const DirectoryReading& reading) {
  if (!platform.is_directory(path)) {
    std::unique_ptr<DirectoryLock> hold;
    if (!hold_for_reading(platform, directory_of(path, platform.path_style()), hold, report, path,
                          reading))
      return false;
    FileStatus status;
    // A path that does not exist also gets here, and this call supplies the reason to report.
    if (!platform.file_status(path, status)) {
      report(path, reason(platform), PathFault::unreadable);
      return false;
    }
    const std::string name(base_name(path));
    files.push_back({path, name, role_of(name)});
    if (reading.read) reading.read({files.back()});
    return true;
  }
  // The list may already hold files of earlier paths, so only its growth shows that this path gave
  // any.
  const std::size_t before = files.size();
  if (!add_directory(platform, path, files, report, reading)) return false;
  if (files.size() > before) return true;
  report(path, kNoFormulaFiles, PathFault::empty);
  return false;
}

}  // namespace tessera::site
