#include "platform/paths.h"

namespace tessera {

std::string to_lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = fold_lower(c);
  return r;
}

std::string to_upper(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = fold_upper(c);
  return r;
}

std::string_view base_name(std::string_view name) {
  std::size_t cut = name.find_last_of("/\\");
  // A colon counts only without slashes: "c:a.frm" gives "a.frm", "d/x:y" gives "x:y".
  if (cut == std::string_view::npos) cut = name.find_last_of(':');
  return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

bool has_path(std::string_view name) { return base_name(name).size() != name.size(); }

bool separates_directories(char c, PathStyle style) {
  return c == '/' || (style == PathStyle::windows && c == '\\');
}

namespace {

// The length of a Windows drive at the start of a path ("C:"), else 0.
std::size_t drive_length(std::string_view path, PathStyle style) {
  const bool letter =
      !path.empty() && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  return style == PathStyle::windows && letter && path.size() >= 2 && path[1] == ':' ? 2 : 0;
}

}  // namespace

std::string directory_of(std::string_view path, PathStyle style) {
  const std::size_t drive = drive_length(path, style);
  std::size_t last = std::string_view::npos;
  for (std::size_t k = drive; k < path.size(); ++k)
    if (separates_directories(path[k], style)) last = k;
  if (last == std::string_view::npos) return drive > 0 ? std::string(path.substr(0, drive)) : ".";
  std::size_t end = last;
  while (end > drive && separates_directories(path[end - 1], style)) --end;
  // A file in the root: the root, with its separator (and its drive).
  if (end == drive) return std::string(path.substr(0, drive + 1));
  return std::string(path.substr(0, end));
}

std::string path_in(std::string_view folder, std::string_view name, PathStyle style) {
  if (folder.empty()) return std::string(name);
  std::string path(folder);
  // A drive alone is that drive's current directory: "C:" and "a" are "C:a".
  if (separates_directories(folder.back(), style) || drive_length(folder, style) == folder.size())
    return path + std::string(name);
  // On Windows the separator the folder already uses, else its own.
  char separator = '/';
  if (style == PathStyle::windows) {
    const std::size_t last = folder.find_last_of("/\\");
    separator = last == std::string_view::npos ? '\\' : folder[last];
  }
  return path + separator + std::string(name);
}

}  // namespace tessera
