// Where a parameter set's formula is found, in the order of the successor's
// library layout: the formulafile= path as given and beside the .par, a frm:
// entry of the same .par, a formula/ folder beside the .par's folder
// (AUTHOR/par/x.par and AUTHOR/formula/x.frm), each folder given and its
// formula/ subfolder, then the collection kept in those folders (where a
// collection holds several entries of that name, the one whose ;SOURCE: tag
// names the formula file). File names match ignoring letter case (see
// library_files.h). Looking inside files is left to a FormulaFinder, so that
// the formula engine's own entry finder does it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "render/library_files.h"

namespace tessera::render {

struct CollectionEntry {
  std::string file;        // the collection file that holds it
  int occurrence = 0;      // 0 for the first entry of that name in the file
  std::string source_tag;  // the file named by its ;SOURCE: line, if any
};

class FormulaFinder : public LibraryFiles {
 public:
  // Whether the file exists and holds a formula entry of that name
  // (names compare ignoring case; a .par's formulas are named "frm:NAME").
  virtual bool holds(const std::string& file, const std::string& name) = 0;
  // The entries of that name in the collection kept in `folder`, in the
  // collection's order.
  virtual std::vector<CollectionEntry> collection_entries(const std::string& folder,
                                                          const std::string& name) = 0;
};

struct FormulaLocation {
  std::string file;
  std::string name;  // as the finder knows it ("frm:NAME" inside a .par)
  int occurrence = 0;
  friend bool operator==(const FormulaLocation&, const FormulaLocation&) = default;
};

struct FormulaSearch {
  std::string formula_file;  // the formulafile= value
  std::string formula_name;
  std::string par_file;              // the .par the parameter set came from
  std::vector<std::string> folders;  // --formulas DIR, in order
};

// The formula's location, or nothing; `tried` lists what was looked at.
std::optional<FormulaLocation> locate_formula(const FormulaSearch& search, FormulaFinder& finder,
                                              std::vector<std::string>* tried = nullptr);

// The last component of a path (either separator).
std::string base_name(const std::string& path);

}  // namespace tessera::render
