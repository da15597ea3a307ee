// The files a view's search looks into (render/formula_search.h), read
// through the platform once each; of each formula file only its entries'
// names and the digests of their texts are kept, enough to say whether it
// holds a formula and whether that formula is written as an entry of the
// site. Names of files are matched ignoring letter case, as the library
// search says.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "render/formula_search.h"
#include "site/digest.h"

namespace tessera::site {

// A name as names of entries compare: its first 18 characters, lower case.
std::string entry_name_key(std::string_view name);

class ViewFormulaFinder : public render::FormulaFinder {
 public:
  explicit ViewFormulaFinder(Platform& platform) : platform_(platform) {}

  std::string existing_file(const std::string& path) override;
  // NAME in a formula file; "frm:NAME" in a parameter file.
  bool holds(const std::string& file, const std::string& name) override;
  // The site's own entries stand in for a collection: none here.
  std::vector<render::CollectionEntry> collection_entries(const std::string&,
                                                          const std::string&) override {
    return {};
  }
  // The digest of the text of the entry at `where` (as site/entry_facts.h
  // makes it), when the file was looked into and holds it.
  std::optional<Digest> text_of(const render::FormulaLocation& where);
  // A file already read by the caller, so it is not read again.
  void know(const std::string& path, std::string_view bytes);

 private:
  using Summary = std::vector<std::pair<std::string, Digest>>;  // entry_name_key, text digest
  const Summary* summary(const std::string& file);

  Platform& platform_;
  std::map<std::string, std::string> existing_;
  std::map<std::string, std::optional<Summary>> files_;
};

}  // namespace tessera::site
