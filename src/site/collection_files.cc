#include "site/collection_files.h"

#include <array>

#include "language/entry_finder.h"
#include "platform/paths.h"

namespace tessera::site {
namespace {

constexpr std::array<std::string_view, 39> kStems = {
    "a",  "b",   "c",   "d",   "e",   "f",   "g",   "h",   "i",   "j",   "k",   "l",   "m",
    "n",  "o",   "p",   "q",   "r",   "s",   "t",   "u",   "v",   "w",   "x",   "y",   "z",
    "vk", "vk0", "vk1", "vk2", "vk3", "vk4", "vk5", "vk6", "vk7", "vk8", "vk9", "num", "chr"};

// What tessera writes for /r: copies of entries the form files hold.
constexpr std::string_view kReconstruction = "reconstr.frm";

std::string reason(Platform& platform) { return platform.error_text(platform.last_error()); }

// Adds the entry files of one directory and of those below it; false when
// the directory itself cannot be listed.
bool add_directory(Platform& platform, const std::string& path, std::vector<InputFile>& files,
                   const PathReport& report) {
  std::vector<std::string> names, subdirectories;
  if (!platform.directory_files(path, names) ||
      !platform.directory_subdirectories(path, subdirectories)) {
    report(path, reason(platform), PathFault::unreadable);
    return false;
  }
  const std::string prefix = path.ends_with("/") ? path : path + "/";
  bool form_files = false;
  for (const std::string& n : names) form_files = form_files || role_of(n) != FileRole::given;
  for (const std::string& n : names) {
    const FileRole role = role_of(n);
    const bool entries = form_files
                             ? role != FileRole::given
                             : language::is_formula_file_name(n) && to_lower(n) != kReconstruction;
    if (entries) files.push_back({prefix + n, n, role});
  }
  for (const std::string& d : subdirectories) add_directory(platform, prefix + d, files, report);
  return true;
}

}  // namespace

FileRole role_of(std::string_view name) {
  if (name == "_extra.frm") return FileRole::extra;
  if (!name.starts_with("_") || !name.ends_with(".frm")) return FileRole::given;
  std::string_view stem = name.substr(1, name.size() - 5);
  bool twin = stem.ends_with("_dup");
  if (twin) stem.remove_suffix(4);
  for (std::string_view s : kStems)
    if (s == stem) return twin ? FileRole::twin : FileRole::main;
  return FileRole::given;
}

bool add_entry_files(Platform& platform, const std::string& path, std::vector<InputFile>& files,
                     const PathReport& report) {
  if (!platform.is_directory(path)) {
    FileStatus status;
    if (!platform.file_status(path, status)) {
      report(path, reason(platform), PathFault::unreadable);
      return false;
    }
    const std::string name(base_name(path));
    files.push_back({path, name, role_of(name)});
    return true;
  }
  const std::size_t before = files.size();
  if (!add_directory(platform, path, files, report)) return false;
  if (files.size() > before) return true;
  report(path, kNoFormulaFiles, PathFault::empty);
  return false;
}

}  // namespace tessera::site
