// The formula engine of tessera-gallery: finds entries with the language's
// entry finder, compiles them, and draws them with language::Machine.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gallery/render_command.h"
#include "platform/platform.h"

namespace tessera::gallery {

class LanguageEngine : public FormulaEngine {
 public:
  explicit LanguageEngine(Platform& platform) : platform_(platform) {}

  std::string existing_file(const std::string& path) override {
    return render::existing_file_ignoring_case(platform_, path);
  }
  // NAME in a formula file; "frm:NAME" in a parameter file.
  bool holds(const std::string& file, const std::string& name) override;
  // The form files (_*.frm) of the folder that hold entries of that name,
  // with the file each entry's ";SOURCE:" line names.
  std::vector<render::CollectionEntry> collection_entries(const std::string& folder,
                                                          const std::string& name) override;
  std::unique_ptr<LoadedFormula> load(const render::FormulaLocation& where,
                                      std::string& message) override;

 private:
  // A file's bytes, read once; null when it cannot be read.
  const std::string* bytes(const std::string& file);

  Platform& platform_;
  std::map<std::string, std::unique_ptr<std::string>> files_;
};

// The file named by the first ";SOURCE:" line of an entry's body, "" when
// it has none.
std::string source_tag_of(std::string_view body);

}  // namespace tessera::gallery
