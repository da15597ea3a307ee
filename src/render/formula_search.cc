/*
 * Finds which file, and which entry in it, supplies a named formula, trying places in order and
 * stopping at the first hit. locate_formula takes candidate paths from the path helpers and asks
 * the finder what is on disk, so it opens no file itself. Collections are asked only after the
 * separate files have failed.
 */
#include "render/formula_search.h"

#include <algorithm>

#include "platform/paths.h"

namespace tessera::render {

std::string base_name(const std::string& path) {
  std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<FormulaLocation> locate_formula(const FormulaSearch& s, FormulaFinder& finder,
                                              std::vector<std::string>* tried) {
  std::vector<std::string> looked;
  const std::string& name = s.formula_name;
  // A place not looked at yet that holds the formula, by the name its file
  // has on disk.
  auto look = [&](const std::string& file, const std::string& entry) -> std::optional<std::string> {
    // Keyed by path and entry, not path alone, so one .par can be tried for both NAME and
    // frm:NAME, while a place that both lists name is not looked at twice.
    if (std::find(looked.begin(), looked.end(), file + "\n" + entry) != looked.end())
      return std::nullopt;
    looked.push_back(file + "\n" + entry);
    if (tried) tried->push_back(file);
    std::string found = finder.existing_file(file);
    if (found.empty() || !finder.holds(found, entry)) return std::nullopt;
    return found;
  };
  for (const std::string& place : named_places(s.formula_file, s.par_file))
    if (auto f = look(place, name)) return FormulaLocation{*f, name, 0};
  // A frm: entry of the same parameter file.
  if (!s.par_file.empty()) {
    if (auto f = look(s.par_file, "frm:" + name)) return FormulaLocation{*f, "frm:" + name, 0};
  }
  for (const std::string& place :
       library_places(s.formula_file, s.par_file, s.folders, formula_library()))
    if (auto f = look(place, name)) return FormulaLocation{*f, name, 0};
  // The collections kept in the folders.
  const std::string wanted = to_lower(base_name(s.formula_file));
  for (const auto& folder : s.folders) {
    std::vector<CollectionEntry> entries = finder.collection_entries(folder, name);
    if (entries.empty()) continue;
    if (tried) tried->push_back(join_path(folder, "(collection)"));
    for (const auto& e : entries) {
      if (!wanted.empty() && to_lower(base_name(e.source_tag)) == wanted) {
        return FormulaLocation{e.file, name, e.occurrence};
      }
    }
    // No tag matched, or no formula file was named: the first entry of this folder's collection
    // wins, and later folders are not asked.
    return FormulaLocation{entries.front().file, name, entries.front().occurrence};
  }
  return std::nullopt;
}

}  // namespace tessera::render
