/*
 * Folds letter case byte by byte and splits a base name off a path, judging by the text alone.
 */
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

}  // namespace tessera
