/*
 * Tells whether a file holds a formula and what the digest of its text is. holds() asks text_of(),
 * which takes the bare name, gets the file's summary of name keys and digests, and walks it to the
 * occurrence wanted. summary() reads a file only when files_ has no answer for it yet, so know()
 * must come first to save the read.
 */
#include "site/view_formulas.h"

#include "language/entry_finder.h"
#include "platform/paths.h"
#include "platform/whole_file.h"
#include "render/library_files.h"
#include "site/entry_facts.h"

namespace tessera::site {
namespace {

// The name asked for, without the "frm:" a parameter file's formulas are
// asked for with; "" when a parameter file is asked for anything else.
std::string wanted_name(std::string_view file, std::string_view name) {
  if (language::file_kind_for(file) != language::FileKind::parameter) return std::string(name);
  // The prefix matches in any letter case: "FRM:Abc" gives "Abc", while a bare "Abc" gives "" and
  // so finds nothing.
  if (!to_lower(name.substr(0, 4)).starts_with("frm:")) return "";
  return std::string(name.substr(4));
}

}  // namespace

// Names that differ only after their 18th character share a key, so occurrences are counted across
// them.
std::string entry_name_key(std::string_view name) { return to_lower(name.substr(0, 18)); }

std::string ViewFormulaFinder::existing_file(const std::string& path) {
  auto known = existing_.find(path);
  if (known == existing_.end())
    known = existing_.emplace(path, render::existing_file_ignoring_case(platform_, path)).first;
  return known->second;
}

void ViewFormulaFinder::know(const std::string& path, std::string_view bytes) {
  Summary s;
  for (const language::FoundEntry& e : language::find_entries(bytes, language::file_kind_for(path)))
    s.emplace_back(entry_name_key(e.name), text_digest(bytes, e));
  files_[path] = std::move(s);
}

const ViewFormulaFinder::Summary* ViewFormulaFinder::summary(const std::string& file) {
  auto found = files_.find(file);
  if (found == files_.end()) {
    std::string bytes, reason;
    if (read_whole_file(platform_, file, bytes, reason))
      know(file, bytes);
    else
      files_[file] = std::nullopt;
    // A file that could not be read is remembered as nullopt and not tried again.
    found = files_.find(file);
  }
  return found->second ? &*found->second : nullptr;
}

bool ViewFormulaFinder::holds(const std::string& file, const std::string& name) {
  return text_of(render::FormulaLocation{file, name, 0}).has_value();
}

std::optional<Digest> ViewFormulaFinder::text_of(const render::FormulaLocation& where) {
  const std::string wanted = wanted_name(where.file, where.name);
  const Summary* s = wanted.empty() ? nullptr : summary(where.file);
  if (!s) return std::nullopt;
  const std::string key = entry_name_key(wanted);
  int seen = 0;
  // seen grows only on a matching name: occurrence 1 passes over the first match and returns the
  // second.
  for (const auto& [n, digest] : *s)
    if (n == key && seen++ == where.occurrence) return digest;
  return std::nullopt;
}

}  // namespace tessera::site
