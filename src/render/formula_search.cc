/*
 * Finds the file and entry that hold a formula by trying places in a fixed order and stopping at
 * the first hit. The finder answers what each file holds; the code here only builds paths, skips
 * repeats and records the attempts when the caller passes a list.
 */
#include "render/formula_search.h"
#include "platform/paths.h"

namespace tessera::render {

namespace {

std::string folder_of(const std::string& path) {
  std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string join(const std::string& folder, const std::string& name) {
  if (folder == "." || folder == "./") return name;  // the current directory
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

}  // namespace

std::string base_name(const std::string& path) {
  std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<FormulaLocation> locate_formula(const FormulaSearch& s, FormulaFinder& finder,
                                              std::vector<std::string>* tried) {
  std::vector<std::string> looked;
  auto look = [&](const std::string& file, const std::string& name) {
    // A place already looked at (a folder that is where the path points).
    for (const std::string& l : looked)
      if (l == file + "\n" + name) return false;
    looked.push_back(file + "\n" + name);
    if (tried) tried->push_back(file);
    return finder.holds(file, name);
  };
  const std::string& name = s.formula_name;
  // The formulafile= path, as given and beside the .par.
  if (!s.formula_file.empty()) {
    if (look(s.formula_file, name)) return FormulaLocation{s.formula_file, name, 0};
    // For sets/a.par and x.frm this gives sets/x.frm. A .par without a folder gives an empty
    // string, and the step is skipped as it would repeat the first path.
    std::string beside = folder_of(s.par_file);
    bool relative = s.formula_file[0] != '/';
    if (relative && !beside.empty() && look(beside + s.formula_file, name)) {
      return FormulaLocation{beside + s.formula_file, name, 0};
    }
  }
  // A frm: entry of the same parameter file.
  if (!s.par_file.empty() && look(s.par_file, "frm:" + name)) {
    return FormulaLocation{s.par_file, "frm:" + name, 0};
  }
  // The formula file's name in each folder, then the collection there.
  std::string wanted = base_name(s.formula_file);
  for (const auto& folder : s.folders) {
    if (!wanted.empty()) {
      std::string candidate = join(folder, wanted);
      if (look(candidate, name)) return FormulaLocation{candidate, name, 0};
    }
    std::vector<CollectionEntry> entries = finder.collection_entries(folder, name);
    if (tried && !entries.empty()) tried->push_back(join(folder, "(collection)"));
    if (entries.empty()) continue;
    for (const auto& e : entries) {
      if (!wanted.empty() && to_lower(base_name(e.source_tag)) == to_lower(wanted)) {
        return FormulaLocation{e.file, name, e.occurrence};
      }
    }
    // No source tag matched, or no file was named, so the first entry is taken. A folder whose
    // collection knows the name thus ends the search, and later folders are not tried.
    return FormulaLocation{entries.front().file, name, entries.front().occurrence};
  }
  return std::nullopt;
}

}  // namespace tessera::render
