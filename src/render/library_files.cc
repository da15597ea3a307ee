/*
 * Turns the name of a file into an ordered list of places and returns the first one that exists.
 * named_places and library_places only build strings; find_library_file joins their lists and asks
 * a LibraryFiles about each place in turn. find_map_file runs that search once or twice. Order is
 * the contract here: an earlier place wins, and duplicates are dropped at their later position.
 * Paths are compared as plain strings, so the helpers have to spell the same place the same way.
 */
#include "render/library_files.h"

#include <algorithm>

#include "platform/paths.h"

namespace tessera::render {

namespace {

std::string with_slashes(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

bool is_absolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

// The folder that holds `folder` ("" is the current one): "AUTHOR/par/"
// gives "AUTHOR/".
std::string parent_folder(std::string folder) {
  // The root is its own parent. This has to come before the loop, which would strip "/" to nothing
  // and make it look like the current folder.
  if (!folder.empty() && folder.find_first_not_of('/') == std::string::npos) return "/";
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  // The current folder has no name to cut off, so its parent has to be written as "../".
  if (folder.empty() || folder == ".") return "../";
  const std::size_t slash = folder.find_last_of('/');
  const std::string last = slash == std::string::npos ? folder : folder.substr(slash + 1);
  // Cutting off a ".." would lead down instead of up, so another one is added: "../" gives
  // "../../".
  if (last == "..") return folder + "/../";
  if (slash == std::string::npos) return "";
  return folder.substr(0, slash + 1);
}

}  // namespace

// The separator stays on the folder, so the folder's length is also where the last name starts;
// existing_file_ignoring_case relies on that.
std::string folder_of(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? "" : std::string(path.substr(0, slash + 1));
}

// Leaving out "." makes "./x.frm" and "x.frm" the same string, which the duplicate checks need.
std::string join_path(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder == "." || folder == "./") return name;
  return is_path_separator(folder.back()) ? folder + name : folder + "/" + name;
}

// Only the last name is matched without regard to case; the folder part goes to the platform as
// written. The result carries the spelling found in the listing.
std::string existing_file_ignoring_case(Platform& platform, const std::string& path) {
  if (path.empty()) return "";
  FileStatus status;
  if (platform.file_status(path, status) && !platform.is_directory(path)) return path;
  const std::string folder = folder_of(path);
  const std::string wanted = to_lower(path.substr(folder.size()));
  // Trailing separators are dropped for the listing, but a lone "/" is kept, as an empty string
  // would be listed as "." instead.
  std::string listed = folder;
  while (listed.size() > 1 && is_path_separator(listed.back())) listed.pop_back();
  std::vector<std::string> names;
  if (wanted.empty() || !platform.directory_files(listed.empty() ? "." : listed, names)) return "";
  for (const std::string& n : names)
    if (to_lower(n) == wanted) return folder + n;
  return "";
}

// The static is built on the first call and lives until the program ends, so callers may keep the
// reference. The order of the subfolders is the order in which they are searched.
const LibraryKind& formula_library() {
  static const LibraryKind kind{{"formula", "formulas"}};
  return kind;
}

const LibraryKind& map_library() {
  static const LibraryKind kind{{"map", "maps"}};
  return kind;
}

std::vector<std::string> named_places(const std::string& named, const std::string& par_file) {
  std::vector<std::string> places;
  const std::string given = with_slashes(named);
  const std::string name(base_name(given));
  if (name.empty()) return places;
  places.push_back(given);
  if (par_file.empty()) return places;
  const std::string beside = with_slashes(folder_of(par_file));
  // With "sub/x.frm" and "A/par/s.par" this adds "A/par/sub/x.frm" and then "A/par/x.frm". For an
  // absolute name the first candidate is already in the list and is skipped.
  for (const std::string& p :
       {is_absolute(given) ? given : join_path(beside, given), join_path(beside, name)})
    if (std::find(places.begin(), places.end(), p) == places.end()) places.push_back(p);
  return places;
}

std::vector<std::string> library_places(const std::string& named, const std::string& par_file,
                                        const std::vector<std::string>& folders,
                                        const LibraryKind& kind) {
  std::vector<std::string> places;
  auto add = [&](const std::string& p) {
    if (std::find(places.begin(), places.end(), p) == places.end()) places.push_back(p);
  };
  // The name is kept as a string of its own, because the temporary from with_slashes ends with
  // this statement.
  const std::string name(base_name(with_slashes(named)));
  if (name.empty()) return places;
  if (!par_file.empty()) {
    const std::string parent = parent_folder(with_slashes(folder_of(par_file)));
    for (const std::string& sub : kind.subfolders) add(join_path(join_path(parent, sub), name));
  }
  for (const std::string& f : folders) {
    add(join_path(f, name));
    for (const std::string& sub : kind.subfolders) add(join_path(join_path(f, sub), name));
  }
  return places;
}

// The second list may repeat places of the first, as when "." is among the folders, so it is
// filtered again while joining.
std::optional<std::string> find_library_file(const std::string& named, const std::string& par_file,
                                             const std::vector<std::string>& folders,
                                             const LibraryKind& kind, LibraryFiles& files,
                                             std::vector<std::string>* tried) {
  std::vector<std::string> places = named_places(named, par_file);
  for (const std::string& p : library_places(named, par_file, folders, kind))
    if (std::find(places.begin(), places.end(), p) == places.end()) places.push_back(p);
  for (const std::string& place : places) {
    // Recorded before the lookup, so after a success the last entry is the place that matched, in
    // the spelling asked for. The caller's list is added to, not cleared.
    if (tried) tried->push_back(place);
    std::string found = files.existing_file(place);
    if (!found.empty()) return found;
  }
  return std::nullopt;
}

std::optional<std::string> find_map_file(const std::string& named, const std::string& par_file,
                                         const std::vector<std::string>& folders,
                                         LibraryFiles& files, std::vector<std::string>* tried) {
  auto found = find_library_file(named, par_file, folders, map_library(), files, tried);
  const std::string name(base_name(named));
  // Any dot in the name counts as an extension and rules out the second search. That search starts
  // only after the bare name has failed in all its places, so a bare name found late still beats a
  // ".map" found early.
  if (found || name.empty() || name.find('.') != std::string::npos) return found;
  return find_library_file(named + ".map", par_file, folders, map_library(), files, tried);
}

}  // namespace tessera::render
